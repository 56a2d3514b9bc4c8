#pragma once

#include <glibmm/main.h>

#include <functional>
#include <string>
#include <vector>

namespace Gtk {
class Window;
}

namespace tsd::test {

// Watches the toplevel windows while modal loops run: every message box that appears is
// recorded and dismissed; every other window that becomes visible is handed once to
// `onWindow` once (which may close it).
class ModalWatcher {
  public:
    explicit ModalWatcher(std::function<void(Gtk::Window&)> onWindow = {});
    ~ModalWatcher();

    const std::vector<std::string>& messages() const { return messages_; }

    // Sends a key press to a shown window, as the keyboard would.
    static void pressKey(Gtk::Window& window, unsigned keyval);

  private:
    bool poll();

    std::function<void(Gtk::Window&)> onWindow_;
    std::vector<std::string> messages_;
    sigc::connection timer_;
};

}  // namespace tsd::test
