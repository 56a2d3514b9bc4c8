#pragma once

#include <vector>

#include "toolkit/Rect.h"

namespace Gtk {
class Window;
}

namespace tsd::ui {

// The displays and the frames of windows on them, in global screen points.
class DesktopDisplay {
  public:
    // The part of each display that windows may use, in the desktop's order of displays.
    static std::vector<Rect> availableAreas();

    // The whole window with its decorations, as the desktop reports it; the window's
    // position and size while it has no desktop window yet.
    static Rect frameBounds(const Gtk::Window& window);
    // Moves the window so that its frame starts at the rectangle's corner and sizes its
    // content so that the frame takes the rectangle's size.
    static void setFrameBounds(Gtk::Window& window, const Rect& bounds);
};

}  // namespace tsd::ui
