#include "toolkit/ui/ModalLoop.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

namespace tsd::ui {

void ModalLoop::run(Gtk::Window& window, Gtk::Window* parent) {
    if (parent)
        window.set_transient_for(*parent);
    window.set_modal(true);
    auto loop = Glib::MainLoop::create();
    auto hidden = window.signal_hide().connect([loop] { loop->quit(); });
    // Closing by the title bar hides the window rather than destroying it.
    auto closing = window.signal_delete_event().connect([&window](GdkEventAny*) {
        window.hide();
        return true;
    });
    window.show();
    if (window.get_visible())
        loop->run();
    closing.disconnect();
    hidden.disconnect();
    window.set_modal(false);
}

}  // namespace tsd::ui
