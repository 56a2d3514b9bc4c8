#pragma once

namespace Gtk {
class Window;
}

namespace tsd::ui {

// Shows a window modally: the call returns once the window has been hidden (closed),
// running the main loop in the meantime, as a modal dialog's run does.
class ModalLoop {
  public:
    static void run(Gtk::Window& window, Gtk::Window* parent = nullptr);
};

}  // namespace tsd::ui
