#pragma once

#include <optional>

namespace tsd::ui {

// The desktop's light or dark preference.
class DarkMode {
  public:
    // True when the desktop asks for dark colours, false for light, none when it does not
    // say. Asks the desktop portal (without starting it), then GNOME's interface settings.
    static std::optional<bool> systemPreference();
    // The two sources systemPreference() asks, in its order. The portal's question is a
    // blocking bus call of up to 300 ms; GNOME's settings are read locally.
    static std::optional<bool> portalPreference();
    static std::optional<bool> gnomePreference();
    // Whether GNOME's interface settings are installed with a colour-scheme key.
    static bool gnomeHasColorScheme();
    // The portal's and GNOME's color-scheme value: 1 dark, 2 light, anything else no say.
    static std::optional<bool> fromColorScheme(unsigned scheme);
    // Makes the toolkit's own widgets (menus, message boxes) follow that preference.
    static void followSystem();
};

}  // namespace tsd::ui
