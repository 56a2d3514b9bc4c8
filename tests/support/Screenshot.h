#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/MainLoop.h"

namespace tsd::test {

// With TSD_SCREENSHOTS naming a folder, saves what the window shows there as NAME.png:
// taken from the screen, as the user sees it, with the HTML viewer's own drawing.
// TSD_SHOT_WAIT gives pages longer to settle first.
inline void screenshot(Gtk::Window& window, const std::string& name) {
    const char* folder = std::getenv("TSD_SCREENSHOTS");
    if (!folder || !window.get_window())
        return;
    using namespace std::chrono_literals;
    runLoopFor(std::getenv("TSD_SHOT_WAIT") ? 4000ms : 300ms);
    int x = 0, y = 0;
    window.get_window()->get_origin(x, y);
    auto pixbuf = Gdk::Pixbuf::create(window.get_screen()->get_root_window(), x, y,
                                      window.get_allocated_width(), window.get_allocated_height());
    if (pixbuf)
        pixbuf->save(std::string(folder) + "/" + name + ".png", "png");
}

}  // namespace tsd::test
