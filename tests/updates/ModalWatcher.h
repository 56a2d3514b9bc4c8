#pragma once

#include <glibmm/main.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Gtk {
class Window;
}

namespace tsd::test {

// Watches the toplevel windows while modal loops run: every message box that appears is
// recorded and dismissed; every other window that becomes visible is handed once to
// `onWindow` each time it appears (which may close it).
class ModalWatcher {
  public:
    explicit ModalWatcher(std::function<void(Gtk::Window&)> onWindow = {});
    ~ModalWatcher();

    const std::vector<std::string>& messages() const { return messages_; }

  private:
    bool poll();

    std::function<void(Gtk::Window&)> onWindow_;
    std::vector<std::string> messages_;
    std::set<Gtk::Window*> seen_;
    sigc::connection timer_;
};

}  // namespace tsd::test
