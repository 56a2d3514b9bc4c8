#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"
#include "toolkit/WorkFile.h"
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

// Every entry of `folder` by name, with the contents of the files ("<folder>" for others).
std::map<std::string, std::string> leftIn(const std::filesystem::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        entries[entry.path().filename().string()] =
            entry.is_regular_file() ? contents(entry.path()) : "<folder>";
    }
    return entries;
}

// What the folder should hold: the whole package kept from before, when there was one.
std::map<std::string, std::string> earlierOnly(const std::string& name, bool withEarlier) {
    if (!withEarlier || name.empty())
        return {};
    return {{name, "an earlier whole package"}};
}
void keepEarlier(const std::filesystem::path& folder, const std::string& name, bool withEarlier) {
    for (const auto& [file, text] : earlierOnly(name, withEarlier))
        std::ofstream(folder / file, std::ios::binary) << text;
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

    // A window offering "/pkg.deb" into `folder`, with `temporaryFolder` as the temporary
    // folder; what earlier windows opened is forgotten.
    std::unique_ptr<UpdaterWindow> openPackageIn(const std::filesystem::path& folder,
                                                 const std::filesystem::path& temporaryFolder) {
        auto cfg = config();
        cfg.temporary = temporaryFolder;
        opened.clear();
        openedContents.clear();
        return open(server.url("/pkg.deb"), true, folder, cfg);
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
    server.serve("/.tsd-999999999-0.part", LoopbackServer::Reply{200, kPackage});
    server.serve("/.pkg.deb", LoopbackServer::Reply{200, kPackage});
    server.serveTruncated("/cut.deb", kPackage.substr(0, 1000), kPackage.size(), false);
    server.serve("/moved.deb", [&](const std::string&) {
        return LoopbackServer::Reply{302, "", "text/plain"};
    });
    server.serve("/missing.deb", LoopbackServer::Reply{404, "not here", "text/html"});
    LoopbackServer plain;
    plain.serve("/pkg.deb", LoopbackServer::Reply{200, kPackage});
    auto untrusted = config();
    untrusted.http.trustedCaFile.clear();

    // Left in the folder afterwards, in every case: nothing under the package's name but a
    // whole package kept from before, untouched, and no work file.
    struct Case {
        const char* name;
        std::string url;
        std::string package;  // the name it would be saved as
        bool trusted;
        bool closes;  // with "Unable to retrieve new version."; otherwise the error label
    } cases[] = {
        {"untrusted certificate", server.url("/pkg.deb"), "pkg.deb", false, true},
        // A connection error closes the window with the message rather than leave it
        // waiting with a stalled bar.
        {"nothing listens", "https://127.0.0.1:1/pkg.deb", "pkg.deb", true, true},
        {"body cut short", server.url("/cut.deb"), "cut.deb", true, true},
        {"plain http", plain.url("/pkg.deb"), "pkg.deb", true, true},
        {"no file name", server.url("/"), "", true, true},
        {"empty address", "", "", true, true},
        // Named like a work file a killed run left, the package would be removed by the next
        // download's clean-up; any leading dot hides it in the folder.
        {"work file's name", server.url("/.tsd-999999999-0.part"), ".tsd-999999999-0.part", true,
         true},
        {"hidden name", server.url("/.pkg.deb"), ".pkg.deb", true, true},
        {"dot dot", server.url("/.."), "", true, true},
        {"not found", server.url("/missing.deb"), "missing.deb", true, false},
        {"redirect not followed", server.url("/moved.deb"), "moved.deb", true, false},
    };
    for (const auto& c : cases) {
        for (const bool withEarlier : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withEarlier ? ", with an earlier package" : ""));
            keepEarlier(downloads.path(), c.package, withEarlier);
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
            EXPECT_EQ(leftIn(downloads.path()), earlierOnly(c.package, withEarlier));
            window.reset();
            EXPECT_EQ(leftIn(downloads.path()), earlierOnly(c.package, withEarlier));
            std::filesystem::remove_all(downloads.path());
            std::filesystem::create_directory(downloads.path());
        }
    }
    EXPECT_TRUE(plain.log().empty());
    auto log = server.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "/moved.deb"), 2);
}

