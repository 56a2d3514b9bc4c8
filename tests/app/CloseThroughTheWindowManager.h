#pragma once

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

namespace tsd::test {

// The close button of the window's frame, as the window manager delivers it.
inline void closeThroughTheWindowManager(Gtk::Window& window) {
    GdkEvent* close = gdk_event_new(GDK_DELETE);
    close->any.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    gtk_main_do_event(close);
    gdk_event_free(close);
}

}  // namespace tsd::test
