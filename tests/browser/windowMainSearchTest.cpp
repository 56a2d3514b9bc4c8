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
#include "support/MainLoop.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"
#include "toolkit/Text.h"

namespace tsd {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Hands a key to the widget as the display would deliver it.
void sendKey(Gtk::Widget& widget, GdkEventType type, guint keyval) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    gdk_event_set_device(event, gdk_seat_get_keyboard(
                                    gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(widget.gobj(), event);
    gdk_event_free(event);
}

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
    sendKey(box.fieldSearch, GDK_KEY_PRESS, GDK_KEY_Return);
    sendKey(box.fieldSearch, GDK_KEY_RELEASE, GDK_KEY_Return);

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
    auto& box = window->HomeSearch1;
    const auto enter = [&](const char* text) {
        box.fieldSearch.grab_focus();
        box.fieldSearch.set_text(text);
        sendKey(box.fieldSearch, GDK_KEY_PRESS, GDK_KEY_Return);
        sendKey(box.fieldSearch, GDK_KEY_RELEASE, GDK_KEY_Return);
    };
    enter("grid");
    test::runLoopFor(300ms);
    enter("row");
    test::runLoopFor(2000ms);
    const Gdk::Rectangle panel = window->layout().frame(window->pages);
    EXPECT_EQ(panel.get_y() + panel.get_height(), window->layout().currentHeight());
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kResultsPanel);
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
    int width = 0, height = 0;
    window->get_size(width, height);
    EXPECT_GE(width, windowMain::kMinimumWidth);
    EXPECT_GE(height, windowMain::kMinimumHeight);
    EXPECT_FALSE(window->loadFailure().size());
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
