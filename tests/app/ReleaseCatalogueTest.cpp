#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>

#include "app/ReleaseCatalogue.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

using namespace tsd;
namespace fs = std::filesystem;

namespace {
// One row as the list shows it: the four column texts.
std::string row(const ReleaseRecord& r) {
    auto c = r.columnTexts();
    return c[0] + " | " + c[1] + " | " + c[2] + " | " + c[3];
}

std::vector<std::string> rows(const std::vector<ReleaseRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records)
        out.push_back(row(r));
    return out;
}

std::vector<std::string> walk(const ReleaseCatalogue& catalogue, const std::string& body) {
    ReleaseMap map;
    catalogue.walkCatalogue(body, catalogue.listLocalFolder(), map);
    return rows(map.records());
}

void touch(const fs::path& file) {
    std::ofstream(file) << "x";
}

// Today's local date as an ISO 8601 calendar date: the creation date of a file made now.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct instead of a shared static one; sixteen characters
    // hold "YYYY-MM-DD" and its terminator.
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// Tools' only version names "SUITE-1.0.sqlite", the same file as Suite 1.0 when case is ignored,
// and gives its number as the JSON number 2; Suite's dev version has an empty number and date.
const char* kCatalogue = R"([
  {"name": "Suite", "versions": [
     {"number": "1.0", "date": "2024-01-02", "filename": "suite-1.0.sqlite", "url": "https://h/1.zip"},
     {"number": "", "date": "", "filename": "suite-dev.sqlite", "url": "https://h/dev.zip"}]},
  {"name": "Tools", "versions": [
     {"number": 2, "date": "2024-05-06", "filename": "SUITE-1.0.sqlite", "url": "https://h/t.zip"}]}
])";
}  // namespace

TEST(ReleaseCatalogue, WalkingTheCatalogue) {
    test::TempDir dir;
    ReleaseCatalogue catalogue(dir / "bundle", "http://127.0.0.1:1/none");
    // The same file name (compared ignoring case) is one row: the later release wins
    // and keeps the first one's place. Numbers are taken as their text.
    EXPECT_EQ(walk(catalogue, kCatalogue),
              (std::vector<std::string>{
                  "Tools | Release 2 | On 2024-05-06 | Location is Remote",
                  "Suite |  | On  | Location is Remote",
              }));

    // Each body with the number of rows it must give; bodies that are not a JSON array give none,
    // and none of them throws.
    struct Case {
        const char* label;
        const char* body;
        std::size_t rows;
    } cases[] = {
        {"not JSON", "<html>Server error</html>", 0},
        {"object, not array", R"({"name":"Suite","versions":[]})", 0},
        {"empty array", "[]", 0},
        {"entries of the wrong shape are passed over",
         R"([7, {"name":"A","versions":{}}, {"name":"B","versions":[1,
             {"number":"1","date":"d","filename":"b.sqlite","url":"u"}]}])",
         1},
        {"file names that leave the folder give no row",
         R"([{"name":"A","versions":[{"filename":"../evil.sqlite"},{"filename":"a/b.sqlite"},
             {"filename":".."},{"filename":""},{"filename":"ok.sqlite"}]}])",
         1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(walk(catalogue, c.body).size(), c.rows) << c.label;
    }
}

