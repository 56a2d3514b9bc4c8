#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DocFixture.h"
#include "browser/CategoryTree.h"
#include "browser/windowMain.h"
#include "components/TessaronFontAwesome.h"
#include "components/TessaronMaterialIcons.h"
#include "components/TessaronSVG.h"
#include "support/MainLoop.h"
#include "support/MidRenderHook.h"
#include "support/ObservedPlace.h"
#include "support/Pixels.h"
#include "support/TempDir.h"

namespace tsd {
namespace {

using List = ui::HierarchicalListBox;

// A browser window over a database of `rows`, loaded and shown.
struct Browser {
    test::TempDir dir;
    std::unique_ptr<windowMain> window;

    explicit Browser(const std::vector<test::DocRow>& rows) {
        const auto file = dir / "reference.sqlite";
        test::writeDocDatabase(file, rows);
        window = std::make_unique<windowMain>(file);
        window->show();
        EXPECT_TRUE(test::runLoopUntil([&] { return window->isLoaded(); }));
    }
    ~Browser() { window->hide(); }
    List& tree() { return window->listCategories; }

    // How many pixels of the row's icon square show the icon rather than the row's band.
    int iconPixels(std::int64_t row) {
        constexpr int kWidth = 234, kRowHeight = 28;
        auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth,
                                                   int(tree().RowCount()) * kRowHeight);
        tree().paint(Cairo::Context::create(surface), kWidth, tree().RowCount() * kRowHeight);
        const int left = int(tree().textLeft(row)), top = int(row) * kRowHeight + 6;
        int count = 0;
        for (int y = top; y < top + 16; ++y) {
            for (int x = left; x < left + 16; ++x)
                count += test::colorAt(surface, x, y) != CategoryTree::kBackground;
        }
        return count;
    }

    // Each row as depth dots, its text, and "+" when it can be expanded.
    std::string rows() {
        std::string out;
        for (std::int64_t i = 0; i <= tree().LastRowIndex(); ++i) {
            out += out.empty() ? "" : " ";
            out += std::string(tree().RowDepthAt(i), '.') + tree().CellTextAt(i) +
                   (tree().RowExpandableAt(i) ? "+" : "");
        }
        return out;
    }
    std::int64_t find(const std::string& text) {
        for (std::int64_t i = 0; i <= tree().LastRowIndex(); ++i) {
            if (tree().CellTextAt(i) == text)
                return i;
        }
        return -1;
    }
    // The window's answer to a key; when false the list goes on to handle the key itself.
    bool key(char code) {
        const std::string text(1, code);
        const bool handled = tree().KeyDown(tree(), text);
        if (!handled)
            tree().handleKey(text);
        return handled;
    }
};

const std::vector<test::DocRow> kPages = {
    {1, "Classes", std::nullopt, "", "<p>Classes</p>"},
    {2, "Button", 1, R"({"Overview": [], "Event Handlers": ["Pressed", 3], "Empty": {}})",
     "<h1>Button</h1>"},
    {3, "<b>Label</b>", 1, "", ""},
    {4, "Plain", std::nullopt},
    {5, "Array", std::nullopt, R"(["Overview", "Methods"])"},
    {6, "Scalar", std::nullopt, "42"},
    {7, "EmptyTable", std::nullopt, "{}"},
    {8, "Broken", std::nullopt, "{not json"},
    {9, "NullTable", std::nullopt, "null"},
    {10, "Kid", 9},
};

TEST(windowMainTree, FillsWithTheTopLevelPagesAndShowsTheHomePanel) {
    Browser browser(kPages);
    EXPECT_EQ(browser.rows(), "Classes+ Plain Array+ Scalar+ EmptyTable+ Broken NullTable+");
    EXPECT_EQ(browser.window->pages.SelectedPanelIndex(), windowMain::kHomePanel);
}

TEST(windowMainTree, AnEmptyDatabaseGivesAnEmptyTreeAndTheHomePanel) {
    Browser browser({});
    EXPECT_EQ(browser.tree().RowCount(), 0);
    EXPECT_EQ(browser.window->pages.SelectedPanelIndex(), windowMain::kHomePanel);
    for (char code : {List::kKeyDown, List::kKeyLeft, List::kKeySpace, List::kKeyReturn})
        EXPECT_FALSE(browser.key(code));
}

TEST(windowMainTree, ExpandsPagesThenSectionsAndSubSections) {
    Browser browser(kPages);
    auto& tree = browser.tree();
    tree.RowExpandedAt(browser.find("Classes"), true);
    tree.RowExpandedAt(browser.find("Button"), true);
    tree.RowExpandedAt(browser.find("Event Handlers"), true);
    tree.RowExpandedAt(browser.find("EmptyTable"), true);
    // A table of contents of another shape than an object lists no sections.
    tree.RowExpandedAt(browser.find("Array"), true);
    tree.RowExpandedAt(browser.find("Scalar"), true);
    tree.RowExpandedAt(browser.find("NullTable"), true);
    // Page names stay plain text.
    EXPECT_EQ(browser.rows(),
              "Classes+ .Button+ ..Overview ..Event Handlers+ ...Pressed ..Empty .<b>Label</b> "
              "Plain Array+ Scalar+ EmptyTable+ Broken NullTable+ .Kid");
    tree.RowExpandedAt(0, false);
    EXPECT_EQ(browser.rows(), "Classes+ Plain Array+ Scalar+ EmptyTable+ Broken NullTable+ .Kid");
}

TEST(windowMainTree, KeysMoveExpandAndCollapse) {
    Browser browser(kPages);
    auto& tree = browser.tree();
    struct Step {
        char key;
        bool handled;
        const char* selected;
        const char* rows;
    };
    const char* const collapsed = "Classes+ Plain Array+ Scalar+ EmptyTable+ Broken NullTable+";
    const char* const open =
        "Classes+ .Button+ .<b>Label</b> Plain Array+ Scalar+ EmptyTable+ Broken NullTable+";
    const Step steps[] = {
        {List::kKeyUp, false, "Classes", collapsed},
        {List::kKeyLeft, true, "Classes", collapsed},  // a top row without parent: no change
        {List::kKeyRight, true, "Classes", open},
        {List::kKeyRight, false, "Classes", open},
        {List::kKeyDown, true, "Button", open},
        {List::kKeySpace, true, "Button",
         "Classes+ .Button+ ..Overview ..Event Handlers+ ..Empty .<b>Label</b> Plain Array+ "
         "Scalar+ EmptyTable+ Broken NullTable+"},
        {List::kKeyLeft, true, "Button", open},
        {List::kKeyDown, true, "<b>Label</b>", open},
        {List::kKeyReturn, false, "<b>Label</b>", open},  // no content of its own
        {List::kKeySpace, false, "<b>Label</b>", open},
        {List::kKeyUp, true, "Button", open},
        {List::kKeyUp, true, "Classes", open},
        {List::kKeySpace, true, "Classes", collapsed},
        {'x', false, "Classes", collapsed},
    };
    tree.SelectedRowIndex(0);
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("after key ") + std::to_string(int(step.key)) + " to " +
                     step.selected);
        EXPECT_EQ(browser.key(step.key), step.handled);
        ASSERT_GE(tree.SelectedRowIndex(), 0);
        EXPECT_EQ(tree.CellTextAt(tree.SelectedRowIndex()), step.selected);
        EXPECT_EQ(browser.rows(), step.rows);
    }
    tree.SelectedRowIndex(tree.LastRowIndex());
    EXPECT_FALSE(browser.key(List::kKeyDown));
    tree.SelectedRowIndex(-1);
    EXPECT_FALSE(browser.key(List::kKeyDown));
}

