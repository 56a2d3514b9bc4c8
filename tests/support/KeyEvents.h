#pragma once

#include <gdk/gdk.h>
#include <gtkmm/widget.h>

namespace tsd::test {

// Hands a key to a shown widget as the display would deliver it, from the keyboard of the
// default seat. Given a window, the key goes the toolkit's way to the focused control.
inline bool deliverKey(Gtk::Widget& widget, GdkEventType type, guint keyval) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    gdk_event_set_device(event,
                         gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    const bool handled = gtk_widget_event(widget.gobj(), event);
    gdk_event_free(event);
    return handled;
}

// A press and its release.
inline void typeKey(Gtk::Widget& widget, guint keyval) {
    deliverKey(widget, GDK_KEY_PRESS, keyval);
    deliverKey(widget, GDK_KEY_RELEASE, keyval);
}

}  // namespace tsd::test
