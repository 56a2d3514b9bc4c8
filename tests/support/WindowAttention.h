#pragma once

#include <gtkmm/window.h>

#include <chrono>

#include "support/MainLoop.h"

namespace tsd::test {

// Gives a shown window the user's attention, as a click into it would, and answers whether
// it has it. Other programs on the display may take it back at any moment.
inline bool giveAttention(Gtk::Window& window) {
    gdk_window_focus(window.get_window()->gobj(), GDK_CURRENT_TIME);
    return runLoopUntil([&] { return window.is_active(); }, std::chrono::seconds(30));
}

}  // namespace tsd::test
