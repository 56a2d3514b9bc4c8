/*
 * Checks HtmlViewer against a loaded page. Each fixture loads a small HTML document, with a base
 * file in a temporary directory, and spins the main loop until the document-complete signal
 * reports its URI. The tests check that script results come back as text, or as none when a script
 * fails. They also check that a waiting call gives up after its timeout, that destroying the
 * viewer from a handler during a wait gives none, and that building a viewer with a memory setting
 * logs no GLib critical message.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>

#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "toolkit/DeferredCall.h"
#include "toolkit/ui/HtmlViewer.h"

namespace tsd::ui {
namespace {

class HtmlViewerTest : public testing::Test {
  protected:
    // SetUp does not return until the page has loaded, so every test's scripts run against the
    // document with element `p`.
    void SetUp() override {
        viewer = std::make_unique<HtmlViewer>();
        // An empty `loadedUri` means no load has finished yet; the wait below polls for it to
        // change.
        viewer->signalDocumentComplete().connect(
            [this](const std::string& uri) { loadedUri = uri; });
        viewer->loadHtml("<!DOCTYPE html><html><body><p id='p'>hello</p></body></html>",
                         temp / "page.html");
        // ASSERT in SetUp stops the test when the signal never arrives, instead of running scripts
        // against no page.
        ASSERT_TRUE(test::runLoopUntil([this] { return !loadedUri.empty(); }));
    }

    test::TempDir temp;
    std::unique_ptr<HtmlViewer> viewer;
    std::string loadedUri;
};

TEST_F(HtmlViewerTest, LoadsAgainstTheBaseFileAndAnswersScriptsAsText) {
    EXPECT_EQ(loadedUri, "file://" + (temp / "page.html").string());
    struct Case {
        std::string script;
        std::optional<std::string> answer;
    };
    // Strings come back without quotes, undefined and null as their names, and both a thrown error
    // and a syntax error as none.
    const std::vector<Case> cases = {
        {"document.getElementById('p').textContent", "hello"},
        {"1 + 2", "3"},
        {"var nothing; nothing", "undefined"},
        {"null", "null"},
        {"throw new Error('no')", std::nullopt},
        {"this is not a script", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(viewer->executeJavaScriptSync(c.script), c.answer);

    // The argument is the body of an async function; the 50 ms timer makes the call wait on the
    // main loop before `later` arrives.
    EXPECT_EQ(viewer->callAsyncFunctionSync(
                  "return await new Promise((done) => setTimeout(() => done('later'), 50));"),
              "later");
    EXPECT_EQ(viewer->callAsyncFunctionSync("throw new Error('no');"), std::nullopt);

    std::optional<std::string> answer;
    // The callback runs later from the main loop, so the answer stays empty until the loop has
    // run.
    viewer->evaluateJavaScript("'async ' + 42", [&](std::optional<std::string> a) { answer = a; });
    ASSERT_TRUE(test::runLoopUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, "async 42");
}

TEST_F(HtmlViewerTest, AnswersNoneWhenNoAnswerComesInTime) {
    // The promise never settles, so only the 200 ms timeout ends the call.
    EXPECT_EQ(viewer->callAsyncFunctionSync("await new Promise(() => {});",
                                            std::chrono::milliseconds(200)),
              std::nullopt);
    // The viewer goes on answering afterwards.
    EXPECT_EQ(viewer->executeJavaScriptSync("'still here'"), "still here");
}

// A handler run while a call waits may destroy the viewer: the waiting call then answers
// none, and callbacks of calls still in flight are never run.
TEST_F(HtmlViewerTest, DestroyedWhileCallsAreInFlight) {
    bool called = false;
    viewer->evaluateJavaScript("const start = Date.now(); while (Date.now() - start < 100) {} 1",
                               [&](std::optional<std::string>) { called = true; });
    // The reset fires 20 ms ahead, while the synchronous call below is still spinning the loop.
    DeferredCall::post(20, [this] { viewer.reset(); });
    // Kept because `viewer` is null once the posted reset has run.
    HtmlViewer* raw = viewer.get();
    EXPECT_EQ(raw->callAsyncFunctionSync("await new Promise(() => {}); return 1;"), std::nullopt);
    EXPECT_FALSE(viewer);
    // The loop runs well past the 100 ms busy script, so a late callback would have had time to
    // run.
    test::runLoopFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(called);
}

// The viewer's settings are all taken: WebKit refuses a memory threshold given in the
// wrong order with a critical message and keeps its own.
TEST(HtmlViewerSettings, AreAllTaken) {
    int criticals = 0;
    // The count is passed as user data; the previous handler is put back before the expectation,
    // so a failure leaves logging as it was.
    const GLogFunc previous = g_log_set_default_handler(
        [](const gchar*, GLogLevelFlags level, const gchar*, gpointer count) {
            if (level & G_LOG_LEVEL_CRITICAL)
                ++*static_cast<int*>(count);
        },
        &criticals);
    { HtmlViewer viewer(512); }
    g_log_set_default_handler(previous, nullptr);
    EXPECT_EQ(criticals, 0);
}

}  // namespace
}  // namespace tsd::ui
