/*
 * Tests the databases window, which lists the releases of a catalogue served on a loopback server
 * beside the databases already stored in its data folder. The window downloads and unpacks chosen
 * archives through its download queue and opens each chosen database in its own browser window.
 * WindowFixture gives every test a fresh configuration over a temporary folder, and a timer that
 * answers each message box and keeps its text. The tests drive the window through its public
 * members or through synthetic GDK button and key events. They run the main loop until the window
 * is idle, then check the rows, the stored files, the server's request log and the browser windows
 * that are open.
 */
#include <gtest/gtest.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/messagedialog.h>

#include <gdk/gdkx.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>

#include "CloseThroughTheWindowManager.h"
#include "DocFixture.h"
#include "WhileTheFirstBrowserWindowOpens.h"
#include "ZipFixture.h"
#include "app/windowDatabases.h"
#include "browser/windowMain.h"
#include "components/TessaronColors.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/Pixels.h"
#include "support/PointerEvents.h"
#include "support/TempDir.h"
#include "toolkit/JSONItem.h"

namespace tsd {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// This is the tail of the download and extraction failure messages that the tests expect word for
// word.
const char* const kSupport = ".\n\nPlease open a support ticket or try again later.";

// Waits for the window's own work, however long a busy machine takes (a launch opens
// browser windows, each with its web processes): CTest's timeout bounds the whole test.
bool waitFor(const std::function<bool()>& done) {
    // Returns whether `done` became true before the 60-second cap.
    return test::runLoopUntil(done, 60s);
}

// Only visible browser windows are counted, so a window that closeBrowserWindows has hidden no
// longer counts as open.
std::vector<windowMain*> browserWindows() {
    std::vector<windowMain*> found;
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (auto* browser = dynamic_cast<windowMain*>(window); browser && browser->is_visible()) {
            found.push_back(browser);
        }
    }
    return found;
}

void closeBrowserWindows() {
    for (auto* window : browserWindows())
        window->hide();
    // Running the loop briefly lets the hides be processed before the next check.
    test::runLoopFor(20ms);
}

// The window manager functions the window allows (the Motif hints: close is 1 << 5,
// minimise 1 << 3, maximise 1 << 4, "all but these" 1 << 0).
unsigned long windowFunctions(Gtk::Window& window) {
    // Up to five 32-bit items of the hints property are read; GDK on X11 hands format-32 data back
    // as an array of longs.
    GdkAtom type = nullptr;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    GdkAtom hints = gdk_atom_intern_static_string("_MOTIF_WM_HINTS");
    if (!gdk_property_get(window.get_window()->gobj(), hints, hints, 0, 5, FALSE, &type, &format,
                          &length, &data)) {
        // Without the property every bit is set, so a masked comparison against kClose or 0 fails
        // instead of passing by chance.
        return ~0ul;
    }
    // Item 1 of the hints is the functions field that the bits above describe.
    const unsigned long functions = reinterpret_cast<const long*>(data)[1];
    g_free(data);
    return functions;
}
constexpr unsigned long kClose = 1 << 5, kMinimise = 1 << 3, kMaximise = 1 << 4, kAll = 1;

// A catalogue window over a temporary data folder and a catalogue served on loopback.
// Message boxes are answered as they appear and their texts kept.
struct WindowFixture : testing::Test {
    // `dir` holds both the data folder and the temporary folder of `config`, so every test starts
    // with no stored databases.
    test::TempDir dir;
    test::LoopbackServer server;
    AppConfig config;
    // release() fills this catalogue, and serveCatalogue publishes it.
    JSONItem catalogue = JSONItem::array();
    // dismissMessages appends the text of each message box here, in the order the boxes appeared.
    std::vector<std::string> messages;
    guint dismisser = 0;

    void SetUp() override {
        // The window is pointed at the loopback server, so the catalogue and archives come from
        // `server`.
        config.updateServer = "http://127.0.0.1:" + std::to_string(server.port());
        config.bundleIdentifier = "com.example.docs";
        config.applicationData = dir / "data";
        config.temporary = dir / "tmp";
        // Only the data folder is created here; the versions folder is left to storeDatabase or to
        // the window.
        fs::create_directories(config.applicationData);
        // The polling timer answers message boxes while the window waits on them, so a test never
        // blocks on one.
        dismisser = g_timeout_add(20, &WindowFixture::dismissMessages, this);
    }
    void TearDown() override {
        // The timer holds `this`, so it is removed before the fixture goes away.
        g_source_remove(dismisser);
        closeBrowserWindows();
    }
    // Each visible message dialog has its text recorded and is then answered OK; returning
    // G_SOURCE_CONTINUE keeps the timer firing for the rest of the test.
    static gboolean dismissMessages(gpointer self) {
        for (auto* window : Gtk::Window::list_toplevels()) {
            auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window);
            if (!dialog || !dialog->is_visible())
                continue;
            static_cast<WindowFixture*>(self)->messages.push_back(
                dialog->property_text().get_value());
            dialog->response(Gtk::RESPONSE_OK);
        }
        return G_SOURCE_CONTINUE;
    }

    // Stored databases and the window's download work files live in this folder under the bundle
    // folder.
    fs::path versions() const { return config.bundleFolder() / "versions"; }
    void release(const std::string& product, const std::string& number, const std::string& filename,
                 const std::string& archive) {
        // The date is a fixed prefix followed by `number`, so an empty number leaves a cut-off
        // date, as the "Other Product" row of the first test expects.
        JSONItem version = {
            {"number", number}, {"date", "2024-05-0" + number}, {"filename", filename}};
        // An empty archive name gives a release without a "url".
        if (!archive.empty())
            version["url"] = server.url("/files/" + archive);
        // A release of a product already listed joins that product's versions; otherwise a new
        // product entry is appended.
        for (auto& p : catalogue) {
            if (p["name"] == product) {
                p["versions"].push_back(version);
                return;
            }
        }
        catalogue.push_back({{"name", product}, {"versions", JSONItem::array({version})}});
    }
    // The catalogue is served as it stands at this call, so releases added afterwards need another
    // call.
    void serveCatalogue() {
        server.serve(ReleaseCatalogue::kCataloguePath, {200, catalogue.dump(), "application/json"});
    }
    // Serves a ZIP holding a three-page database named `filename` at /files/`archive`; an archive
    // that is never served lets the window's fetch fail.
    void serveArchive(const std::string& archive, const std::string& filename) {
        TempDir scratch;
        test::writeDocDatabase(scratch / "db.sqlite",
                               {{1, "Intro", std::nullopt}, {2, "Details", 1}, {3, "More", 1}});
        std::ifstream in(scratch / "db.sqlite", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        server.serve("/files/" + archive, {200, test::zipBytes({{filename, bytes}})});
    }
    // Writes a one-page database straight into the versions folder, as if it had been downloaded
    // before.
    void storeDatabase(const std::string& filename) {
        fs::create_directories(versions());
        test::writeDocDatabase(versions() / filename, {{1, "Stored", std::nullopt}});
    }
    // Cell texts per row, in column order: product, release, date and location.
    std::vector<std::array<std::string, 4>> rows(windowDatabases& window) {
        std::vector<std::array<std::string, 4>> out;
        for (std::int64_t r = 0; r <= window.listVersions.lastRowIndex(); ++r) {
            out.push_back({window.listVersions.cellText(r, 0), window.listVersions.cellText(r, 1),
                           window.listVersions.cellText(r, 2), window.listVersions.cellText(r, 3)});
        }
        return out;
    }
    // Shows the window as the application does and waits until its list has been filled.
    static void open(windowDatabases& window) {
        window.show();
        ASSERT_TRUE(waitFor([&] { return window.listVersions.is_visible(); }));
    }
    // Shows the window and chooses every row of its list.
    static void openChoosingEveryRow(windowDatabases& window) {
        open(window);
        test::runLoopFor(50ms);
        // Selects rows 0 through lastRowIndex, adding each one to the selection.
        for (std::int64_t r = 0; r <= window.listVersions.lastRowIndex(); ++r)
            window.listVersions.setRowSelected(r, true);
    }
    // Both are needed: the queue may be idle while a launch still holds the list insensitive.
    static bool idle(windowDatabases& window) {
        return !window.downloadQueue().running() && window.listVersions.is_sensitive();
    }
    using TempDir = test::TempDir;
};