// A window opened while the picture renderer is busy draws its rows without icons, and gets
// its folder and cube icons once the renderer answers again.
TEST(windowMainTree, IconsComeWhenABusyRendererIsReadyAgain) {
    TessaronSVG::Initialize();
    ASSERT_TRUE(
        test::runLoopUntil([] { return TessaronSVG::IsInitialized(); }, std::chrono::seconds(30)));
    const char* busy = "const end = Date.now() + 4000; while (Date.now() < end) {}";
    webkit_web_view_evaluate_javascript(TessaronSVG::webView(), busy, -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    // Nameless pages: no text where the icons go.
    Browser browser({{1, "", std::nullopt}, {2, "Child", 1}, {3, "", std::nullopt}});
    EXPECT_EQ(browser.iconPixels(0), 0);
    EXPECT_EQ(browser.iconPixels(1), 0);
    EXPECT_TRUE(
        test::runLoopUntil([&] { return browser.iconPixels(0) > 20 && browser.iconPixels(1) > 20; },
                           std::chrono::seconds(30)));
}

// Drawing the tree's icons waits for the renderer's page, running the main loop meanwhile:
// the window may be destroyed then (closed while it still opens), and nothing touches it
// after the wait.
TEST(windowMainTree, AWindowDestroyedWhileItsIconsRenderIsLeftAlone) {
    using FA = TessaronFontAwesome;
    // The folder is the first icon drawn; the renderer's page can tell it apart.
    auto icon = [](const std::string& id) {
        return "\"<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><rect id='" + id +
               "' width='24' height='24'/></svg>\"";
    };
    FA::Install(std::make_unique<FA>(R"({"solid": {"magnifying-glass": )" + icon("glass") +
                                     R"(, "folder": )" + icon("TreeIconMark") + R"(, "cube": )" +
                                     icon("cube") + "}}"));
    TessaronSVG::Initialize();
    ASSERT_TRUE(
        test::runLoopUntil([] { return TessaronSVG::IsInitialized(); }, std::chrono::seconds(30)));
    // The window opens while the renderer loads its page again, and renders its icons once the
    // renderer is ready.
    webkit_web_view_terminate_web_process(TessaronSVG::webView());
    ASSERT_TRUE(
        test::runLoopUntil([] { return !TessaronSVG::IsInitialized(); }, std::chrono::seconds(30)));
    test::TempDir dir;
    test::writeDocDatabase(dir / "reference.sqlite", kPages);
    test::ObservedPlace<windowMain> window;
    test::MidRenderHook hook("TreeIconMark", [&] { window.end(); });
    window.make(dir / "reference.sqlite").show();
    ASSERT_TRUE(test::runLoopUntil([&] { return hook.fired(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(window.untouched());

    FA::Install(nullptr);
    // The renderer goes on drawing for the next window.
    Browser next({{1, "", std::nullopt}});
    EXPECT_TRUE(
        test::runLoopUntil([&] { return next.iconPixels(0) > 20; }, std::chrono::seconds(30)));
}

// Material icons for the header's buttons; the settings glyph holds `settingsMark`, which
// the renderer's page can tell apart.
std::unique_ptr<TessaronMaterialIcons> headerIcons(const std::string& settingsMark) {
    auto icon = [](const std::string& id) {
        return R"({"materialicons": {"24px": "<svg xmlns='http://www.w3.org/2000/svg' )"
               R"(viewBox='0 0 24 24'><rect id=')" +
               id + R"(' width='24' height='24'/></svg>"}})";
    };
    return std::make_unique<TessaronMaterialIcons>(
        R"({"action": {"settings": )" + icon(settingsMark) + R"(, "print": )" + icon("print") +
        R"(, "printer": )" + icon("printer") + "}}");
}

// A browser window opened with the picture renderer ready, its header's buttons holding
// their first icons; the settings icon they take as the window opens is marked, and
// `duringItsRender` runs while the renderer's page draws it first.
class HeaderOpening : public testing::Test {
  protected:
    void open(std::function<void()> duringItsRender) {
        TessaronMaterialIcons::Install(headerIcons("plain"));
        TessaronSVG::Initialize();
        ASSERT_TRUE(test::runLoopUntil([] { return TessaronSVG::IsInitialized(); },
                                       std::chrono::seconds(30)));
        // The hook is taught as the renderer loads its page again.
        webkit_web_view_terminate_web_process(TessaronSVG::webView());
        ASSERT_TRUE(test::runLoopUntil([] { return !TessaronSVG::IsInitialized(); },
                                       std::chrono::seconds(30)));
        hook.emplace("HeaderIconMark", std::move(duringItsRender));
        ASSERT_TRUE(test::runLoopUntil([] { return TessaronSVG::IsInitialized(); },
                                       std::chrono::seconds(30)));
        test::writeDocDatabase(dir / "reference.sqlite", kPages);
        window.make(dir / "reference.sqlite");
        // The window's first renders may have kept a busy renderer past its budget.
        ASSERT_TRUE(test::runLoopUntil([] { return TessaronSVG::IsInitialized(); },
                                       std::chrono::seconds(30)));
        TessaronMaterialIcons::Install(headerIcons("HeaderIconMark"));
        readyAgain = TessaronSVG::WhenReady([this] { ++timesReadyAgain; });
        window.get()->show();
    }
    void TearDown() override {
        if (window.get())
            window.get()->hide();
        TessaronMaterialIcons::Install(nullptr);
    }

    test::TempDir dir;
    test::ObservedPlace<windowMain> window;
    std::optional<test::MidRenderHook> hook;
    TessaronSVG::ReadyListener readyAgain;
    // Since the window opened: the renderer had not answered in time, and answers again.
    int timesReadyAgain = 0;
};

// Each header button's icon waits for the renderer's page as the window opens, running the
// main loop meanwhile: the window may be destroyed then (closed while it still opens), and
// nothing touches it after the wait.
TEST_F(HeaderOpening, AWindowDestroyedWhileAHeaderIconRendersIsLeftAlone) {
    open([&] { window.end(); });
    ASSERT_TRUE(test::runLoopUntil([&] { return hook->fired(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(window.untouched());
    TessaronMaterialIcons::Install(nullptr);
    // The renderer goes on drawing for the next window.
    Browser next({{1, "", std::nullopt}});
    EXPECT_TRUE(
        test::runLoopUntil([&] { return next.iconPixels(0) > 20; }, std::chrono::seconds(30)));
}

// A header button takes its icon's category, style and name as it opens, and renders the
// icon once for them, at its size.
TEST_F(HeaderOpening, AHeaderButtonRendersItsIconOnceAsItOpens) {
    open([] {});
    ASSERT_TRUE(test::runLoopUntil([&] { return hook->fired() && window.get()->isLoaded(); },
                                   std::chrono::seconds(30)));
    // Each time the renderer is ready again after it did not answer in time (on a busy
    // machine), the buttons render their icons again.
    EXPECT_GE(hook->renders(), 1);
    EXPECT_LE(hook->renders(), 1 + timesReadyAgain);
    const auto& icon = window.get()->buttonSettings.icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->get_width(), 16);
}

}  // namespace
}  // namespace tsd