TEST_F(UpdaterWindowTest, CancelStopsTheTransferAtAnyMoment) {
    // The server answers only after a pause, so Escape comes before any progress.
    server.serve("/slow.deb", [](const std::string&) {
        std::this_thread::sleep_for(300ms);
        return LoopbackServer::Reply{200, kPackage};
    });
    server.serveTruncated("/stalled.deb", kPackage.substr(0, 4096), kPackage.size(), true);
    using Window = std::unique_ptr<UpdaterWindow>;
    struct Way {
        const char* name;
        std::function<void(Window&)> close;
    } ways[] = {
        {"Escape", [](Window& w) { press(*w, GDK_KEY_Escape); }},
        {"close request",
         [](Window& w) {
             w->close();  // delivered from the main loop, as the desktop's request is
             runLoopUntil([&] { return !w->get_visible(); });
         }},
        {"window destroyed", [](Window& w) { w.reset(); }},
    };
    for (const char* path : {"/slow.deb", "/stalled.deb"}) {
        for (const auto& way : ways) {
            for (const bool withEarlier : {false, true}) {
                SCOPED_TRACE(std::string(path) + ", " + way.name +
                             (withEarlier ? ", with an earlier package" : ""));
                const std::string package = std::string(path).substr(1);
                keepEarlier(downloads.path(), package, withEarlier);
                auto window = open(server.url(path));
                press(*window, GDK_KEY_Return);
                if (std::string(path) == "/stalled.deb") {
                    ASSERT_TRUE(
                        runLoopUntil([&] { return window->DownloadProgress.get_fraction() > 0; }));
                }
                way.close(window);
                if (window) {
                    EXPECT_FALSE(window->get_visible());
                    EXPECT_TRUE(window->canceled);
                    EXPECT_FALSE(window->DownloadSocket.running());
                }
                // What had arrived is gone at once; a whole package from before is untouched.
                EXPECT_EQ(leftIn(downloads.path()), earlierOnly(package, withEarlier));
                runLoopFor(400ms);
                EXPECT_TRUE(opened.empty());
                EXPECT_TRUE(quits.empty());
                EXPECT_EQ(leftIn(downloads.path()), earlierOnly(package, withEarlier));
                std::filesystem::remove_all(downloads.path());
                std::filesystem::create_directory(downloads.path());
            }
        }
    }
}

// A whole package replaces one of the same name kept from before, only once it has all
// arrived; no work file is left beside it.
TEST_F(UpdaterWindowTest, AWholePackageReplacesAnEarlierOneOnlyWhenItHasArrived) {
    server.serveTrickle("/pkg.deb", kPackage.substr(0, 4096), 1024, 50ms);
    keepEarlier(downloads.path(), "pkg.deb", true);
    auto window = open(server.url("/pkg.deb"));
    press(*window, GDK_KEY_Return);
    ASSERT_TRUE(runLoopUntil([&] { return window->DownloadProgress.get_fraction() > 0; }));
    EXPECT_EQ(contents(downloads / "pkg.deb"), "an earlier whole package");
    ASSERT_TRUE(runLoopUntil([&] { return !window->get_visible(); }));
    ASSERT_EQ(openedContents, std::vector<std::string>{kPackage.substr(0, 4096)});
    EXPECT_EQ(leftIn(downloads.path()),
              (std::map<std::string, std::string>{{"pkg.deb", kPackage.substr(0, 4096)}}));
}

// A whole package that cannot take its name (a folder holds it) is reported, opens
// nothing and leaves no work file; the folder in the way is untouched.
TEST_F(UpdaterWindowTest, APackageThatCannotTakeItsNameIsReported) {
    server.serve("/pkg.deb", LoopbackServer::Reply{200, kPackage});
    std::filesystem::create_directory(downloads / "pkg.deb");
    ModalWatcher watcher;
    auto window = open(server.url("/pkg.deb"));
    press(*window, GDK_KEY_Return);
    ASSERT_TRUE(runLoopUntil([&] { return !window->get_visible(); }));
    ASSERT_EQ(watcher.messages().size(), 1u);
    EXPECT_EQ(watcher.messages()[0].rfind("The update package could not be saved as ", 0), 0u)
        << watcher.messages()[0];
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(quits.empty());
    EXPECT_EQ(leftIn(downloads.path()),
              (std::map<std::string, std::string>{{"pkg.deb", "<folder>"}}));
}

