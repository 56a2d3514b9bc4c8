/*
 * Test helper that polls the toplevel windows every 20 ms through a main-loop timeout, so it acts
 * only while some loop runs, such as a modal dialog's. Shown message dialogs are recorded and
 * answered with OK. Any other shown, mapped window that is not a tooltip is marked on its GObject
 * and handed to the callback once.
 */
#include "updates/ModalWatcher.h"

#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

namespace tsd::test {

ModalWatcher::ModalWatcher(std::function<void(Gtk::Window&)> onWindow)
    : onWindow_(std::move(onWindow)) {
    timer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &ModalWatcher::poll), 20);
}

ModalWatcher::~ModalWatcher() {
    // The timeout calls poll on this object, so it must stop before the object goes.
    timer_.disconnect();
}

bool ModalWatcher::poll() {
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        if (!window->get_visible() || !window->get_mapped())
            continue;
        if (auto* box = dynamic_cast<Gtk::MessageDialog*>(window)) {
            messages_.push_back(box->property_text().get_value());
            box->response(Gtk::RESPONSE_OK);
            continue;
        }
        if (window->get_window() && window->get_type_hint() == Gdk::WINDOW_TYPE_HINT_TOOLTIP) {
            continue;
        }
        // Marked on the window object itself: a new window may reuse a closed one's address.
        GObject* object = G_OBJECT(window->gobj());
        if (g_object_get_data(object, "tsd-test-seen"))
            continue;
        g_object_set_data(object, "tsd-test-seen", object);
        if (onWindow_)
            onWindow_(*window);
    }
    return true;
}

void ModalWatcher::pressKey(Gtk::Window& window, unsigned keyval) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.send_event = TRUE;
    gtk_widget_event(GTK_WIDGET(window.gobj()), event);
    gdk_event_free(event);
}

}  // namespace tsd::test