TEST_F(WindowFixture, ListsReleasesBesideStoredDatabases) {
    release("TessaronSuite", "1", "suite-1.sqlite", "suite-1.zip");
    release("TessaronSuite", "2", "suite-2.sqlite", "suite-2.zip");
    release("Other Product", "", "other.sqlite", "other.zip");
    serveCatalogue();
    storeDatabase("suite-2.sqlite");
    storeDatabase("PostgreSQL 15.sqlite");
    // This is a leftover work file in the versions folder; opening the window must remove it.
    std::ofstream(versions() / ".tsd-999999999-0.download") << "left by a killed run";

    windowDatabases window(config);
    open(window);
    EXPECT_FALSE(fs::exists(versions() / ".tsd-999999999-0.download"));
    // A close button only.
    EXPECT_EQ(windowFunctions(window) & (kClose | kMinimise | kMaximise | kAll), kClose);
    EXPECT_TRUE(window.listVersions.is_visible());
    EXPECT_TRUE(window.listVersions.hasFocus());
    EXPECT_FALSE(window.buttonContinue.is_sensitive());
    const auto listed = rows(window);
    // There are three catalogue releases plus the one stored file that matches no release; the
    // stored "suite-2.sqlite" merges into its release row.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], (std::array<std::string, 4>{"TessaronSuite", "Release 1", "On 2024-05-01",
                                                     "Location is Remote"}));
    // Row 1's database is already stored, so it reads Local while row 0 stays Remote.
    EXPECT_EQ(listed[1][3], "Location is Local");
    EXPECT_EQ(listed[2], (std::array<std::string, 4>{"Other Product", "", "On 2024-05-0",
                                                     "Location is Remote"}));
    // A stored file that no release names is listed under its filename.
    EXPECT_EQ(listed[3][0], "PostgreSQL 15.sqlite");
    EXPECT_EQ(listed[3][3], "Location is Local");
    EXPECT_EQ(window.get_title(), "TessaronSuite Documentation Viewer");

    window.listVersions.setSelectedRowIndex(1);
    EXPECT_TRUE(window.buttonContinue.is_sensitive());
    // An index of -1 clears the selection, and Continue follows it back to insensitive.
    window.listVersions.setSelectedRowIndex(-1);
    EXPECT_FALSE(window.buttonContinue.is_sensitive());
}

// The catalogue request blocks the UI thread: by the time it reaches the server the window
// is on screen with its progress wheel turning behind the hidden list.
TEST_F(WindowFixture, IsOnScreenWithItsWheelBeforeTheCatalogueIsFetched) {
    // Atomics are used because the server's handler reads the flag on its own thread while the
    // draw handler sets it on the UI thread.
    std::atomic<bool> wheelDrawn{false}, drawnAtRequest{false};
    // At the moment the catalogue request arrives, the handler records whether the wheel had
    // already been drawn turning.
    server.serve(ReleaseCatalogue::kCataloguePath, [&](const std::string&) {
        drawnAtRequest = wheelDrawn.load();
        return test::LoopbackServer::Reply{200, "[]", "application/json"};
    });
    windowDatabases window(config);
    // The handler is connected before the default one, so it sees each draw of the wheel and lets
    // drawing go on by returning false.
    window.ProgressWheel1.signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) {
            wheelDrawn = window.ProgressWheel1.property_active();
            return false;
        },
        false);
    open(window);
    EXPECT_TRUE(drawnAtRequest);
    EXPECT_FALSE(window.ProgressWheel1.property_active());  // it stops once the list is shown
}

