#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <glibmm/main.h>
#include <gtkmm/checkmenuitem.h>
#include <gtkmm/menu.h>

#include <map>
#include <memory>

#include "app/App.h"
#include "app/DocFixture.h"
#include "browser/WindowFrameRecord.h"
#include "browser/windowMain.h"
#include "updates/windowAbout.h"
#include "support/KeyEvents.h"
#include "support/MainLoop.h"
#include "support/Pixels.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"
#include "support/WidgetImage.h"
#include "toolkit/Text.h"

namespace tsd {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A settings store and a small documentation database in a temporary folder, and the
// application object the browser window reads its settings through.
struct BrowserFixture : testing::Test {
    test::TempDir dir;
    Glib::RefPtr<App> app;
    fs::path database;
    std::vector<std::string> opened;  // addresses given to the desktop's browser

    void SetUp() override {
        AppConfig config;
        config.bundleIdentifier = "com.example.docs";
        config.pagesIdentifier = "com.example.docs.pages";
        config.applicationData = dir / "data";
        config.temporary = dir / "tmp";
        fs::create_directories(config.temporary);
        config.openUri = [this](const std::string& uri) {
            opened.push_back(uri);
            return true;
        };
        app = App::create(config, Gio::APPLICATION_NON_UNIQUE);
        app->settings = std::make_unique<TessaronSettings>(
            config.bundleIdentifier, "settings.sqlite", "", std::nullopt, config.applicationData);
        database = dir / "guide.sqlite";
        test::writeDocDatabase(
            database,
            {
                {1, "Grid Layout", std::nullopt, "", "<p>grid grid grid</p>"},
                {2, "Grid Row", 1, "", "<p>A grid has rows.</p><p>Every GRID row ...</p>"},
                {3, "Buttons", 1, "", "<p>A grid of buttons.</p>"},
                {4, "Deep Grid", 2, "", "<p>grid</p>"},
                {5, "Colours", std::nullopt, "", "<p>nothing here</p>"},
            });
    }
    void TearDown() override {
        app->settings.reset();
        app.reset();
    }

    std::unique_ptr<windowMain> openWindow() {
        auto window = std::make_unique<windowMain>(database);
        window->show();
        EXPECT_TRUE(test::runLoopUntil([&] { return window->isLoaded(); }));
        return window;
    }
    std::string stored(const std::string& key) { return app->settings->Lookup(key, ""); }

