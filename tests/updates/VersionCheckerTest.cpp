/*
 * Tests the update check against a local HTTPS loopback server that serves an XML feed of
 * application entries. Each test registers replies on the server, then runs one or more checks
 * through the fixture's check helper. That helper points a config at the server, installs a modal
 * watcher that records every update window and then dismisses or accepts it, and runs the checker
 * with a chosen silent flag and stage code. Assertions then read the recorded offers, the
 * watcher's messages, the server's request log, the paths passed to openFile and the quit codes.
 * Fixture vectors and the server log accumulate across repeated checks within one test, so looping
 * tests either clear them or compare against earlier sizes.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "updates/ModalWatcher.h"
#include "updates/TestCertificates.h"
#include "updates/UpdaterWindow.h"
#include "updates/VersionChecker.h"

using tsd::UpdaterWindow;
using tsd::VersionChecker;
using tsd::test::LoopbackServer;
using tsd::test::ModalWatcher;
using tsd::test::TempDir;
using tsd::test::TestCertificates;

namespace {
const char* kApp = "TessaronSuite Documentation Viewer";
const char* kFeedPath = "/updater/docsviewer/applications.xml";
const std::string kUpToDate =
    "You have the most recent version of TessaronSuite Documentation Viewer.";

// Builds one Application entry around the given element markup; AppName defaults to the app under
// test, so passing another name gives an entry the checker must ignore.
std::string entry(const std::string& elements, const std::string& app = kApp) {
    return "<Application AppName=\"" + app + "\">" + elements + "</Application>";
}
// Wraps the concatenated entries in the XML declaration and the Applications root, so feed("") is
// a valid document with no entries.
std::string feed(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Applications>" + entries +
           "</Applications>";
}

// What one update window showed, captured as soon as the watcher sees it: title, the two version
// labels and the changes text.
struct Offer {
    std::string title, yourVersion, newVersion, changes;
};
}  // namespace

class VersionCheckerTest : public testing::Test {
  protected:
    // The loopback server presents this certificate and key, and the client config trusts its CA
    // file, so the TLS handshake works without system roots.
    const TestCertificates& certs = TestCertificates::shared();
    tsd::AppConfig config() {
        tsd::AppConfig c;
        c.updateServer = server.url("");
        c.temporary = temporary.path();
        c.http.trustedCaFile = certs.caFile();
        // Records the file instead of launching it and reports success, so a test can check which
        // downloaded package the checker tried to open.
        c.openFile = [this](const std::filesystem::path& file) {
            opened.push_back(file);
            return true;
        };
        return c;
    }

    // Runs one check; every update window is recorded and then handled by `onOffer`
    // (Escape, the Cancel key, when none is given).
    void check(bool silent, std::function<void(UpdaterWindow&)> onOffer = {},
               int stageCode = tsd::AppVersion::StageCode) {
        // A new watcher per check means messages() reflects only this check; each offer is
        // recorded before the handler runs, so the window's text is captured before any key press
        // acts on it.
        watcher = std::make_unique<ModalWatcher>([&](Gtk::Window& window) {
            auto* updater = dynamic_cast<UpdaterWindow*>(&window);
            ASSERT_NE(updater, nullptr);
            offers.push_back({updater->get_title(), updater->labelCurrentVersion.get_text(),
                              updater->labelNewVersion.get_text(),
                              updater->ChangesArea.get_buffer()->get_text()});
            if (onOffer) {
                onOffer(*updater);
            } else {
                ModalWatcher::pressKey(*updater, GDK_KEY_Escape);
            }
        });
        const auto c = config();
        // The quit callback only logs the exit code it receives, which lets tests confirm that an
        // accepted download asks the host to quit.
        VersionChecker checker(kApp, c.updateBaseAddress(), {}, c,
                               [this](int code) { quits.push_back(code); });
        checker.DownloadLocation = downloads.path();
        // With this set, the download keeps the file name from its URL, which the package test
        // expects under the downloads directory.
        checker.UseActualFilename = true;
        checker.stageCode = stageCode;
        checker.CheckForNewVersion(silent);
        // Read after CheckForNewVersion returns, so it reflects the whole check, including any
        // accepted download.
        quitRequested = checker.quitRequested();
    }

    TempDir temporary;
    TempDir downloads;
    // Declared after certs, so the certificate paths already exist when the server is constructed.
    LoopbackServer server{certs.certFile().string(), certs.keyFile().string()};
    std::unique_ptr<ModalWatcher> watcher;
    std::vector<Offer> offers;
    std::vector<std::filesystem::path> opened;
    std::vector<int> quits;
    bool quitRequested = false;
};

// The installed version is 1.0.1 build 15, so a feed with build 16 is newer; even a silent check
// shows the window, and only the feed itself is requested.
TEST_F(VersionCheckerTest, AHigherBuildOpensTheUpdateWindowEvenWhenSilent) {
    server.serve(kFeedPath,
                 LoopbackServer::Reply{200,
                                       feed(entry("<CurrentMajorVersion>1</CurrentMajorVersion>"
                                                  "<CurrentMinorVersion>0</CurrentMinorVersion>"
                                                  "<CurrentBugVersion>2</CurrentBugVersion>"
                                                  "<CurrentBuildVersion>16</CurrentBuildVersion>"
                                                  "<Changes>Faster search.</Changes>")),
                                       "application/xml"});
    check(true);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].title, kApp);
    EXPECT_EQ(offers[0].yourVersion, "Your Version: 1.0.1 (BUILD 15)");
    EXPECT_EQ(offers[0].newVersion, "New Version: 1.0.2 (BUILD 16)");
    EXPECT_EQ(offers[0].changes, "Faster search.");
    EXPECT_TRUE(watcher->messages().empty());
    EXPECT_EQ(server.log(), std::vector<std::string>{kFeedPath});
}

// Every case offers nothing; message says whether a non-silent check reports the up-to-date text.
// Only the build number decides newness: major 2 with build 10 is not newer than build 15. Feeds
// whose entries are absent or belong to other apps produce no message at all.
TEST_F(VersionCheckerTest, NothingNewerSaysSoOnlyWhenNotSilent) {
    struct Case {
        const char* name;
        std::string body;
        bool message;  // when not silent
    } cases[] = {
        {"same build", feed(entry("<CurrentBuildVersion>15</CurrentBuildVersion>")), true},
        {"15.9 reads as 15", feed(entry("<CurrentBuildVersion>15.9</CurrentBuildVersion>")), true},
        {"higher major, lower build",
         feed(entry("<CurrentMajorVersion>2</CurrentMajorVersion>"
                    "<CurrentBuildVersion>10</CurrentBuildVersion>")),
         true},
        {"no build number", feed(entry("<Changes>x</Changes>")), true},
        {"huge build number", feed(entry("<CurrentBuildVersion>1e300</CurrentBuildVersion>")),
         true},
        {"error page", "<html><body><h1>502 Bad Gateway<hr></body></html>", true},
        {"other applications only",
         feed(entry("<CurrentBuildVersion>99</CurrentBuildVersion>", "Other")), false},
        {"no entries", feed(""), false},
    };
    for (const auto& c : cases) {
        // Each case runs once non-silent and once silent, and offers must stay empty across both
        // runs.
        for (const bool silent : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (silent ? ", silent" : ""));
            server.serve(kFeedPath, LoopbackServer::Reply{200, c.body, "application/xml"});
            check(silent);
            EXPECT_TRUE(offers.empty());
            // The message is expected only when the case calls for one and the check is not
            // silent.
            const auto expected = c.message && !silent ? std::vector<std::string>{kUpToDate}
                                                       : std::vector<std::string>{};
            EXPECT_EQ(watcher->messages(), expected);
        }
    }
}

// A failed connection shows the up-to-date message when not silent and nothing when silent; no
// quit callback is given.
TEST_F(VersionCheckerTest, AnUnreachableServerEndsTheCheckQuietly) {
    auto c = config();
    for (const bool silent : {false, true}) {
        // A watcher with no handler, since no update window is expected here and only messages are
        // checked.
        watcher = std::make_unique<ModalWatcher>();
        // Nothing listens on port 1.
        VersionChecker checker(kApp, "https://127.0.0.1:1/updater/docsviewer", {}, c, {});
        checker.CheckForNewVersion(silent);
        EXPECT_EQ(watcher->messages(),
                  silent ? std::vector<std::string>{} : std::vector<std::string>{kUpToDate});
    }
}

// Escape declines each window, so both newer entries are offered. The second entry has no Changes
// element and shows "first", carried over from the first entry; version parts that are never given
// read as 0.
TEST_F(VersionCheckerTest, EachNewerEntryIsOfferedInTurnWithValuesCarriedOver) {
    server.serve(kFeedPath,
                 LoopbackServer::Reply{200,
                                       feed(entry("<CurrentBuildVersion>16</CurrentBuildVersion>"
                                                  "<Changes>first</Changes>") +
                                            entry("<CurrentMajorVersion>2</CurrentMajorVersion>"
                                                  "<CurrentBuildVersion>17</CurrentBuildVersion>")),
                                       "application/xml"});
    check(true);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].newVersion, "New Version: 0.0.0 (BUILD 16)");
    EXPECT_EQ(offers[1].newVersion, "New Version: 2.0.0 (BUILD 17)");
    EXPECT_EQ(offers[1].changes, "first");
}

// Return accepts the first offer. The package is fetched into the downloads directory and opened,
// the quit callback gets 0, and the build 17 entry is never offered.
TEST_F(VersionCheckerTest, AnOpenedPackageEndsTheCheckWithoutFurtherOffers) {
    const std::string package = "package bytes";
    server.serve("/files/TessaronSuiteDocs-1.0.2.deb", LoopbackServer::Reply{200, package});
    server.serve(
        kFeedPath,
        LoopbackServer::Reply{
            200,
            feed(entry("<CurrentBuildVersion>16</CurrentBuildVersion><LinuxDownload>" +
                       server.url("/files/TessaronSuiteDocs-1.0.2.deb") + "</LinuxDownload>") +
                 entry("<CurrentBuildVersion>17</CurrentBuildVersion>")),
            "application/xml"});
    check(true, [](UpdaterWindow& window) { ModalWatcher::pressKey(window, GDK_KEY_Return); });
    EXPECT_EQ(offers.size(), 1u);
    EXPECT_EQ(opened,
              std::vector<std::filesystem::path>{downloads.path() / "TessaronSuiteDocs-1.0.2.deb"});
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_TRUE(quitRequested);
}

// Only a beta build (stage 2) reads the beta feed; the others read the release feed.
TEST_F(VersionCheckerTest, TheStageChoosesTheFeed) {
    // The beta feed offers build 17 and the release feed offers build 16, so the offered build
    // shows which feed each stage read.
    server.serve(
        "/updater/docsviewer/beta/applications.xml",
        LoopbackServer::Reply{200, feed(entry("<CurrentBuildVersion>17</CurrentBuildVersion>")),
                              "application/xml"});
    server.serve(kFeedPath, LoopbackServer::Reply{
                                200, feed(entry("<CurrentBuildVersion>16</CurrentBuildVersion>")),
                                "application/xml"});
    struct Case {
        int stage;
        std::string feedPath, offered;
    } cases[] = {
        {2, "/updater/docsviewer/beta/applications.xml", "New Version: 0.0.0 (BUILD 17)"},
        {3, kFeedPath, "New Version: 0.0.0 (BUILD 16)"},
        {tsd::AppVersion::StageCode, kFeedPath, "New Version: 0.0.0 (BUILD 16)"},
        {0, kFeedPath, "New Version: 0.0.0 (BUILD 16)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        offers.clear();
        // The server log keeps growing across loop iterations, so only the single entry added by
        // this check is compared.
        const auto asked = server.log().size();
        check(true, {}, c.stage);
        ASSERT_EQ(offers.size(), 1u);
        EXPECT_EQ(offers[0].newVersion, c.offered);
        const auto log = server.log();
        ASSERT_EQ(log.size(), asked + 1);
        EXPECT_EQ(log.back(), c.feedPath);
    }
}
