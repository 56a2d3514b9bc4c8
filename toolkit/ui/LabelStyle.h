#pragma once

#include "toolkit/Color.h"

namespace Gtk {
class Label;
}

namespace tsd::ui {

// The look of a designed label: the system font at a size in points (0: the default
// size), plain or bold, in one text colour, on one line (cut short with an ellipsis) or
// wrapped over several. The look stays when the text changes.
class LabelStyle {
  public:
    double size = 0;
    bool bold = false;
    Color color;
    bool multiLine = false;
    float xalign = 0.5f;  // 0 leading, 0.5 centred

    void applyTo(Gtk::Label& label) const;
};

}  // namespace tsd::ui