    // Types `text` into the search box and presses Return, as the user does.
    static void search(windowMain& window, const char* text) {
        auto& field = window.HomeSearch1.fieldSearch;
        field.grab_focus();
        field.set_text(text);
        test::typeKey(field, GDK_KEY_Return);
    }
    // The tree row showing `text`; -1 when none does.
    static std::int64_t row(windowMain& window, const std::string& text) {
        auto& tree = window.listCategories;
        for (std::int64_t i = 0; i <= tree.LastRowIndex(); ++i) {
            if (tree.CellTextAt(i) == text)
                return i;
        }
        return -1;
    }
    static std::string run(windowMain& window, const std::string& script) {
        return window.viewer.executeJavaScriptSync(script).value_or("<failed>");
    }
    // The page panel reaches the window's bottom edge: no fold or slide is under way.
    static bool panelSettled(windowMain& window) {
        const Gdk::Rectangle panel = window.layout().frame(window.pages);
        return panel.get_y() + panel.get_height() == window.layout().currentHeight();
    }
    // A control's bottom edge in the window's layout.
    static int bottomOf(windowMain& window, Gtk::Widget& control) {
        const auto origin = window.layout().get_allocation();
        const auto a = control.get_allocation();
        return a.get_y() - origin.get_y() + a.get_height();
    }
};

std::string nameAt(ui::HierarchicalListBox& list, std::int64_t row) {
    const auto* page = std::any_cast<std::shared_ptr<DocumentationObject>>(&list.RowTagAt(row));
    return page && *page ? (*page)->Name : std::string();
}

TEST_F(BrowserFixture, SearchListsBestFirstAndOpensTheHitHighlighted) {
    auto window = openWindow();
    auto& box = window->HomeSearch1;
    box.fieldSearch.grab_focus();
    box.fieldSearch.set_text("grid");
    test::typeKey(box.fieldSearch, GDK_KEY_Return);

    // The box slides into the header below the breadcrumb; the results follow its move.
    ASSERT_TRUE(test::runLoopUntil([&] {
        return window->pages.SelectedPanelIndex() == windowMain::kResultsPanel &&
               window->listSearchResults.RowCount() > 0;
    }));
    const Gdk::Rectangle breadcrumb = window->layout().frame(window->labelBreadcrumb);
    const Gdk::Rectangle placed = window->layout().frame(box);
    EXPECT_EQ(placed.get_y(), breadcrumb.get_y() + breadcrumb.get_height());
    EXPECT_EQ(placed.get_x(), breadcrumb.get_x());
    EXPECT_EQ(placed.get_width(), breadcrumb.get_width());
    EXPECT_TRUE(box.isFullWidth());
    EXPECT_EQ(window->layout().frame(window->pages).get_y(), placed.get_y() + placed.get_height());

    auto& results = window->listSearchResults;
    test::screenshot(*window, "search-results");
    ASSERT_EQ(results.RowCount(), 3);
    EXPECT_EQ(nameAt(results, 0), "Grid Row");  // 1000 + 2
    EXPECT_EQ(nameAt(results, 1), "Grid Layout");
    EXPECT_EQ(nameAt(results, 2), "Buttons");
    // The list has a border, and the two lines of the first row ("Grid Row", "in Grid
    // Layout") stay clear of the next row: its white background's last points are bare.
    const auto image = test::drawnImage(results);
    EXPECT_NE(test::colorAt(image, 0, 25), Color(0xFFFFFF));
    int inked = 0;
    for (int y = 42; y < 50; ++y) {
        for (int x = 2; x < 300; ++x)
            inked += test::colorAt(image, x, y) != Color(0xFFFFFF);
    }
    EXPECT_EQ(inked, 0);

    // Opening the best hit shows its page with every occurrence of the term marked.
    results.SelectedRowIndex(0);
    ASSERT_TRUE(test::runLoopUntil(
        [&] { return window->pages.SelectedPanelIndex() == windowMain::kViewerPanel; }));
    const auto marked = [&](const std::string& term) {
        return window->viewer
            .executeJavaScriptSync("Array.from(document.querySelectorAll('mark')).filter("
                                   "m => m.textContent.toLowerCase() == '" +
                                   term + "').length")
            .value_or("");
    };
    EXPECT_TRUE(test::runLoopUntil([&] { return marked("grid") == "2"; }))
        << marked("grid") << " marks";

    // Typing while the page is shown builds it again with the new highlights.
    box.fieldSearch.set_text("rows");
    EXPECT_TRUE(test::runLoopUntil([&] { return marked("rows") == "1"; })) << marked("rows");
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kViewerPanel);

    // Closing the window before the next refresh leaves nothing behind that could reach it.
    box.fieldSearch.set_text("grid,row");
    window.reset();
    test::runLoopFor(1000ms);
}

// A second Return while the first search still slides the page panel down: the panel
// that folds and grows back ends at the window's bottom edge, not below it.
TEST_F(BrowserFixture, ReturnDuringTheFirstSlideKeepsThePanelInsideTheWindow) {
    auto window = openWindow();
    search(*window, "grid");
    test::runLoopFor(300ms);
    search(*window, "row");
    test::runLoopFor(2000ms);
    const Gdk::Rectangle panel = window->layout().frame(window->pages);
    EXPECT_EQ(panel.get_y() + panel.get_height(), window->layout().currentHeight());
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kResultsPanel);
}

