#pragma once

#include <gtkmm/container.h>

#include <vector>

namespace tsd::ui {

// A container that places each child at an exact frame (left, top, width, height in
// points), as a designed window lays out its controls. Children keep their frames
// whatever size they would like; later children are drawn over earlier ones.
//
// Each child is locked to some of the container's edges. When the container is given
// another size than the one its frames were set for, a child locked left and right
// grows by the difference, one locked right only moves by it (likewise top and bottom);
// a child locked to neither side of a direction keeps its place in that direction.
class FrameLayout : public Gtk::Container {
  public:
    enum Lock : unsigned {
        LockNone = 0,
        LockLeft = 1,
        LockTop = 2,
        LockRight = 4,
        LockBottom = 8,
        LockAll = LockLeft | LockTop | LockRight | LockBottom,
    };

    // `width` x `height` is the designed size: the size the frames are measured against until
    // the container is first given a size, and the size it asks for (see setMinimumSize).
    FrameLayout(int width, int height);
    ~FrameLayout() override;

    // Places the child at the frame for the container's present size.
    void put(Gtk::Widget& child, int left, int top, int width, int height,
             unsigned locks = LockLeft | LockTop);
    // Sets the child's frame at the container's present size.
    void setFrame(Gtk::Widget& child, int left, int top, int width, int height);
    // The child's frame at the container's present size; an empty one for a stranger.
    Gdk::Rectangle frame(const Gtk::Widget& child) const;
    bool contains(const Gtk::Widget& child) const;

    // Switches the child's locks; its frame stays where it is now and follows the new
    // locks from the next size change on.
    void setLocks(Gtk::Widget& child, unsigned locks);
    unsigned locks(const Gtk::Widget& child) const;

    // The smallest size the container accepts. It asks for the larger of this and its
    // designed size as its natural size.
    void setMinimumSize(int width, int height);
    // The size the frames are measured against now: the last size given to the
    // container, the designed size before that.
    int currentWidth() const { return currentWidth_; }
    int currentHeight() const { return currentHeight_; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void get_preferred_width_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_vfunc(int& minimum, int& natural) const override;
    void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
    void get_preferred_width_for_height_vfunc(int height, int& minimum,
                                              int& natural) const override;
    void on_size_allocate(Gtk::Allocation& allocation) override;
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    void forall_vfunc(gboolean includeInternals, GtkCallback callback,
                      gpointer callbackData) override;
    void on_add(Gtk::Widget* child) override;
    void on_remove(Gtk::Widget* child) override;
    GType child_type_vfunc() const override;

  private:
    struct Child {
        Gtk::Widget* widget;
        // The frame as set, and the container's size when it was set: the present frame
        // follows from these and the locks.
        Gdk::Rectangle frame;
        int baseWidth;
        int baseHeight;
        unsigned locks;
    };
    Child* find(const Gtk::Widget& widget);
    const Child* find(const Gtk::Widget& widget) const;
    Gdk::Rectangle presentFrame(const Child& child) const;
    void allocate(Child& child);

    int width_;
    int height_;
    int minimumWidth_;
    int minimumHeight_;
    int currentWidth_;
    int currentHeight_;
    std::vector<Child> children_;
};

}  // namespace tsd::ui
