#pragma once

#include "toolkit/Color.h"

namespace Gtk {
class Label;
}

namespace tsd::ui {

// The look of a designed label: the system font at a size in points (0: the default
// size), plain or bold, in one text colour, on one line (cut short with an ellipsis) or
// wrapped over several. The look stays when the text changes.
//
// A point is what the designs measure frames in: one pixel at scale factor 1 (the
// desktop's scale factor enlarges both alike), not a typographic 1/72 inch. A font of 16
// points is therefore 16 pixels high, and fits the 20-point frame its design gives it.
class LabelStyle {
  public:
    double size = 0;
    bool bold = false;
    Color color;
    bool multiLine = false;
    float xalign = 0.5f;  // 0 leading, 0.5 centred

    void applyTo(Gtk::Label& label) const;
    // Changes only the text colour of a label styled before.
    static void setTextColor(Gtk::Label& label, Color color);
    // A font size in points as Pango's absolute size (pixels in Pango units), for every
    // text the windows draw themselves.
    static int absoluteSize(double points);
};

}  // namespace tsd::ui
