#pragma once

#include <glib.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "support/KeyEvents.h"
#include "support/MainLoop.h"

namespace tsd::test {

// A menu the program shows (a select's list, say), as the user sees it.
class ShownMenu {
  public:
    // The menu shown now, if any.
    static ShownMenu find() {
        ShownMenu found;
        GList* all = gtk_window_list_toplevels();
        for (GList* w = all; w && !found.menu_; w = w->next) {
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
            if (gtk_widget_get_visible(GTK_WIDGET(w->data)) && child && GTK_IS_MENU(child))
                found.menu_ = GTK_MENU(child);
        }
        g_list_free(all);
        return found;
    }

    explicit operator bool() const { return menu_ != nullptr; }

    struct Entry {
        GtkWidget* item;
        std::string label;    // as shown, all of its text
        std::string tooltip;  // none when empty
        bool enabled;
        bool selected;  // the entry the keyboard is on
    };
    std::vector<Entry> entries() const {
        std::vector<Entry> found;
        GtkWidget* selected = gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(menu_));
        GList* items = gtk_container_get_children(GTK_CONTAINER(menu_));
        for (GList* i = items; i; i = i->next) {
            GtkWidget* item = GTK_WIDGET(i->data);
            GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
            char* tooltip = gtk_widget_get_tooltip_text(item);
            found.push_back(
                {item, label && GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "",
                 tooltip ? tooltip : "", gtk_widget_is_sensitive(item) != FALSE, item == selected});
            g_free(tooltip);
        }
        g_list_free(items);
        return found;
    }

    // The menu's window on the screen, and the part of its monitor windows may take.
    GdkRectangle frame() const {
        GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(menu_)));
        GdkRectangle frame{0, 0, 0, 0};
        gdk_window_get_origin(window, &frame.x, &frame.y);
        frame.width = gdk_window_get_width(window);
        frame.height = gdk_window_get_height(window);
        return frame;
    }
    GdkRectangle workArea() const {
        GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(menu_)));
        GdkRectangle area{0, 0, 0, 0};
        gdk_monitor_get_workarea(
            gdk_display_get_monitor_at_window(gdk_window_get_display(window), window), &area);
        return area;
    }

    // The user presses a key, which goes to the menu as it holds the keyboard.
    void press(guint keyval) const {
        Gtk::Widget& menu = *Glib::wrap(GTK_WIDGET(menu_));
        deliverKeyboardKey(menu, GDK_KEY_PRESS, keyval);
        deliverKeyboardKey(menu, GDK_KEY_RELEASE, keyval);
    }

    // The user clicks an entry with the pointer (some time after the menu opened, as a
    // person would).
    static void click(GtkWidget* item) {
        GdkWindow* window = inputWindow(item);
        for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->button.window = GDK_WINDOW(g_object_ref(window));
            event->button.button = 1;
            event->button.x = gdk_window_get_width(window) / 2.0;
            event->button.y = gdk_window_get_height(window) / 2.0;
            event->button.time = now();
            GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
            gdk_event_set_device(event, gdk_seat_get_pointer(seat));
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
    }

  private:
    static guint32 now() { return static_cast<guint32>(g_get_monotonic_time() / 1000); }

    // The window that takes a widget's pointer input: its own input window, where it has one.
    static GdkWindow* inputWindow(GtkWidget* widget) {
        GdkWindow* parent = gtk_widget_get_window(widget);
        for (GList* child = gdk_window_peek_children(parent); child; child = child->next) {
            gpointer owner = nullptr;
            gdk_window_get_user_data(GDK_WINDOW(child->data), &owner);
            if (owner == widget)
                return GDK_WINDOW(child->data);
        }
        return parent;
    }

    GtkMenu* menu_ = nullptr;
};

}  // namespace tsd::test
