#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "browser/DocumentationSearch.h"

using tsd::DocumentationNodes;
using tsd::DocumentationObject;
using tsd::DocumentationSearch;

namespace {
std::shared_ptr<DocumentationObject> page(std::string name, std::string content,
                                          DocumentationNodes children = {}) {
    auto node = std::make_shared<DocumentationObject>();
    node->Name = std::move(name);
    node->Content = std::move(content);
    node->Children = std::move(children);
    for (auto& child : node->Children) {
        if (child)
            child->ParentRef = node;
    }
    return node;
}

// Three top-level pages with children; one grandchild that must never be found.
DocumentationNodes fixtureTree() {
    return {
        page("Grid Layout", "row row row",
             {page("Grid Row", "grid grid"),
              page("Button", "A row of buttons. ROW.", {page("Grid Deep Row", "grid row deep")})}),
        page("Rows and Columns", "", {page("Straße", "Die STRASSE"), page("Zebra", "aaaa")}),
        page("Notes", "", {page("Equal One", "tie"), page("Equal Two", "tie")}),
    };
}

using Listing = std::vector<std::pair<std::string, std::int64_t>>;

Listing listing(const std::vector<DocumentationSearch::Hit>& hits) {
    Listing out;
    for (const auto& hit : hits)
        out.emplace_back(hit.node->Name, hit.score);
    return out;
}
}  // namespace

