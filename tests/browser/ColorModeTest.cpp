/*
 * Checks which colour mode strings mean dark: 'Dark' and 'dark' always, 'Auto' when the desktop is
 * dark, and 'Light', empty or unknown names never.
 */
#include <gtest/gtest.h>

#include "browser/ColorMode.h"

using tsd::ColorMode;

TEST(ColorMode, DarkRule) {
    const struct Case {
        const char* mode;
        bool desktopDark, dark;
    } cases[] = {
        {"Dark", false, true},  {"Dark", true, true},    {"Light", true, false},
        {"Light", false, false}, {"Auto", true, true},   {"Auto", false, false},
        {"dark", false, true},   {"", true, false},      {"Sepia", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorMode::isDark(c.mode, c.desktopDark), c.dark)
            << c.mode << " on a " << (c.desktopDark ? "dark" : "light") << " desktop";
}
