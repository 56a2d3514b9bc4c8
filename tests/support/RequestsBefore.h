#pragma once

#include <string>
#include <vector>

#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "toolkit/ui/HtmlViewer.h"

namespace tsd::test {

// The requests `server` saw before the one for a picture at `path` that the page `viewer`
// shows asks for now; all it saw when that never comes. What the page sent before has had
// as long as the picture to arrive: this tells what the page sent without waiting for a
// request that may rightly never come.
inline std::vector<std::string> requestsBefore(ui::HtmlViewer& viewer, const LoopbackServer& server,
                                               const std::string& path) {
    viewer.executeJavaScript("new Image().src = '" + server.url(path) + "';");
    std::vector<std::string> seen;
    runLoopUntil([&] {
        seen = server.log();
        for (auto it = seen.begin(); it != seen.end(); ++it) {
            if (*it == path) {
                seen.erase(it, seen.end());
                return true;
            }
        }
        return false;
    });
    return seen;
}

}  // namespace tsd::test
