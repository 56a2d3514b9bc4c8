#include "toolkit/ui/FrameLayout.h"

#include <algorithm>

namespace tsd::ui {

namespace {

// One direction of a frame (left and width, or top and height) after the container grew
// by `delta` in that direction.
void follow(int& position, int& size, int delta, bool lockedStart, bool lockedEnd) {
    if (lockedStart && lockedEnd)
        size += delta;
    else if (lockedEnd)
        position += delta;
}

}  // namespace

FrameLayout::FrameLayout(int width, int height)
    : Glib::ObjectBase("tsdFrameLayout"),
      width_(width),
      height_(height),
      minimumWidth_(width),
      minimumHeight_(height),
      currentWidth_(width),
      currentHeight_(height) {
    set_has_window(false);
}

FrameLayout::~FrameLayout() {
    // Children that outlive the layout (members declared before it) are let go.
    for (auto& c : children_)
        c.widget->unparent();
    children_.clear();
}

void FrameLayout::put(Gtk::Widget& child, int left, int top, int width, int height,
                      unsigned locks) {
    children_.push_back(
        {&child, Gdk::Rectangle(left, top, width, height), currentWidth_, currentHeight_, locks});
    child.set_parent(*this);
}

void FrameLayout::setFrame(Gtk::Widget& child, int left, int top, int width, int height) {
    if (Child* c = find(child)) {
        c->frame = Gdk::Rectangle(left, top, width, height);
        c->baseWidth = currentWidth_;
        c->baseHeight = currentHeight_;
        // Placed at once: a frame set while the toolkit lays out the window (a handler of a
        // size change) would otherwise wait for the next size change.
        if (get_realized())
            allocate(*c);
        queue_resize();
    }
}

Gdk::Rectangle FrameLayout::frame(const Gtk::Widget& child) const {
    const Child* c = find(child);
    return c ? presentFrame(*c) : Gdk::Rectangle();
}

bool FrameLayout::contains(const Gtk::Widget& child) const {
    return find(child) != nullptr;
}

void FrameLayout::setLocks(Gtk::Widget& child, unsigned locks) {
    if (Child* c = find(child)) {
        c->frame = presentFrame(*c);
        c->baseWidth = currentWidth_;
        c->baseHeight = currentHeight_;
        c->locks = locks;
    }
}

unsigned FrameLayout::locks(const Gtk::Widget& child) const {
    const Child* c = find(child);
    return c ? c->locks : LockNone;
}

void FrameLayout::setMinimumSize(int width, int height) {
    minimumWidth_ = std::max(0, width);
    minimumHeight_ = std::max(0, height);
    queue_resize();
}

Gdk::Rectangle FrameLayout::presentFrame(const Child& c) const {
    int left = c.frame.get_x(), width = c.frame.get_width();
    int top = c.frame.get_y(), height = c.frame.get_height();
    follow(left, width, currentWidth_ - c.baseWidth, c.locks & LockLeft, c.locks & LockRight);
    follow(top, height, currentHeight_ - c.baseHeight, c.locks & LockTop, c.locks & LockBottom);
    return Gdk::Rectangle(left, top, width, height);
}

FrameLayout::Child* FrameLayout::find(const Gtk::Widget& widget) {
    for (auto& c : children_) {
        if (c.widget == &widget)
            return &c;
    }
    return nullptr;
}

const FrameLayout::Child* FrameLayout::find(const Gtk::Widget& widget) const {
    return const_cast<FrameLayout*>(this)->find(widget);
}

Gtk::SizeRequestMode FrameLayout::get_request_mode_vfunc() const {
    return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void FrameLayout::get_preferred_width_vfunc(int& minimum, int& natural) const {
    minimum = minimumWidth_;
    natural = std::max(width_, minimumWidth_);
}

void FrameLayout::get_preferred_height_vfunc(int& minimum, int& natural) const {
    minimum = minimumHeight_;
    natural = std::max(height_, minimumHeight_);
}

void FrameLayout::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
    get_preferred_height_vfunc(minimum, natural);
}

void FrameLayout::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
    get_preferred_width_vfunc(minimum, natural);
}

void FrameLayout::on_size_allocate(Gtk::Allocation& allocation) {
    set_allocation(allocation);
    // Drawing is cut to the clip: children outside the frame are not shown.
    set_clip(allocation);
    currentWidth_ = allocation.get_width();
    currentHeight_ = allocation.get_height();
    for (auto& c : children_)
        allocate(c);
}

void FrameLayout::allocate(Child& c) {
    if (!c.widget->get_visible())
        return;
    const Gdk::Rectangle present = presentFrame(c);
    // A frame shrunk past nothing by its locks is given no room at all.
    const int width = std::max(0, present.get_width());
    const int height = std::max(0, present.get_height());
    // The toolkit wants every child measured before it is placed.
    int minimum = 0, natural = 0;
    c.widget->get_preferred_width(minimum, natural);
    c.widget->get_preferred_height_for_width(std::max(width, minimum), minimum, natural);
    const auto origin = get_allocation();
    Gtk::Allocation frame(origin.get_x() + present.get_x(), origin.get_y() + present.get_y(),
                          width, height);
    c.widget->size_allocate(frame);
}

bool FrameLayout::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    // In the order the children were put, windowed or not, so that a label placed over a
    // canvas is drawn on top of it. A child's painting may run the main loop (an icon
    // render waits so), during which children come and go or the whole window is
    // destroyed: the children are drawn from a held list, and only while still placed here.
    GtkContainer* self = GTK_CONTAINER(g_object_ref(gobj()));
    std::vector<GtkWidget*> children;
    children.reserve(children_.size());
    for (const auto& c : children_)
        children.push_back(GTK_WIDGET(g_object_ref(c.widget->gobj())));
    for (GtkWidget* child : children) {
        if (gtk_widget_get_parent(child) == GTK_WIDGET(self))
            gtk_container_propagate_draw(self, child, cr->cobj());
        g_object_unref(child);
    }
    g_object_unref(self);
    return false;
}

void FrameLayout::forall_vfunc(gboolean, GtkCallback callback, gpointer callbackData) {
    // A callback may remove the child it is given.
    const auto snapshot = children_;
    for (const auto& c : snapshot)
        callback(c.widget->gobj(), callbackData);
}

void FrameLayout::on_add(Gtk::Widget* child) {
    int width = 0, height = 0, unused = 0;
    child->get_preferred_width(width, unused);
    child->get_preferred_height(height, unused);
    put(*child, 0, 0, width, height);
}

void FrameLayout::on_remove(Gtk::Widget* child) {
    const auto it = std::find_if(children_.begin(), children_.end(),
                                 [child](const Child& c) { return c.widget == child; });
    if (it == children_.end())
        return;
    const bool wasVisible = child->get_visible();
    children_.erase(it);
    child->unparent();
    if (wasVisible && get_visible())
        queue_resize();
}

GType FrameLayout::child_type_vfunc() const {
    return Gtk::Widget::get_base_type();
}

}  // namespace tsd::ui