TEST_F(WindowFixture, ACatalogueThatCannotBeReadLeavesTheStoredDatabases) {
    storeDatabase("PostgreSQL 15.sqlite");
    // A 404, an empty body, text that is not JSON, and a JSON object where an array is read are
    // all tried.
    const std::vector<test::LoopbackServer::Reply> replies = {
        {404, "missing"}, {200, ""}, {200, "not json"}, {200, "{\"name\": \"an object\"}"}};
    for (const auto& reply : replies) {
        server.serve(ReleaseCatalogue::kCataloguePath, reply);
        windowDatabases window(config);
        open(window);
        // Each failure leaves exactly one row, the stored database, with the list shown.
        ASSERT_EQ(window.listVersions.lastRowIndex(), 0) << reply.body;
        EXPECT_EQ(window.listVersions.cellText(0, 0), "PostgreSQL 15.sqlite");
        EXPECT_TRUE(window.listVersions.is_visible());
    }
}

TEST_F(WindowFixture, OpensStoredDatabasesInTheirOwnBrowserWindows) {
    storeDatabase("PostgreSQL 15.sqlite");
    storeDatabase("Another.Guide.sqlite");
    serveCatalogue();
    windowDatabases window(config);
    open(window);
    window.listVersions.setSelectedRowIndex(0);
    window.listVersions.setRowSelected(1, true);
    // launchSelected opens the browser windows before it returns, so they are counted straight
    // away.
    window.launchSelected();
    auto opened = browserWindows();
    ASSERT_EQ(opened.size(), 2u);
    std::vector<std::string> titles;
    for (auto* w : opened)
        titles.push_back(w->get_title());
    std::sort(titles.begin(), titles.end());
    // The title keeps the filename up to its first dot: "Another.Guide.sqlite" gives "[Another]".
    EXPECT_EQ(titles, (std::vector<std::string>{"TessaronSuite Documentation [Another]",
                                               "TessaronSuite Documentation [PostgreSQL 15]"}));
    // Every window must finish loading before the second launch.
    ASSERT_TRUE(waitFor([&] {
        for (auto* w : browserWindows()) {
            if (!w->isLoaded())
                return false;
        }
        return true;
    }));
    // Each launch opens new windows; closing one destroys it.
    window.listVersions.DoublePressed();
    EXPECT_EQ(browserWindows().size(), 4u);
    closeBrowserWindows();
    EXPECT_TRUE(browserWindows().empty());

    // Without a selection neither a double click nor Return does anything.
    window.listVersions.setSelectedRowIndex(-1);
    window.listVersions.DoublePressed();
    window.listVersions.ReturnReleased();
    EXPECT_TRUE(browserWindows().empty());
}

TEST_F(WindowFixture, DownloadsARemoteReleaseThenOpensIt) {
    release("TessaronSuite", "1", "suite-1.sqlite", "suite-1.zip");
    serveCatalogue();
    serveArchive("suite-1.zip", "suite-1.sqlite");
    windowDatabases window(config);
    open(window);
    window.listVersions.setSelectedRowIndex(0);
    // Row 0 is remote, so Continue starts a download instead of opening a window at once.
    window.buttonContinue.Pressed();

    // Busy: nothing reacts and the window cannot be closed.
    EXPECT_TRUE(window.downloadQueue().running());
    EXPECT_FALSE(window.listVersions.is_sensitive());
    EXPECT_FALSE(window.buttonContinue.is_sensitive());
    EXPECT_FALSE(window.get_deletable());
    // While busy, the masked hints are zero, so the window manager offers no close, minimise or
    // maximise.
    EXPECT_EQ(windowFunctions(window) & (kClose | kMinimise | kMaximise | kAll), 0u);
    test::closeThroughTheWindowManager(window);
    EXPECT_TRUE(window.is_visible());

    ASSERT_TRUE(waitFor([&] { return idle(window); }));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(window.listVersions.cellText(0, 3), "Location is Local");
    // The progress bar is cleared once the database is stored.
    EXPECT_FALSE(window.listVersions.progress(0));
    EXPECT_EQ(window.listVersions.rowTag(0).rowIndex, 0);
    EXPECT_TRUE(fs::exists(versions() / "suite-1.sqlite"));
    std::vector<std::string> stored;
    for (const auto& e : fs::directory_iterator(versions())) {
        stored.push_back(e.path().filename().string());
    }
    // Only the unpacked database remains; no archive or work file is left beside it.
    EXPECT_EQ(stored, std::vector<std::string>{"suite-1.sqlite"});
    const auto opened = browserWindows();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->databaseFile(), versions() / "suite-1.sqlite");
    EXPECT_EQ(opened[0]->get_title(), "TessaronSuite Documentation [suite-1]");
    EXPECT_TRUE(window.buttonContinue.is_sensitive());
    EXPECT_TRUE(window.get_deletable());
    EXPECT_EQ(windowFunctions(window) & (kClose | kMinimise | kMaximise | kAll), kClose);
    // A value of -1 means no launch is waiting for downloads.
    EXPECT_EQ(window.pendingLaunch(), -1);
}

TEST_F(WindowFixture, FetchesEachChosenArchiveOnceInOrderAndOpensEveryRow) {
    storeDatabase("stored.sqlite");
    release("A", "1", "stored.sqlite", "stored.zip");
    release("A", "2", "a.sqlite", "a.zip");
    release("B", "3", "b.sqlite", "b.zip");
    serveCatalogue();
    serveArchive("a.zip", "a.sqlite");
    serveArchive("b.zip", "b.sqlite");
    windowDatabases window(config);
    open(window);
    for (std::int64_t r = 0; r < 3; ++r)
        window.listVersions.setRowSelected(r, true);
    window.listVersions.ReturnReleased();
    // The stored row opens without waiting for the two remote rows.
    EXPECT_EQ(browserWindows().size(), 1u);  // the stored row at once
    // The launch stays pending, here with value 1, while the two archives are fetched.
    EXPECT_EQ(window.pendingLaunch(), 1);
    ASSERT_TRUE(waitFor([&] { return idle(window); }));

    auto log = server.log();
    log.erase(log.begin());  // the catalogue
    // Each archive is requested once, in row order, and the stored row's archive never is.
    EXPECT_EQ(log, (std::vector<std::string>{"/files/a.zip", "/files/b.zip"}));
    std::vector<fs::path> files;
    for (auto* w : browserWindows())
        files.push_back(w->databaseFile().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<fs::path>{"a.sqlite", "b.sqlite", "stored.sqlite"}));
    for (std::int64_t r = 0; r < 3; ++r)
        EXPECT_EQ(window.listVersions.cellText(r, 3), "Location is Local");
}

