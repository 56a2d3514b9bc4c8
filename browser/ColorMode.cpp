/*
 * Turns the stored colour mode and desktop darkness into dark or light.
 */
#include "browser/ColorMode.h"

#include "toolkit/Text.h"

namespace tsd {

bool ColorMode::isDark(std::string_view mode, bool desktopIsDark) {
    return Text::equals(mode, kDark) || (desktopIsDark && Text::equals(mode, kAuto));
}

}  // namespace tsd
