#pragma once

#include <cairomm/context.h>
#include <gdkmm/pixbuf.h>

#include "toolkit/Color.h"

namespace tsd::ui {

// The few drawing operations the self-drawn controls share, on a cairo context.
// Corner sizes are the width and height of the rounding ellipse (twice its radii).
class Graphics {
  public:
    static void setColor(const Cairo::RefPtr<Cairo::Context>& cr, Color color);
    static void fillRoundRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y,
                                   double width, double height, double cornerWidth,
                                   double cornerHeight);
    // The outline lies inside the rectangle, `penSize` wide.
    static void drawRoundRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y,
                                   double width, double height, double cornerWidth,
                                   double cornerHeight, double penSize = 1);
    static void fillRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y,
                              double width, double height);
    // Draws the picture as large as fits in `width` x `height` less `margin` on each side,
    // keeping its proportions, centred. A picture that cannot be shrunk to fit is not drawn
    // and the answer is false.
    static bool drawPictureFitted(const Cairo::RefPtr<Cairo::Context>& cr,
                                  const Glib::RefPtr<Gdk::Pixbuf>& picture, double width,
                                  double height, double margin);

  private:
    static void roundRectanglePath(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y,
                                   double width, double height, double cornerWidth,
                                   double cornerHeight);
};

}  // namespace tsd::ui