TEST(ReleaseCatalogue, ScanningTheLocalFolder) {
    test::TempDir dir;
    ReleaseCatalogue catalogue(dir / "bundle", "http://127.0.0.1:1/none");
    const auto versions = dir / "bundle" / "versions";
    ReleaseMap empty;
    catalogue.scanLocalFolder(catalogue.listLocalFolder(), empty);  // makes both folders
    EXPECT_TRUE(fs::is_directory(versions));
    EXPECT_TRUE(empty.records().empty());

    // Only a regular file is a stored database: not a folder, a pipe or a broken link, even
    // under a release's own name.
    fs::create_directory(versions / "folder.sqlite");
    fs::create_directory(versions / "suite-dev.sqlite");
    ASSERT_EQ(mkfifo((versions / "pipe.sqlite").c_str(), 0600), 0);
    fs::create_symlink(versions / "nowhere", versions / "broken.sqlite");
    // link.sqlite points at mine.sqlite, a regular file made below, so it counts as stored;
    // broken.sqlite points at nothing.
    fs::create_symlink(versions / "mine.sqlite", versions / "link.sqlite");
    // Only mine.sqlite and Upper.SQLITE, whose extension matches ignoring case, give new rows;
    // suite-1.0.sqlite marks the Tools release local; the hidden, underscore, zip, -wal and
    // extensionless names give nothing.
    for (const char* name : {".hidden.sqlite", "_partial.sqlite", "archive.zip", "db.sqlite-wal",
                             "noextension", "Upper.SQLITE", "mine.sqlite", "suite-1.0.sqlite"}) {
        touch(versions / name);
    }
    ReleaseMap map;
    // The same listing feeds both steps, as in a load, so the folder is read once.
    const auto listing = catalogue.listLocalFolder();
    catalogue.walkCatalogue(kCatalogue, listing, map);
    catalogue.scanLocalFolder(listing, map);
    const auto& records = map.records();
    // Two catalogue rows, then link, mine and Upper: the order is alphabetical ignoring case,
    // because in byte order "Upper" would come first.
    ASSERT_EQ(records.size(), 5u);
    // The stored file of a release (names compared ignoring case) makes that release
    // local and gives no row of its own.
    EXPECT_EQ(row(records[0]), "Tools | Release 2 | On 2024-05-06 | Location is Local");
    EXPECT_EQ(row(records[1]), "Suite |  | On  | Location is Remote");
    EXPECT_EQ(records[2].name, "link.sqlite");
    EXPECT_EQ(records[3].name, "mine.sqlite");
    EXPECT_EQ(records[4].name, "Upper.SQLITE");
    for (const char* name : {"suite-dev.sqlite", "pipe.sqlite", "broken.sqlite"}) {
        // suite-dev.sqlite is a folder even though the catalogue names it, so it does not exist as
        // a file and its release stays Remote.
        EXPECT_FALSE(catalogue.localFileExists(name)) << name;
    }
    EXPECT_TRUE(catalogue.localFileExists("link.sqlite"));
    // Rows found only on disk have no number or URL, and their date is the file's creation date,
    // which is today for files made in this test.
    for (const auto* local : {&records[3], &records[4]}) {
        EXPECT_EQ(local->number, "");
        EXPECT_EQ(local->url, "");
        EXPECT_EQ(local->location, "Location is Local");
        EXPECT_EQ(local->date, today());
    }
}

TEST(ReleaseCatalogue, LocalPaths) {
    test::TempDir dir;
    ReleaseCatalogue catalogue(dir / "bundle", "http://127.0.0.1:1/none");
    // getLocalPath gives an optional path: the versions folder is created as needed and the name
    // is joined to it.
    EXPECT_EQ(catalogue.getLocalPath("a.sqlite"), dir / "bundle" / "versions" / "a.sqlite");
    EXPECT_FALSE(catalogue.localFileExists("a.sqlite"));
    touch(dir / "bundle" / "versions" / "a.sqlite");
    EXPECT_TRUE(catalogue.localFileExists("a.sqlite"));
    // A name that would reach outside the versions folder gives no path.
    EXPECT_FALSE(catalogue.getLocalPath("../settings.sqlite"));
    EXPECT_FALSE(catalogue.localFileExists(".."));

    // When the folder cannot be made there is no path, and nothing exists.
    touch(dir / "file");
    ReleaseCatalogue blocked(dir / "file", "http://127.0.0.1:1/none");
    EXPECT_FALSE(blocked.getLocalPath("a.sqlite"));
    EXPECT_FALSE(blocked.localFileExists("a.sqlite"));
    EXPECT_TRUE(blocked.load().empty());
}

