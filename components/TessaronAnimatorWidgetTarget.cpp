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
    return std::shared_ptr<TessaronAnimatorWidgetTarget>(new TessaronAnimatorWidgetTarget(widget));
}

TessaronAnimatorWidgetTarget::TessaronAnimatorWidgetTarget(Gtk::Widget& widget) : widget_(&widget) {
    widget.add_destroy_notify_callback(this, &TessaronAnimatorWidgetTarget::widgetGone);
}

TessaronAnimatorWidgetTarget::~TessaronAnimatorWidgetTarget() {
    if (widget_)
        widget_->remove_destroy_notify_callback(this);
}

void* TessaronAnimatorWidgetTarget::widgetGone(void* data) {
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

int TessaronAnimatorWidgetTarget::Left() const {
    if (!IsAlive())
        return 0;
    if (auto* fixed = fixedParent(widget_))
        return fixed->child_property_x(*widget_).get_value();
    return widget_->get_allocation().get_x();
}

int TessaronAnimatorWidgetTarget::Top() const {
    if (!IsAlive())
        return 0;
    if (auto* fixed = fixedParent(widget_))
        return fixed->child_property_y(*widget_).get_value();
    return widget_->get_allocation().get_y();
}

int TessaronAnimatorWidgetTarget::Width() const {
    if (!IsAlive())
        return 0;
    int width = -1, height = -1;
    widget_->get_size_request(width, height);
    return width >= 0 ? width : widget_->get_allocated_width();
}

int TessaronAnimatorWidgetTarget::Height() const {
    if (!IsAlive())
        return 0;
    int width = -1, height = -1;
    widget_->get_size_request(width, height);
    return height >= 0 ? height : widget_->get_allocated_height();
}

void TessaronAnimatorWidgetTarget::moveTo(int left, int top) {
    // Only a Fixed places its children where they are told.
    if (auto* fixed = fixedParent(IsAlive() ? widget_ : nullptr))
        fixed->move(*widget_, left, top);
}

void TessaronAnimatorWidgetTarget::setLeft(int value) {
    moveTo(value, Top());
}

void TessaronAnimatorWidgetTarget::setTop(int value) {
    moveTo(Left(), value);
}

// A size request below 0 would mean "no request" to the toolkit: sizes stop at 0.
void TessaronAnimatorWidgetTarget::setWidth(int value) {
    if (!IsAlive())
        return;
    int width = -1, height = -1;
    widget_->get_size_request(width, height);
    widget_->set_size_request(std::max(0, value), height);
}

void TessaronAnimatorWidgetTarget::setHeight(int value) {
    if (!IsAlive())
        return;
    int width = -1, height = -1;
    widget_->get_size_request(width, height);
    widget_->set_size_request(width, std::max(0, value));
}

}  // namespace tsd