// Another Download after an error page shows the plain message and an empty bar while the
// new transfer runs, not the old error and the old bar.
TEST_F(UpdaterWindowTest, ARetryAfterAnErrorPageStartsAfresh) {
    std::atomic<int> asked{0};
    server.serve("/pkg.deb", [&](const std::string&) {
        if (asked++ == 0)
            return LoopbackServer::Reply{404, "not here", "text/html"};
        return LoopbackServer::Reply{200, kPackage.substr(0, 4096), "application/octet-stream",
                                     LoopbackServer::Reply::Delivery::Stall, kPackage.size()};
    });
    auto window = open(server.url("/pkg.deb"));
    const std::string waiting = window->DownloadLabel.get_text();
    press(*window, GDK_KEY_Return);
    ASSERT_TRUE(runLoopUntil(
        [&] { return window->DownloadLabel.get_text() == "Error locating download file."; }));
    EXPECT_GT(window->DownloadProgress.get_fraction(), 0);
    tsd::test::screenshot(*window, "updater-error-page");
    press(*window, GDK_KEY_Return);
    EXPECT_EQ(window->DownloadLabel.get_text(), waiting);
    EXPECT_EQ(window->DownloadProgress.get_fraction(), 0);
    ASSERT_TRUE(runLoopUntil([&] { return window->DownloadProgress.get_fraction() > 0; }));
    EXPECT_EQ(window->DownloadLabel.get_text(), waiting);
    EXPECT_LT(window->DownloadProgress.get_fraction(), 0.1);
    tsd::test::screenshot(*window, "updater-retry");
    press(*window, GDK_KEY_Escape);
}