TEST_F(WindowFixture, ReportsFailedArchivesAndGoesOn) {
    release("A", "1", "missing.sqlite", "missing.zip");
    release("A", "2", "broken.sqlite", "broken.zip");
    release("A", "3", "good.sqlite", "good.zip");
    serveCatalogue();
    // This body is no ZIP, so fetching succeeds but extraction fails; missing.zip is never served,
    // so its download fails.
    server.serve("/files/broken.zip", {200, "<html>no archive here</html>"});
    serveArchive("good.zip", "good.sqlite");
    windowDatabases window(config);
    open(window);
    for (std::int64_t r = 0; r < 3; ++r)
        window.listVersions.setRowSelected(r, true);
    window.launchSelected();
    ASSERT_TRUE(waitFor([&] { return idle(window); }));
    // One message is shown per failed row, in row order, and the run goes on to the good archive.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            std::string("Failed to download file missing.zip") + kSupport,
                            std::string("Failed to extract file broken.zip") + kSupport}));
    EXPECT_EQ(rows(window)[0][3], "Location is Remote");
    EXPECT_TRUE(window.listVersions.progress(0));  // keeps its last bar until the next reload
    EXPECT_EQ(rows(window)[1][3], "Location is Remote");
    EXPECT_FALSE(window.listVersions.progress(1));
    EXPECT_EQ(rows(window)[2][3], "Location is Local");
    const auto opened = browserWindows();
    ASSERT_EQ(opened.size(), 1u);  // the failed rows are not tried again
    EXPECT_EQ(opened[0]->databaseFile().filename(), "good.sqlite");
    // The log holds the catalogue plus one request for each of the three archives.
    EXPECT_EQ(server.log().size(), 4u);
    // A failed extraction leaves no database behind.
    EXPECT_FALSE(fs::exists(versions() / "broken.sqlite"));
}

// Input on the list's rows, as the display delivers it.
Gtk::Widget& rowsOf(windowDatabases& window) {
    // Events go to the widget inside the list's Bin child, which is where the display delivers
    // input on the rows.
    return *static_cast<Gtk::Bin*>(window.listVersions.get_child())->get_child();
}

void press(windowDatabases& window, unsigned button, double y, unsigned state = 0,
           GdkEventType type = GDK_BUTTON_PRESS) {
    // x is fixed at 10; y, in list coordinates, picks the row, with multiples of kRowHeight as row
    // boundaries.
    test::deliverButton(rowsOf(window), type, button, 10, y, state);
}

void rightClick(windowDatabases& window, double y) {
    press(window, GDK_BUTTON_SECONDARY, y);
}

