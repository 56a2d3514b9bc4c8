#pragma once

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include "support/MainLoop.h"

namespace tsd::test {

// Lets the widget's window finish one more frame, so that a size negotiation queued by
// what the test did last (a panel switched, rows filled) is done. Answers whether the
// frame came.
inline bool waitForFrame(Gtk::Widget& widget) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
    if (!clock)
        return false;
    bool painted = false;
    const gulong handler = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](bool* done) { *done = true; }), &painted);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    const bool came = runLoopUntil([&] { return painted; });
    g_signal_handler_disconnect(clock, handler);
    return came;
}

// The widget drawn into a fresh image of its size, as it shows once its window has laid
// it out: GTK draws nothing for a widget whose allocation is still pending.
inline Cairo::RefPtr<Cairo::ImageSurface> drawnImage(Gtk::Widget& widget) {
    waitForFrame(widget);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, widget.get_allocated_width(),
                                               widget.get_allocated_height());
    gtk_widget_draw(GTK_WIDGET(widget.gobj()), Cairo::Context::create(surface)->cobj());
    return surface;
}

}  // namespace tsd::test
