#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "updates/ModalWatcher.h"
#include "updates/TestCertificates.h"
#include "updates/UpdaterWindow.h"

using namespace std::chrono_literals;
using tsd::UpdaterWindow;
using tsd::test::LoopbackServer;
using tsd::test::ModalWatcher;
using tsd::test::runLoopFor;
using tsd::test::runLoopUntil;
using tsd::test::TempDir;
using tsd::test::TestCertificates;

namespace {
const char* kApp = "TessaronSuite Documentation Viewer";
const std::string kPackage(200 * 1024, 'p');

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void press(Gtk::Window& window, guint keyval) {
    ModalWatcher::pressKey(window, keyval);
}
}  // namespace

class UpdaterWindowTest : public testing::Test {
  protected:
    const TestCertificates& certs = TestCertificates::shared();
    tsd::AppConfig config() {
        tsd::AppConfig c;
        c.temporary = temporary.path();
        c.http.trustedCaFile = certs.caFile();
        c.openFile = [this](const std::filesystem::path& file) {
            opened.push_back(file);
            openedContents.push_back(contents(file));
            return openSucceeds;
        };
        return c;
    }

    std::unique_ptr<UpdaterWindow> open(const std::string& url, bool useActualFilename = true,
                                        std::optional<std::filesystem::path> location = {},
                                        std::optional<tsd::AppConfig> cfg = {}) {
        auto window = std::make_unique<UpdaterWindow>(
            "1.0.2 (BUILD 16)", "Faster search.\nNew icons.", url, kApp,
            Glib::RefPtr<Gdk::Pixbuf>(), location ? location : downloads.path(), useActualFilename,
            cfg ? *cfg : config(), [this](int code) { quits.push_back(code); });
        window->show();
        EXPECT_TRUE(runLoopUntil([&] { return window->get_mapped(); }));
        return window;
    }

    TempDir temporary;
    TempDir downloads;
    LoopbackServer server{certs.certFile().string(), certs.keyFile().string()};
    std::vector<std::filesystem::path> opened;
    std::vector<std::string> openedContents;
    std::vector<int> quits;
    bool openSucceeds = true;
};

TEST_F(UpdaterWindowTest, ShowsBothVersionsTheChangesAndTheApplicationName) {
    auto window = open("https://127.0.0.1/pkg.deb");
    EXPECT_EQ(window->get_title(), kApp);
    EXPECT_EQ(window->labelCurrentVersion.get_text(), "Your Version: 1.0.1 (BUILD 15)");
    EXPECT_EQ(window->labelNewVersion.get_text(), "New Version: 1.0.2 (BUILD 16)");
    EXPECT_EQ(window->UpdateLabel.get_text(), "There is an update available");
    EXPECT_EQ(window->DownloadLabel.get_text(),
              std::string(kApp) +
                  " will quit and open the update package when the download is complete.");
    EXPECT_EQ(window->ChangesArea.get_buffer()->get_text(), "Faster search.\nNew icons.");
    EXPECT_EQ(window->pagePanelValue(), 0);
    EXPECT_FALSE(window->get_resizable());
    EXPECT_FALSE(window->get_deletable());
}

TEST_F(UpdaterWindowTest, ReturnDownloadsTheWholePackageOpensItAndQuitsWithZero) {
    server.serve("/files/TessaronSuiteDocs-1.0.2.deb?x=1", LoopbackServer::Reply{200, kPackage});
    server.serve("/files/TessaronSuiteDocs-1.0.2.deb", LoopbackServer::Reply{200, kPackage});
    auto window = open(server.url("/files/TessaronSuiteDocs-1.0.2.deb"));
    ModalWatcher watcher;
    press(*window, GDK_KEY_Return);
    EXPECT_EQ(window->pagePanelValue(), 1);
    ASSERT_TRUE(runLoopUntil([&] { return !window->get_visible(); }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], downloads.path() / "TessaronSuiteDocs-1.0.2.deb");
    EXPECT_EQ(openedContents[0], kPackage);
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_TRUE(window->quitRequested());
    EXPECT_TRUE(watcher.messages().empty());
}

TEST_F(UpdaterWindowTest, PackageFileNames) {
    struct Case {
        std::string path;
        bool useActualFilename;
        bool withLocation;
        std::string savedAs;
    } cases[] = {
        {"/dl/pkg.deb", false, true, "WindowsInstaller.exe"},
        {"/dl/pkg.deb?token=1", true, true, "pkg.deb?token=1"},
        {"/dl/pkg.deb", true, false, "pkg.deb"},  // no folder given: the temporary folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        opened.clear();
        server.serve(c.path.substr(0, c.path.find('?')), LoopbackServer::Reply{200, kPackage});
        auto window = c.withLocation ? open(server.url(c.path), c.useActualFilename) : nullptr;
        if (!c.withLocation) {
            window = std::make_unique<UpdaterWindow>(
                "1.0.2 (BUILD 16)", "", server.url(c.path), kApp, Glib::RefPtr<Gdk::Pixbuf>(),
                std::nullopt, c.useActualFilename, config(), [](int) {});
            window->show();
            runLoopUntil([&] { return window->get_mapped(); });
        }
        press(*window, GDK_KEY_Return);
        ASSERT_TRUE(runLoopUntil([&] { return !window->get_visible(); }));
        const auto folder = c.withLocation ? downloads.path() : temporary.path();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], folder / c.savedAs);
    }
}

