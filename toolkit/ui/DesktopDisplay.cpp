/*
 * Reads monitor work areas and window frame rectangles through GDK and GTK as Rects of doubles.
 * setFrameBounds uses frameBounds to measure what the decorations add to the content size, then
 * subtracts that from the requested size before resizing.
 */
#include "toolkit/ui/DesktopDisplay.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace tsd::ui {

std::vector<Rect> DesktopDisplay::availableAreas() {
    std::vector<Rect> areas;
    const auto display = Gdk::Display::get_default();
    // Before a display is open, the list is empty.
    if (!display)
        return areas;
    for (int i = 0, n = display->get_n_monitors(); i < n; ++i) {
        const auto monitor = display->get_monitor(i);
        if (!monitor)
            continue;
        Gdk::Rectangle area;
        monitor->get_workarea(area);
        areas.push_back({double(area.get_x()), double(area.get_y()), double(area.get_width()),
                         double(area.get_height())});
    }
    return areas;
}

Rect DesktopDisplay::frameBounds(const Gtk::Window& window) {
    int x = 0, y = 0, width = 0, height = 0;
    window.get_position(x, y);
    window.get_size(width, height);
    Rect bounds{double(x), double(y), double(width), double(height)};
    // Only a realized window has a GDK window whose frame extents include the decorations.
    if (const auto gdkWindow = window.get_window()) {
        Gdk::Rectangle frame;
        gdkWindow->get_frame_extents(frame);
        bounds = {double(frame.get_x()), double(frame.get_y()), double(frame.get_width()),
                  double(frame.get_height())};
    }
    return bounds;
}

void DesktopDisplay::setFrameBounds(Gtk::Window& window, const Rect& bounds) {
    const Rect frame = frameBounds(window);
    int width = 0, height = 0;
    window.get_size(width, height);
    // What the decorations add to the content stays as it is.
    const double extraWidth = std::max(0.0, frame.width - width);
    const double extraHeight = std::max(0.0, frame.height - height);
    window.move(int(bounds.left), int(bounds.top));
    window.resize(std::max(1, int(bounds.width - extraWidth)),
                  std::max(1, int(bounds.height - extraHeight)));
}

}  // namespace tsd::ui