// Return shortly after a tree row was chosen, while the fold still shrinks the page panel:
// the results fill the panel down to the window's bottom edge.
TEST_F(BrowserFixture, ReturnDuringAFoldGivesTheResultsTheWholePanel) {
    auto window = openWindow();
    window->listCategories.SelectedRowIndex(row(*window, "Colours"));
    test::runLoopFor(150ms);
    search(*window, "grid");
    EXPECT_TRUE(test::runLoopUntil([&] {
        return window->pages.SelectedPanelIndex() == windowMain::kResultsPanel &&
               window->listSearchResults.RowCount() == 3 && panelSettled(*window) &&
               bottomOf(*window, window->listSearchResults) == window->layout().currentHeight();
    }));
    const Gdk::Rectangle panel = window->layout().frame(window->pages);
    EXPECT_EQ(panel.get_y() + panel.get_height(), window->layout().currentHeight());
    EXPECT_EQ(window->listSearchResults.get_allocated_height(), panel.get_height());
}

// With the results in front, a section of the page shown before the search, or that page
// itself, chosen in the tree brings the page forward; the section is scrolled to.
TEST_F(BrowserFixture, ThePageShownBeforeTheSearchComesForwardFromTheTree) {
    const std::string tall = "<div style='height:3000px'></div>";
    database = dir / "sections.sqlite";
    test::writeDocDatabase(database, {{1, "Grid", std::nullopt, R"({"Overview": [], "Events": []})",
                                       "<h1 id='overview'>Grid</h1>" + tall +
                                           "<h2 id='events'>Events</h2>" + tall},
                                      {2, "Rows", std::nullopt, "", "<p>grid rows</p>"}});
    auto window = openWindow();
    auto& tree = window->listCategories;
    tree.SelectedRowIndex(row(*window, "Grid"));
    ASSERT_TRUE(test::runLoopUntil([&] {
        return window->labelBreadcrumb.get_text() == "Home > Grid" && panelSettled(*window) &&
               run(*window, "document.readyState") == "complete";
    }));
    const auto showResults = [&](const char* text) {
        search(*window, text);
        return test::runLoopUntil([&] {
            return window->pages.SelectedPanelIndex() == windowMain::kResultsPanel &&
                   window->listSearchResults.RowCount() > 0 && panelSettled(*window);
        });
    };
    ASSERT_TRUE(showResults("grid"));

    tree.RowExpandedAt(row(*window, "Grid"), true);
    tree.SelectedRowIndex(row(*window, "Events"));
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kViewerPanel);
    EXPECT_EQ(window->labelBreadcrumb.get_text(), "Home > Grid");
    EXPECT_TRUE(window->buttonPrint.get_visible());
    EXPECT_TRUE(test::runLoopUntil([&] {
        return run(*window, "String(Math.round(document.getElementById('events')"
                            ".getBoundingClientRect().top))") == "0";
    }));

    // The page's own row, the results in front again: the page comes back at its top.
    ASSERT_TRUE(showResults("rows"));
    tree.SelectedRowIndex(row(*window, "Grid"));
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kViewerPanel);
    EXPECT_EQ(window->labelBreadcrumb.get_text(), "Home > Grid");
    EXPECT_TRUE(test::runLoopUntil([&] { return run(*window, "String(window.scrollY)") == "0"; }));
}

// The row of the page shown before the search stays highlighted behind the results only
// as long as choosing it again brings the page forward: a click on a highlighted row
// chooses nothing new.
TEST_F(BrowserFixture, ThePageRowChosenBeforeTheSearchBringsThePageForward) {
    auto window = openWindow();
    auto& tree = window->listCategories;
    tree.SelectedRowIndex(row(*window, "Colours"));
    ASSERT_TRUE(test::runLoopUntil([&] {
        return window->labelBreadcrumb.get_text() == "Home > Colours" && panelSettled(*window);
    }));
    for (const char* text : {"grid", "row"}) {  // the first search, then a later one
        SCOPED_TRACE(text);
        search(*window, text);
        ASSERT_TRUE(test::runLoopUntil([&] {
            return window->pages.SelectedPanelIndex() == windowMain::kResultsPanel &&
                   window->listSearchResults.RowCount() > 0 && panelSettled(*window);
        }));
        tree.SelectedRowIndex(row(*window, "Colours"));  // what a click on the row does
        EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kViewerPanel);
        EXPECT_EQ(window->labelBreadcrumb.get_text(), "Home > Colours");
    }
}