void key(windowDatabases& window, unsigned keyval, GdkEventType type, unsigned state = 0) {
    GdkEvent* event = gdk_event_new(type);
    // The event takes its own reference to the window because gdk_event_free releases it.
    event->key.window = GDK_WINDOW(g_object_ref(rowsOf(window).get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.state = state;
    event->key.time = GDK_CURRENT_TIME;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    // The seat's keyboard is set as the device, as it is on key events from the display.
    gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
    rowsOf(window).event(event);
    gdk_event_free(event);
}

// Returns the selected row indices in ascending order.
std::vector<std::int64_t> selection(windowDatabases& window) {
    std::vector<std::int64_t> rows;
    for (std::int64_t r = 0; r <= window.listVersions.lastRowIndex(); ++r) {
        if (window.listVersions.rowSelected(r))
            rows.push_back(r);
    }
    return rows;
}

TEST_F(WindowFixture, ClicksAndKeysChooseRowsAndLaunch) {
    for (const char* name : {"a.sqlite", "b.sqlite", "c.sqlite", "d.sqlite"})
        storeDatabase(name);
    serveCatalogue();
    windowDatabases window(config);
    open(window);
    test::runLoopFor(50ms);
    // y values at half a row fall in the middle of a row; 6 rows down is past the four listed.
    const double row = ReleaseList::kRowHeight;
    struct Step {
        unsigned button, state;
        double y;
        std::vector<std::int64_t> selected;
    };
    const Step steps[] = {
        {1, 0, 1.5 * row, {1}},
        {1, GDK_CONTROL_MASK, 3.5 * row, {1, 3}},
        {1, GDK_CONTROL_MASK, 1.5 * row, {3}},
        {1, GDK_SHIFT_MASK, 0.5 * row, {0, 1}},  // from the last clicked row
        {1, 0, 2.5 * row, {2}},
        {1, 0, 6 * row, {}},     // below the rows
        {3, 0, 1.5 * row, {1}},  // a contextual click chooses its row alone
    };
    for (const auto& step : steps) {
        press(window, step.button, step.y, step.state);
        // A right click opens the row menu; popping it down keeps it from taking the events of
        // later steps.
        if (window.rowMenu())
            window.rowMenu()->popdown();
        EXPECT_EQ(selection(window), step.selected) << step.y;
        EXPECT_EQ(window.buttonContinue.is_sensitive(), !step.selected.empty());
    }
    // From {1}, Down moves the selection to row 2, and Shift+Down extends it to {2, 3}.
    key(window, GDK_KEY_Down, GDK_KEY_PRESS);
    key(window, GDK_KEY_Down, GDK_KEY_PRESS, GDK_SHIFT_MASK);
    EXPECT_EQ(selection(window), (std::vector<std::int64_t>{2, 3}));
    EXPECT_TRUE(browserWindows().empty());

    // A Return released without its press (one that closed a message box) does nothing.
    key(window, GDK_KEY_Return, GDK_KEY_RELEASE);
    EXPECT_TRUE(browserWindows().empty());
    key(window, GDK_KEY_Return, GDK_KEY_PRESS);
    key(window, GDK_KEY_Return, GDK_KEY_RELEASE);
    // Press and release together launch the two selected stored rows.
    EXPECT_EQ(browserWindows().size(), 2u);
    closeBrowserWindows();

    // Only the double-click event is sent, so the selection stays {2, 3} and both rows open.
    press(window, 1, 0.5 * row, 0, GDK_2BUTTON_PRESS);
    EXPECT_EQ(browserWindows().size(), 2u);  // the whole selection, not the row clicked
}

// Chooses an item as a click on it does: the item acts and the menu closes.
void choose(windowDatabases& window, Gtk::MenuItem* item) {
    // The menu item must have been found by menuItem.
    ASSERT_TRUE(item);
    // The second argument also closes the menu, as a real click does.
    window.rowMenu()->activate_item(*item, true);
}

// A row menu must be open; this returns nullptr when no item carries `label`.
Gtk::MenuItem* menuItem(windowDatabases& window, const std::string& label) {
    for (auto* child : window.rowMenu()->get_children()) {
        auto* item = dynamic_cast<Gtk::MenuItem*>(child);
        if (item && item->get_label() == label)
            return item;
    }
    return nullptr;
}

TEST_F(WindowFixture, RowMenuViewsDownloadsAndDeletes) {
    release("A", "1", "remote.sqlite", "remote.zip");
    release("A", "2", "stored.sqlite", "stored.zip");
    serveCatalogue();
    serveArchive("remote.zip", "remote.sqlite");
    storeDatabase("stored.sqlite");
    windowDatabases window(config);
    open(window);
    test::runLoopFor(50ms);

    // A click below the rows opens nothing.
    rightClick(window, 5 * ReleaseList::kRowHeight);
    EXPECT_EQ(window.rowMenu(), nullptr);

    window.listVersions.setSelectedRowIndex(0);
    rightClick(window, 1.5 * ReleaseList::kRowHeight);
    // The right click replaces the selection of row 0 with row 1 alone.
    EXPECT_EQ(window.listVersions.selectedRowIndex(), 1);
    EXPECT_EQ(window.listVersions.selectedRowCount(), 1);
    ASSERT_TRUE(menuItem(window, "View"));
    // Row 1 is stored, so its menu offers View and an enabled Delete.
    EXPECT_TRUE(menuItem(window, "Delete")->is_sensitive());
    choose(window, menuItem(window, "View"));
    EXPECT_EQ(browserWindows().size(), 1u);
    closeBrowserWindows();

    rightClick(window, 0.5 * ReleaseList::kRowHeight);
    ASSERT_TRUE(menuItem(window, "Download"));
    // Row 0 is remote, so its menu offers Download, and Delete stays disabled.
    EXPECT_FALSE(menuItem(window, "Delete")->is_sensitive());
    choose(window, menuItem(window, "Download"));
    ASSERT_TRUE(waitFor([&] { return idle(window); }));
    EXPECT_EQ(window.listVersions.cellText(0, 3), "Location is Local");
    EXPECT_TRUE(browserWindows().empty());  // a download opens nothing

    rightClick(window, 0.5 * ReleaseList::kRowHeight);
    choose(window, menuItem(window, "Delete"));
    EXPECT_FALSE(fs::exists(versions() / "remote.sqlite"));
    // Deleting the stored copy turns the row back into a remote release, which keeps its
    // selection.
    EXPECT_EQ(window.listVersions.cellText(0, 3), "Location is Remote");
    EXPECT_EQ(window.listVersions.selectedRowIndex(), 0);
}

TEST_F(WindowFixture, AStalledDownloadGivesTheWindowBack) {
    release("A", "1", "first.sqlite", "first.zip");
    release("A", "2", "slow.sqlite", "slow.zip");
    release("A", "3", "next.sqlite", "next.zip");
    serveCatalogue();
    serveArchive("first.zip", "first.sqlite");
    // The archive is answered with 500 of 1000 announced bytes, so the download stalls at half and
    // the one-second timeout set below ends it.
    server.serveTruncated("/files/slow.zip", std::string(500, 'x'), 1000, true);
    serveArchive("next.zip", "next.sqlite");
    windowDatabases window(config);
    window.downloadQueue().setTimeoutSeconds(1);
    open(window);
    test::runLoopFor(50ms);
    // Each stall selects rows 1 and 2 and launches them; the wait ends once the list takes input
    // again, with exactly one message.
    const auto stall = [&] {
        messages.clear();
        window.listVersions.setSelectedRowIndex(1);
        window.listVersions.setRowSelected(2, true);
        window.launchSelected();
        ASSERT_TRUE(waitFor([&] { return window.listVersions.is_sensitive(); }));
        ASSERT_EQ(messages.size(), 1u);
        // rfind at position 0 checks that the message starts with this text.
        EXPECT_EQ(messages[0].rfind("Unable to retrieve database\n\n", 0), 0u) << messages[0];
    };
    stall();
    EXPECT_TRUE(window.buttonContinue.is_sensitive());
    EXPECT_TRUE(window.get_deletable());
    // The stalled row keeps its bar at 500 of 1000 bytes, which is 50.
    EXPECT_EQ(window.listVersions.progress(1), 50.0);
    EXPECT_EQ(window.pendingLaunch(), 1);  // the launch still waits
    test::runLoopFor(200ms);
    EXPECT_TRUE(browserWindows().empty());
    // next.zip, the row after the stall, is never requested.
    EXPECT_EQ(server.log().back(), "/files/slow.zip");  // nothing further was fetched

    // A Download of a row above it from the row menu: once that archive is stored, the
    // launch that waited runs over the selection as it now is, that row, from row 0.
    rightClick(window, 0.5 * ReleaseList::kRowHeight);
    choose(window, menuItem(window, "Download"));
    ASSERT_TRUE(waitFor([&] { return idle(window); }));
    EXPECT_TRUE(fs::exists(versions() / "first.sqlite"));
    auto opened = browserWindows();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->databaseFile(), versions() / "first.sqlite");
    EXPECT_EQ(window.pendingLaunch(), -1);
    closeBrowserWindows();

    // Stalled once more, the next successful download runs the launch that waited, over
    // the selection.
    stall();
    // The archive is now served whole, so downloadSelected stores both rows, and the pending
    // launch opens them.
    serveArchive("slow.zip", "slow.sqlite");
    window.downloadSelected();
    ASSERT_TRUE(waitFor([&] { return idle(window); }));
    EXPECT_EQ(window.pendingLaunch(), -1);
    std::vector<fs::path> files;
    for (auto* w : browserWindows())
        files.push_back(w->databaseFile().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<fs::path>{"next.sqlite", "slow.sqlite"}));
}

