#pragma once

#include <string_view>

namespace tsd {

// The browser's colour mode setting and the rule that turns it into light or dark.
class ColorMode {
  public:
    static constexpr const char* kKey = "colorMode";
    static constexpr const char* kAuto = "Auto";  // also the value when nothing is stored
    static constexpr const char* kLight = "Light";
    static constexpr const char* kDark = "Dark";

    // Dark for "Dark", and for "Auto" while the desktop is dark; any other value is light.
    static bool isDark(std::string_view mode, bool desktopIsDark);
};

}  // namespace tsd
