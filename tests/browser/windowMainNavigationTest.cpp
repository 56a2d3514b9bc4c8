#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LoadedWindowFixture.h"
#include "app/MainMenuBar.h"
#include "support/KeyEvents.h"
#include "support/Screenshot.h"

namespace tsd {
namespace {
using namespace std::chrono_literals;
using List = ui::HierarchicalListBox;
using Node = std::shared_ptr<DocumentationObject>;

const std::string kTall = "<div style=\"height:3000px\"></div>";

// The browser of the application over a small documentation database, loaded and shown.
class Navigating : public test::LoadedWindowFixture {
  protected:
    void SetUp() override {
        open("reference.sqlite",
             {{1, "Classes", std::nullopt, "", "<h1>Classes</h1>" + kTall},
              {2, "Button", 1, R"({"Overview": [], "Events": []})",
               "<h1 id=\"overview\">Button</h1>" + kTall + "<h2 id=\"events\">Events</h2>" + kTall},
              {3, "Pressed <i>&", 2, "", "<h1>Pressed</h1>"},
              {4, "Guides", std::nullopt, "", ""}});
    }

    List& tree() { return window->listCategories; }
    std::string selected() {
        const auto i = tree().SelectedRowIndex();
        return i < 0 ? std::string() : tree().CellTextAt(i);
    }
    Node node(const std::string& text) {
        const auto i = row(text);
        return i < 0 ? nullptr : std::any_cast<Node>(tree().RowTagAt(i));
    }
    // Waits for the fold to end and the page to load; answers whether it came.
    bool pageShows(const std::string& breadcrumb) {
        return test::runLoopUntil([&] {
            return window->labelBreadcrumb.get_text() == breadcrumb && loads > 0 &&
                   pagesFrame().get_height() == bottom();
        });
    }
    Gdk::Rectangle pagesFrame() { return window->layout().frame(window->pages); }
    int bottom() { return window->layout().currentHeight() - pagesFrame().get_y(); }
};

// Choosing a row folds the page panel to nothing, loads the page at the fold and grows
// the panel back to the bottom of the window; the page's title is in the document.
TEST_F(Navigating, ChoosingAPageFoldsAndShowsIt) {
    // Every frame the panel is placed at, also while a paint runs the main loop in between.
    int lowest = bottom();
    sigc::connection watch = window->pages.signal_size_allocate().connect(
        [&](Gtk::Allocation&) { lowest = std::min(lowest, pagesFrame().get_height()); });
    tree().SelectedRowIndex(row("Classes"));
    ASSERT_TRUE(test::runLoopUntil([&] {
        return window->labelBreadcrumb.get_text() == "Home > Classes" && loads > 0 &&
               pagesFrame().get_height() == bottom();
    }));
    watch.disconnect();
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(pagesFrame().get_width(), 653 + window->layout().currentWidth() - 886);
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kViewerPanel);
    EXPECT_TRUE(window->buttonPrint.get_visible());
    EXPECT_EQ(run("document.querySelector('h1').textContent"), "Classes");
    test::screenshot(*window, "page");

    // Chosen again: only back to the top, without a fold or a load.
    ASSERT_TRUE(test::runLoopUntil(
        [&] { return run("window.scrollTo(0, 800); String(window.scrollY > 0)") == "true"; }));
    loads = 0;
    window->navigateTo(node("Classes"));
    EXPECT_EQ(pagesFrame().get_height(), bottom());
    ASSERT_TRUE(test::runLoopUntil([&] { return run("String(window.scrollY)") == "0"; }));
    test::runLoopFor(100ms);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(pagesFrame().get_height(), bottom());
}

// A page three levels down whose ancestors are collapsed: they open top level first and
// its own row is selected, without the tree's handler navigating anywhere else.
TEST_F(Navigating, ADeepPageOpensItsAncestorsAndSelectsItsRow) {
    tree().RowExpandedAt(row("Classes"), true);
    const Node button = node("Button");
    tree().RowExpandedAt(row("Button"), true);
    const Node pressed = node("Pressed <i>&");
    tree().RowExpandedAt(row("Classes"), false);
    ASSERT_EQ(row("Pressed <i>&"), -1);
    window->navigateTo(pressed);
    EXPECT_EQ(selected(), "Pressed <i>&");
    EXPECT_TRUE(tree().RowExpandedAt(row("Classes")));
    EXPECT_TRUE(tree().RowExpandedAt(row("Button")));
    // The page's name shows as typed, never as markup.
    ASSERT_TRUE(pageShows("Home > Classes > Button > Pressed <i>&"));
    EXPECT_EQ(window->labelBreadcrumb.get_label(), "Home > Classes > Button > Pressed <i>&");
    EXPECT_EQ(run("document.querySelector('h1').textContent"), "Pressed");
    EXPECT_FALSE(window->ignoreSelection);
    test::screenshot(*window, "expanded-tree");

    // Left on the page's row selects its parent's row, which shows the parent's page.
    loads = 0;
    tree().grab_focus();
    EXPECT_TRUE(tree().KeyDown(tree(), std::string(1, List::kKeyLeft)));
    EXPECT_EQ(selected(), "Button");
    ASSERT_TRUE(pageShows("Home > Classes > Button"));
    EXPECT_EQ(run("document.querySelector('h1').textContent"), "Button");
    (void)button;
}

// A section row shows its page at once (no fold) and scrolls to the section's element.
TEST_F(Navigating, ASectionRowScrollsToItsElement) {
    tree().RowExpandedAt(row("Classes"), true);
    tree().RowExpandedAt(row("Button"), true);
    tree().SelectedRowIndex(row("Events"));
    EXPECT_EQ(pagesFrame().get_height(), bottom());
    EXPECT_EQ(window->labelBreadcrumb.get_text(), "Home > Classes > Button");
    ASSERT_TRUE(test::runLoopUntil([&] {
        return loads > 0 && run("String(Math.round(document.getElementById('events')"
                                ".getBoundingClientRect().top))") == "0";
    }));
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kViewerPanel);
    EXPECT_EQ(selected(), "Events");
}

