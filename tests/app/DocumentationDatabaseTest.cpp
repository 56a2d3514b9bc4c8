#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "DocFixture.h"
#include "app/DocumentationDatabase.h"
#include "app/DocumentationTreeBuilder.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

using namespace tsd;
using test::DocRow;

namespace {
// A readable picture of a tree: every field the browser reads, in order.
void describe(const DocumentationNodes& nodes, std::ostringstream& out, int depth,
              const DocumentationObject* parent) {
    for (const auto& node : nodes) {
        out << std::string(depth * 2, ' ') << node->ID << " " << node->Name << " | "
            << node->Content << " | "
            << (node->TableOfContents ? node->TableOfContents->dump() : "-") << " | "
            << (node->ParentRef.lock().get() == parent ? "ok" : "WRONG PARENT") << "\n";
        describe(node->Children, out, depth + 1, node.get());
    }
}

std::string describe(const DocumentationNodes& nodes) {
    std::ostringstream out;
    describe(nodes, out, 0, nullptr);
    return out.str();
}

std::size_t countNodes(const DocumentationNodes& nodes) {
    std::size_t n = nodes.size();
    for (const auto& node : nodes)
        n += countNodes(node->Children);
    return n;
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
    reader->Loaded = [&](DocumentationDatabase& sender) {
        ++result.loaded;
        result.sender = &sender;
        result.items = sender.Items;
    };
    reader->LoadFailed = [&](DocumentationDatabase&, const std::string& message) {
        result.failures.push_back(message);
    };
    reader->Start();
    test::runLoopUntil([&] { return result.loaded || !result.failures.empty(); }, limit);
    test::runLoopFor(std::chrono::milliseconds(20));  // nothing further may arrive
    EXPECT_TRUE(result.sender == nullptr || result.sender == reader.get());
    reader->Close();
    return result;
}

const char* kPlainId =
    "CREATE TABLE objects (id INTEGER, name TEXT, content TEXT, parent INTEGER, "
    "tableofcontents TEXT)";
}  // namespace

// The one-pass load must give exactly the tree that one query per page gives, whatever
// the table's layout: ids shuffled against insertion order, with and without an index
// on parent, and with an index whose order differs from rowid order.
TEST(DocumentationTree, OnePassEqualsOneQueryPerPage) {
    struct Layout {
        const char* label;
        test::DocFixtureOptions options;
        const char* extra;
    } layouts[] = {
        {"integer primary key", {}, nullptr},
        {"integer primary key, index", {true}, nullptr},
        {"plain id column", {false, kPlainId}, nullptr},
        {"plain id column, index", {true, kPlainId}, nullptr},
        {"index on parent and name",
         {false, kPlainId},
         "CREATE INDEX by_parent_name ON objects(parent, name DESC)"},
    };
    test::TempDir dir;
    for (unsigned seed : {1u, 2u}) {
        const auto rows = test::shuffledTree(4, 3, 4, seed);
        for (const auto& layout : layouts) {
            SCOPED_TRACE(std::string(layout.label) + " seed " + std::to_string(seed));
            const auto file = dir / "docs.sqlite";
            test::writeDocDatabase(file, rows, layout.options);
            if (layout.extra) {
                SQLiteDatabase(file, SQLiteDatabase::Mode::ReadWrite).execute(layout.extra);
            }
            SQLiteDatabase db(file, SQLiteDatabase::Mode::ReadOnly);
            const auto perPage = DocumentationTreeBuilder(db).buildPerNode();
            EXPECT_EQ(countNodes(perPage), rows.size());
            // One connection, and several scanning rowid ranges side by side.
            for (std::size_t workers : {1u, 3u}) {
                auto onePass = DocumentationTreeBuilder(db, nullptr, workers).buildSinglePass();
                ASSERT_TRUE(onePass.has_value()) << "this layout should not need the slow way";
                EXPECT_EQ(describe(*onePass), describe(perPage)) << workers << " workers";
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
        EXPECT_LE(countNodes(builder.buildPerNode()), c.expectedNodes + 1);
    }

    // A chain far deeper than any call stack would survive.
    std::vector<DocRow> chain{{0, "root", std::nullopt}};
    for (std::int64_t i = 1; i < 200000; ++i)
        chain.push_back({i, "n", i - 1});
    const auto file = dir / "deep.sqlite";
    test::writeDocDatabase(file, chain);
    SQLiteDatabase db(file, SQLiteDatabase::Mode::ReadOnly);
    DocumentationTreeBuilder builder(db);
    auto tree = builder.build();
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0]->Children.size(), 1u);
    // Release the chain without recursing through 200,000 destructors.
    std::vector<std::shared_ptr<DocumentationObject>> pending{tree[0]};
    tree.clear();
    while (!pending.empty()) {
        auto node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->Children)
            pending.push_back(std::move(child));
        node->Children.clear();
    }
}

