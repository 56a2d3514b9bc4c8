#pragma once

#include <gdk/gdk.h>
#include <gtkmm/widget.h>

namespace tsd::test {

namespace detail {
inline bool sendKey(Gtk::Widget& widget, GdkEvent* event) {
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    const bool handled = gtk_widget_event(widget.gobj(), event);
    gdk_event_free(event);
    return handled;
}

inline GdkEvent* keyEvent(Gtk::Widget& widget, GdkEventType type, guint keyval) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    return event;
}
}  // namespace detail

// Hands a key to a shown widget as the display would deliver it, from the keyboard of the
// default seat. Given a window, the key goes the toolkit's way to the focused control.
inline bool deliverKey(Gtk::Widget& widget, GdkEventType type, guint keyval) {
    return detail::sendKey(widget, detail::keyEvent(widget, type, keyval));
}

// As deliverKey, with what the display tells of the key itself: the code of the key that
// gives `keyval` (the same for each press of that key, as when the keyboard repeats it),
// and whether that key is a modifier (Shift, Control, Alt, Super, the lock and level keys),
// as the usual keyboard maps have them.
// `time` stamps the event (by default now, as the display stamps each event).
inline bool deliverKeyboardKey(Gtk::Widget& widget, GdkEventType type, guint keyval,
                               guint32 time = 0) {
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    guint16 code = 0;
    if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) && count > 0)
        code = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    GdkEvent* event = detail::keyEvent(widget, type, keyval);
    event->key.hardware_keycode = code;
    event->key.time = time ? time : static_cast<guint32>(g_get_monotonic_time() / 1000);
    const bool modifier = (keyval >= GDK_KEY_Shift_L && keyval <= GDK_KEY_Hyper_R) ||
                          keyval == GDK_KEY_ISO_Level3_Shift || keyval == GDK_KEY_Mode_switch ||
                          keyval == GDK_KEY_Num_Lock;
    event->key.is_modifier = modifier ? 1 : 0;
    return detail::sendKey(widget, event);
}

// A press and its release.
inline void typeKey(Gtk::Widget& widget, guint keyval) {
    deliverKey(widget, GDK_KEY_PRESS, keyval);
    deliverKey(widget, GDK_KEY_RELEASE, keyval);
}

}  // namespace tsd::test