// The package goes only into a private folder of this user: the download folder when it is
// one or can be made one, otherwise a new private folder in the temporary folder, leaving
// whatever holds the name as it is.
TEST_F(UpdaterWindowTest, ThePackageIsSavedOnlyInAPrivateFolderOfThisUser) {
    server.serve("/pkg.deb", LoopbackServer::Reply{200, kPackage});
    struct Case {
        const char* name;
        std::function<bool(const std::filesystem::path& folder,
                           const std::filesystem::path& elsewhere)>
            arrange;  // false when it cannot be arranged here
        bool used;    // the folder itself receives the package
    } cases[] = {
        {"missing", [](const auto&, const auto&) { return true; }, true},
        {"ours",
         [](const auto& folder, const auto&) {
             std::filesystem::create_directory(folder);
             std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
             // A work file a killed run left behind goes; a user's own file stays.
             std::ofstream(folder / ".tsd-999999999-0.part") << "left over";
             std::ofstream(folder / "notes.part") << "mine";
             return true;
         },
         true},
        {"ours, open to everyone",
         [](const auto& folder, const auto&) {
             std::filesystem::create_directory(folder);
             std::filesystem::permissions(folder, std::filesystem::perms::all);
             return true;
         },
         true},
        {"another user's",
         [](const auto& folder, const auto&) {
             std::filesystem::create_directory(folder);
             std::filesystem::permissions(folder, std::filesystem::perms::all);
             return chown(folder.c_str(), 54321, 54321) == 0;
         },
         false},
        {"a link to another folder",
         [](const auto& folder, const auto& elsewhere) {
             std::filesystem::create_directory_symlink(elsewhere, folder);
             return true;
         },
         false},
        {"a file",
         [](const auto& folder, const auto&) {
             std::ofstream(folder) << "a file";
             return true;
         },
         false},
    };
    std::vector<std::string> needRoot;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp, elsewhere;
        const auto folder = temp / "TessaroSuite Downloads";
        if (!c.arrange(folder, elsewhere.path())) {
            needRoot.push_back(c.name);
            continue;
        }
        struct stat before {};
        lstat(folder.c_str(), &before);
        ModalWatcher watcher;
        auto window = openPackageIn(folder, temp.path());
        press(*window, GDK_KEY_Return);
        ASSERT_TRUE(runLoopUntil([&] { return !window->get_visible(); }));
        EXPECT_TRUE(watcher.messages().empty());
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(openedContents[0], kPackage);
        const auto savedIn = opened[0].parent_path();
        EXPECT_EQ(opened[0].filename(), "pkg.deb");
        struct stat st {};
        ASSERT_EQ(lstat(savedIn.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        if (c.used) {
            EXPECT_EQ(savedIn, folder);
        } else {
            EXPECT_EQ(savedIn.parent_path(), temp.path());
            EXPECT_EQ(savedIn.filename().string().rfind("TessaroSuite Downloads-", 0), 0u);
            // Whatever held the name is as it was.
            struct stat after {};
            ASSERT_EQ(lstat(folder.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_TRUE(leftIn(elsewhere.path()).empty());
        }
        if (std::string(c.name) == "ours") {
            EXPECT_EQ(leftIn(folder), (std::map<std::string, std::string>{{"notes.part", "mine"},
                                                                          {"pkg.deb", kPackage}}));
        }
        if (std::string(c.name) == "a file") {
            EXPECT_EQ(contents(folder), "a file");
        }
    }
    if (!needRoot.empty()) {
        GTEST_SKIP() << "rows that need a folder of another user, which only root can make, "
                        "did not run: "
                     << testing::PrintToString(needRoot);
    }
}

// A private folder the window made for itself goes with a window that kept nothing in it;
// one holding a package the desktop could not open stays, and so does the download folder.
TEST_F(UpdaterWindowTest, AFailedWindowLeavesNoEmptyPrivateFolderBehind) {
    server.serve("/pkg.deb", LoopbackServer::Reply{200, kPackage});
    server.serve("/missing.deb", LoopbackServer::Reply{404, "not here", "text/html"});
    using Ending = std::function<void(UpdaterWindow&, ModalWatcher&)>;
    const Ending errorPageThenCancel = [](UpdaterWindow& w, ModalWatcher&) {
        ASSERT_TRUE(runLoopUntil(
            [&] { return w.DownloadLabel.get_text() == "Error locating download file."; }));
        press(w, GDK_KEY_Escape);
    };
    const Ending aMessage = [](UpdaterWindow&, ModalWatcher& watcher) {
        ASSERT_TRUE(runLoopUntil([&] { return !watcher.messages().empty(); }));
    };
    const std::string shared = "TessaroSuite Downloads";
    const struct {
        const char* name;
        bool taken;  // a file holds the download folder's name
        std::string url;
        bool openable;
        Ending end;
        std::vector<std::string> left;  // in the temporary folder; "private" for one made
    } cases[] = {
        {"error page, then Cancel", true, server.url("/missing.deb"), true, errorPageThenCancel,
         {shared}},
        {"no connection", true, "https://127.0.0.1:1/pkg.deb", true, aMessage, {shared}},
        {"a package the desktop cannot open", true, server.url("/pkg.deb"), false, aMessage,
         {shared, "private"}},
        {"the download folder itself", false, server.url("/missing.deb"), true,
         errorPageThenCancel, {shared}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        if (c.taken)
            std::ofstream(temp / shared) << "a file";
        openSucceeds = c.openable;
        auto cfg = config();
        cfg.temporary = temp.path();
        ModalWatcher watcher;
        auto window = open(c.url, true, temp / shared, cfg);
        press(*window, GDK_KEY_Return);
        c.end(*window, watcher);
        window.reset();
        std::vector<std::string> left;
        for (const auto& [name, what] : leftIn(temp.path()))
            left.push_back(name == shared ? name : "private");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
    }
}

// A retry examines the folder again: one that went away (a clean-up of the temporary
// folder while the window stayed open) is made again, and a link or someone else's folder
// that took its name meanwhile receives nothing.
TEST_F(UpdaterWindowTest, ARetryExaminesTheFolderAgain) {
    std::atomic<int> asked{0};
    server.serve("/pkg.deb", [&](const std::string&) {
        if (asked++ % 2 == 0)
            return LoopbackServer::Reply{404, "not here", "text/html"};
        return LoopbackServer::Reply{200, kPackage};
    });
    struct Case {
        const char* name;
        std::function<bool(const std::filesystem::path& folder,
                           const std::filesystem::path& elsewhere)>
            change;        // false when it could not be arranged
        bool used;         // the folder itself receives the package
        bool anotherUser;  // hands the folder to another user: only root can
    } cases[] = {
        {"removed",
         [](const auto& folder, const auto&) { return std::filesystem::remove_all(folder) > 0; },
         true, false},
        {"replaced by a link",
         [](const auto& folder, const auto& elsewhere) {
             std::filesystem::remove_all(folder);
             std::filesystem::create_directory_symlink(elsewhere, folder);
             return true;
         },
         false, false},
        {"opened to everyone",
         [](const auto& folder, const auto&) {
             std::filesystem::permissions(folder, std::filesystem::perms::all);
             return true;
         },
         true, false},
        {"another user's",
         [](const auto& folder, const auto&) {
             std::filesystem::remove_all(folder);
             std::filesystem::create_directory(folder);
             std::filesystem::permissions(folder, std::filesystem::perms::all);
             return chown(folder.c_str(), 54321, 54321) == 0;
         },
         false, true},
    };
    std::vector<std::string> needRoot;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp, elsewhere;
        const auto folder = temp / "TessaroSuite Downloads";
        ModalWatcher watcher;
        auto window = openPackageIn(folder, temp.path());
        press(*window, GDK_KEY_Return);
        ASSERT_TRUE(runLoopUntil(
            [&] { return window->DownloadLabel.get_text() == "Error locating download file."; }));
        if (!c.change(folder, elsewhere.path())) {
            press(*window, GDK_KEY_Escape);
            ASSERT_TRUE(c.anotherUser) << "could not be arranged";
            needRoot.push_back(c.name);
            continue;
        }
        press(*window, GDK_KEY_Return);
        ASSERT_TRUE(runLoopUntil([&] { return !window->get_visible(); }));
        EXPECT_TRUE(watcher.messages().empty());
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(openedContents[0], kPackage);
        EXPECT_TRUE(leftIn(elsewhere.path()).empty());
        const auto savedIn = opened[0].parent_path();
        struct stat st {};
        ASSERT_EQ(lstat(savedIn.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        if (c.used) {
            EXPECT_EQ(savedIn, folder);
        } else {
            EXPECT_EQ(savedIn.parent_path(), temp.path());
        }
    }
    if (!needRoot.empty()) {
        GTEST_SKIP() << "rows that need a folder of another user, which only root can make, "
                        "did not run: "
                     << testing::PrintToString(needRoot);
    }
}

// A folder of ours that was open to everyone may hold files others put there before it was
// made private: one at the work file's name, still open to its owner, must not become the
// package, or its owner could change the package before it is opened. The files planted are
// open to everyone, and another user's where this runs as root: either would show in the
// package's mode or owner.
TEST_F(UpdaterWindowTest, AFilePutAtTheWorkFilesNameDoesNotBecomeThePackage) {
    server.serve("/pkg.deb", LoopbackServer::Reply{200, kPackage});
    const auto folder = downloads / "open to everyone";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    // The names the window's next work files take.
    const std::string next = tsd::WorkFile(folder, ".part").path().filename().string();
    const auto dash = next.rfind('-');
    const int number = std::stoi(next.substr(dash + 1));
    for (int n = number + 1; n <= number + 4; ++n) {
        const auto planted = folder / (next.substr(0, dash + 1) + std::to_string(n) + ".part");
        std::ofstream(planted) << "planted";
        std::filesystem::permissions(planted, std::filesystem::perms::all);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(planted.c_str(), 54321, 54321), 0);
        }
    }
    auto window = open(server.url("/pkg.deb"), true, folder);
    press(*window, GDK_KEY_Return);
    ASSERT_TRUE(runLoopUntil([&] { return !window->get_visible(); }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(openedContents[0], kPackage);
    struct stat st {};
    ASSERT_EQ(lstat(opened[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 0022, 0u);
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
