/*
 * Checks that a RuntimeException thrown by a handler is reported on stderr, with its place named,
 * and that the program goes on. Handlers here are ones run by the loop, a script reply, a
 * destructor or an animation clock. Each case sets a flag when its handler runs, and the loop
 * captures stderr around the case to check both the flag and the message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/ManualClock.h"
#include "components/TessaronAnimator.h"
#include "components/TessaronMaterialIconsButton.h"
#include "support/MainLoop.h"
#include "toolkit/DeferredCall.h"
#include "toolkit/RuntimeException.h"
#include "toolkit/ui/HtmlViewer.h"

namespace tsd {
namespace {

// Where the event loop or a destructor calls a handler, an error it raises is reported on
// stderr and the program goes on; without the catch it would end in std::terminate.
TEST(HandlerErrors, AreReportedWhereTheLoopCallsTheHandler) {
    // Setting ran before throwing tells a missing report apart from a handler that never ran.
    const auto fail = [](bool& ran) {
        ran = true;
        throw RuntimeException("the handler failed");
    };
    struct Case {
        const char* where;
        std::function<void(bool& ran)> run;
    };
    const Case cases[] = {
        {"a deferred call",
         [&](bool& ran) {
             DeferredCall::post(0, [&] { fail(ran); });
             test::runLoopUntil([&] { return ran; });
         }},
        {"a script reply",
         [&](bool& ran) {
             ui::HtmlViewer viewer;
             viewer.evaluateJavaScript("1 + 1", [&](const auto&) { fail(ran); });
             // The reply comes from the web view's process, so it gets up to 30 s.
             test::runLoopUntil([&] { return ran; }, std::chrono::seconds(30));
         }},
        {"the Closing handler of an icon button",
         [&](bool& ran) {
             TessaronMaterialIconsButton button;
             // Nothing calls the handler here: the button's destruction at the end of this lambda
             // runs it.
             button.Closing = [&] { fail(ran); };
         }},
        {"an animation handler",
         [&](bool& ran) {
             test::ManualClock clock;
             auto animator = std::make_shared<TessaronAnimator>(clock);
             animator->AddKeyframe();
             animator->AtKeyframe = [&](auto&, const auto&) { fail(ran); };
             animator->Play();
             // Time passes only through clock, so this advance is what lets the keyframe handler
             // run.
             clock.advanceMs(10);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        bool ran = false;
        // Capture starts before run, so a report from a destructor at its end is caught too.
        testing::internal::CaptureStderr();
        c.run(ran);
        const std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ran);
        // For the first case this looks for "an error in a deferred call was dropped: the handler
        // failed".
        EXPECT_NE(reported.find(std::string("an error in ") + c.where +
                                " was dropped: the handler failed"),
                  std::string::npos)
            << reported;
    }
}

}  // namespace
}  // namespace tsd
