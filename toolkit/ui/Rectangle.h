#pragma once

#include <gtkmm/drawingarea.h>

#include "toolkit/Color.h"

namespace tsd::ui {

// A plain filled rectangle with an optional border and rounded corners, drawn over its
// whole area.
class Rectangle : public Gtk::DrawingArea {
  public:
    Rectangle();

    Color FillColor() const { return fill_; }
    void FillColor(Color value);
    Color BorderColor() const { return border_; }
    void BorderColor(Color value);
    // 0 draws no border.
    double BorderThickness() const { return thickness_; }
    void BorderThickness(double value);
    // Width and height of the corners' rounding; 0 gives square corners.
    double CornerSize() const { return corner_; }
    void CornerSize(double value);

  protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

  private:
    Color fill_{0xFFFFFF};
    Color border_{0x000000};
    double thickness_ = 1;
    double corner_ = 0;
};

}  // namespace tsd::ui
