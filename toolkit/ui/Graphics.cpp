/*
 * Implements the shared cairo drawing helpers: setting a colour, filling or outlining rounded
 * rectangles, filling plain rectangles, and drawing a picture scaled to fit. Both
 * rounded-rectangle calls build their shape through roundRectanglePath, which falls back to a
 * plain rectangle when a corner radius comes out as zero. The outline variant shrinks the
 * rectangle and corners by the pen so the stroke stays inside. Transform and line-width changes
 * are wrapped in save/restore so the caller's context state is left as it was.
 */
#include "toolkit/ui/Graphics.h"

#include <gdkmm/general.h>

#include <algorithm>
#include <cmath>

namespace tsd::ui {

void Graphics::setColor(const Cairo::RefPtr<Cairo::Context>& cr, Color color) {
    const auto [r, g, b, a] = color.rgba();
    cr->set_source_rgba(r, g, b, a);
}

void Graphics::roundRectanglePath(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y,
                                  double width, double height, double cornerWidth,
                                  double cornerHeight) {
    // Starting a new sub-path keeps cairo from joining the first arc to whatever point the context
    // was left at.
    cr->begin_new_sub_path();
    // Radii are half the corner size, clamped to half the side so opposite corners never overlap:
    // width 10 with cornerWidth 30 gives rx 5, and a negative width gives rx 0.
    const double rx = std::clamp(cornerWidth / 2, 0.0, std::max(width, 0.0) / 2);
    const double ry = std::clamp(cornerHeight / 2, 0.0, std::max(height, 0.0) / 2);
    if (rx <= 0 || ry <= 0) {
        cr->rectangle(x, y, width, height);
        return;
    }
    // Elliptical corners: draw unit arcs under a scale.
    auto corner = [&](double cx, double cy, double from, double to) {
        // Only the arc is drawn under the scale; cairo stores path points in device space, so the
        // ellipse keeps its shape after restore.
        cr->save();
        cr->translate(cx, cy);
        cr->scale(rx, ry);
        cr->arc(0, 0, 1, from, to);
        cr->restore();
    };
    // Corners run clockwise from the top right; each arc is joined to the previous one by a
    // straight line, which forms the sides.
    corner(x + width - rx, y + ry, -M_PI / 2, 0);
    corner(x + width - rx, y + height - ry, 0, M_PI / 2);
    corner(x + rx, y + height - ry, M_PI / 2, M_PI);
    corner(x + rx, y + ry, M_PI, 3 * M_PI / 2);
    cr->close_path();
}

void Graphics::fillRoundRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y,
                                  double width, double height, double cornerWidth,
                                  double cornerHeight) {
    roundRectanglePath(cr, x, y, width, height, cornerWidth, cornerHeight);
    cr->fill();
}

void Graphics::drawRoundRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y,
                                  double width, double height, double cornerWidth,
                                  double cornerHeight, double penSize) {
    // A stroke is centred on its path, so moving in by half the pen keeps the outer edge on the
    // rectangle: x 0, width 20, pen 2 gives a path from 1 to 19 and ink from 0 to 20.
    const double inset = penSize / 2;
    roundRectanglePath(cr, x + inset, y + inset, width - penSize, height - penSize,
                       cornerWidth - penSize, cornerHeight - penSize);
    cr->save();
    cr->set_line_width(penSize);
    cr->stroke();
    cr->restore();
}

void Graphics::fillRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y,
                             double width, double height) {
    cr->rectangle(x, y, width, height);
    cr->fill();
}

bool Graphics::drawPictureFitted(const Cairo::RefPtr<Cairo::Context>& cr,
                                 const Glib::RefPtr<Gdk::Pixbuf>& picture, double width,
                                 double height, double margin) {
    const double pw = picture->get_width();
    const double ph = picture->get_height();
    // A side exactly as long as its margins does not count against the other side.
    double horizontal = (width - 2 * margin) / pw;
    if (horizontal == 0)
        horizontal = 1;
    double vertical = (height - 2 * margin) / ph;
    if (vertical == 0)
        vertical = 1;
    const double s = std::min(horizontal, vertical);
    // Rejects negative scales (margins larger than the area) as well as NaN.
    if (!(s > 0))
        return false;
    cr->save();
    // Centres within the full area, so the margins come out equal: width 100, picture 50 wide,
    // scale 1.6 gives 80 drawn and an offset of 10.
    cr->translate((width - pw * s) / 2, (height - ph * s) / 2);
    cr->scale(s, s);
    Gdk::Cairo::set_source_pixbuf(cr, picture, 0, 0);
    cr->rectangle(0, 0, pw, ph);
    cr->fill();
    cr->restore();
    return true;
}

}  // namespace tsd::ui
