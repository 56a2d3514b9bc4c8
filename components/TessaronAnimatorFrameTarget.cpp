/*
 * Reads and writes a widget's frame in its parent ui::FrameLayout, one edge at a time. A setter
 * reads the whole frame, changes one edge and writes all four back. A destroy-notify callback
 * clears the widget pointer, so every later call sees a dead target and does nothing.
 */
#include "components/TessaronAnimatorFrameTarget.h"

#include <gtkmm/widget.h>

#include <algorithm>

#include "toolkit/ui/FrameLayout.h"

namespace tsd {

namespace {

ui::FrameLayout* layoutOf(Gtk::Widget* widget) {
    // The result is null when the widget has no parent or its parent is not a FrameLayout.
    return widget ? dynamic_cast<ui::FrameLayout*>(widget->get_parent()) : nullptr;
}

}  // namespace

std::shared_ptr<TessaronAnimatorFrameTarget> TessaronAnimatorFrameTarget::create(
    Gtk::Widget& widget) {
    // The object is made with new because the constructor is private.
    return std::shared_ptr<TessaronAnimatorFrameTarget>(new TessaronAnimatorFrameTarget(widget));
}

TessaronAnimatorFrameTarget::TessaronAnimatorFrameTarget(Gtk::Widget& widget) : widget_(&widget) {
    // Passes this as the callback data, which widgetGone casts back.
    widget.add_destroy_notify_callback(this, &TessaronAnimatorFrameTarget::widgetGone);
}

TessaronAnimatorFrameTarget::~TessaronAnimatorFrameTarget() {
    // Once widgetGone has run, widget_ is null and there is nothing left to deregister from.
    if (widget_)
        widget_->remove_destroy_notify_callback(this);
}

void* TessaronAnimatorFrameTarget::widgetGone(void* data) {
    static_cast<TessaronAnimatorFrameTarget*>(data)->widget_ = nullptr;
    return nullptr;
}

bool TessaronAnimatorFrameTarget::IsAlive() const {
    // All three checks are needed: the pointer can be cleared, the C object can be gone, or
    // destruction can be under way.
    return widget_ && widget_->gobj() && !widget_->in_destruction();
}

std::string TessaronAnimatorFrameTarget::Name() const {
    return IsAlive() ? std::string(widget_->get_name()) : std::string();
}

int TessaronAnimatorFrameTarget::get(Edge edge) const {
    // A dead or unframed widget reads as 0 on every edge.
    const auto* layout = layoutOf(IsAlive() ? widget_ : nullptr);
    if (!layout)
        return 0;
    const Gdk::Rectangle frame = layout->frame(*widget_);
    switch (edge) {
        case Edge::Left:
            return frame.get_x();
        case Edge::Top:
            return frame.get_y();
        case Edge::Width:
            return frame.get_width();
        case Edge::Height:
            return frame.get_height();
    }
    // Reached only for an Edge value outside the four cases.
    return 0;
}

void TessaronAnimatorFrameTarget::set(Edge edge, int value) {
    auto* layout = layoutOf(IsAlive() ? widget_ : nullptr);
    if (!layout)
        return;
    // Writing back the full frame keeps the three untouched edges as they were; for example,
    // setWidth(-5) keeps x, y and height and sets the width to 0.
    Gdk::Rectangle frame = layout->frame(*widget_);
    switch (edge) {
        case Edge::Left:
            frame.set_x(value);
            break;
        case Edge::Top:
            frame.set_y(value);
            break;
        // A size has no meaning below nothing.
        case Edge::Width:
            frame.set_width(std::max(0, value));
            break;
        case Edge::Height:
            frame.set_height(std::max(0, value));
            break;
    }
    layout->setFrame(*widget_, frame.get_x(), frame.get_y(), frame.get_width(), frame.get_height());
}

int TessaronAnimatorFrameTarget::Left() const {
    return get(Edge::Left);
}
int TessaronAnimatorFrameTarget::Top() const {
    return get(Edge::Top);
}
int TessaronAnimatorFrameTarget::Width() const {
    return get(Edge::Width);
}
int TessaronAnimatorFrameTarget::Height() const {
    return get(Edge::Height);
}
void TessaronAnimatorFrameTarget::setLeft(int value) {
    set(Edge::Left, value);
}
void TessaronAnimatorFrameTarget::setTop(int value) {
    set(Edge::Top, value);
}
void TessaronAnimatorFrameTarget::setWidth(int value) {
    set(Edge::Width, value);
}
void TessaronAnimatorFrameTarget::setHeight(int value) {
    set(Edge::Height, value);
}

}  // namespace tsd