// Every way a package can fail to arrive whole and trusted ends without opening anything
// and without quitting.
TEST_F(UpdaterWindowTest, NothingIsOpenedUnlessATrustedCompletePackageArrives) {
    server.serve("/pkg.deb", LoopbackServer::Reply{200, kPackage});
    server.serveTruncated("/cut.deb", kPackage.substr(0, 1000), kPackage.size(), false);
    server.serve("/moved.deb", [&](const std::string&) {
        return LoopbackServer::Reply{302, "", "text/plain"};
    });
    server.serve("/missing.deb", LoopbackServer::Reply{404, "not here", "text/html"});
    LoopbackServer plain;
    plain.serve("/pkg.deb", LoopbackServer::Reply{200, kPackage});
    auto untrusted = config();
    untrusted.http.trustedCaFile.clear();

    struct Case {
        const char* name;
        std::string url;
        bool trusted;
        bool closes;  // with "Unable to retrieve new version."; otherwise the error label
    } cases[] = {
        {"untrusted certificate", server.url("/pkg.deb"), false, true},
        // A connection error closes the window with the message rather than leave it
        // waiting with a stalled bar.
        {"nothing listens", "https://127.0.0.1:1/pkg.deb", true, true},
        {"body cut short", server.url("/cut.deb"), true, true},
        {"plain http", plain.url("/pkg.deb"), true, true},
        {"no file name", server.url("/"), true, true},
        {"empty address", "", true, true},
        {"not found", server.url("/missing.deb"), true, false},
        {"redirect not followed", server.url("/moved.deb"), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalWatcher watcher;
        auto window = open(c.url, true, std::nullopt,
                           c.trusted ? std::optional<tsd::AppConfig>() : untrusted);
        press(*window, GDK_KEY_Return);
        if (c.closes) {
            ASSERT_TRUE(runLoopUntil([&] { return !window->get_visible(); }));
            EXPECT_EQ(watcher.messages(),
                      std::vector<std::string>{"Unable to retrieve new version."});
            EXPECT_TRUE(window->canceled);
        } else {
            ASSERT_TRUE(runLoopUntil([&] {
                return window->DownloadLabel.get_text() == "Error locating download file.";
            }));
            EXPECT_TRUE(window->get_visible());
            EXPECT_EQ(window->pagePanelValue(), 1);
        }
        runLoopFor(100ms);
        EXPECT_TRUE(opened.empty());
        EXPECT_TRUE(quits.empty());
    }
    EXPECT_TRUE(plain.log().empty());
    auto log = server.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "/moved.deb"), 1);
}

TEST_F(UpdaterWindowTest, CancelStopsTheTransferAtAnyMoment) {
    // The server answers only after a pause, so Escape comes before any progress.
    server.serve("/slow.deb", [](const std::string&) {
        std::this_thread::sleep_for(300ms);
        return LoopbackServer::Reply{200, kPackage};
    });
    server.serveTruncated("/stalled.deb", kPackage.substr(0, 4096), kPackage.size(), true);
    for (const char* path : {"/slow.deb", "/stalled.deb"}) {
        SCOPED_TRACE(path);
        auto window = open(server.url(path));
        press(*window, GDK_KEY_Return);
        if (std::string(path) == "/stalled.deb") {
            ASSERT_TRUE(runLoopUntil([&] { return window->DownloadProgress.get_fraction() > 0; }));
        }
        press(*window, GDK_KEY_Escape);
        EXPECT_FALSE(window->get_visible());
        EXPECT_TRUE(window->canceled);
        EXPECT_FALSE(window->DownloadSocket.running());
        runLoopFor(600ms);
        EXPECT_TRUE(opened.empty());
        EXPECT_TRUE(quits.empty());
    }
}

TEST_F(UpdaterWindowTest, APackageTheDesktopCannotOpenIsReportedAndTheProgramGoesOn) {
    server.serve("/pkg.deb", LoopbackServer::Reply{200, kPackage});
    openSucceeds = false;
    ModalWatcher watcher;
    auto window = open(server.url("/pkg.deb"));
    press(*window, GDK_KEY_Return);
    ASSERT_TRUE(runLoopUntil([&] { return !watcher.messages().empty(); }));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_NE(watcher.messages()[0].find("could not be opened"), std::string::npos);
    EXPECT_TRUE(quits.empty());
    EXPECT_FALSE(window->quitRequested());
    EXPECT_TRUE(window->get_visible());
}