// Returns the first row whose tag has this filename, or -1 when none has.
std::int64_t rowOf(windowDatabases& window, const std::string& filename) {
    for (std::int64_t r = 0; r <= window.listVersions.lastRowIndex(); ++r) {
        if (window.listVersions.rowTag(r).filename == filename)
            return r;
    }
    return -1;
}

void rightClickRow(windowDatabases& window, std::int64_t row) {
    // Clicks the middle of the row.
    rightClick(window, (static_cast<double>(row) + 0.5) * ReleaseList::kRowHeight);
}

// The row menu's Download on the row of `filename`.
void downloadFromMenu(windowDatabases& window, const std::string& filename) {
    rightClickRow(window, rowOf(window, filename));
    choose(window, menuItem(window, "Download"));
}

// A launch left pending by a stall is not given up when a vanished database is asked for
// in between: the next archive stored from the row menu still opens its window.
TEST_F(WindowFixture, AVanishedRowLeavesAPendingLaunchWaiting) {
    release("A", "1", "first.sqlite", "first.zip");
    release("A", "2", "slow.sqlite", "slow.zip");
    serveCatalogue();
    serveArchive("first.zip", "first.sqlite");
    server.serveTruncated("/files/slow.zip", std::string(500, 'x'), 1000, true);
    storeDatabase("gone.sqlite");
    windowDatabases window(config);
    window.downloadQueue().setTimeoutSeconds(1);
    open(window);
    test::runLoopFor(50ms);
    // The stalled remote row is launched, leaving a launch pending.
    window.listVersions.setSelectedRowIndex(rowOf(window, "slow.sqlite"));
    window.launchSelected();
    ASSERT_TRUE(waitFor([&] { return window.listVersions.is_sensitive(); }));
    ASSERT_GE(window.pendingLaunch(), 0);

    // The stored database is removed after the list was read, so the window still shows its row.
    fs::remove(versions() / "gone.sqlite");
    messages.clear();
    downloadFromMenu(window, "gone.sqlite");
    ASSERT_TRUE(waitFor([&] { return !messages.empty() && idle(window); }));
    // The vanished row is reported, yet the pending launch stays and the next stored archive opens
    // it.
    EXPECT_EQ(messages, std::vector<std::string>{"The database gone.sqlite is missing."});
    ASSERT_EQ(rowOf(window, "gone.sqlite"), -1);  // the list was read anew

    downloadFromMenu(window, "first.sqlite");
    ASSERT_TRUE(waitFor([&] { return idle(window); }));
    EXPECT_TRUE(fs::exists(versions() / "first.sqlite"));
    const auto opened = browserWindows();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->databaseFile(), versions() / "first.sqlite");
    EXPECT_EQ(window.pendingLaunch(), -1);
}

// A database stored here alone that is deleted, or replaced by something that is no file,
// after the list was read: opening it names it and reads the list anew, downloading
// nothing.
TEST_F(WindowFixture, AVanishedDatabaseIsNamedAndTheListReadAgain) {
    serveCatalogue();
    enum class Via { Continue, MenuView, MenuDownload };
    // Each spoiling action leaves the listed file unusable in its own way: it is deleted, replaced
    // by a FIFO, or replaced by a folder.
    const auto remove = [](const fs::path& file) { fs::remove(file); };
    const auto pipe = [](const fs::path& file) {
        fs::remove(file);
        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    };
    const auto folder = [](const fs::path& file) {
        fs::remove(file);
        fs::create_directory(file);
    };
    const std::string missing = "The database gone.sqlite is missing.";
    const std::string notADatabase = "The file gone.sqlite is not a database.";
    const struct {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        Via via;
        std::string message;
    } cases[] = {
        {"deleted", remove, Via::Continue, missing},
        {"a pipe", pipe, Via::Continue, notADatabase},
        {"a folder", folder, Via::Continue, notADatabase},
        {"deleted with the row menu open", remove, Via::MenuView, missing},
        {"a pipe before the row menu", pipe, Via::MenuDownload, notADatabase},
    };
    // The server and its log are shared by every case; only the versions folder and the window are
    // fresh.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(versions());
        storeDatabase("gone.sqlite");
        storeDatabase("kept.sqlite");
        messages.clear();
        windowDatabases window(config);
        open(window);
        test::runLoopFor(50ms);
        // The two stored files are listed by name, and "gone.sqlite" sorts first, into row 0.
        ASSERT_EQ(window.listVersions.cellText(0, 0), "gone.sqlite");
        const fs::path file = versions() / "gone.sqlite";
        switch (c.via) {
            case Via::Continue:
                window.listVersions.setSelectedRowIndex(0);
                c.spoil(file);
                window.buttonContinue.Pressed();
                break;
            case Via::MenuView:
                // The menu is opened before the file is spoiled, so the row still offers View.
                rightClick(window, 0.5 * ReleaseList::kRowHeight);
                c.spoil(file);
                choose(window, menuItem(window, "View"));
                break;
            case Via::MenuDownload:
                // The file is spoiled before the right click, so a pipe still listed as stored is
                // offered for Download instead.
                c.spoil(file);
                rightClick(window, 0.5 * ReleaseList::kRowHeight);
                choose(window, menuItem(window, "Download"));
                break;
        }
        ASSERT_TRUE(waitFor([&] { return !messages.empty() && idle(window); }));
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        // After the re-read only "kept.sqlite" remains.
        ASSERT_EQ(window.listVersions.lastRowIndex(), 0);
        EXPECT_EQ(window.listVersions.cellText(0, 0), "kept.sqlite");
        EXPECT_EQ(window.pendingLaunch(), -1);
        EXPECT_TRUE(browserWindows().empty());
        // Every request in the shared log must be for the catalogue; no archive is fetched in any
        // case.
        for (const auto& request : server.log())
            EXPECT_EQ(request, ReleaseCatalogue::kCataloguePath);
    }
}