// A window opening on a stored frame taller than its design: the page viewer ends at the
// window's bottom edge, so the end of a long page can be scrolled into view.
TEST_F(BrowserFixture, ATallerStoredFrameKeepsTheEndOfThePageInReach) {
    database = dir / "long.sqlite";
    test::writeDocDatabase(database, {{1, "Long", std::nullopt, "",
                                       "<p>first line</p><div style='height:3000px'></div>"
                                       "<p id='last'>last line</p>"}});
    app->settings->Value(WindowFrameRecord::kKey,
                         WindowFrameRecord{60, 40, 950, 820, false, false}.toJSON());
    auto window = openWindow();
    ASSERT_TRUE(test::runLoopUntil([&] {
        int width = 0, height = 0;
        window->get_size(width, height);
        return height == 820;
    }));
    window->listCategories.SelectedRowIndex(0);
    // Scrolled once the page itself is laid out at the viewer's size: until its load
    // commits, the viewer's document is the blank one it started with, complete as well.
    ASSERT_TRUE(test::runLoopUntil([&] {
        return window->labelBreadcrumb.get_text() == "Home > Long" && panelSettled(*window) &&
               run(*window, "document.getElementById('last') ? document.readyState : ''") ==
                   "complete" &&
               run(*window, "String(innerHeight)") ==
                   std::to_string(window->viewer.widget().get_allocated_height());
    }));
    const int bottom = window->layout().currentHeight();
    EXPECT_EQ(bottomOf(*window, window->viewer.widget()), bottom);

    // Scrolled to its end, the last line lies inside the part of the viewer on screen.
    const auto origin = window->layout().get_allocation();
    const int shown = bottom - (window->viewer.widget().get_allocation().get_y() - origin.get_y());
    run(*window, "window.scrollTo(0, document.documentElement.scrollHeight); 0");
    EXPECT_TRUE(test::runLoopUntil([&] {
        const std::string lastBottom = run(
            *window, "String(Math.ceil(document.getElementById('last').getBoundingClientRect()"
                     ".bottom))");
        return !lastBottom.empty() && lastBottom != "<failed>" && std::stoi(lastBottom) <= shown;
    })) << "shown " << shown;
    test::screenshot(*window, "restored-taller-frame");

    // The results list ends there as well.
    search(*window, "long");
    EXPECT_TRUE(test::runLoopUntil([&] {
        return window->listSearchResults.RowCount() == 1 && panelSettled(*window) &&
               bottomOf(*window, window->listSearchResults) == bottom;
    })) << bottomOf(*window, window->listSearchResults);
}

TEST_F(BrowserFixture, ReopensAtTheFrameOfTheLastMoveAndResize) {
    {
        auto window = openWindow();
        window->move(140, 110);
        window->resize(1010, 730);
        EXPECT_TRUE(test::runLoopUntil([&] {
            const auto record = WindowFrameRecord::parse(stored(WindowFrameRecord::kKey));
            return record && record->left == 140 && record->top == 110 && record->width == 1010 &&
                   record->height == 730;
        }));
    }
    auto window = openWindow();
    test::runLoopFor(100ms);
    int left = 0, top = 0, width = 0, height = 0;
    window->get_position(left, top);
    window->get_size(width, height);
    EXPECT_EQ(left, 140);
    EXPECT_EQ(top, 110);
    EXPECT_EQ(width, 1010);
    EXPECT_EQ(height, 730);
}

