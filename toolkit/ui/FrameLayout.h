#pragma once

#include <gtkmm/container.h>

#include <vector>

namespace tsd::ui {

// A container that places each child at an exact frame (left, top, width, height in
// points), as a designed window lays out its controls. Children keep their frames
// whatever size they would like; later children are drawn over earlier ones. The
// container asks for its own fixed size.
class FrameLayout : public Gtk::Container {
  public:
    FrameLayout(int width, int height);
    ~FrameLayout() override;

    void put(Gtk::Widget& child, int left, int top, int width, int height);
    void setFrame(Gtk::Widget& child, int left, int top, int width, int height);
    Gdk::Rectangle frame(const Gtk::Widget& child) const;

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
        Gdk::Rectangle frame;
    };
    Child* find(const Gtk::Widget& widget);

    int width_;
    int height_;
    std::vector<Child> children_;
};

}  // namespace tsd::ui