// Keys move through the tree, each selection showing its page.
TEST_F(Navigating, KeysMoveThroughTheTree) {
    tree().SelectedRowIndex(row("Classes"));
    ASSERT_TRUE(pageShows("Home > Classes"));
    EXPECT_TRUE(tree().KeyDown(tree(), std::string(1, List::kKeyRight)));
    EXPECT_TRUE(tree().KeyDown(tree(), std::string(1, List::kKeyDown)));
    EXPECT_EQ(selected(), "Button");
    loads = 0;
    ASSERT_TRUE(pageShows("Home > Classes > Button"));
    EXPECT_EQ(run("document.querySelector('h1').textContent"), "Button");
    // Left on a top-level row changes nothing.
    tree().SelectedRowIndex(row("Classes"));
    tree().RowExpandedAt(row("Classes"), false);
    EXPECT_TRUE(tree().KeyDown(tree(), std::string(1, List::kKeyLeft)));
    EXPECT_EQ(selected(), "Classes");
}

// A page with neither body nor table of contents shows the home panel with its
// breadcrumb; choosing it again folds again.
TEST_F(Navigating, APageWithoutContentShowsTheHomePanel) {
    tree().SelectedRowIndex(row("Classes"));
    ASSERT_TRUE(pageShows("Home > Classes"));
    window->navigateTo(node("Guides"));
    ASSERT_TRUE(test::runLoopUntil([&] {
        return window->labelBreadcrumb.get_text() == "Home > Guides" &&
               pagesFrame().get_height() == bottom();
    }));
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kHomePanel);
    EXPECT_FALSE(window->buttonPrint.get_visible());
    window->navigateTo(node("Guides"));
    ASSERT_TRUE(test::runLoopUntil([&] { return pagesFrame().get_height() < bottom(); }, 2s));
    ASSERT_TRUE(test::runLoopUntil([&] { return pagesFrame().get_height() == bottom(); }));
    // A panel number shows that panel under the search caption.
    window->HomeSearch1.SearchText("grid, row");
    window->navigateTo(std::int64_t{3});
    ASSERT_TRUE(test::runLoopUntil([&] {
        return window->pages.SelectedPanelIndex() == windowMain::kResultsPanel &&
               pagesFrame().get_height() == bottom();
    }));
    EXPECT_EQ(window->labelBreadcrumb.get_text(), "Search > 'grid, row']");
}

// The viewer answers the Edit menu's editing items while it has the focus.
TEST_F(Navigating, TheViewerAnswersTheEditMenu) {
    MainMenuBar bar(*app.get());
    bar.updateEnabled(&window->viewer.widget());
    for (const char* item : {"EditClear", "EditCopy", "EditCut", "EditPaste", "EditSelectAll"})
        EXPECT_TRUE(bar.isEnabled(item)) << item;
    EXPECT_FALSE(bar.isEnabled("EditUndo"));
    bar.updateEnabled(&window->listCategories.canvas());
    EXPECT_FALSE(bar.isEnabled("EditCopy"));
}

// Closing the window in the middle of a fold: the keyframe never reaches it.
TEST_F(Navigating, ClosingDuringAFoldStopsIt) {
    tree().SelectedRowIndex(row("Classes"));
    ASSERT_TRUE(test::runLoopUntil([&] { return pagesFrame().get_height() < bottom(); }));
    window->hide();
    test::runLoopFor(700ms);
    EXPECT_NE(window->labelBreadcrumb.get_text(), "Home > Classes");
    EXPECT_EQ(loads, 0);
}

// A tree of fifteen pages, one below the other.
class QuickKeys : public test::LoadedWindowFixture {
  protected:
    void SetUp() override {
        std::vector<test::DocRow> pages;
        for (int i = 0; i < 15; ++i) {
            const std::string name = "Page " + std::to_string(i);
            pages.push_back({i + 1, name, std::nullopt, "", "<h1>" + name + "</h1>"});
        }
        open("keys.sqlite", pages);
    }
    bool settledOn(const std::string& breadcrumb) {
        return test::runLoopUntil([&] {
            const Gdk::Rectangle panel = window->layout().frame(window->pages);
            return window->labelBreadcrumb.get_text() == breadcrumb &&
                   panel.get_y() + panel.get_height() == window->layout().currentHeight() &&
                   run("document.querySelector('h1') ? document.querySelector('h1').textContent "
                       ": ''") == breadcrumb.substr(std::string("Home > ").size());
        });
    }
};

// Down pressed ten times in quick succession during the folds: every press moves the
// selection at once, and the fold ends on the page of the last row chosen.
TEST_F(QuickKeys, TenQuickDownPressesEndTenRowsFurther) {
    auto& tree = window->listCategories;
    tree.SelectedRowIndex(1);
    ASSERT_TRUE(settledOn("Home > Page 1"));
    tree.grab_focus();
    for (int i = 0; i < 10; ++i) {
        test::typeKey(*window, GDK_KEY_Down);
        EXPECT_EQ(tree.SelectedRowIndex(), 2 + i);
        test::runLoopFor(33ms);
    }
    EXPECT_TRUE(settledOn("Home > Page 11"));
    EXPECT_EQ(tree.SelectedRowIndex(), 11);
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kViewerPanel);
}

}  // namespace
}  // namespace tsd
