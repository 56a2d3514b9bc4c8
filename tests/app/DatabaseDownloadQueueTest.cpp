/*
 * Drives a DatabaseDownloadQueue against a loopback HTTP server and a temporary bundle folder,
 * checking the order of the events it reports and what it leaves on disk. QueueFixture records
 * each callback as a short string in events, keeps message texts and progress reports apart, and
 * sets done on finished or stalled, so run() can spin the main loop until the queue ends. Each
 * test serves archives under /db/, starts the queue with entries built by entry(), and then
 * compares events, the server's request log and the sorted versions folder. duringMessage lets a
 * test act once from inside the message callback.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "ZipFixture.h"
#include "app/DatabaseDownloadQueue.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace tsd {
namespace {
namespace fs = std::filesystem;
using Entry = DatabaseDownloadQueue::Entry;

// Every message about a failed entry ends with this advice, so tests build the expected text as
// the failure line plus this suffix.
const char* const kSupport = ".\n\nPlease open a support ticket or try again later.";

// A queue over a temporary bundle folder, recording every event in order.
struct QueueFixture : testing::Test {
    test::TempDir dir;
    test::LoopbackServer server;
    // Declared after dir and server because members are built in declaration order and this line
    // reads both; the catalogue's address points at the loopback server.
    ReleaseCatalogue catalogue{dir / "bundle", server.url("/releases.json")};
    // Built after catalogue for the same reason; the queue holds onto the catalogue it is given.
    DatabaseDownloadQueue queue{catalogue, HttpOptions{}};
    std::vector<std::string> events;
    std::vector<std::string> messages;
    // Every progress report as (row, percent), kept even when it adds nothing to events, so tests
    // can check that percentages rise and end at 100.
    std::vector<std::pair<std::int64_t, double>> progress;
    bool done = false;
    // Runs while a message is shown, as the user's actions do inside a message box.
    std::function<void()> duringMessage;

    void SetUp() override {
        queue.setEvents({
            [this](std::int64_t row, double percent) {
                // Only the first report of a run of reports for the same row becomes an event, so
                // the event list does not depend on how many chunks the download arrives in.
                if (progress.empty() || progress.back().first != row) {
                    events.push_back("progress " + std::to_string(row));
                }
                progress.emplace_back(row, percent);
            },
            [this](std::int64_t row) { events.push_back("stored " + std::to_string(row)); },
            [this](std::int64_t row) {
                events.push_back("extractionFailed " + std::to_string(row));
            },
            [this](const std::string& text) {
                events.push_back("message");
                messages.push_back(text);
                // std::exchange empties duringMessage before calling it, so the action runs once
                // even if it starts a run that reports another message; tests also wait on the
                // emptied function to know the message has arrived.
                if (auto then = std::exchange(duringMessage, {}))
                    then();
            },
            [this] {
                events.push_back("finished");
                done = true;
            },
            [this] {
                events.push_back("stalled");
                done = true;
            },
        });
    }
    // The folder inside the bundle where the queue stores finished databases and keeps its work
    // files.
    fs::path versions() const { return dir / "bundle" / "versions"; }
    Entry entry(std::int64_t row, const std::string& filename, const std::string& archive) {
        // Points at /db/ plus the archive name, which is where serveDatabase publishes, so the two
        // pair up by archive name.
        return {row, filename, server.url("/db/" + archive)};
    }
    void serveDatabase(const std::string& archive, const std::string& filename,
                       std::size_t size = 100000) {
        // The archive holds one file of incompressible bytes, so compression cannot shrink the
        // transfer and a large size spans many progress reports.
        server.serve("/db/" + archive,
                     {200, test::zipBytes({{filename, test::incompressibleBytes(size)}})});
    }
    void run() {
        // Fails the calling test if the loop gives up before finished or stalled; the ASSERT
        // returns only from run itself.
        ASSERT_TRUE(test::runLoopUntil([this] { return done; }));
    }
    std::vector<std::string> folder() const {
        std::vector<std::string> names;
        // directory_iterator throws if the versions folder does not exist, so callers use folder()
        // only after the queue or the test has made it.
        for (const auto& e : fs::directory_iterator(versions())) {
            names.push_back(e.path().filename().string());
        }
        // Directory order is unspecified; sorting makes the comparison stable.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(QueueFixture, DownloadsExtractsAndDeletesTheArchive) {
    serveDatabase("pg15.zip", "PostgreSQL 15.sqlite", 300000);
    // Row 3 is the catalogue row index that every event for this entry carries.
    ASSERT_TRUE(queue.start({entry(3, "PostgreSQL 15.sqlite", "pg15.zip")}));
    EXPECT_TRUE(queue.running());
    // While a run is going, start refuses new entries and does not append them; the request log
    // below shows other.zip is never asked for.
    EXPECT_FALSE(queue.start({entry(4, "other.sqlite", "other.zip")}));  // never refilled
    run();
    EXPECT_EQ(events, (std::vector<std::string>{"progress 3", "stored 3", "finished"}));
    EXPECT_EQ(folder(), std::vector<std::string>{"PostgreSQL 15.sqlite"});
    // 300000 incompressible bytes come out at exactly that size, so the stored file is the
    // complete extracted entry.
    EXPECT_EQ(fs::file_size(versions() / "PostgreSQL 15.sqlite"), 300000u);
    ASSERT_FALSE(progress.empty());
    double last = 0;
    for (const auto& [row, percent] : progress) {
        EXPECT_GE(percent, last);
        EXPECT_LE(percent, 100.0);
        last = percent;
    }
    // The final report must reach exactly 100, not merely approach it.
    EXPECT_DOUBLE_EQ(last, 100.0);
    EXPECT_FALSE(queue.running());
    EXPECT_EQ(server.log(), std::vector<std::string>{"/db/pg15.zip"});
}

TEST_F(QueueFixture, FetchesOneArchiveAfterAnotherAndGoesOnAfterFailures) {
    serveDatabase("a.zip", "A.sqlite");
    // Answers 200 with a body that is not a zip, so the download succeeds and only extraction
    // fails.
    server.serve("/db/bad.zip", {200, "<html>this is no archive</html>"});
    // A well-formed zip whose only entry names a path above the extraction folder.
    server.serve("/db/evil.zip", {200, test::zipBytes({{"../escaped.sqlite", "x"}})});
    serveDatabase("b.zip", "B.sqlite");
    ASSERT_TRUE(queue.start({entry(0, "A.sqlite", "a.zip"), entry(1, "M.sqlite", "missing.zip"),
                             entry(2, "C.sqlite", "bad.zip"), entry(3, "E.sqlite", "evil.zip"),
                             entry(5, "B.sqlite", "b.zip")}));
    run();
    // A failed download reports only a message, while a failed extraction reports a message
    // followed by extractionFailed; in both cases the queue goes on to the next entry and ends
    // with finished.
    EXPECT_EQ(events, (std::vector<std::string>{"progress 0", "stored 0", "progress 1", "message",
                                                "progress 2", "message", "extractionFailed 2",
                                                "progress 3", "message", "extractionFailed 3",
                                                "progress 5", "stored 5", "finished"}));
    EXPECT_EQ(messages, (std::vector<std::string>{
                            std::string("Failed to download file missing.zip") + kSupport,
                            std::string("Failed to extract file bad.zip") + kSupport,
                            std::string("Failed to extract file evil.zip") + kSupport,
                        }));
    EXPECT_EQ(server.log(), (std::vector<std::string>{"/db/a.zip", "/db/missing.zip", "/db/bad.zip",
                                                      "/db/evil.zip", "/db/b.zip"}));
    // Neither the failed answers nor the escaping entry left anything behind.
    EXPECT_EQ(folder(), (std::vector<std::string>{"A.sqlite", "B.sqlite"}));
    // The escaping entry must not land one level up, in the bundle folder itself.
    EXPECT_FALSE(fs::exists(dir / "bundle" / "escaped.sqlite"));
}

TEST_F(QueueFixture, AStalledDownloadStopsTheQueueAndKeepsTheStoredDatabase) {
    fs::create_directories(versions());
    // An existing copy the failed download must leave untouched.
    std::ofstream(versions() / "A.sqlite") << "the stored copy";
    // The server announces 2000 bytes but sends only 1000 and then nothing more, so progress halts
    // at 1000 of 2000, the 50 percent checked below, until the one-second time-out.
    server.serveTruncated("/db/a.zip", std::string(1000, 'z'), 2000, true);
    serveDatabase("b.zip", "B.sqlite");
    // Shortened so the stalled transfer fails within a second rather than after the default wait.
    queue.setTimeoutSeconds(1);
    ASSERT_TRUE(queue.start({entry(0, "A.sqlite", "a.zip"), entry(1, "B.sqlite", "b.zip")}));
    run();
    // A time-out is not a per-entry failure: the queue reports stalled instead of finished and
    // never requests b.zip.
    EXPECT_EQ(events, (std::vector<std::string>{"progress 0", "message", "stalled"}));
    ASSERT_EQ(messages.size(), 1u);
    // rfind with position 0 can only match at the start, so this checks the message's prefix.
    EXPECT_EQ(messages[0].rfind("Unable to retrieve database\n\n", 0), 0u) << messages[0];
    // The error's own number closes the message: a time-out is GIO's "timed out".
    EXPECT_NE(messages[0].find(" (" + std::to_string(G_IO_ERROR_TIMED_OUT) + ")"),
              std::string::npos)
        << messages[0];
    EXPECT_DOUBLE_EQ(progress.back().second, 50.0);
    EXPECT_FALSE(queue.running());
    // The stalled entry stays first and the untried one behind it, so the queue still holds two
    // entries.
    ASSERT_EQ(queue.entries().size(), 2u);  // the failed entry stays at the head
    EXPECT_EQ(queue.entries().front().rowIndex, 0);
    EXPECT_EQ(folder(), std::vector<std::string>{"A.sqlite"});
    std::ifstream in(versions() / "A.sqlite");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "the stored copy");
    EXPECT_EQ(server.log(), std::vector<std::string>{"/db/a.zip"});

    // The user may start again: the queue is refilled afresh.
    done = false;
    events.clear();
    // A start after a stall is accepted and replaces the remaining entries with the given list.
    ASSERT_TRUE(queue.start({entry(1, "B.sqlite", "b.zip")}));
    run();
    EXPECT_EQ(events, (std::vector<std::string>{"progress 1", "stored 1", "finished"}));
}

// An archive yields the row's own database and nothing else: not another release's file,
// not hidden files or folders. A file name as long as the file system allows still works.
TEST_F(QueueFixture, StoresOnlyEachRowsOwnDatabase) {
    fs::create_directories(versions());
    std::ofstream(versions() / "victim.sqlite") << "the stored copy";
    const std::string data = test::incompressibleBytes(5000);
    // Only "Own.SQLITE" matches the row's file name "own.sqlite", differing in letter case alone,
    // and it is stored under the row's spelling; the planted victim.sqlite, the hidden file and
    // the copy inside sub/ are all passed over.
    server.serve("/db/mixed.zip", {200, test::zipBytes({{"victim.sqlite", "planted"},
                                                        {".hidden", "x"},
                                                        {"sub/", "", test::ZipEntry::Folder},
                                                        {"sub/own.sqlite", "deeper"},
                                                        {"Own.SQLITE", data}})});
    // Holds a database for another name only, so row 1 has nothing to extract and fails.
    server.serve("/db/other.zip", {200, test::zipBytes({{"wrong.sqlite", data}})});
    // 239 letters plus the 7 characters of ".sqlite" make a name of 246 characters.
    const std::string longName = std::string(246 - 7, 'n') + ".sqlite";
    serveDatabase("long.zip", longName);
    ASSERT_TRUE(
        queue.start({entry(0, "own.sqlite", "mixed.zip"), entry(1, "right.sqlite", "other.zip"),
                     entry(2, longName, "long.zip")}));
    run();
    EXPECT_EQ(events, (std::vector<std::string>{"progress 0", "stored 0", "progress 1", "message",
                                                "extractionFailed 1", "progress 2", "stored 2",
                                                "finished"}));
    EXPECT_EQ(messages,
              std::vector<std::string>{std::string("Failed to extract file other.zip") + kSupport});
    // The planted entry did not overwrite victim.sqlite, and wrong.sqlite was not stored.
    EXPECT_EQ(folder(), (std::vector<std::string>{longName, "own.sqlite", "victim.sqlite"}));
    std::ifstream victim(versions() / "victim.sqlite");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(victim)), {}), "the stored copy");
}

// A folder that cannot hold the download is the user's to fix, not the server's fault: the
// message names it and the queue stops as after a connection error.
TEST_F(QueueFixture, AFolderThatCannotBeMadeIsNamedAsTheCause) {
    // A regular file where the bundle folder belongs keeps the queue from creating its folders.
    std::ofstream(dir / "bundle") << "a file where the folder belongs";
    serveDatabase("a.zip", "A.sqlite");
    ASSERT_TRUE(queue.start({entry(0, "A.sqlite", "a.zip")}));
    run();
    // No progress event: the failure comes before any request, and like a connection error it
    // stalls the queue.
    EXPECT_EQ(events, (std::vector<std::string>{"message", "stalled"}));
    EXPECT_EQ(messages[0].rfind("Unable to retrieve database\n\nThe folder " +
                                    (dir / "bundle").string() + " could not be created: ",
                                0),
              0u)
        << messages[0];
    EXPECT_TRUE(server.log().empty());
    // The entry stays queued, as after a stall.
    EXPECT_EQ(queue.entries().size(), 1u);
}

TEST_F(QueueFixture, LeftoversOfAnEarlierRunAreRemoved) {
    fs::create_directories(versions());
    // Work files have the form dot, "tsd-", two numbers, and a ".download" or ".extracting"
    // ending; these stand for ones left behind by an earlier process.
    const std::vector<std::string> leftovers = {".tsd-999999999-0.download",
                                                ".tsd-999999999-1.extracting"};
    for (const auto& name : leftovers)
        std::ofstream(versions() / name) << "partial";
    // A user's files that merely end like the work files are not ours to remove.
    std::ofstream(versions() / ".my notes.download") << "mine";
    std::ofstream(versions() / ".suite.sqlite.extracting") << "mine";
    std::ofstream(versions() / "suite.sqlite") << "stored";
    // Called directly, without a run, to clean the versions folder.
    queue.removeLeftovers();
    EXPECT_EQ(folder(), (std::vector<std::string>{".my notes.download",
                                                  ".suite.sqlite.extracting", "suite.sqlite"}));
}

TEST_F(QueueFixture, AnEntryWithoutAnAddressIsReportedNotFetched) {
    // The address is empty, so the entry cannot be fetched.
    ASSERT_TRUE(queue.start({{4, "nourl.sqlite", ""}}));
    run();
    // A missing address counts as a per-entry failure, so the run still ends with finished instead
    // of stalled.
    EXPECT_EQ(events, (std::vector<std::string>{"message", "finished"}));
    EXPECT_EQ(messages[0],
              "The database nourl.sqlite has no download address.\n\n"
              "Please open a support ticket or try again later.");
    EXPECT_TRUE(server.log().empty());
}

// Ending the run at once, as when the application ends: the download is dropped, its
// work file removed, and nothing more is reported or fetched.
TEST_F(QueueFixture, CancelDropsTheDownloadAndItsWorkFile) {
    // The same stalling transfer as above keeps the first download open, so cancel arrives while
    // it is under way.
    server.serveTruncated("/db/a.zip", std::string(1000, 'z'), 2000, true);
    serveDatabase("b.zip", "B.sqlite");
    ASSERT_TRUE(queue.start({entry(0, "A.sqlite", "a.zip"), entry(1, "B.sqlite", "b.zip")}));
    ASSERT_TRUE(test::runLoopUntil([this] { return !progress.empty(); }));
    // While downloading, the queue keeps exactly one work file in the versions folder.
    ASSERT_EQ(folder().size(), 1u);  // the hidden work file
    queue.cancel();
    EXPECT_FALSE(queue.running());
    // Cancel empties the queue as well as stopping it, unlike a stall.
    EXPECT_TRUE(queue.entries().empty());
    EXPECT_TRUE(folder().empty());
    // Gives any late callbacks 300 ms to arrive; none may come after cancel.
    test::runLoopFor(std::chrono::milliseconds(300));
    EXPECT_EQ(events, std::vector<std::string>{"progress 0"});
    EXPECT_EQ(server.log(), std::vector<std::string>{"/db/a.zip"});
}

// The application quitting while the queue's message box is up ends the run there: no
// event follows the message and nothing more is fetched. A run begun from the box goes on
// alone.
TEST_F(QueueFixture, ARunEndedDuringItsMessageReportsNothingMore) {
    server.serve("/db/bad.zip", {200, "<html>this is no archive</html>"});
    serveDatabase("b.zip", "B.sqlite");
    const Entry next = entry(5, "B.sqlite", "b.zip");
    // Each case fails its first entry differently; next would succeed if the run went on.
    const struct {
        const char* what;
        Entry first;
        bool startAgain;
        // Events expected after the message; an empty list means the message was the last event.
        std::vector<std::string> after;  // the events after the message
    } cases[] = {
        {"download failed", entry(0, "M.sqlite", "missing.zip"), false, {}},
        {"extraction failed", entry(0, "C.sqlite", "bad.zip"), false, {}},
        {"no address", {0, "nourl.sqlite", ""}, false, {}},
        {"connection failed", {0, "A.sqlite", "https://127.0.0.1:1/a.zip"}, false, {}},
        {"started again", entry(0, "M.sqlite", "missing.zip"), true,
         {"progress 5", "stored 5", "finished"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's state is reused across cases, so each case starts with empty events, done
        // cleared and no versions folder.
        events.clear();
        done = false;
        fs::remove_all(versions());
        // The server log accumulates across cases; counting from here isolates this case's
        // requests.
        const auto fetchedBefore = server.log().size();
        // Captures c by reference, which is valid because the action runs within this iteration.
        duringMessage = [&] {
            queue.cancel();
            if (c.startAgain) {
                EXPECT_TRUE(queue.start({next}));
            }
        };
        ASSERT_TRUE(queue.start({c.first, next}));
        // duringMessage is emptied when the message callback consumes it, so this waits for the
        // message.
        ASSERT_TRUE(test::runLoopUntil([&] { return !duringMessage; }));
        // Only a restarted run has a finished event to wait for; otherwise done stays false.
        if (c.startAgain)
            run();
        // Waits long enough to catch events or requests that would follow a run that did not end.
        test::runLoopFor(std::chrono::milliseconds(300));
        const auto message = std::find(events.begin(), events.end(), "message");
        ASSERT_NE(message, events.end());
        // Everything after the first message must match the case's expected tail exactly.
        EXPECT_EQ(std::vector<std::string>(message + 1, events.end()), c.after);
        EXPECT_FALSE(queue.running());
        const auto log = server.log();
        // b.zip must be fetched once when the run was started again, and never otherwise.
        EXPECT_EQ(std::count(log.begin() + fetchedBefore, log.end(), "/db/b.zip"),
                  c.startAgain ? 1 : 0);
        EXPECT_EQ(fs::exists(versions() / "B.sqlite"), c.startAgain);
    }
}

}  // namespace
}  // namespace tsd
