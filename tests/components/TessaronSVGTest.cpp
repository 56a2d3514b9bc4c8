#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "components/TessaronSVG.h"
#include "support/MainLoop.h"
#include "support/Pixels.h"
#include "support/PrivateHome.h"
#include "toolkit/DeferredCall.h"
#include "toolkit/RuntimeException.h"

namespace tsd {
namespace {

// The shared temporary folder of this run, with a link planted where the renderer's base
// file goes, pointing at a file that must survive.
std::filesystem::path gTemp;
std::filesystem::path gVictim;
const std::string kVictimText = "not yours";

const std::string kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><rect width="24" height="24"/></svg>)";
const std::string kWide =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10"><rect width="20" height="10"/></svg>)";

unsigned alphaAt(const TessaronSVG::Picture& p, int x, int y) {
    return test::pixelAt(p, x, y).alpha;
}

bool waitReady() {
    TessaronSVG::Initialize();
    return test::runLoopUntil([] { return TessaronSVG::IsInitialized(); },
                              std::chrono::seconds(30));
}

// The first use of the renderer in the process: nothing is drawn until the page has
// loaded, callbacks queue in order, and a failing one does not stop the rest.
TEST(TessaronSVG, StartsOnFirstUseAndRunsQueuedCallbacksInOrder) {
    if (TessaronSVG::IsInitialized())
        GTEST_SKIP() << "renderer already started in this run";
    EXPECT_FALSE(TessaronSVG::Render(kSquare, 24, 24));  // starts the renderer

    std::vector<std::string> calls;
    TessaronSVG::Initialize([&] { calls.push_back("first"); });
    TessaronSVG::Initialize([&] {
        calls.push_back("failing");
        throw RuntimeException("callback failed");
    });
    TessaronSVG::Initialize();
    TessaronSVG::Initialize([&] { calls.push_back("third"); });
    EXPECT_TRUE(calls.empty());

    ASSERT_TRUE(waitReady());
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "failing", "third"}));

    TessaronSVG::Initialize([&] { calls.push_back("late"); });
    EXPECT_EQ(calls.back(), "late");  // ran before Initialize returned

    auto picture = TessaronSVG::Render(kSquare, 24, 24);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_width(), 24);
}

TEST(TessaronSVG, PlantedLinkIsNotFollowed) {
    ASSERT_TRUE(waitReady());
    std::ifstream in(gVictim);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), kVictimText);
    EXPECT_TRUE(std::filesystem::is_symlink(gTemp / "tessaronsvg.html"));
    EXPECT_TRUE(TessaronSVG::Render(kSquare, 16, 16));
}

// A render, asked again when a busy machine kept the page's answer past the render's budget:
// the renderer answers none then, until the page answers again.
TessaronSVG::Picture renderOnceAnswering(const std::string& svg, int width, int height) {
    TessaronSVG::Picture picture;
    for (int attempt = 0; attempt < 10 && !picture; ++attempt) {
        auto ready = std::make_shared<bool>(false);
        TessaronSVG::Initialize([ready] { *ready = true; });
        if (!test::runLoopUntil([&] { return *ready; }, std::chrono::seconds(30)))
            break;
        picture = TessaronSVG::Render(svg, width, height);
    }
    return picture;
}

// Every answer comes back with a drawn picture of exactly the requested pixels, fitted
// and centred. Repeated renders catch answers read before the drawing has finished.
TEST(TessaronSVG, DrawsFittedAndCentredAtTheRequestedSize) {
    ASSERT_TRUE(waitReady());
    struct Case {
        std::string svg;
        int width, height;
        int opaqueX, opaqueY;  // a pixel that must be drawn
        int clearX, clearY;    // a pixel that must stay transparent, or -1
    };
    const std::vector<Case> cases = {
        {kSquare, 48, 48, 0, 0, -1, -1},
        {kSquare, 48, 48, 47, 47, -1, -1},
        {kWide, 100, 100, 50, 25, 50, 24},
        {kWide, 100, 100, 99, 74, 50, 75},
        {kSquare, 31, 17, 15, 8, 3, 8},  // fitted 17 x 17 in the middle of 31
        {kSquare, 1, 1, 0, 0, -1, -1},
        {kSquare, 1000, 1000, 999, 999, -1, -1},  // takes the page a while to encode
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.svg + " at " + std::to_string(c.width) + "x" + std::to_string(c.height));
            auto picture = renderOnceAnswering(c.svg, c.width, c.height);
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->get_width(), c.width);
            EXPECT_EQ(picture->get_height(), c.height);
            EXPECT_EQ(alphaAt(picture, c.opaqueX, c.opaqueY), 255u);
            if (c.clearX >= 0) {
                EXPECT_EQ(alphaAt(picture, c.clearX, c.clearY), 0u);
            }
        }
    }
}