TEST(DocumentationSearch, ScoresAndOrdersHits) {
    const auto tree = fixtureTree();
    const DocumentationSearch search(tree);
    EXPECT_EQ(search.size(), 9u);  // three top-level pages and six children

    const struct Case {
        const char* text;
        Listing expected;
    } cases[] = {
        // A child counts its name (1000 each) and its content; a top-level page its name only.
        {"grid", {{"Grid Row", 1002}, {"Grid Layout", 1000}}},
        // Top-level content is not read; equal scores stay in scan order.
        {"row", {{"Grid Row", 1000}, {"Rows and Columns", 1000}, {"Button", 2}}},
        // The first term a page contains decides, even when a later one would score more.
        {"row,grid",
         {{"Grid Layout", 1000}, {"Grid Row", 1000}, {"Rows and Columns", 1000}, {"Button", 2}}},
        {"grid,row",
         {{"Grid Row", 1002}, {"Grid Layout", 1000}, {"Rows and Columns", 1000}, {"Button", 2}}},
        {"GRID", {{"Grid Row", 1002}, {"Grid Layout", 1000}}},
        // Letter case is folded fully, as everywhere in the program.
        {"STRASSE", {{"Straße", 1001}}},
        // Occurrences do not overlap.
        {"aa", {{"Zebra", 2}}},
        // A space after a comma belongs to the next term.
        {"grid, row", {{"Grid Row", 1002}, {"Grid Layout", 1000}, {"Button", 2}}},
        // Empty terms match nothing and do not stop the later ones.
        {",,", {}},
        {"zzz,,tie", {{"Equal One", 1}, {"Equal Two", 1}}},
        {"tie,", {{"Equal One", 1}, {"Equal Two", 1}}},
        // Pages below the children are never searched.
        {"deep", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listing(search.search(c.text)), c.expected) << "search text '" << c.text << "'";
}

// Empty and repeated terms change nothing: each case scores as its plain form does, by the
// first term in typed order that a page contains, whatever comes before or after it.
TEST(DocumentationSearch, EmptyAndRepeatedTermsLeaveHitsAndScoresAsTheyAre) {
    const auto tree = fixtureTree();
    const DocumentationSearch search(tree);
    const Listing gridRow = {
        {"Grid Row", 1002}, {"Grid Layout", 1000}, {"Rows and Columns", 1000}, {"Button", 2}};
    const Listing rowGrid = {
        {"Grid Layout", 1000}, {"Grid Row", 1000}, {"Rows and Columns", 1000}, {"Button", 2}};
    const Listing ties = {{"Equal One", 1}, {"Equal Two", 1}};
    const struct Case {
        std::string text;
        Listing expected;
    } cases[] = {
        {",grid,,grid,", {{"Grid Row", 1002}, {"Grid Layout", 1000}}},
        {"grid,row,grid", gridRow},
        {"grid,GRID,row,Row,,row", gridRow},
        {"row,grid,ROW", rowGrid},
        {"zzz,zzz,,tie,tie", ties},
        // Spelled apart but folded alike.
        {"straße,STRASSE", {{"Straße", 1001}}},
        {std::string(65535, ','), {}},
        {std::string(2000, ',') + "tie" + std::string(2000, ','), ties},
        {std::string(3000, 'x') + "," + std::string(3000, 'x') + ",tie", ties},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listing(search.search(c.text)), c.expected)
            << "search text '" << c.text.substr(0, 40) << "'";
}

// What a search tests: each folded term once, in typed order, and no empty one.
TEST(DocumentationSearch, TestsEachTermOnceAndNoEmptyTerm) {
    using Terms = std::vector<std::string>;
    EXPECT_EQ(DocumentationSearch::distinctTerms("grid"), (Terms{"grid"}));
    EXPECT_EQ(DocumentationSearch::distinctTerms(",Grid,,row,GRID, row,grid,"),
              (Terms{"grid", "row", " row"}));
    EXPECT_EQ(DocumentationSearch::distinctTerms("Straße,STRASSE,strasse"), (Terms{"strasse"}));
    EXPECT_EQ(DocumentationSearch::distinctTerms(""), Terms{});
    EXPECT_EQ(DocumentationSearch::distinctTerms(std::string(65535, ',')), Terms{});
    EXPECT_EQ(DocumentationSearch::distinctTerms(" , ,"), (Terms{" "}));
}

TEST(DocumentationSearch, SplitsAtEveryCommaKeepingEmptyAndUntrimmedTerms) {
    using Terms = std::vector<std::string_view>;
    EXPECT_EQ(DocumentationSearch::splitTerms("grid"), (Terms{"grid"}));
    EXPECT_EQ(DocumentationSearch::splitTerms("grid, row"), (Terms{"grid", " row"}));
    EXPECT_EQ(DocumentationSearch::splitTerms("a,,b,"), (Terms{"a", "", "b", ""}));
    EXPECT_EQ(DocumentationSearch::splitTerms(""), (Terms{""}));
}

TEST(DocumentationSearch, CountsWithoutOverlap) {
    const struct Case {
        const char* haystack;
        const char* needle;
        std::size_t count;
    } cases[] = {
        {"aaaa", "aa", 2}, {"aaa", "aa", 1}, {"abcabc", "abc", 2}, {"abc", "", 0},
        {"", "a", 0},      {"ab", "abc", 0}, {"x", "x", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentationSearch::countOccurrences(c.haystack, c.needle), c.count)
            << c.needle << " in " << c.haystack;
}

TEST(DocumentationSearch, SkipsMissingNodesAndKeepsHitsAlive) {
    DocumentationNodes tree = {nullptr, page("Top", "", {nullptr, page("Child", "x")})};
    std::vector<DocumentationSearch::Hit> hits;
    {
        const DocumentationSearch search(tree);
        EXPECT_EQ(search.size(), 2u);
        hits = search.search("child");
    }
    tree.clear();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].node->Name, "Child");
}

TEST(DocumentationSearch, EqualScoresKeepScanOrderInLongLists) {
    // Long enough that an unstable sort would reorder the ties.
    DocumentationNodes children;
    for (int i = 0; i < 200; ++i)
        children.push_back(page("page " + std::to_string(i), i % 3 == 0 ? "tie tie" : "tie"));
    const DocumentationNodes tree = {page("Top", "", std::move(children))};
    const auto hits = DocumentationSearch(tree).search("tie");
    ASSERT_EQ(hits.size(), 200u);
    Listing expected;
    for (int score : {2, 1}) {
        for (int i = 0; i < 200; ++i) {
            if ((i % 3 == 0 ? 2 : 1) == score)
                expected.emplace_back("page " + std::to_string(i), score);
        }
    }
    EXPECT_EQ(listing(hits), expected);
}
