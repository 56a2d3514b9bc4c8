/*
 * Reads and writes the position and size of a plain Gtk widget. Position comes from the Gtk::Fixed
 * child properties when the parent is a Fixed, otherwise from the allocation. Moves happen only
 * inside a Fixed. Size comes from the widget's size request, or from its allocated size while no
 * request is set. Resizing sets one axis of the request and keeps the other. A destroy-notify
 * callback clears the pointer, so a destroyed widget reads as 0 and ignores writes.
 */
#include "components/TessaronAnimatorWidgetTarget.h"

#include <gtkmm/fixed.h>
#include <gtkmm/widget.h>

#include <algorithm>

namespace tsd {

namespace {

Gtk::Fixed* fixedParent(Gtk::Widget* widget) {
    return widget ? dynamic_cast<Gtk::Fixed*>(widget->get_parent()) : nullptr;
}

}  // namespace

std::shared_ptr<TessaronAnimatorWidgetTarget> TessaronAnimatorWidgetTarget::create(
    Gtk::Widget& widget) {
    // The object is made with new because the constructor is private.
    return std::shared_ptr<TessaronAnimatorWidgetTarget>(new TessaronAnimatorWidgetTarget(widget));
}

TessaronAnimatorWidgetTarget::TessaronAnimatorWidgetTarget(Gtk::Widget& widget) : widget_(&widget) {
    widget.add_destroy_notify_callback(this, &TessaronAnimatorWidgetTarget::widgetGone);
}

TessaronAnimatorWidgetTarget::~TessaronAnimatorWidgetTarget() {
    // A null widget_ means widgetGone has already run.
    if (widget_)
        widget_->remove_destroy_notify_callback(this);
}

void* TessaronAnimatorWidgetTarget::widgetGone(void* data) {
    // Registered as the destroy-notify callback; afterwards IsAlive is false.
    static_cast<TessaronAnimatorWidgetTarget*>(data)->widget_ = nullptr;
    return nullptr;
}

bool TessaronAnimatorWidgetTarget::IsAlive() const {
    // The C object can also go first, when someone destroys the widget from the C side.
    return widget_ && widget_->gobj() && !widget_->in_destruction();
}

std::string TessaronAnimatorWidgetTarget::Name() const {
    return IsAlive() ? std::string(widget_->get_name()) : std::string();
}

int TessaronAnimatorWidgetTarget::position(bool horizontal) const {
    if (!IsAlive())
        return 0;
    if (auto* fixed = fixedParent(widget_))
        return horizontal ? fixed->child_property_x(*widget_).get_value()
                          : fixed->child_property_y(*widget_).get_value();
    // Outside a Fixed, the allocation reports where the parent actually placed the widget.
    const auto allocation = widget_->get_allocation();
    return horizontal ? allocation.get_x() : allocation.get_y();
}

int TessaronAnimatorWidgetTarget::size(bool horizontal) const {
    if (!IsAlive())
        return 0;
    // The toolkit reports -1 for an axis without a request, and the allocated size is used then.
    int width = -1, height = -1;
    widget_->get_size_request(width, height);
    if (horizontal)
        return width >= 0 ? width : widget_->get_allocated_width();
    return height >= 0 ? height : widget_->get_allocated_height();
}

int TessaronAnimatorWidgetTarget::Left() const {
    return position(true);
}
int TessaronAnimatorWidgetTarget::Top() const {
    return position(false);
}
int TessaronAnimatorWidgetTarget::Width() const {
    return size(true);
}
int TessaronAnimatorWidgetTarget::Height() const {
    return size(false);
}

void TessaronAnimatorWidgetTarget::moveTo(int left, int top) {
    // Only a Fixed places its children where they are told.
    if (auto* fixed = fixedParent(IsAlive() ? widget_ : nullptr))
        fixed->move(*widget_, left, top);
}

// A size request below 0 would mean "no request" to the toolkit: sizes stop at 0.
void TessaronAnimatorWidgetTarget::resize(bool horizontal, int value) {
    if (!IsAlive())
        return;
    int width = -1, height = -1;
    // Reads both axes so that the axis not being set keeps its request, and -1 stays "no request"
    // there.
    widget_->get_size_request(width, height);
    (horizontal ? width : height) = std::max(0, value);
    widget_->set_size_request(width, height);
}

void TessaronAnimatorWidgetTarget::setLeft(int value) {
    // Fixed::move takes both coordinates, so the other one is read back first; outside a Fixed,
    // moveTo then does nothing.
    moveTo(value, Top());
}
void TessaronAnimatorWidgetTarget::setTop(int value) {
    moveTo(Left(), value);
}
void TessaronAnimatorWidgetTarget::setWidth(int value) {
    resize(true, value);
}
void TessaronAnimatorWidgetTarget::setHeight(int value) {
    resize(false, value);
}

}  // namespace tsd