// A launch whose rows could not be fetched ends there: nothing is left pending, so an
// archive fetched later with the row menu's Download opens no window.
TEST_F(WindowFixture, ALaunchThatFetchedNothingLeavesNothingPending) {
    release("A", "1", "alpha.sqlite", "alpha.zip");
    release("A", "2", "other.sqlite", "other.zip");
    release("A", "3", "missing.sqlite", "missing.zip");
    release("A", "4", "broken.sqlite", "broken.zip");
    // An empty archive name gives a release without a download address.
    release("A", "5", "nourl.sqlite", "");
    serveCatalogue();
    serveArchive("alpha.zip", "alpha.sqlite");
    serveArchive("other.zip", "other.sqlite");
    server.serve("/files/broken.zip", {200, "<html>no archive here</html>"});
    const struct {
        const char* what;
        std::vector<std::string> chosen;
        std::string message;
        long catalogueReads;
    } cases[] = {
        {"a database stored here alone vanished below a remote release",
         {"alpha.sqlite", "gone.sqlite"},
         "The database gone.sqlite is missing.",
         2},
        {"an archive answered 404",
         {"missing.sqlite"},
         std::string("Failed to download file missing.zip") + kSupport,
         1},
        {"an archive that is no ZIP",
         {"broken.sqlite"},
         std::string("Failed to extract file broken.zip") + kSupport,
         1},
        // A release the catalogue gives no address is not a database that went missing, and
        // the catalogue is not read again for it.
        {"a release without an address",
         {"nourl.sqlite"},
         "The database nourl.sqlite has no download address.\n\n"
         "Please open a support ticket or try again later.",
         1},
    };
    // Counts catalogue requests in the shared log, so each case compares the counts before and
    // after it.
    const auto catalogueReads = [&] {
        const auto log = server.log();
        return std::count(log.begin(), log.end(), ReleaseCatalogue::kCataloguePath);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(versions());
        storeDatabase("gone.sqlite");
        messages.clear();
        windowDatabases window(config);
        const auto readsBefore = catalogueReads();
        open(window);
        test::runLoopFor(50ms);
        // The selection is cleared first, so only the case's rows are chosen.
        window.listVersions.setSelectedRowIndex(-1);
        for (const auto& filename : c.chosen)
            window.listVersions.setRowSelected(rowOf(window, filename), true);
        // The stored database is removed after the list was read and the rows chosen, so only the
        // first case's row vanishes.
        fs::remove(versions() / "gone.sqlite");
        window.buttonContinue.Pressed();
        ASSERT_TRUE(waitFor([&] { return !messages.empty() && idle(window); }));
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_EQ(window.pendingLaunch(), -1);
        // The first case reads the catalogue twice, once when opening and again after the missing
        // database is reported; the others read it only when opening.
        EXPECT_EQ(catalogueReads() - readsBefore, c.catalogueReads);

        // Nothing is pending, so this archive is stored without opening any window.
        downloadFromMenu(window, "other.sqlite");
        ASSERT_TRUE(waitFor([&] { return idle(window); }));
        test::runLoopFor(50ms);
        EXPECT_TRUE(fs::exists(versions() / "other.sqlite"));
        EXPECT_TRUE(browserWindows().empty());
        EXPECT_EQ(window.pendingLaunch(), -1);
        closeBrowserWindows();
    }
    const auto log = server.log();
    // In the first case the launch ends at the vanished row without fetching alpha.zip.
    EXPECT_EQ(std::count(log.begin(), log.end(), "/files/alpha.zip"), 0);
}

void click(Gtk::Widget& widget) {
    // Button 1 is pressed and released at (5, 5) in the widget's coordinates.
    test::deliverButton(widget, GDK_BUTTON_PRESS, 1, 5, 5);
    test::deliverButton(widget, GDK_BUTTON_RELEASE, 1, 5, 5);
}

// One launch, download or delete at a time: input that arrives while a launch opens its
// windows is refused, and the launch opens exactly the rows chosen when it began.
TEST_F(WindowFixture, InputDuringALaunchIsRefused) {
    release("A", "1", "a.sqlite", "a.zip");
    release("A", "2", "b.sqlite", "b.zip");
    release("A", "3", "c.sqlite", "c.zip");
    serveCatalogue();
    serveArchive("c.zip", "c.sqlite");
    enum class Input { Continue, Delete, Download, Close };
    const struct {
        const char* what;
        Input input;
        std::int64_t row;
    } cases[] = {
        {"a second Continue", Input::Continue, -1},
        {"the row menu's Delete of a stored row", Input::Delete, 1},
        {"the row menu's Download of the remote row", Input::Download, 2},
        // Closed now, the window would fetch the remote row out of sight.
        {"the window manager's close button", Input::Close, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(versions());
        storeDatabase("a.sqlite");
        storeDatabase("b.sqlite");
        messages.clear();
        windowDatabases window(config);
        // Every row is chosen: two stored rows and one remote row, c, which the launch must fetch.
        openChoosingEveryRow(window);
        // The log so far holds the earlier cases' requests and the catalogue reads, which are
        // dropped below.
        const auto fetchesBefore = server.log().size();

        bool busy = false;
        test::WhileTheFirstBrowserWindowOpens during([&] {
            // Records that list and Continue were both refused at that moment, then sends the
            // case's input.
            busy = !window.listVersions.is_sensitive() && !window.buttonContinue.is_sensitive();
            switch (c.input) {
                case Input::Continue:
                    click(window.buttonContinue);
                    break;
                case Input::Delete:
                case Input::Download:
                    rightClickRow(window, c.row);
                    if (window.rowMenu()) {
                        choose(window,
                               menuItem(window, c.input == Input::Delete ? "Delete" : "Download"));
                    }
                    break;
                case Input::Close:
                    test::closeThroughTheWindowManager(window);
                    break;
            }
        });
        // Continue starts the launch, and the callback then runs while its first window opens.
        click(window.buttonContinue);
        ASSERT_TRUE(during.ran());
        // Three windows are expected: a and b at once, and c after its archive is stored.
        EXPECT_TRUE(waitFor([&] { return idle(window) && browserWindows().size() >= 3; }));
        test::runLoopFor(100ms);

        EXPECT_TRUE(busy);
        EXPECT_TRUE(window.get_visible());
        std::vector<fs::path> files;
        for (auto* w : browserWindows())
            files.push_back(w->databaseFile().filename());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<fs::path>{"a.sqlite", "b.sqlite", "c.sqlite"}));
        // The refused Delete leaves b stored.
        EXPECT_TRUE(fs::exists(versions() / "b.sqlite"));
        auto log = server.log();
        log.erase(log.begin(), log.begin() + static_cast<long>(fetchesBefore));
        // Only c's archive is fetched once; neither a refused Continue nor a refused Download adds
        // a request.
        EXPECT_EQ(log, std::vector<std::string>{"/files/c.zip"});
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(window.pendingLaunch(), -1);
        EXPECT_TRUE(window.listVersions.is_sensitive());
        EXPECT_TRUE(window.buttonContinue.is_sensitive());
        EXPECT_TRUE(window.listVersions.hasFocus());  // the keys work as before the launch
        closeBrowserWindows();
    }
}

