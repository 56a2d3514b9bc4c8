#pragma once

#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <utility>

#include "support/KeyEvents.h"
#include "support/MainLoop.h"
#include "support/PointerEvents.h"
#include "support/ShownMenu.h"
#include "toolkit/ui/HtmlViewer.h"

namespace tsd::test {

// The middle of what the view shows of the element `id` of the page `viewer` shows, in the
// view's points (an element may be wider than the view).
inline std::pair<double, double> middleOfElement(ui::HtmlViewer& viewer, const std::string& id) {
    const auto run = [&](const std::string& script) {
        return viewer.executeJavaScriptSync(script).value_or("<failed>");
    };
    const std::string box = "document.getElementById('" + id + "').getBoundingClientRect()";
    return {std::stod(run("(Math.max(0, " + box + ".left) + Math.min(innerWidth, " + box +
                          ".right)) / 2")),
            std::stod(run("(Math.max(0, " + box + ".top) + Math.min(innerHeight, " + box +
                          ".bottom)) / 2"))};
}

// The user clicks the middle of the element `id` of the page `viewer` shows, with the
// pointer's primary button, as the display delivers a press and its release.
inline void clickOnElement(ui::HtmlViewer& viewer, const std::string& id) {
    const auto [x, y] = middleOfElement(viewer, id);
    deliverButton(viewer.widget(), GDK_BUTTON_PRESS, 1, x, y);
    deliverButton(viewer.widget(), GDK_BUTTON_RELEASE, 1, x, y);
}

// Whether no other program holds the display's pointer and keyboard: this one could take
// them (and lets them go at once). Asked at most every 50 ms, as it asks the display.
inline bool seatFree(GtkWidget* top) {
    static gint64 lastAsked = 0;
    const gint64 now = g_get_monotonic_time();
    if (now - lastAsked < 50000)
        return false;
    lastAsked = now;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(top));
    if (gdk_seat_grab(seat, gtk_widget_get_window(top), GDK_SEAT_CAPABILITY_ALL, FALSE, nullptr,
                      nullptr, nullptr, nullptr) != GDK_GRAB_SUCCESS)
        return false;
    gdk_seat_ungrab(seat);
    return true;
}

// The list of the page's select `id` as the user opens it: with a click, or with Space where
// the select has the focus. Another program holding the pointer or the keyboard as the list
// is asked for keeps it from showing, and the user tries again; none when the page never asks
// for its list.
inline ShownMenu openSelect(ui::HtmlViewer& viewer, const std::string& id, bool byKeyboard) {
    struct Asked {
        WebKitWebView* view;
        int times = 0;
    } asked{viewer.webView()};
    const guint signal = g_signal_lookup("show-option-menu", WEBKIT_TYPE_WEB_VIEW);
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
            auto* asked = static_cast<Asked*>(data);
            if (g_value_get_object(&values[0]) == asked->view)
                ++asked->times;
            return TRUE;
        },
        &asked, nullptr);
    // The page takes the user's keys only while its window has the user's attention, which
    // other programs on the display may take at any moment; a click needs none.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(viewer.webView()));
    const auto attended = [&] {
        return !byKeyboard || gtk_window_is_active(GTK_WINDOW(top)) != FALSE;
    };
    ShownMenu shown;
    for (int tries = 0; tries < 20 && !shown; ++tries) {
        if (byKeyboard) {
            gdk_window_focus(gtk_widget_get_window(top), GDK_CURRENT_TIME);
            if (!runLoopUntil(attended, std::chrono::seconds(30)))
                break;
        }
        const int before = asked.times;
        if (byKeyboard) {
            deliverKeyboardKey(viewer.widget(), GDK_KEY_PRESS, GDK_KEY_space);
            deliverKeyboardKey(viewer.widget(), GDK_KEY_RELEASE, GDK_KEY_space);
        } else {
            clickOnElement(viewer, id);
        }
        runLoopUntil([&] { return asked.times > before || !attended(); }, std::chrono::seconds(30));
        if (asked.times == before) {
            if (attended())
                break;  // the page had the act and asked for nothing
            continue;
        }
        // The viewer shows the list as it is asked, or lets it go from the main loop.
        shown = ShownMenu::find();
        while (!shown && g_main_context_iteration(nullptr, FALSE)) {
        }
        // Not shown: another program holds the pointer and keyboard, until it lets them go.
        if (!shown && !runLoopUntil([&] { return seatFree(top); }, std::chrono::seconds(60)))
            break;
    }
    g_signal_remove_emission_hook(signal, hook);
    return shown;
}

}  // namespace tsd::test
