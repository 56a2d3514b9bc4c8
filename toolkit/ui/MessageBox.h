#pragma once

#include <string>

namespace Gtk {
class Window;
}

namespace tsd::ui {

// Modal message boxes: run their own loop and return when dismissed.
class MessageBox {
  public:
    static void show(const std::string& message, Gtk::Window* parent = nullptr);
    static void showError(const std::string& message, Gtk::Window* parent = nullptr);
};

}  // namespace tsd::ui