TEST(DocumentationDatabase, LoadsTheTreeAndAnnouncesItOnce) {
    test::TempDir dir;
    const auto file = dir / "docs.sqlite";
    test::writeDocDatabase(
        file, {
                  {10, "Guide", std::nullopt, R"({"Start":[],"Use":["Open","Close"]})"},
                  {11, "Install", 10, "   "},
                  {12, "Run", 10, "{not json"},
                  {13, "Deep", 11},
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
    ASSERT_EQ(guide->Children.size(), 2u);
    EXPECT_EQ(guide->Children[0]->ParentRef.lock(), guide);
    EXPECT_EQ(guide->Children[1]->ParentRef.lock(), guide);
    EXPECT_FALSE(guide->Children[0]->TableOfContents) << "blanks are not a table of contents";
    EXPECT_FALSE(guide->Children[1]->TableOfContents) << "bad JSON is dropped";
    EXPECT_EQ(guide->Children[0]->Children.at(0)->Name, "Deep");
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
    std::ofstream(dir / "text.sqlite") << "this is not a database, just some text";
    SQLiteDatabase(dir / "notable.sqlite", SQLiteDatabase::Mode::ReadWriteCreate)
        .execute("CREATE TABLE other (x)");
    SQLiteDatabase(dir / "nocontent.sqlite", SQLiteDatabase::Mode::ReadWriteCreate)
        .execute("CREATE TABLE objects (id INTEGER, name TEXT, parent INTEGER)");
    for (const char* name :
         {"missing.sqlite", "text.sqlite", "notable.sqlite", "nocontent.sqlite"}) {
        SCOPED_TRACE(name);
        auto result = load(dir / name);
        EXPECT_EQ(result.loaded, 0);
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_NE(result.failures[0].find(name), std::string::npos) << result.failures[0];
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.sqlite")) << "reading must not create";

    // No file at all: nothing is read and nothing is announced.
    auto none = load(std::nullopt, std::chrono::milliseconds(100));
    EXPECT_EQ(none.loaded, 0);
    EXPECT_TRUE(none.failures.empty());
}

TEST(DocumentationDatabase, ClosingWhileReadingEndsTheLoadQuietly) {
    test::TempDir dir;
    const auto big = dir / "big.sqlite";
    test::writeDocDatabase(big, test::shuffledTree(20, 10, 3, 7));  // 2,220 pages
    test::writeDocDatabase(dir / "small.sqlite", {{1, "Only", std::nullopt}});

    for (int delayMs : {0, 1, 3, 10}) {
        SCOPED_TRACE(delayMs);
        int announced = 0;
        auto reader = DocumentationDatabase::create(big);
        reader->Loaded = [&](DocumentationDatabase&) { ++announced; };
        reader->LoadFailed = [&](DocumentationDatabase&, const std::string&) { ++announced; };
        reader->Start();

        // A second reader on another file must not notice.
        auto other = load(dir / "small.sqlite");
        EXPECT_EQ(other.loaded, 1);

        test::runLoopFor(std::chrono::milliseconds(delayMs));
        reader->Close();
        reader.reset();  // the owner lets go at once, as a closing window does
        test::runLoopFor(std::chrono::milliseconds(300));
        EXPECT_LE(announced, 1);
    }
}