TEST(TessaronSVG, AnswersNoneForWhatCannotBeDrawn) {
    ASSERT_TRUE(waitReady());
    EXPECT_FALSE(TessaronSVG::Render("", 24, 24));
    EXPECT_FALSE(TessaronSVG::Render(kSquare, 0, 24));
    EXPECT_FALSE(TessaronSVG::Render(kSquare, 24, -1));
    // No viewBox to fit: the page gives up on both attempts.
    EXPECT_FALSE(TessaronSVG::Render(
        R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>)", 8, 8));
    // A viewBox with commas gives no drawable size: a clear picture.
    auto clear = TessaronSVG::Render(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0,0,24,24"><rect width="24" height="24"/></svg>)",
        8, 8);
    ASSERT_TRUE(clear);
    EXPECT_EQ(alphaAt(clear, 4, 4), 0u);
    // Broken markup does not load as a picture.
    EXPECT_FALSE(TessaronSVG::Render(R"(<svg viewBox="0 0 4 4"><rect</svg>)", 8, 8));
    // Sizes beyond the page's canvas: none, not an error.
    for (const auto& [width, height] :
         std::vector<std::pair<long long, long long>>{{1000000000, 1},
                                                      {1, 1000000000},
                                                      {40000, 40000},
                                                      {TessaronSVG::kMaxSide + 1, 1},
                                                      {20000, 20000},
                                                      {1000000000000LL, 10}}) {
        EXPECT_NO_THROW(EXPECT_FALSE(TessaronSVG::Render(kSquare, width, height)))
            << width << " x " << height;
    }
    // The renderer goes on working afterwards.
    EXPECT_TRUE(TessaronSVG::Render(kSquare, 8, 8));
}

// Markup handed to the renderer is only ever drawn: script in it must not run in the
// renderer's page. Here it would freeze the page's store so later renders fail.
TEST(TessaronSVG, MarkupRunsNoScript) {
    ASSERT_TRUE(waitReady());
    const std::string hostile =
        R"x(<img src="no-such-file" onerror="Object.defineProperty(window, 'images', {value: Object.freeze({})})">)x"
        R"x(<svg viewBox="0 0 4 4"><script>Object.defineProperty(window, 'images', {value: Object.freeze({})})</script></svg>)x";
    EXPECT_FALSE(TessaronSVG::Render(hostile, 8, 8));
    test::runLoopFor(std::chrono::milliseconds(300));  // time for a failed load to report
    EXPECT_TRUE(TessaronSVG::Render(kSquare, 8, 8));
}

TEST(TessaronSVG, PageAnswers) {
    EXPECT_FALSE(TessaronSVG::PictureFromAnswer(""));
    EXPECT_FALSE(TessaronSVG::PictureFromAnswer("undefined"));
    // What a canvas too large for the page gives.
    EXPECT_FALSE(TessaronSVG::PictureFromAnswer("data:,"));
    for (const std::string answer : {"null", "image/png;base64,AAAA", "<html>"}) {
        try {
            TessaronSVG::PictureFromAnswer(answer);
            ADD_FAILURE() << answer;
        } catch (const RuntimeException& e) {
            EXPECT_STREQ(e.what(), "An unexpected value has been returned for TessaronSVG.Render.");
        }
    }
    // A 1 x 1 PNG.
    auto picture = TessaronSVG::PictureFromAnswer(
        "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
        "+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_width(), 1);
    EXPECT_THROW(TessaronSVG::PictureFromAnswer("data:image/png;base64,bm90IGEgcG5n"),
                 RuntimeException);
}

TEST(TessaronSVG, IdentifiersAreLetters) {
    const std::string id = TessaronSVG::GenerateUUID(50);
    EXPECT_EQ(id.size(), 50u);
    EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
              std::string::npos);
    EXPECT_NE(id, TessaronSVG::GenerateUUID(50));
    EXPECT_EQ(TessaronSVG::GenerateUUID(0), "");
    EXPECT_EQ(TessaronSVG::GenerateUUID(-3), "");
}

// Renders started while another render waits for its answer, as paint handlers and
// timers do, each get their own picture.
TEST(TessaronSVG, NestedRendersEachAnswer) {
    ASSERT_TRUE(waitReady());
    TessaronSVG::Picture inner;
    DeferredCall::post(0, [&] { inner = TessaronSVG::Render(kWide, 10, 10); });
    auto outer = TessaronSVG::Render(kSquare, 12, 12);
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->get_width(), 12);
    ASSERT_TRUE(test::runLoopUntil([&] { return bool(inner); }));
    EXPECT_EQ(inner->get_width(), 10);
}

