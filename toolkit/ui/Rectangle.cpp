/*
 * A drawing area painting a filled, optionally bordered and rounded rectangle over its whole
 * allocation; each setter stores its value and queues a redraw, so on_draw picks it up next time.
 */
#include "toolkit/ui/Rectangle.h"

#include "toolkit/ui/Graphics.h"

namespace tsd::ui {

Rectangle::Rectangle() = default;

void Rectangle::FillColor(Color value) {
    fill_ = value;
    queue_draw();
}

void Rectangle::BorderColor(Color value) {
    border_ = value;
    queue_draw();
}

void Rectangle::BorderThickness(double value) {
    thickness_ = value;
    queue_draw();
}

void Rectangle::CornerSize(double value) {
    corner_ = value;
    queue_draw();
}

bool Rectangle::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    const double width = get_allocated_width();
    const double height = get_allocated_height();
    Graphics::setColor(cr, fill_);
    Graphics::fillRoundRectangle(cr, 0, 0, width, height, corner_, corner_);
    // The border is drawn after the fill so it lies on top; a thickness of zero or less skips it.
    if (thickness_ > 0) {
        Graphics::setColor(cr, border_);
        Graphics::drawRoundRectangle(cr, 0, 0, width, height, corner_, corner_, thickness_);
    }
    // Returning true marks the drawing handled, so no later handler draws over it.
    return true;
}

}  // namespace tsd::ui
