#pragma once

#include <gdk/gdk.h>

#include <string>
#include <utility>

#include "support/KeyEvents.h"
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

// The list of the page's select `id` as the user opens it: with a click, or with Space where
// the select has the focus.
inline ShownMenu openSelect(ui::HtmlViewer& viewer, const std::string& id, bool byKeyboard) {
    return ShownMenu::openedBy([&] {
        if (byKeyboard) {
            deliverKeyboardKey(viewer.widget(), GDK_KEY_PRESS, GDK_KEY_space);
            deliverKeyboardKey(viewer.widget(), GDK_KEY_RELEASE, GDK_KEY_space);
        } else {
            clickOnElement(viewer, id);
        }
        // The page asks for its list before it answers a script sent after the act.
        viewer.executeJavaScriptSync("0");
    });
}

}  // namespace tsd::test