// The window's state changes as the desktop reports them, in order; each row gives the
// state after the change and what the stored record then says.
TEST_F(BrowserFixture, TheRecordFollowsMaximisingMinimisingAndRestoring) {
    auto window = openWindow();
    const auto report = [&](GdkWindowState before, GdkWindowState after) {
        GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
        event->window_state.window = GDK_WINDOW(g_object_ref(window->get_window()->gobj()));
        event->window_state.send_event = TRUE;
        event->window_state.changed_mask = GdkWindowState(before ^ after);
        event->window_state.new_window_state = after;
        gtk_widget_event(GTK_WIDGET(window->gobj()), event);
        gdk_event_free(event);
    };
    const auto M = GDK_WINDOW_STATE_MAXIMIZED, I = GDK_WINDOW_STATE_ICONIFIED;
    const auto none = GdkWindowState(0), both = GdkWindowState(M | I);
    const struct {
        const char* what;
        GdkWindowState before, after;
        bool maximized, minimized;
    } steps[] = {
        {"maximised", none, M, true, false},
        {"minimised while maximised", M, both, true, true},
        // Back from the task bar still maximised: it is not a restore to the normal size.
        {"shown again, still maximised", both, M, true, false},
        {"restored", M, none, false, false},
    };
    for (const auto& step : steps) {
        report(step.before, step.after);
        window->move(200, 150);  // a move writes the record also after a minimise
        ASSERT_TRUE(test::runLoopUntil([&] {
            const auto record = WindowFrameRecord::parse(stored(WindowFrameRecord::kKey));
            return record && record->left == 200;
        })) << step.what;
        const auto record = WindowFrameRecord::parse(stored(WindowFrameRecord::kKey));
        EXPECT_EQ(record->maximized, step.maximized) << step.what;
        EXPECT_EQ(record->minimized, step.minimized) << step.what;
        window->move(100, 100);
        test::runLoopUntil([&] {
            const auto r = WindowFrameRecord::parse(stored(WindowFrameRecord::kKey));
            return r && r->left == 100;
        });
    }
}

TEST_F(BrowserFixture, AFrameOffTheDisplayOpensAgainstItsEdges) {
    Gdk::Rectangle area;
    Gdk::Display::get_default()->get_monitor(0)->get_workarea(area);
    app->settings->Value(WindowFrameRecord::kKey,
                         WindowFrameRecord{area.get_x() + area.get_width() + 500,
                                           area.get_y() + area.get_height() + 300, 1000, 700,
                                           false, false}
                             .toJSON());
    auto window = openWindow();
    test::runLoopFor(100ms);
    int left = 0, top = 0;
    window->get_position(left, top);
    EXPECT_EQ(left, area.get_x() + area.get_width() - 1000);
    EXPECT_EQ(top, area.get_y() + area.get_height() - 700);
}

TEST_F(BrowserFixture, ADamagedFrameRecordLeavesTheDesignFrame) {
    app->settings->Value(WindowFrameRecord::kKey, std::string(R"({"left":5,"top":"x"})"));
    auto window = openWindow();
    // The design's 886 x 676, widened to the minimum width of 950: a height of 675 would
    // show the minimum size standing in for the design.
    EXPECT_TRUE(test::runLoopUntil([&] { return window->layout().currentWidth() == 950; }));
    EXPECT_EQ(window->layout().currentWidth(), 950);
    EXPECT_EQ(window->layout().currentHeight(), 676);
    EXPECT_FALSE(window->loadFailure().size());
}

