#include "updates/ModalWatcher.h"

#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

namespace tsd::test {

ModalWatcher::ModalWatcher(std::function<void(Gtk::Window&)> onWindow)
    : onWindow_(std::move(onWindow)) {
    timer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &ModalWatcher::poll), 20);
}

ModalWatcher::~ModalWatcher() {
    timer_.disconnect();
}

bool ModalWatcher::poll() {
    std::set<Gtk::Window*> visible;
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
        visible.insert(window);
        if (!seen_.count(window) && onWindow_)
            onWindow_(*window);
    }
    seen_ = std::move(visible);
    return true;
}

}  // namespace tsd::test
