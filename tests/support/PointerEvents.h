#pragma once

#include <gtkmm/widget.h>

namespace tsd::test {

// A widget whose pointer input the test hands straight to the widget's own handlers,
// as the toolkit would: each call builds the event and answers what the handler
// answers. Positions are in the widget's points; the default one lies inside any
// widget of a few points. Button 1 is the primary button.
template <class Widget>
class PointerDriven : public Widget {
  public:
    using Widget::Widget;

    // A press (GDK_BUTTON_PRESS, or the toolkit's own GDK_2BUTTON_PRESS that follows
    // a second press) or a release (GDK_BUTTON_RELEASE).
    bool button(GdkEventType type, double x = 5, double y = 5, guint which = 1) {
        GdkEventButton e{};
        e.type = type;
        e.button = which;
        e.x = x;
        e.y = y;
        return type == GDK_BUTTON_RELEASE ? this->on_button_release_event(&e)
                                          : this->on_button_press_event(&e);
    }
    bool press(double x = 5, double y = 5, guint which = 1) {
        return button(GDK_BUTTON_PRESS, x, y, which);
    }
    bool release(double x = 5, double y = 5, guint which = 1) {
        return button(GDK_BUTTON_RELEASE, x, y, which);
    }
    bool move(double x, double y) {
        GdkEventMotion e{};
        e.type = GDK_MOTION_NOTIFY;
        e.x = x;
        e.y = y;
        return this->on_motion_notify_event(&e);
    }
    bool enter() {
        GdkEventCrossing e{};
        e.type = GDK_ENTER_NOTIFY;
        return this->on_enter_notify_event(&e);
    }
    bool leave() {
        GdkEventCrossing e{};
        e.type = GDK_LEAVE_NOTIFY;
        return this->on_leave_notify_event(&e);
    }
};

// Sends a button event to a shown widget through the toolkit's main dispatch, as the
// display delivers it: from the primary pointer, to the widget's own window, stamped `time`.
inline void deliverButton(Gtk::Widget& widget, GdkEventType type, guint button, double x, double y,
                          guint state = 0, guint32 time = GDK_CURRENT_TIME) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
    event->button.button = button;
    event->button.x = x;
    event->button.y = y;
    event->button.state = state;
    event->button.time = time;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Moves the display's pointer to a point of a shown widget, as the user would: the display
// then reports the motion to whatever lies there, and the toolkit finds the pointer there
// when it asks (as it does for tooltips).
inline void movePointerTo(Gtk::Widget& widget, double x, double y) {
    GdkWindow* window = widget.get_window()->gobj();
    int rootX = 0;
    int rootY = 0;
    gdk_window_get_root_coords(window, static_cast<int>(x), static_cast<int>(y), &rootX, &rootY);
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    gdk_device_warp(gdk_seat_get_pointer(seat), gdk_window_get_screen(window), rootX, rootY);
}

}  // namespace tsd::test