// The settings button, reached with the keyboard, shows a focus ring, and Space and
// Return press it.
TEST_F(BrowserFixture, TheFocusedSettingsButtonShowsARingAndAnswersSpaceAndReturn) {
    auto window = openWindow();
    auto& button = window->buttonSettings;
    int pressed = 0;
    button.Pressed = [&] { ++pressed; };
    const auto edge = [&] { return test::colorAt(test::drawnImage(button), 0, 12); };
    const Color plain = edge();

    // The window the user types in, the focus moved there with Tab.
    window->present();
    ASSERT_TRUE(test::runLoopUntil([&] { return window->is_active(); }));
    button.grab_focus();
    window->set_focus_visible(true);
    ASSERT_TRUE(button.has_focus());
    EXPECT_TRUE(test::runLoopUntil([&] { return edge() != plain; }));
    test::screenshot(*window, "settings-button-focused");

    test::deliverKey(*window, GDK_KEY_PRESS, GDK_KEY_space);
    EXPECT_EQ(pressed, 1);
    test::deliverKey(*window, GDK_KEY_PRESS, GDK_KEY_Return);
    EXPECT_EQ(pressed, 2);

    // Without the focus neither key presses it, and the ring goes.
    window->listCategories.grab_focus();
    test::deliverKey(*window, GDK_KEY_PRESS, GDK_KEY_space);
    EXPECT_EQ(pressed, 2);
    EXPECT_TRUE(test::runLoopUntil([&] { return edge() == plain; }));
}

TEST_F(BrowserFixture, SettingsMenuChecksTheStoredModeAndSwitchesToDark) {
    app->settings->Value("colorMode", std::string("Light"));
    auto window = openWindow();
    EXPECT_FALSE(window->isDark());
    // The menu as the settings button pops it up: its items by caption, a star on the
    // checked one.
    const auto popUp = [&] {
        window->buttonSettings.Pressed();
        GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(window->buttonSettings.gobj()));
        std::map<std::string, Gtk::MenuItem*> items;
        std::vector<std::string> captions;
        if (!menus)
            return std::pair{captions, items};
        Gtk::Menu* menu = Glib::wrap(GTK_MENU(g_list_last(menus)->data));
        for (auto* child : menu->get_children()) {
            auto* item = dynamic_cast<Gtk::MenuItem*>(child);
            if (!item || item->get_label().empty())
                continue;
            auto* check = dynamic_cast<Gtk::CheckMenuItem*>(item);
            captions.push_back(item->get_label() + (check && check->get_active() ? " *" : ""));
            items[item->get_label()] = item;
        }
        menu->popdown();
        return std::pair{captions, items};
    };
    auto [captions, items] = popUp();
    EXPECT_EQ(captions, (std::vector<std::string>{"Color Mode", "Auto", "Light *", "Dark", "About",
                                                  "Check for Updates", "Visit tessaron.com"}));
    ASSERT_TRUE(items.count("Dark"));
    items["Dark"]->activate();
    test::runLoopFor(50ms);
    EXPECT_EQ(stored("colorMode"), "Dark");
    EXPECT_TRUE(window->isDark());
    EXPECT_EQ(window->rectHeader.FillColor(), Color(0x333333));
    EXPECT_EQ(window->viewer.executeJavaScriptSync(
                  "document.documentElement.getAttribute('data-bs-theme')"),
              "dark");
    test::screenshot(*window, "dark-home");

    // About is shown modally over the browser window; the menu waits until it is closed.
    bool aboutShown = false;
    sigc::connection closer = Glib::signal_timeout().connect(
        [&] {
            for (auto* toplevel : Gtk::Window::list_toplevels()) {
                auto* about = dynamic_cast<windowAbout*>(toplevel);
                if (about && about->get_visible()) {
                    aboutShown = about->get_modal() && about->get_transient_for() == window.get();
                    about->hide();
                }
            }
            return true;
        },
        50);
    std::tie(captions, items) = popUp();
    EXPECT_EQ(captions[3], "Dark *");
    items["About"]->activate();
    closer.disconnect();
    EXPECT_TRUE(aboutShown);

    std::tie(captions, items) = popUp();
    items["Visit tessaron.com"]->activate();
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.tessaron.com"});
}

}  // namespace
}  // namespace tsd
