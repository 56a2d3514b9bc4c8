#include "toolkit/ui/Graphics.h"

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
    cr->begin_new_sub_path();
    const double rx = std::clamp(cornerWidth / 2, 0.0, std::max(width, 0.0) / 2);
    const double ry = std::clamp(cornerHeight / 2, 0.0, std::max(height, 0.0) / 2);
    if (rx <= 0 || ry <= 0) {
        cr->rectangle(x, y, width, height);
        return;
    }
    // Elliptical corners: draw unit arcs under a scale.
    auto corner = [&](double cx, double cy, double from, double to) {
        cr->save();
        cr->translate(cx, cy);
        cr->scale(rx, ry);
        cr->arc(0, 0, 1, from, to);
        cr->restore();
    };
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

}  // namespace tsd::ui
