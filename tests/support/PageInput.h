#pragma once

#include <string>

#include "support/ClickOnElement.h"
#include "support/KeyEvents.h"
#include "support/ShownMenu.h"
#include "toolkit/ui/HtmlViewer.h"

namespace tsd::test {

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