TEST(TessaronSVG, RendersFromPaintHandlers) {
    ASSERT_TRUE(waitReady());
    struct Icon : Gtk::DrawingArea {
        TessaronSVG::Picture picture;
        int paints = 0;
        bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
            ++paints;
            picture = TessaronSVG::Render(kSquare, 20, 20);
            if (picture) {
                cr->set_source(picture, 0, 0);
                cr->paint();
            }
            queue_draw();  // keep asking while others wait
            return true;
        }
    };
    Gtk::Window first, second;
    Icon a, b, c;
    Gtk::Box box;
    a.set_size_request(20, 20);
    b.set_size_request(20, 20);
    c.set_size_request(20, 20);
    box.add(a);
    box.add(b);
    first.add(box);
    second.add(c);
    first.show_all();
    second.show_all();
    ASSERT_TRUE(test::runLoopUntil([&] { return a.paints > 3 && b.paints > 3 && c.paints > 3; },
                                   std::chrono::seconds(20)));
    EXPECT_TRUE(a.picture && b.picture && c.picture);
}

// Losing the page's web process (a crash, the system reclaiming memory) loses the page:
// renders answer none and callers queue until the page has loaded again, then the
// listeners hear that the renderer is ready and renders work again. Twice, since a
// mended renderer must mend again.
TEST(TessaronSVG, RecoversWhenItsWebProcessGoesAway) {
    ASSERT_TRUE(waitReady());
    int readyCalls = 0;
    auto listener = TessaronSVG::WhenReady([&] {
        ++readyCalls;
        EXPECT_TRUE(TessaronSVG::Render(kSquare, 6, 6));  // listeners may render at once
    });
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        webkit_web_view_terminate_web_process(TessaronSVG::webView());
        ASSERT_TRUE(test::runLoopUntil([] { return !TessaronSVG::IsInitialized(); }));
        EXPECT_FALSE(TessaronSVG::Render(kSquare, 8, 8));
        bool queued = false;
        TessaronSVG::Initialize([&] { queued = true; });
        EXPECT_FALSE(queued);

        ASSERT_TRUE(
            test::runLoopUntil([&] { return readyCalls == round; }, std::chrono::seconds(30)));
        EXPECT_TRUE(queued);
        auto picture = TessaronSVG::Render(kSquare, 8, 8);
        ASSERT_TRUE(picture);
        EXPECT_EQ(alphaAt(picture, 4, 4), 255u);
    }
    listener.disconnect();
    webkit_web_view_terminate_web_process(TessaronSVG::webView());
    ASSERT_TRUE(waitReady());
    EXPECT_EQ(readyCalls, 2);  // a listener that has gone hears nothing
}

// A page that stops answering (here: a script that keeps it busy for 3 s) costs one
// render its time budget; later renders answer none without asking it, until it answers
// again and the listeners are told.
TEST(TessaronSVG, AHungPageIsNotAskedUntilItAnswers) {
    ASSERT_TRUE(waitReady());
    bool answering = false;
    auto listener = TessaronSVG::WhenReady([&] { answering = true; });
    const char* hang = "const end = Date.now() + 3000; while (Date.now() < end) {}";
    webkit_web_view_evaluate_javascript(TessaronSVG::webView(), hang, -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    EXPECT_FALSE(TessaronSVG::Render(kSquare, 8, 8));
    // Each render came back while the page was still busy.
    EXPECT_FALSE(answering);
    EXPECT_FALSE(TessaronSVG::Render(kWide, 8, 8));
    bool queued = false;
    TessaronSVG::Initialize([&] { queued = true; });
    EXPECT_FALSE(answering);
    EXPECT_FALSE(queued);

    ASSERT_TRUE(test::runLoopUntil([&] { return answering; }, std::chrono::seconds(30)));
    EXPECT_TRUE(queued);
    EXPECT_TRUE(TessaronSVG::Render(kSquare, 8, 8));
}

// A page that never answers again is given up after a while and loaded anew.
TEST(TessaronSVG, APageThatNeverAnswersIsReplaced) {
    ASSERT_TRUE(waitReady());
    bool ready = false;
    auto listener = TessaronSVG::WhenReady([&] { ready = true; });
    webkit_web_view_evaluate_javascript(TessaronSVG::webView(), "while (true) {}", -1, nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(TessaronSVG::Render(kSquare, 8, 8));
    ASSERT_TRUE(test::runLoopUntil([&] { return ready; }, std::chrono::seconds(60)));
    EXPECT_TRUE(TessaronSVG::Render(kSquare, 8, 8));
}

}  // namespace
}  // namespace tsd

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // The renderer's viewer compiles its rules into the user's cache: a home of this run's own.
    const tsd::test::PrivateHome home("tsd-svg-home");

    // The shared temporary folder lies in the home, and goes with it.
    tsd::gTemp = home.path() / "shared-temporary";
    std::filesystem::create_directories(tsd::gTemp);
    tsd::gVictim = tsd::gTemp / "victim.txt";
    std::ofstream(tsd::gVictim) << tsd::kVictimText;
    std::filesystem::create_symlink(tsd::gVictim, tsd::gTemp / "tessaronsvg.html");
    setenv("TMPDIR", tsd::gTemp.c_str(), 1);

    Gtk::Main kit(argc, argv);
    return RUN_ALL_TESTS();
}
