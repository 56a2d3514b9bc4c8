/*
 * Runs the whole application in this process against a loopback HTTPS server with test
 * certificates, and checks start-up, the update offer, the catalogue window, quitting, signals,
 * menus, the build date and picture loading. AppTest builds an AppConfig that points at the
 * server, at fresh data and temporary folders, and at an openFile hook that records each path.
 * run() creates the App and a ModalWatcher that logs each update window and catalogue window into
 * `seen` and answers them, then appends message-box texts once the loop ends. Each test serves its
 * replies first, acts from the catalogue callback, which must quit, and then inspects `seen`,
 * `opened` and the files on disk. Table-driven tests give each row fresh folders and clear `seen`
 * and `opened`.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>

#include "CloseThroughTheWindowManager.h"
#include "DocFixture.h"
#include "WhileTheFirstBrowserWindowOpens.h"
#include "app/App.h"
#include "app/PictureSlot.h"
#include "app/Pictures.h"
#include "browser/windowMain.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "updates/ModalWatcher.h"
#include "updates/TestCertificates.h"
#include "updates/UpdaterWindow.h"

using tsd::App;
using tsd::UpdaterWindow;
using tsd::windowDatabases;
using tsd::test::LoopbackServer;
using tsd::test::ModalWatcher;
using tsd::test::TempDir;
using tsd::test::TestCertificates;

namespace {
// The update check requests this path; some tests count it in the server log to tell whether the
// feed was read.
const char* kFeedPath = "/updater/docsviewer/applications.xml";
// Subfolder of applicationData that holds settings.sqlite and versions/, and the prefix of
// pagesIdentifier.
const char* kBundle = "com.tessaron.suitedocs.test";

// An update feed offering version 1.0.2 build 16, newer than the "1.0.1 (BUILD 15)" the tests
// expect the update window to show; `extra` goes inside the Application element, e.g. a
// LinuxDownload element.
std::string feedOffering(const std::string& extra = {}) {
    return "<?xml version=\"1.0\"?><Applications>"
           "<Application AppName=\"TessaronSuite Documentation Viewer\">"
           "<CurrentMajorVersion>1</CurrentMajorVersion><CurrentMinorVersion>0</"
           "CurrentMinorVersion>"
           "<CurrentBugVersion>2</CurrentBugVersion><CurrentBuildVersion>16</CurrentBuildVersion>"
           "<Changes>Faster search.</Changes>" +
           extra + "</Application></Applications>";
}
}  // namespace

// Runs the application as the program does and records what the user sees, in order:
// "update: <your version>", "catalogue", and the texts of message boxes.
class AppTest : public testing::Test {
  public:
    // Declared before `server`, whose initializer reads the certificate and key files, so it is
    // initialized first; keep that order.
    const TestCertificates& certs = TestCertificates::shared();
    AppTest() {
        config.updateServer = server.url("");
        config.bundleIdentifier = kBundle;
        config.pagesIdentifier = std::string(kBundle) + ".pages";
        config.applicationData = data.path();
        config.temporary = temporary.path();
        // Lets the application accept the loopback server's certificate, which is issued by this
        // test CA.
        config.http.trustedCaFile = certs.caFile();
        // Records the path instead of opening anything; returning true reports the open as a
        // success, which is what lets an accepted update end the application.
        config.openFile = [this](const std::filesystem::path& file) {
            opened.push_back(file);
            return true;
        };
        config.openUri = [](const std::string&) { return true; };
    }

    // Worked out from config.temporary on each call, so a row that changes config.temporary also
    // changes where this looks.
    std::filesystem::path downloads() const { return config.temporary / "TessaroSuite Downloads"; }

    // The download folder is there, a real folder of this user that only they can enter.
    void expectPrivateDownloadFolder() const {
        // lstat rather than stat, so a symbolic link at this name is inspected itself, fails
        // S_ISDIR and is never taken for its target.
        struct stat st {};
        ASSERT_EQ(lstat(downloads().c_str(), &st), 0) << "no download folder";
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        // Only the permission bits are compared; 0700 means only the owner may read, write or
        // enter.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    // A feed offering build 16 with a package of its own on the server.
    void serveOfferWithPackage() {
        // The package is registered before the feed, whose LinuxDownload element names its full
        // URL on this server.
        server.serve("/files/TessaronSuiteDocs-1.0.2.deb", LoopbackServer::Reply{200, "package"});
        server.serve(kFeedPath, LoopbackServer::Reply{
                                    200,
                                    feedOffering("<LinuxDownload>" +
                                                 server.url("/files/TessaronSuiteDocs-1.0.2.deb") +
                                                 "</LinuxDownload>"),
                                    "application/xml"});
    }

    // Runs the application to its end. `onCatalogue` runs once the catalogue window is
    // on screen and must end the application; `onUpdate` handles the update window
    // (Cancel when none).
    int run(std::function<void(App&)> onCatalogue,
            std::function<void(UpdaterWindow&)> onUpdate = {}) {
        // NON_UNIQUE keeps each run its own application instance, without registering with or
        // handing off to another one.
        app = App::create(config, Gio::APPLICATION_NON_UNIQUE);
        // The handler captures run()'s parameters by reference, so it must only fire during this
        // run; the next run replaces the watcher.
        watcher = std::make_unique<ModalWatcher>([&](Gtk::Window& window) {
            if (auto* update = dynamic_cast<UpdaterWindow*>(&window)) {
                seen.push_back("update: " + update->labelCurrentVersion.get_text());
                // True would mean the catalogue window already existed while the update was being
                // offered.
                catalogueVisibleDuringUpdate = app->databaseWindow != nullptr;
                if (onUpdate) {
                    onUpdate(*update);
                } else {
                    // Escape dismisses the update window, which counts as Cancel.
                    ModalWatcher::pressKey(*update, GDK_KEY_Escape);
                }
            } else if (dynamic_cast<windowDatabases*>(&window)) {
                seen.push_back("catalogue");
                if (onCatalogue)
                    onCatalogue(*app.operator->());
                // Cleared after the first call, so a later appearance of the catalogue window,
                // e.g. after activation, does not run the callback again.
                onCatalogue = {};
            }
        });
        // A test that goes wrong still ends.
        auto guard = Glib::signal_timeout().connect_seconds(
            [&] {
                // Returning false makes this a one-shot timeout that quits a run stuck for 20
                // seconds.
                app->quit();
                return false;
            },
            20);
        const int status = app->run();
        // Disconnected so the timeout cannot fire later and quit the application of a following
        // run.
        guard.disconnect();
        // Message texts are added only after the loop ends, so they always come after the "update"
        // and "catalogue" entries.
        for (const auto& message : watcher->messages())
            seen.push_back(message);
        return status;
    }

    // Fresh folders for each test; rows of table tests make their own and point config at them.
    TempDir data;
    TempDir temporary;
    LoopbackServer server{certs.certFile().string(), certs.keyFile().string()};
    tsd::AppConfig config;
    Glib::RefPtr<App> app;
    std::unique_ptr<ModalWatcher> watcher;
    // What the user saw, in order: "update: <version label>", "catalogue" and message-box texts.
    std::vector<std::string> seen;
    // Each path passed to config.openFile, in order.
    std::vector<std::filesystem::path> opened;
    bool catalogueVisibleDuringUpdate = false;
};

// The feed offers a newer build; the default handler cancels the offer, and only then does the
// catalogue appear.
TEST_F(AppTest, ANewerBuildIsOfferedBeforeTheCatalogueIsShown) {
    server.serve(kFeedPath, LoopbackServer::Reply{200, feedOffering(), "application/xml"});
    EXPECT_EQ(run([](App& app) { app.quit(); }), 0);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"update: Your Version: 1.0.1 (BUILD 15)", "catalogue"}));
    EXPECT_FALSE(catalogueVisibleDuringUpdate);
    EXPECT_NE(app->settings, nullptr);
    // The first start-up creates the settings database under the bundle's folder.
    EXPECT_TRUE(std::filesystem::exists(data / kBundle / "settings.sqlite"));
    expectPrivateDownloadFolder();
}

TEST_F(AppTest, WithoutAnUpdateServerTheCatalogueComesUpSilently) {
    // Nothing listens on port 1, so the update check fails to connect; that failure shows no
    // message box.
    config.updateServer = "https://127.0.0.1:1";  // nothing listens there
    EXPECT_EQ(run([](App& app) { app.quit(); }), 0);
    EXPECT_EQ(seen, std::vector<std::string>{"catalogue"});
    // Every start-up makes it, whether or not an update is offered.
    expectPrivateDownloadFolder();
}

// A failing start-up step is reported and start-up goes on to the catalogue window.
// Both requests block the UI thread at start-up; a server that trickles or stalls holds
// each only until its deadline, and the catalogue window is drawn before its own request.
TEST_F(AppTest, SlowServersKeepTheCatalogueWindowOffScreenForUnderTenSeconds) {
    using Clock = std::chrono::steady_clock;
    // Delivers the feed 10 bytes a second; the feed is well over 100 bytes, so reading it whole
    // would take longer than the ten seconds allowed below.
    LoopbackServer::Reply trickle{200, feedOffering(), "application/xml",
                                  LoopbackServer::Reply::Delivery::Trickle};
    trickle.trickleBytes = 10;
    trickle.trickleEvery = std::chrono::seconds(1);  // 10 bytes a second
    server.serve(kFeedPath, trickle);
    std::atomic<Clock::rep> catalogueAsked{0};
    // Notes when the catalogue request arrives and answers with the unfinished body "[" through a
    // Stall delivery.
    server.serve("/updater/docsviewer/databases/releases.json", [&](const std::string&) {
        catalogueAsked = Clock::now().time_since_epoch().count();
        return LoopbackServer::Reply{200, "[", "application/json",
                                     LoopbackServer::Reply::Delivery::Stall, 1000};
    });
    // The first drawing of the catalogue window, seen as the toolkit emits it.
    static std::atomic<Clock::rep> drawn{0};
    // Reset because the static value outlives earlier runs of this test.
    drawn = 0;
    const guint draw = g_signal_lookup("draw", GTK_TYPE_WIDGET);
    // The hook sees every "draw" emission of every widget; only the first one for the catalogue
    // window is kept.
    const gulong hook = g_signal_add_emission_hook(
        draw, 0,
        [](GSignalInvocationHint*, guint, const GValue* values, gpointer) -> gboolean {
            auto* widget = Glib::wrap(GTK_WIDGET(g_value_get_object(&values[0])));
            if (dynamic_cast<windowDatabases*>(widget) && drawn == 0)
                drawn = Clock::now().time_since_epoch().count();
            // Returning TRUE keeps the hook installed for later emissions.
            return TRUE;
        },
        nullptr, nullptr);
    const auto started = Clock::now().time_since_epoch().count();
    run([&](App& app) {
        // Polls every 20 ms and quits only after the catalogue request has reached the server.
        Glib::signal_timeout().connect(
            [&] {
                if (catalogueAsked == 0)
                    return true;
                app.quit();
                return false;
            },
            20);
    });
    // Removed so the hook does not run on widgets of later tests.
    g_signal_remove_emission_hook(draw, hook);
    ASSERT_NE(drawn, 0);
    ASSERT_NE(catalogueAsked, 0);
    EXPECT_LT(Clock::duration(drawn - started), std::chrono::seconds(10));
    // The window was drawn before it asked for its catalogue, so that request cannot have held it
    // off screen.
    EXPECT_LT(drawn, catalogueAsked);
    EXPECT_EQ(seen, std::vector<std::string>{"catalogue"});
}

// Each row spoils one start-up step and states the message that must follow the catalogue and
// whether the feed is still read.
TEST_F(AppTest, StartUpErrorsAreShownAndTheCatalogueStillOpens) {
    struct Case {
        const char* name;
        std::function<void(AppTest&)> arrange;
        const char* message;
        bool feedRead;
    } cases[] = {
        {"corrupt settings file",
         [](AppTest& t) {
             // Fills settings.sqlite with 4096 'x' bytes, which are no database, so opening the
             // settings fails.
             std::filesystem::create_directories(t.config.applicationData / kBundle);
             std::ofstream(t.config.applicationData / kBundle / "settings.sqlite")
                 << std::string(4096, 'x');
         },
         "The settings could not be opened.", true},
    };
    server.serve(kFeedPath, LoopbackServer::Reply{200, feedOffering(), "application/xml"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh folders per row keep one row's files from reaching the next; they are removed at
        // the end of the iteration.
        TempDir freshData, freshTemp;
        config.applicationData = freshData.path();
        config.temporary = freshTemp.path();
        seen.clear();
        // Counts feed requests in the server log; the count before and after the run shows whether
        // this row's start-up read the feed.
        const auto feedRequests = [&] {
            const auto log = server.log();
            return std::count(log.begin(), log.end(), kFeedPath);
        };
        const auto requestsBefore = feedRequests();
        c.arrange(*this);
        EXPECT_EQ(run([](App& app) { app.quit(); }), 0);
        ASSERT_GE(seen.size(), 1u);
        // Messages are appended last, so the catalogue entry must come just before the message;
        // the "" branch avoids indexing when only one entry exists.
        EXPECT_EQ(seen.size() >= 2 ? seen[seen.size() - 2] : "", "catalogue");
        // rfind(prefix, 0) == 0 holds only when the last entry starts with the expected message.
        EXPECT_EQ(seen.back().rfind(c.message, 0), 0u) << seen.back();
        EXPECT_EQ(feedRequests() > requestsBefore, c.feedRead);
    }
}

// The update is offered whatever holds the download folder's name in the shared temporary
// folder, and start-up leaves that as it found it; the package then goes to a private
// folder of this user, never to the one found.
TEST_F(AppTest, TheUpdateIsOfferedWhateverTheDownloadFolder) {
    // Served once; every row accepts the offer with Return.
    serveOfferWithPackage();
    // Where the accepted package must end up: the usual download folder, a private fallback
    // folder, or nowhere because no folder can be made.
    enum class Saved { InTheFolder, InAPrivateOne, Nowhere };
    struct Case {
        const char* name;
        // False when it cannot be arranged here.
        std::function<bool(AppTest&, const std::filesystem::path& elsewhere)> arrange;
        Saved saved;
    } cases[] = {
        {"missing", [](AppTest&, const auto&) { return true; }, Saved::InTheFolder},
        {"ours, open to everyone",
         [](AppTest& t, const auto&) {
             std::filesystem::create_directory(t.downloads());
             std::filesystem::permissions(t.downloads(), std::filesystem::perms::all);
             return true;
         },
         Saved::InTheFolder},
        {"another user's",
         [](AppTest& t, const auto&) {
             std::filesystem::create_directory(t.downloads());
             std::filesystem::permissions(t.downloads(), std::filesystem::perms::all);
             // chown to another owner works only for root; otherwise this returns false and the
             // row is skipped and named at the end.
             return chown(t.downloads().c_str(), 54321, 54321) == 0;
         },
         Saved::InAPrivateOne},
        {"a link",
         [](AppTest& t, const auto& elsewhere) {
             // A link to `elsewhere`, which must still be empty afterwards, so nothing was written
             // through it.
             std::filesystem::create_directory_symlink(elsewhere, t.downloads());
             return true;
         },
         Saved::InAPrivateOne},
        {"not a folder",
         [](AppTest& t, const auto&) {
             std::ofstream(t.downloads()) << "x";
             return true;
         },
         Saved::InAPrivateOne},
        // The check is offered anyway; there is nowhere to save the package.
        {"cannot be made",
         [](AppTest& t, const auto&) {
             // Points the temporary folder below a folder that does not exist, so no download
             // folder can be created.
             t.config.temporary /= "missing";
             return true;
         },
         Saved::Nowhere},
    };
    std::vector<std::string> needRoot;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir freshData, freshTemp, elsewhere;
        config.applicationData = freshData.path();
        config.temporary = freshTemp.path();
        seen.clear();
        opened.clear();
        if (!c.arrange(*this, elsewhere.path())) {
            needRoot.push_back(c.name);
            continue;
        }
        struct stat found {};
        // Records what holds the name before start-up, to compare its inode, mode and owner while
        // the offer is shown.
        const bool wasThere = lstat(downloads().c_str(), &found) == 0;
        const int status = run([](App& app) { app.quit(); }, [&](UpdaterWindow& w) {
            // As the offer is made, start-up has made the folder when it was missing and
            // left alone whatever held the name.
            if (!wasThere && c.saved != Saved::Nowhere) {
                expectPrivateDownloadFolder();
            } else if (wasThere) {
                struct stat st {};
                EXPECT_EQ(lstat(downloads().c_str(), &st), 0);
                EXPECT_EQ(st.st_ino, found.st_ino);
                EXPECT_EQ(st.st_mode, found.st_mode);
                EXPECT_EQ(st.st_uid, found.st_uid);
            }
            // From the main loop: a message box this shows is then answered by the watcher.
            Glib::signal_idle().connect_once([&w] { ModalWatcher::pressKey(w, GDK_KEY_Return); });
        });
        EXPECT_EQ(status, 0);
        // With nowhere to save, accepting the offer ends in a message after the catalogue opens,
        // and nothing is handed to openFile.
        if (c.saved == Saved::Nowhere) {
            EXPECT_EQ(seen, (std::vector<std::string>{"update: Your Version: 1.0.1 (BUILD 15)",
                                                      "catalogue",
                                                      "Unable to retrieve new version."}));
            EXPECT_TRUE(opened.empty());
            continue;
        }
        // A saved package is opened, which ends the application before the catalogue window
        // appears.
        EXPECT_EQ(seen, std::vector<std::string>{"update: Your Version: 1.0.1 (BUILD 15)"});
        EXPECT_EQ(opened.size(), 1u);
        // Guards the opened[0] below; EXPECT_EQ alone does not stop this row.
        if (opened.size() != 1)
            continue;  // the next row still runs
        const auto folder = opened[0].parent_path();
        if (c.saved == Saved::InTheFolder) {
            EXPECT_EQ(folder, downloads());
        } else {
            // The fallback folder sits directly in the temporary folder, with the usual name
            // followed by "-" and more.
            EXPECT_EQ(folder.parent_path(), config.temporary);
            EXPECT_EQ(folder.filename().string().rfind("TessaroSuite Downloads-", 0), 0u);
            EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
        }
        struct stat st {};
        // The same private-folder checks as expectPrivateDownloadFolder, applied to the folder the
        // package actually went to.
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // Reported after every other row has run, so their failures still count.
    if (!needRoot.empty()) {
        GTEST_SKIP() << "rows that need a folder of another user, which only root can make, "
                        "did not run: "
                     << testing::PrintToString(needRoot);
    }
}

// Return accepts the offer; the package is downloaded and opened, and the application quits with
// status 0.
TEST_F(AppTest, AnOpenedPackageQuitsWithZeroAndTheCatalogueIsNeverShown) {
    serveOfferWithPackage();
    const int status = run([](App& app) { app.quit(); },
                           [](UpdaterWindow& w) { ModalWatcher::pressKey(w, GDK_KEY_Return); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_TRUE(app->quitting());
    EXPECT_EQ(seen, std::vector<std::string>{"update: Your Version: 1.0.1 (BUILD 15)"});
    EXPECT_EQ(app->databaseWindow, nullptr);
    // The package keeps the file name from its URL and lands in the usual download folder.
    EXPECT_EQ(opened,
              std::vector<std::filesystem::path>{downloads() / "TessaronSuiteDocs-1.0.2.deb"});
}

// Activation brings the catalogue back when the user closed it and has exactly one window
// left, of whatever kind; File > New always does. There is only ever one catalogue window.
TEST_F(AppTest, ActivationAndFileNewBringBackTheOneCatalogueWindow) {
    const auto book = data / "book.sqlite";
    tsd::test::writeDocDatabase(book, {{1, "Intro", std::nullopt}});
    // `closed`: the catalogue is closed first; `browsers`: browser windows opened for the row;
    // `shown`: whether activation must show the catalogue again.
    const struct {
        const char* what;
        bool closed;
        int browsers;
        bool shown;
    } cases[] = {
        {"catalogue closed, one browser window", true, 1, true},
        {"catalogue closed, two browser windows", true, 2, false},
        {"catalogue closed, no other window", true, 0, false},
    };
    std::vector<std::string> problems;
    run([&](App& app) {
        // Kept to check that File > New reuses this very window rather than making another.
        windowDatabases* catalogue = app.databaseWindow.get();
        app.hold();  // with every window closed the application would end
        for (const auto& c : cases) {
            std::vector<tsd::windowMain*> browsers;
            for (int i = 0; i < c.browsers; ++i)
                browsers.push_back(tsd::windowMain::open(book));
            if (c.closed)
                tsd::test::closeThroughTheWindowManager(*catalogue);
            // After a close the window must be hidden; still visible means the row was not
            // arranged.
            if (catalogue->get_visible() == c.closed)
                problems.push_back(std::string(c.what) + ": not closed as arranged");
            app.activate();  // the program is started again
            if (catalogue->get_visible() != c.shown)
                problems.push_back(std::string(c.what) + ": shown " + (c.shown ? "no" : "yes"));
            app.activate_action("FileNew");
            // File > New must show the catalogue in every row, and as the same object.
            if (!catalogue->get_visible() || app.databaseWindow.get() != catalogue)
                problems.push_back(std::string(c.what) + ": File > New");
            for (auto* browser : browsers)
                browser->hide();
            // Lets the loop handle the hides before the next row counts windows.
            tsd::test::runLoopFor(std::chrono::milliseconds(50));
        }
        // Drops the hold from the start so quitting can end the run.
        app.release();
        app.quit();
    });
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
}

// Quitting while an archive is being downloaded, with a browser window open, leaves no
// half-written work file in the user's database folder, and no page file of the window.
TEST_F(AppTest, QuittingDuringADownloadLeavesNoWorkFile) {
    // The catalogue lists two versions: stored.sqlite, already in this folder, and slow.sqlite,
    // which must be downloaded from slow.zip.
    const auto versions = data / kBundle / "versions";
    std::filesystem::create_directories(versions);
    tsd::test::writeDocDatabase(versions / "stored.sqlite", {{1, "Stored", std::nullopt}});
    const std::string catalogue =
        R"([{"name": "A", "versions": [)"
        R"({"number": "1", "date": "d", "filename": "stored.sqlite", "url": ")" +
        server.url("/files/stored.zip") +
        R"("},)"
        R"({"number": "2", "date": "d", "filename": "slow.sqlite", "url": ")" +
        server.url("/files/slow.zip") + R"("}]}])";
    server.serve(tsd::ReleaseCatalogue::kCataloguePath, {200, catalogue, "application/json"});
    // slow.zip is served through serveTruncated, so its download is still under way when the test
    // quits.
    server.serveTruncated("/files/slow.zip", std::string(500, 'x'), 1000, true);
    // Counts the .download work files in the versions folder.
    const auto workFiles = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(versions))
            count += entry.path().extension() == ".download";
        return count;
    };
    bool downloading = false, browserOpen = false;
    run([&](App& app) {
        windowDatabases& window = *app.databaseWindow;
        Glib::signal_timeout().connect(
            [&] {
                // Waits until the list shows both versions (last row index 1).
                if (!window.listVersions.is_visible() || window.listVersions.lastRowIndex() != 1)
                    return true;
                if (!window.downloadQueue().running()) {
                    // Selects both rows and launches them while no download runs: the stored
                    // version opens a browser window and the other starts downloading.
                    window.listVersions.setSelectedRowIndex(0);
                    window.listVersions.setRowSelected(1, true);
                    window.launchSelected();
                    return true;
                }
                // Quits only once row 1 shows progress and a work file exists on disk.
                if (!window.listVersions.progress(1) || workFiles() == 0)
                    return true;
                // Records whether the download was still running at the moment of quitting.
                downloading = window.downloadQueue().running();
                for (auto* toplevel : Gtk::Window::list_toplevels())
                    browserOpen |= dynamic_cast<tsd::windowMain*>(toplevel) != nullptr;
                app.activate_action("FileQuit");
                return false;
            },
            20);
    });
    EXPECT_TRUE(downloading);
    EXPECT_TRUE(browserOpen);
    EXPECT_EQ(workFiles(), 0);
    // Nor the open browser window's page file in the temporary folder.
    std::error_code error;
    // With the error_code constructor a missing pages folder gives an empty range, so the distance
    // is 0 instead of an exception.
    const std::filesystem::recursive_directory_iterator pages(
        config.temporary / config.pagesIdentifier, error);
    EXPECT_EQ(std::distance(pages, {}), 0);
}

// Quitting while a launch opens its windows (the keys reach a browser window through the
// nested main loop of its icon renders): no further window opens after the end and nothing
// more is fetched, so no work file is left behind.
TEST_F(AppTest, QuittingDuringALaunchOpensAndFetchesNothingMore) {
    const auto versions = data / kBundle / "versions";
    std::filesystem::create_directories(versions);
    // Three versions a, b and c; only a.sqlite and b.sqlite are stored, so c must be fetched from
    // c.zip.
    std::string catalogue = R"([{"name": "A", "versions": [)";
    for (const char* name : {"a", "b", "c"}) {
        // A comma before every entry except the first keeps the JSON list valid.
        if (name[0] != 'a')
            catalogue += ",";
        catalogue += R"({"number": "1", "date": "d", "filename": ")" + std::string(name) +
                      R"(.sqlite", "url": ")" + server.url("/files/" + std::string(name) + ".zip") +
                      R"("})";
    }
    catalogue += "]}]";
    tsd::test::writeDocDatabase(versions / "a.sqlite", {{1, "A", std::nullopt}});
    tsd::test::writeDocDatabase(versions / "b.sqlite", {{1, "B", std::nullopt}});
    server.serve(tsd::ReleaseCatalogue::kCataloguePath, {200, catalogue, "application/json"});
    server.serveTruncated("/files/c.zip", std::string(500, 'x'), 1000, true);
    const auto browserWindows = [] {
        std::set<tsd::windowMain*> found;
        for (auto* toplevel : Gtk::Window::list_toplevels()) {
            if (auto* browser = dynamic_cast<tsd::windowMain*>(toplevel))
                found.insert(browser);
        }
        return found;
    };
    // Browser windows left by earlier tests, left out of the count below.
    const auto before = browserWindows();  // what earlier tests left
    std::unique_ptr<tsd::test::WhileTheFirstBrowserWindowOpens> during;
    run([&](App& app) {
        windowDatabases& window = *app.databaseWindow;
        Glib::signal_timeout().connect(
            [&] {
                if (!window.listVersions.is_visible() || window.listVersions.lastRowIndex() != 2)
                    return true;
                for (std::int64_t r = 0; r < 3; ++r)
                    window.listVersions.setRowSelected(r, true);
                // Set up before launching, so that FileQuit fires while the first browser window
                // of the launch is opening.
                during = std::make_unique<tsd::test::WhileTheFirstBrowserWindowOpens>(
                    [&] { app.activate_action("FileQuit"); });
                window.launchSelected();
                return false;
            },
            20);
    });
    // Proves the quit was really sent during the launch.
    ASSERT_TRUE(during && during->ran());
    int opened = 0;
    for (auto* browser : browserWindows())
        opened += before.count(browser) == 0;
    // Only the first of the launched windows may open; the quit stops the rest.
    EXPECT_EQ(opened, 1);
    // The version that needed a download was never requested.
    for (const auto& request : server.log())
        EXPECT_NE(request, "/files/c.zip");
    for (const auto& entry : std::filesystem::directory_iterator(versions))
        EXPECT_NE(entry.path().extension(), ".download") << entry.path();
}

// The desktop ending its session (SIGTERM) or a terminal's interrupt (SIGINT) quits as the
// quit item does: every browser window closes with its page file, and the exit is clean.
// Each signal goes to a program of its own (a fresh run of this test), since without that
// handling it ends the process.
TEST_F(AppTest, TheSessionsEndClosesEveryWindowWithItsPageFile) {
    // The threadsafe style re-runs this test binary for each EXPECT_EXIT, so each signal reaches a
    // fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No update window, so the catalogue callback comes straight after start-up.
    config.updateServer = "https://127.0.0.1:1";  // nothing listens there
    const auto book = data / "book.sqlite";
    tsd::test::writeDocDatabase(book, {{1, "Intro", std::nullopt}});
    // Runs the application in this program, sends it `signal` once two browser windows
    // have their page files, and ends the program with what it finds.
    const auto endBy = [&](int signal) {
        std::vector<tsd::windowMain*> browsers;
        bool sent = false;
        const int status = run([&](App&) {
            // Two browser windows on the one-page book; the timeout then waits until both have
            // created their page files.
            browsers = {tsd::windowMain::open(book), tsd::windowMain::open(book)};
            Glib::signal_timeout().connect(
                [&] {
                    for (auto* browser : browsers) {
                        if (browser->pageFile().empty() ||
                            !std::filesystem::exists(browser->pageFile()))
                            return true;
                    }
                    sent = true;
                    // The process signals itself, as a session end or a terminal interrupt would.
                    kill(getpid(), signal);
                    return false;
                },
                20);
        });
        std::string problems;
        if (!sent)
            problems += "no page files to begin with; ";
        if (status != 0)
            problems += "status " + std::to_string(status) + "; ";
        std::error_code error;
        // The error_code form yields nothing when the pages folder is gone, which counts as clean.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 config.temporary / config.pagesIdentifier, error)) {
            problems += "left: " + entry.path().string() + "; ";
        }
        // Said only here, so that an exit anywhere else is not taken for a clean one.
        std::cerr << (problems.empty() ? "all closed" : problems);
        // _Exit ends the child at once, without destructors or exit handlers, so its status is
        // exactly this verdict.
        std::_Exit(problems.empty() ? 0 : 1);
    };
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        // Passes only when the child exits with 0 and its stderr matches "all closed".
        EXPECT_EXIT(endBy(signal), testing::ExitedWithCode(0), "all closed");
    }
}

TEST_F(AppTest, QuitClosesTheCatalogueAndUncaughtErrorsAreShownWithoutEndingTheProgram) {
    bool visibleAfterQuit = true;
    const int status = run([&](App& app) {
        // An exception out of an idle handler, which the application must report in a message box
        // and survive.
        Glib::signal_idle().connect_once([] { throw std::runtime_error("boom"); });
        // Quit once the error has been shown and dismissed, however long that takes.
        Glib::signal_timeout().connect(
            [this, &app, &visibleAfterQuit] {
                // Keeps polling until the watcher has recorded the error's message.
                if (watcher->messages().empty())
                    return true;
                app.activate_action("FileQuit");
                // Read straight after FileQuit: quitting must already have hidden the catalogue.
                visibleAfterQuit = app.databaseWindow->get_visible();
                return false;
            },
            20);
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(visibleAfterQuit);
    // Exactly two entries: "catalogue" and the error message.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], "An unexpected error occurred.\n\nboom");
}

TEST_F(AppTest, TheMenuBarHasItsCaptionsAndShortcutsAndTheEditItemsFollowTheFocus) {
    config.updateServer = "https://127.0.0.1:1";
    std::vector<std::string> problems;
    run([&](App& app) {
        const auto model = app.get_menubar();
        // Reads a menu item's label attribute as a string.
        const auto label = [](const Glib::RefPtr<Gio::MenuModel>& m, int i) {
            const auto value =
                m->get_item_attribute(i, Gio::MENU_ATTRIBUTE_LABEL, Glib::VARIANT_TYPE_STRING);
            return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        };
        if (model->get_n_items() != 3 || label(model, 0) != "_File" || label(model, 1) != "_Edit" ||
            label(model, 2) != "_Help") {
            problems.push_back("menus");
        }
        // Items of a menu, across its sections (separators), as "caption shortcut".
        const auto itemsOf = [&](int menu) {
            std::vector<std::string> result;
            auto submenu = model->get_item_link(menu, Gio::MENU_LINK_SUBMENU);
            for (int s = 0; s < submenu->get_n_items(); ++s) {
                auto section = submenu->get_item_link(s, Gio::MENU_LINK_SECTION);
                if (s > 0)
                    result.push_back("-");
                for (int i = 0; i < section->get_n_items(); ++i) {
                    const auto action =
                        Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(
                            section->get_item_attribute(i, Gio::MENU_ATTRIBUTE_ACTION,
                                                        Glib::VARIANT_TYPE_STRING))
                            .get();
                    // Only the first accelerator of the item's action is shown.
                    auto accels = app.get_accels_for_action(action);
                    result.push_back(label(section, i) + " " +
                                     (accels.empty() ? "" : std::string(accels[0])));
                }
            }
            return result;
        };
        if (itemsOf(0) != std::vector<std::string>{"New <Primary>n", "_Quit <Primary>q"}) {
            problems.push_back("File menu");
        }
        // "_Delete " ends in a space because Delete has no accelerator.
        if (itemsOf(1) != std::vector<std::string>{"_Undo <Primary>z", "-", "Cu_t <Primary>x",
                                                   "_Copy <Primary>c", "_Paste <Primary>v",
                                                   "_Delete ", "-", "Select _All <Primary>a"}) {
            problems.push_back("Edit menu");
        }
        auto help = model->get_item_link(2, Gio::MENU_LINK_SUBMENU);
        auto helpSection = help->get_item_link(0, Gio::MENU_LINK_SECTION);
        // Help exists with an empty first section.
        if (helpSection->get_n_items() != 0)
            problems.push_back("Help menu");

        // Edit items are answered by the focused control.
        Gtk::Window window;
        Gtk::Box box;
        Gtk::Entry entry;
        Gtk::Button button("x");
        box.add(entry);
        box.add(button);
        window.add(box);
        app.add_window(window);
        window.show_all();
        entry.set_text("hello");
        entry.grab_focus();
        // The menu bar enables Edit items from the given focused widget.
        app.menuBar()->updateEnabled(&entry);
        if (!app.menuBar()->isEnabled("EditSelectAll") || app.menuBar()->isEnabled("EditUndo")) {
            problems.push_back("entry items");
        }
        // Clears the selection so that Select All has a visible effect; "hello" gives bounds 0 to
        // 5.
        entry.select_region(0, 0);
        window.present();
        app.activate_action("EditSelectAll");
        int start = 0, end = 0;
        if (!entry.get_selection_bounds(start, end) || start != 0 || end != 5) {
            problems.push_back("select all");
        }
        button.grab_focus();
        // A plain button answers no Edit item, but FileNew stays enabled whatever has the focus.
        app.menuBar()->updateEnabled(&button);
        if (app.menuBar()->isEnabled("EditCopy"))
            problems.push_back("button copy");
        if (!app.menuBar()->isEnabled("FileNew"))
            problems.push_back("FileNew");

        // A control of the program's own answers the items it registered for.
        int copies = 0;
        // Registering binds an item to this control, enabling it while the control has the focus.
        tsd::MainMenuBar::registerControl(button, "EditCopy", [&] { ++copies; });
        // A call of this callback is recorded as a problem, since only EditCopy is activated.
        tsd::MainMenuBar::registerControl(button, "FileQuit", [&] { problems.push_back("quit"); });
        app.menuBar()->updateEnabled(&button);
        if (!app.menuBar()->isEnabled("EditCopy") || app.menuBar()->isEnabled("EditPaste"))
            problems.push_back("registered items");
        app.activate_action("EditCopy");
        if (copies != 1)
            problems.push_back("registered copy");
        // Removed from the application before the stack-allocated widgets go out of scope.
        app.remove_window(window);
        app.quit();
    });
    EXPECT_TRUE(problems.empty()) << testing::PrintToString(problems);
}

TEST(AppBuildDate, IsTheBuildMomentInTheLocalTimeZone) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // The two expectations differ by five hours and cross midnight into the day before.
    setenv("TZ", "Etc/GMT+5", 1);  // five hours behind UTC
    EXPECT_EQ(App::BuildDateTime().format("%Y-%m-%d %H:%M:%S"), "2025-03-08 22:54:00");
    setenv("TZ", "UTC", 1);
    EXPECT_EQ(App::BuildDateTime().format("%Y-%m-%d %H:%M:%S"), "2025-03-09 03:54:00");
    // Restores TZ, or unsets it when it was unset, so later tests keep the original zone.
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
}

TEST(Pictures, LoadOnFirstUseKeepTheResultAndRetryAFailedLoad) {
    int loads = 0;
    bool available = false;
    // The loader counts its calls and returns a picture only once `available` is true.
    tsd::PictureSlot slot([&] {
        ++loads;
        return available ? Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 4, 4)
                         : Glib::RefPtr<Gdk::Pixbuf>();
    });
    // Two failed loads leave nothing kept, so each get() tries again: loads reaches 2.
    EXPECT_FALSE(slot.get());
    EXPECT_FALSE(slot.get());
    EXPECT_EQ(loads, 2);
    available = true;
    const auto picture = slot.get();
    ASSERT_TRUE(picture);
    EXPECT_EQ(slot.get(), picture);
    // The third load succeeded and was kept; the later get() returned it without loading again.
    EXPECT_EQ(loads, 3);

    for (const auto& delivered :
         {tsd::Pictures::long_(), tsd::Pictures::qvt_long(), tsd::Pictures::v4_bg()}) {
        ASSERT_TRUE(delivered);
        EXPECT_GT(delivered->get_width(), delivered->get_height());
    }
    // Repeated calls hand out the same kept object.
    EXPECT_EQ(tsd::Pictures::long_(), tsd::Pictures::long_());
    EXPECT_FALSE(tsd::Pictures::load("pictures/missing.png"));
    // A file that exists but holds no picture also yields nothing.
    EXPECT_FALSE(tsd::Pictures::load("svg/renderSVG.js"));  // not a picture
}
