#pragma once

#include <optional>

namespace tsd::ui {

// The desktop's light or dark preference.
class DarkMode {
  public:
    // True when the desktop asks for dark colours, false for light, none when it does not
    // say. Asks the desktop portal (without starting it), then GNOME's interface settings.
    static std::optional<bool> systemPreference();
    // Makes the toolkit's own widgets (menus, message boxes) follow that preference.
    static void followSystem();
};

}  // namespace tsd::ui
