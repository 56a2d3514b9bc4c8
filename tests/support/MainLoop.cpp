#include "support/MainLoop.h"

#include <glib.h>

namespace tsd::test {

bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A timeout source wakes the loop regularly so the deadline is honoured even when
    // nothing else arrives.
    guint tick = g_timeout_add(
        5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool ok = false;
    while (true) {
        if (done()) {
            ok = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return ok;
}

void runLoopFor(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    runLoopUntil([&] { return std::chrono::steady_clock::now() >= deadline; },
                 duration + std::chrono::seconds(1));
}

}  // namespace tsd::test