// The application ends while a launch opens its windows (Ctrl+Q in a browser window, its
// keys handed over by the nested main loop): the launch opens nothing more and fetches
// nothing, so no work file is left behind and no window appears after the end.
TEST_F(WindowFixture, QuittingDuringALaunchEndsIt) {
    release("A", "1", "a.sqlite", "a.zip");
    release("A", "2", "b.sqlite", "b.zip");
    release("A", "3", "c.sqlite", "c.zip");
    serveCatalogue();
    // If c's archive were fetched, it would stall at half; any request at all would show in the
    // log.
    server.serveTruncated("/files/c.zip", std::string(500, 'x'), 1000, true);
    storeDatabase("a.sqlite");
    storeDatabase("b.sqlite");
    windowDatabases window(config);
    openChoosingEveryRow(window);
    const auto fetchesBefore = server.log().size();
    // What the application does when it ends.
    test::WhileTheFirstBrowserWindowOpens during([&] {
        window.hide();
        window.cancelDownloads();
    });
    window.launchSelected();
    ASSERT_TRUE(during.ran());
    test::runLoopFor(200ms);

    // Only the window that was opening when the application ended exists.
    EXPECT_EQ(browserWindows().size(), 1u);
    EXPECT_FALSE(window.downloadQueue().running());
    EXPECT_EQ(window.pendingLaunch(), -1);
    EXPECT_EQ(server.log().size(), fetchesBefore);
    // No ".download" work file is left in the versions folder.
    for (const auto& entry : fs::directory_iterator(versions()))
        EXPECT_NE(entry.path().extension(), ".download") << entry.path();
}

TEST_F(WindowFixture, PaintsBandsSelectionAndProgress) {
    serveCatalogue();
    storeDatabase("local.sqlite");
    release("A", "1", "remote.sqlite", "remote.zip");
    serveCatalogue();
    windowDatabases window(config);
    open(window);
    ReleaseList& list = window.listVersions;
    ASSERT_EQ(list.lastRowIndex(), 1);
    list.setSelectedRowIndex(1);
    // Row 0, the stored database, is given a half-filled bar to paint.
    list.setProgress(0, 50.0);

    const int width = 624, height = 256;
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    // The list is painted straight onto a 624 by 256 ARGB surface, so pixels can be read back.
    list.paint(Cairo::Context::create(surface), width, height);
    const Color blue(0x2596BE), white(0xFFFFFF), selected = TessaronColors::Darken(blue, 20);
    // Darkening the blue by 20 must give exactly this colour.
    EXPECT_EQ(selected, Color(0x1B6E8B));
    // Row 0 is downloading: a white band, then the bar in the last column, half filled.
    EXPECT_EQ(test::colorAt(surface, 78, 0), blue);
    EXPECT_EQ(test::colorAt(surface, 78, 1), blue);
    EXPECT_EQ(test::colorAt(surface, 78, 2), white);
    EXPECT_EQ(test::colorAt(surface, 78, 19), white);  // no text is drawn in a downloading row
    EXPECT_EQ(test::colorAt(surface, 78, 35), white);
    EXPECT_EQ(test::colorAt(surface, 78, 36), blue);
    // Probes right of x = 468 fall in the last column: blue up to 538 and white from 554 mark the
    // half-filled bar.
    EXPECT_EQ(test::colorAt(surface, 468 + 30, 19), blue);
    EXPECT_EQ(test::colorAt(surface, 468 + 70, 19), blue);
    EXPECT_EQ(test::colorAt(surface, 468 + 86, 19), white);
    EXPECT_EQ(test::colorAt(surface, 468 + 120, 19), white);
    EXPECT_EQ(test::colorAt(surface, 468 + 120, 0), white);  // the bar takes the row's full height
    // The band's rounded ends: corner pixels stay blue.
    EXPECT_EQ(test::colorAt(surface, 0, 2), blue);
    EXPECT_EQ(test::colorAt(surface, 0, 38 + 2), blue);
    EXPECT_EQ(test::colorAt(surface, 623, 38 + 2), blue);
    // Row 1 is selected: its band is darker and its text near white.
    EXPECT_EQ(test::colorAt(surface, 300, 38 + 3), selected);
    bool nearWhite = false;
    // Selected text is antialiased, so one exact near-white pixel in the first column of row 1 is
    // taken as proof.
    for (int x = 0; x < 156; ++x) {
        for (int y = 38; y < 76; ++y)
            nearWhite |= test::colorAt(surface, x, y) == Color(0xFFFFFE);
    }
    EXPECT_TRUE(nearWhite);
    // Below the last row: plain blue.
    for (int y = 76; y < height; y += 30)
        EXPECT_EQ(test::colorAt(surface, 300, y), blue);
}

}  // namespace
}  // namespace tsd
