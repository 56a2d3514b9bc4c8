/*
 * Checks how documentation databases become trees of DocumentationObject, at two levels.
 * DocumentationTreeBuilder runs directly on an open SQLiteDatabase: its fast build must equal
 * buildPerNode across table layouts, id orders and worker counts, must end on broken parent links,
 * and must throw at a size bound. DocumentationDatabase is driven as the browser drives it,
 * through create, the Loaded and LoadFailed callbacks, Start and Close, while the test spins the
 * main loop. describe() and load() turn results into comparable values; files come from DocFixture
 * or from raw SQL, including views that yield endless or huge rows.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "DocFixture.h"
#include "app/DocumentationDatabase.h"
#include "app/DocumentationTreeBuilder.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

using namespace tsd;
using test::DocRow;

namespace {
// A readable picture of a tree: every field the browser reads, in order.
std::string describe(const DocumentationNodes& nodes) {
    std::ostringstream out;
    // forEachNode hands each node with its depth; the first depth entries of path are then that
    // node's ancestors, so after resizing to depth the last one is its parent.
    std::vector<const DocumentationObject*> path;  // the ancestors of the next node
    forEachNode(nodes, [&](const DocumentationObject& node, std::size_t depth) {
        path.resize(depth);
        const DocumentationObject* parent = depth ? path.back() : nullptr;
        // Each line shows the node indented by depth, its id, name, content and table of contents,
        // and whether its weak parent link points at the node it appears under; two trees are
        // equal when these texts are.
        out << std::string(depth * 2, ' ') << node.ID << " " << node.Name << " | " << node.Content
            << " | " << (node.TableOfContents ? node.TableOfContents->dump() : "-") << " | "
            << (node.ParentRef.lock().get() == parent ? "ok" : "WRONG PARENT") << "\n";
        path.push_back(&node);
    });
    return out.str();
}

// Loads `file` as the browser does and reports what the reader announced.
struct LoadResult {
    int loaded = 0;
    std::vector<std::string> failures;
    DocumentationNodes items;
    DocumentationDatabase* sender = nullptr;
};

LoadResult load(std::optional<std::filesystem::path> file,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    LoadResult result;
    auto reader = DocumentationDatabase::create(std::move(file));
    // Loaded keeps a copy of the item list, which stays valid after the reader is closed below.
    reader->Loaded = [&](DocumentationDatabase& sender) {
        ++result.loaded;
        result.sender = &sender;
        result.items = sender.Items;
    };
    reader->LoadFailed = [&](DocumentationDatabase&, const std::string& message) {
        result.failures.push_back(message);
    };
    reader->Start();
    // Waits for either announcement, up to limit; the result is not asserted here, so callers
    // check loaded and failures themselves.
    test::runLoopUntil([&] { return result.loaded || !result.failures.empty(); }, limit);
    // Runs the loop a little longer so a second announcement would show up in loaded or failures.
    test::runLoopFor(std::chrono::milliseconds(20));  // nothing further may arrive
    // Any announcement must name the reader that was created here.
    EXPECT_TRUE(result.sender == nullptr || result.sender == reader.get());
    reader->Close();
    return result;
}

// id is a plain INTEGER column, not the rowid, so ids can repeat and rows are not stored in id
// order.
const char* kPlainId =
    "CREATE TABLE objects (id INTEGER, name TEXT, content TEXT, parent INTEGER, "
    "tableofcontents TEXT)";

// parent has TEXT affinity, so parent values inserted as integers are stored as text.
const char* kTextParent =
    "CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT, content TEXT, parent TEXT, "
    "tableofcontents TEXT)";
}  // namespace

// The fast load must give exactly the tree that one query per page gives, whatever the
// table's layout and however SQLite answers the children query: ids shuffled against
// insertion order, scans in rowid or primary-key order, lookups through an index whose
// order differs from either, and stored parents that only SQLite's own comparison
// matches (or refuses) correctly.
TEST(DocumentationTree, FastLoadEqualsOneQueryPerPage) {
    using Path = DocumentationTreeBuilder::Path;
    struct Layout {
        const char* label;
        test::DocFixtureOptions options;
        const char* extra;
        Path path;
    } layouts[] = {
        {"integer primary key", {}, nullptr, Path::Scan},
        {"integer primary key, index", {true}, nullptr, Path::Lookup},
        {"plain id column", {false, kPlainId}, nullptr, Path::Scan},
        {"plain id column, index", {true, kPlainId}, nullptr, Path::Lookup},
        {"index on parent and name",
         {false, kPlainId},
         "CREATE INDEX by_parent_name ON objects(parent, name DESC)",
         Path::Lookup},
        // Answers the children through the index but must scan for the top level.
        {"partial index on parent",
         {false, kPlainId},
         "CREATE INDEX with_parent ON objects(parent DESC) WHERE parent IS NOT NULL",
         Path::Lookup},
        {"text parent", {false, kTextParent}, nullptr, Path::Scan},
        {"text parent, index", {true, kTextParent}, nullptr, Path::Lookup},
        {"text parent, zero-led and decimal values match nothing",
         {false, kTextParent},
         "UPDATE objects SET parent = '0' || parent WHERE id % 5 = 0;"
         "UPDATE objects SET parent = parent || '.0' WHERE id % 7 = 0",
         Path::Scan},
        {"text parent, trailing blanks under RTRIM",
         {false,
          "CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT, content TEXT, "
          "parent TEXT COLLATE RTRIM, tableofcontents TEXT)"},
         "UPDATE objects SET parent = parent || '  ' WHERE id % 3 = 0",
         Path::Scan},
        {"parent without affinity holding reals and texts",
         {false,
          "CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT, content TEXT, parent, "
          "tableofcontents TEXT)"},
         "UPDATE objects SET parent = parent + 0.0 WHERE id % 3 = 0;"
         "UPDATE objects SET parent = CAST(parent AS TEXT) WHERE id % 5 = 0",
         Path::Scan},
        {"without rowid",
         {false,
          "CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT, content TEXT, "
          "parent INTEGER, tableofcontents TEXT) WITHOUT ROWID"},
         nullptr,
         Path::Scan},
        {"without rowid, keyed by name, text parent",
         {false,
          "CREATE TABLE objects (id INTEGER, name TEXT, content TEXT, parent TEXT, "
          "tableofcontents TEXT, PRIMARY KEY (name DESC, id)) WITHOUT ROWID"},
         nullptr,
         Path::Scan},
        {"without rowid, index",
         {true,
          "CREATE TABLE objects (id INTEGER, name TEXT, content TEXT, parent INTEGER, "
          "tableofcontents TEXT, PRIMARY KEY (name, id)) WITHOUT ROWID"},
         nullptr,
         Path::Lookup},
        {"an index holding every column",
         {false, kPlainId},
         "CREATE INDEX everything ON objects(name DESC, content, parent, id, tableofcontents)",
         Path::Scan},
        // Statistics that make that index look cheaper than the table: SQLite then scans
        // the index, in its order.
        {"an index holding every column, scanned",
         {false, kPlainId},
         "CREATE INDEX everything ON objects(name DESC, content, parent, id, tableofcontents);"
         "ANALYZE; UPDATE sqlite_stat1 SET stat = stat || ' sz=1' WHERE idx = 'everything'",
         Path::Scan},
    };
    test::TempDir dir;
    for (unsigned seed : {1u, 2u}) {
        // Four top pages, three children each, four levels deep: 160 pages.
        const auto rows = test::shuffledTree(4, 3, 4, seed);
        for (const auto& layout : layouts) {
            SCOPED_TRACE(std::string(layout.label) + " seed " + std::to_string(seed));
            const auto file = dir / "docs.sqlite";
            // Rewrites the file from scratch for each layout.
            test::writeDocDatabase(file, rows, layout.options);
            if (layout.extra) {
                // The extra SQL runs after the rows are written, so it can add indexes, statistics
                // or change stored parents.
                SQLiteDatabase(file, SQLiteDatabase::Mode::ReadWrite).execute(layout.extra);
            }
            SQLiteDatabase db(file, SQLiteDatabase::Mode::ReadOnly);
            // The per-page build is the reference that the fast build must match.
            const auto perPage = DocumentationTreeBuilder(db).buildPerNode();
            // More than four nodes shows the reference reached below the top level.
            ASSERT_GT(countNodes(perPage), 4u);
            // One connection, and several scanning rowid ranges side by side.
            for (std::size_t workers : {1u, 3u}) {
                Path taken{};
                // Built once with one worker and once with three; both must yield the reference
                // tree and take the layout's expected path.
                const auto fast = DocumentationTreeBuilder(db, nullptr, workers).build(&taken);
                EXPECT_EQ(describe(fast), describe(perPage)) << workers << " workers";
                EXPECT_EQ(taken, layout.path);
            }
        }
    }
}

TEST(DocumentationTree, RowsThatBreakTheTreeNeverLoopForever) {
    struct Case {
        const char* label;
        std::vector<DocRow> rows;
        std::size_t expectedNodes;
    } cases[] = {
        {"negative id with rows pointing at it",
         {{-1, "neg", std::nullopt}, {2, "child of -1", -1}, {3, "top", std::nullopt}},
         2},
        {"own parent", {{1, "top", std::nullopt}, {2, "self", 2}}, 1},
        {"cycle out of reach", {{1, "top", std::nullopt}, {2, "a", 3}, {3, "b", 2}}, 1},
        {"duplicate id under itself",
         {{1, "top", std::nullopt}, {1, "again", 1}, {5, "leaf", 1}},
         3},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto file = dir / "bad.sqlite";
        test::writeDocDatabase(file, c.rows, {false, kPlainId});
        SQLiteDatabase db(file, SQLiteDatabase::Mode::ReadOnly);
        DocumentationTreeBuilder builder(db);
        EXPECT_EQ(countNodes(builder.build()), c.expectedNodes);
        // The per-page build is held to the same limit plus one node.
        EXPECT_LE(countNodes(builder.buildPerNode()), c.expectedNodes + 1);
    }
}

// A view can yield rows without end or values of hundreds of megabytes from a file of a few
// kilobytes: the load stops at its bound with a message instead of exhausting memory.
TEST(DocumentationTree, ATreeTooLargeToHoldFailsAtItsBound) {
    // 1 << 20 bytes is the "1 MB" that the failure message names.
    constexpr std::uint64_t kBound = 1 << 20;
    const std::string endless =
        "CREATE VIEW objects AS WITH RECURSIVE r(id) AS (SELECT 1 UNION ALL SELECT id + 1 "
        "FROM r) SELECT id, 'page' AS name, '' AS content, NULL AS parent, NULL AS "
        "tableofcontents FROM r";
    // Each of the 50 rows carries 200,000 hex characters, 10 MB in all.
    const std::string hugeValues =
        "CREATE VIEW objects AS WITH RECURSIVE r(id) AS (SELECT 1 UNION ALL SELECT id + 1 "
        "FROM r LIMIT 50) SELECT id, 'page' AS name, hex(zeroblob(100000)) AS content, NULL "
        "AS parent, NULL AS tableofcontents FROM r";
    // Ten rows, each with a table of contents of 20,001 characters listing 10,000 numbers, which
    // is small as text but large once parsed.
    const std::string hugeContents =
        "CREATE VIEW objects AS WITH RECURSIVE r(id) AS (SELECT 1 UNION ALL SELECT id + 1 "
        "FROM r LIMIT 10) SELECT id, 'page' AS name, '' AS content, NULL AS parent, '[' || "
        "substr(replace(hex(zeroblob(20000)), '00', '0,'), 1, 19999) || ']' AS "
        "tableofcontents FROM r";
    struct Case {
        const char* label;
        std::string schema;
        std::vector<DocRow> rows;
        bool fits;
    };
    std::vector<DocRow> many;
    // 3000 rows of 1000-byte content, about 3 MB, past the bound; the first 100 below are about
    // 100 KB and fit.
    for (int i = 1; i <= 3000; ++i)
        many.push_back({i, "page", i > 1 ? std::optional<std::int64_t>(1) : std::nullopt, "",
                        std::string(1000, 'x')});
    std::vector<DocRow> few(many.begin(), many.begin() + 100);
    const Case cases[] = {
        {"rows without end", endless, {}, false},
        {"values of megabytes", hugeValues, {}, false},
        {"tables of contents that parse to many times their text", hugeContents, {}, false},
        {"a table past the bound", kPlainId, many, false},
        {"a table within the bound", kPlainId, few, true},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto file = dir / "large.sqlite";
        std::filesystem::remove(file);
        // Views are written from the raw schema with no rows; tables are filled through
        // writeDocDatabase using the schema as the declaration.
        if (c.rows.empty())
            SQLiteDatabase(file, SQLiteDatabase::Mode::ReadWriteCreate).execute(c.schema);
        else
            test::writeDocDatabase(file, c.rows, {false, c.schema});
        SQLiteDatabase db(file, SQLiteDatabase::Mode::ReadOnly);
        for (std::size_t workers : {1u, 3u}) {
            DocumentationTreeBuilder builder(db, nullptr, workers, kBound);
            if (c.fits) {
                EXPECT_EQ(countNodes(builder.build()), c.rows.size());
                continue;
            }
            // Both the fast and the per-page build must give up with the bound's message instead
            // of loading.
            for (const auto& run : {std::function<void()>([&] { builder.build(); }),
                                    std::function<void()>([&] { builder.buildPerNode(); })}) {
                try {
                    run();
                    ADD_FAILURE() << "loaded past the bound";
                } catch (const DatabaseException& e) {
                    EXPECT_NE(std::string(e.what()).find("more than 1 MB"), std::string::npos)
                        << e.what();
                }
            }
        }
    }
}

TEST(DocumentationDatabase, LoadsTheTreeAndAnnouncesItOnce) {
    test::TempDir dir;
    const auto file = dir / "docs.sqlite";
    // Rows 11, 12 and 14 test tables of contents that are blank, malformed, and nested 50,000
    // levels deep.
    test::writeDocDatabase(
        file, {
                  {10, "Guide", std::nullopt, R"({"Start":[],"Use":["Open","Close"]})"},
                  {11, "Install", 10, "   "},
                  {12, "Run", 10, "{not json"},
                  {13, "Deep", 11},
                  {14, "Nested", 10, std::string(50000, '[') + std::string(50000, ']')},
                  {20, "Reference", std::nullopt},
              });
    auto result = load(file);
    ASSERT_EQ(result.loaded, 1);
    EXPECT_TRUE(result.failures.empty());
    ASSERT_EQ(result.items.size(), 2u);
    const auto& guide = result.items[0];
    EXPECT_EQ(guide->Name, "Guide");
    EXPECT_FALSE(guide->ParentRef.lock());
    ASSERT_TRUE(guide->TableOfContents);
    EXPECT_EQ(guide->TableOfContents->dump(), R"({"Start":[],"Use":["Open","Close"]})");
    // Children come in id order: Install, Run, Nested.
    ASSERT_EQ(guide->Children.size(), 3u);
    EXPECT_EQ(guide->Children[0]->ParentRef.lock(), guide);
    EXPECT_EQ(guide->Children[1]->ParentRef.lock(), guide);
    EXPECT_FALSE(guide->Children[0]->TableOfContents) << "blanks are not a table of contents";
    EXPECT_FALSE(guide->Children[1]->TableOfContents) << "bad JSON is dropped";
    EXPECT_EQ(guide->Children[0]->Children.at(0)->Name, "Deep");
    EXPECT_EQ(guide->Children[2]->Name, "Nested");
    EXPECT_FALSE(guide->Children[2]->TableOfContents) << "nesting past the bound is refused";
    EXPECT_TRUE(result.items[1]->Children.empty());
}

TEST(DocumentationDatabase, EmptyTableStillLoads) {
    test::TempDir dir;
    test::writeDocDatabase(dir / "empty.sqlite", {});
    auto result = load(dir / "empty.sqlite");
    EXPECT_EQ(result.loaded, 1);
    EXPECT_TRUE(result.items.empty());
}

TEST(DocumentationDatabase, FailuresAreReportedNotSwallowed) {
    test::TempDir dir;
    // A file that exists but is plain text.
    std::ofstream(dir / "text.sqlite") << "this is not a database, just some text";
    SQLiteDatabase(dir / "notable.sqlite", SQLiteDatabase::Mode::ReadWriteCreate)
        .execute("CREATE TABLE other (x)");
    // Has an objects table but no content column.
    SQLiteDatabase(dir / "nocontent.sqlite", SQLiteDatabase::Mode::ReadWriteCreate)
        .execute("CREATE TABLE objects (id INTEGER, name TEXT, parent INTEGER)");
    // A view whose rows never come: without the check the reader would compute for ever.
    SQLiteDatabase(dir / "view.sqlite", SQLiteDatabase::Mode::ReadWriteCreate)
        .execute("CREATE VIEW objects AS WITH RECURSIVE r(id) AS (SELECT 1 UNION ALL SELECT "
                 "id + 1 FROM r) SELECT id, 'page' AS name, '' AS content, -1 AS parent, NULL "
                 "AS tableofcontents FROM r WHERE id < 0");
    for (const char* name : {"missing.sqlite", "text.sqlite", "notable.sqlite", "nocontent.sqlite",
                             "view.sqlite"}) {
        SCOPED_TRACE(name);
        auto result = load(dir / name);
        EXPECT_EQ(result.loaded, 0);
        ASSERT_EQ(result.failures.size(), 1u);
        // Each failure message names the file it could not read.
        EXPECT_NE(result.failures[0].find(name), std::string::npos) << result.failures[0];
    }
    // Loading a missing file must leave it missing.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.sqlite")) << "reading must not create";

    // No file at all: nothing is read and nothing is announced.
    auto none = load(std::nullopt, std::chrono::milliseconds(100));
    EXPECT_EQ(none.loaded, 0);
    EXPECT_TRUE(none.failures.empty());
}

TEST(DocumentationDatabase, ClosingWhileReadingEndsTheLoadQuietly) {
    test::TempDir dir;
    const auto big = dir / "big.sqlite";
    // 20 top pages, 10 children each, three levels: 20 + 200 + 2000 = 2220 pages, enough to be
    // still loading after short delays.
    test::writeDocDatabase(big, test::shuffledTree(20, 10, 3, 7));  // 2,220 pages
    test::writeDocDatabase(dir / "small.sqlite", {{1, "Only", std::nullopt}});

    // From closing before the file is open to closing after the load has ended but
    // before its announcement has run.
    for (int delayMs : {0, 1, 3, 10, 100}) {
        SCOPED_TRACE(delayMs);
        int announced = 0;
        auto reader = DocumentationDatabase::create(big);
        reader->Loaded = [&](DocumentationDatabase&) { ++announced; };
        reader->LoadFailed = [&](DocumentationDatabase&, const std::string&) { ++announced; };
        reader->Start();
        // The main loop is not run here, so no announcement can be dispatched before Close.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));  // no main loop yet
        reader->Close();

        // A second reader on another file must not notice.
        auto other = load(dir / "small.sqlite");
        EXPECT_EQ(other.loaded, 1);

        // Close returns before the reader's connection is released, so the test waits for that
        // with the loop running.
        EXPECT_TRUE(test::runLoopUntil([&] { return !reader->isConnected(); }))
            << "the reader must close its connection when it stops";
        test::runLoopFor(std::chrono::milliseconds(50));
        // A closed reader may announce neither success nor failure, whatever point it had reached.
        EXPECT_EQ(announced, 0);
        reader.reset();
    }
}

// A named pipe called like a database would block an open for reading until somebody
// writes to it; neither the load nor the owner's Close may wait for that.
TEST(DocumentationDatabase, PipesAndFoldersFailAtOnceAndNeverBlockClose) {
    test::TempDir dir;
    // A named pipe with no writer: opening it for reading would block.
    ASSERT_EQ(mkfifo((dir / "pipe.sqlite").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.sqlite");
    // The link leads to the pipe, so it must be refused as the pipe is.
    std::filesystem::create_symlink(dir / "pipe.sqlite", dir / "link.sqlite");
    struct Case {
        const char* name;
        const char* reason;
    } cases[] = {
        {"pipe.sqlite", "it is not a regular file."},
        {"link.sqlite", "it is not a regular file."},
        {"folder.sqlite", "it is a folder, not a database file."},
    };
    for (const auto& c : cases) {
        for (bool closeAtOnce : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (closeAtOnce ? " closed at once" : ""));
            std::vector<std::string> failures;
            int loaded = 0;
            auto reader = DocumentationDatabase::create(dir / c.name);
            reader->Loaded = [&](DocumentationDatabase&) { ++loaded; };
            reader->LoadFailed = [&](DocumentationDatabase&, const std::string& message) {
                failures.push_back(message);
            };
            reader->Start();
            if (!closeAtOnce) {
                // Without an early Close the failure must arrive within five seconds, not hang on
                // the pipe.
                EXPECT_TRUE(
                    test::runLoopUntil([&] { return !failures.empty(); }, std::chrono::seconds(5)));
            }
            // Close on a helper thread, so that a hang shows as a failure, not a stuck test.
            std::promise<void> closed;
            auto done = closed.get_future();
            std::thread closer([&] {
                reader->Close();
                closed.set_value();
            });
            const bool returned =
                done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            EXPECT_TRUE(returned) << "Close waited for the reader";
            if (!returned) {
                // Let a reader stuck in the pipe go on, so that the test can end.
                const int fd = open((dir / "pipe.sqlite").c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    close(fd);
            }
            closer.join();
            test::runLoopFor(std::chrono::milliseconds(50));
            EXPECT_EQ(loaded, 0);
            // Closing at once must silence the failure the reader would otherwise report.
            if (closeAtOnce) {
                EXPECT_TRUE(failures.empty()) << "nothing is announced after Close";
            } else {
                ASSERT_EQ(failures.size(), 1u);
                // The message names the file in quotes and gives the reason from the case.
                EXPECT_EQ(failures[0], std::string("The documentation database \"") + c.name +
                                           "\" could not be read: " + c.reason);
            }
        }
    }
}

// A chain of pages each the parent of the next is loaded and released through the
// reader, on every path the children can take, without recursing once per level.
TEST(DocumentationDatabase, DeepChainsLoadAndAreReleased) {
    struct Case {
        const char* label;
        test::DocFixtureOptions options;
        std::int64_t pages;
    } cases[] = {
        {"integer parent", {}, 150000},
        {"text parent", {false, kTextParent}, 150000},
        {"index on parent", {true}, 150000},
        {"a million pages", {}, 1000000},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<DocRow> chain{{0, "root", std::nullopt}};
        for (std::int64_t i = 1; i < c.pages; ++i)
            chain.push_back({i, "n", i - 1});
        const auto file = dir / "deep.sqlite";
        test::writeDocDatabase(file, chain, c.options);
        // Releases the row list before loading, so it does not add to the memory held during the
        // load.
        chain = {};
        auto result = load(file, std::chrono::seconds(60));
        ASSERT_EQ(result.loaded, 1);
        ASSERT_EQ(result.items.size(), 1u);
        std::size_t nodes = 0, deepest = 0;
        forEachNode(result.items, [&](const DocumentationObject&, std::size_t depth) {
            ++nodes;
            deepest = std::max(deepest, depth);
        });
        EXPECT_EQ(nodes, static_cast<std::size_t>(c.pages));
        // The deepest page sits at depth pages - 1, so the whole chain came back as one line of
        // descent.
        EXPECT_EQ(deepest, static_cast<std::size_t>(c.pages - 1));
        // load() has already closed the reader, so clearing the result drops the last references
        // to the chain.
        result = {};  // the reader is gone already: this releases the whole chain
    }
}