TEST(ReleaseCatalogue, LoadFetchesAndFallsBackToLocalDatabases) {
    test::TempDir dir;
    test::LoopbackServer server;
    server.serve(ReleaseCatalogue::kCataloguePath,
                 test::LoopbackServer::Reply{200, kCatalogue, "application/json"});
    // A 500 status with a valid body, and an empty body with status 200, must both count as failed
    // fetches.
    server.serve("/broken.json", test::LoopbackServer::Reply{500, kCatalogue});
    server.serve("/empty.json", test::LoopbackServer::Reply{200, ""});
    fs::create_directories(dir / "bundle" / "versions");
    touch(dir / "bundle" / "versions" / "mine.sqlite");

    ReleaseCatalogue good(dir / "bundle", server.url(ReleaseCatalogue::kCataloguePath));
    // Three rows: the two catalogue rows and the stored mine.sqlite.
    EXPECT_EQ(good.load().size(), 3u);
    EXPECT_EQ(server.log().back(), ReleaseCatalogue::kCataloguePath);

    unsigned closedPort;
    {
        test::LoopbackServer gone;
        closedPort = gone.port();
    }
    for (const std::string& url :
         {server.url("/broken.json"), server.url("/empty.json"),
          "http://127.0.0.1:" + std::to_string(closedPort) + "/releases.json"}) {
        ReleaseCatalogue catalogue(dir / "bundle", url);
        // For a server error, an empty body or a refused connection alike, load falls back to the
        // local folder and gives just mine.sqlite's row.
        EXPECT_EQ(
            rows(catalogue.load()),
            (std::vector<std::string>{"mine.sqlite |  | On " + today() + " | Location is Local"}))
            << url;
    }
}

TEST(ReleaseCatalogue, FileNamesCompareIgnoringCase) {
    test::TempDir dir;
    ReleaseCatalogue catalogue(dir / "bundle", "http://127.0.0.1:1/none");
    touch(*catalogue.getLocalPath("Suite.sqlite"));
    EXPECT_TRUE(catalogue.localFileExists("SUITE.sqlite"));
    // Asking in another case returns the path of the stored file, with the stored file's own case.
    EXPECT_EQ(catalogue.getLocalPath("suite.SQLITE"), dir / "bundle" / "versions" / "Suite.sqlite");
}

// However many releases the catalogue names, a reload reads the local folder once.
TEST(ReleaseCatalogue, AReloadReadsTheFolderOnce) {
    test::TempDir dir;
    const auto versions = dir / "bundle" / "versions";
    fs::create_directories(versions);
    std::string body = "[{\"name\": \"Suite\", \"versions\": [";
    // Two hundred versions, r0 to r199; each odd one is stored with a capital R, so r1 finds
    // R1.sqlite only because names are compared ignoring case.
    for (int i = 0; i < 200; ++i) {
        body += std::string(i ? "," : "") + "{\"filename\": \"r" + std::to_string(i) + ".sqlite\"}";
        if (i % 2)
            touch(versions / ("R" + std::to_string(i) + ".sqlite"));
    }
    body += "]}]";
    test::LoopbackServer server;
    server.serve(ReleaseCatalogue::kCataloguePath, test::LoopbackServer::Reply{200, body});
    ReleaseCatalogue catalogue(dir / "bundle", server.url(ReleaseCatalogue::kCataloguePath));

    // Every opening of the folder for reading shows as an event.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, versions.c_str(), IN_OPEN), 0);
    const auto records = catalogue.load();
    int opens = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // An open of the watched folder itself carries IN_ISDIR and no name (len 0); opens of
            // files inside carry a name. Each event is a header followed by len bytes of name.
            opens += (event->mask & IN_ISDIR) && event->len == 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_EQ(opens, 1);
    ASSERT_EQ(records.size(), 200u);
    // r0 is even and not stored, r1 is stored, so catalogue order is kept while each release is
    // matched against the single listing.
    EXPECT_EQ(records[0].location, "Location is Remote");
    EXPECT_EQ(records[1].location, "Location is Local");
}
