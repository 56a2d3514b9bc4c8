/*
 * Checks CategoryTree's widget-free rules: how a documentation page and its parsed JSON table of
 * contents become tree rows, how section titles become ids, which action a key triggers for a
 * selected row, and which colours, icons and chevron points a row is painted with. Each test is
 * table-driven, so a new case is one more initializer line with its expected result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/CategoryTree.h"

namespace tsd {
namespace {

using Node = std::shared_ptr<DocumentationObject>;

// Builds a page node. A given table of contents is parsed as JSON text. Each child gets this node
// as its parent before it is appended, so rows made from a child can reach back to it.
Node page(const std::string& name, std::optional<std::string> toc = {},
          std::vector<Node> children = {}) {
    auto node = std::make_shared<DocumentationObject>();
    node->Name = name;
    if (toc)
        node->TableOfContents = parseJSON(*toc);
    for (auto& child : children) {
        child->ParentRef = node;
        node->Children.push_back(child);
    }
    return node;
}

// Each row as "text" (plus "+" when expandable) and, for a section row, "#id"; checks that
// a page row carries its node and a section row its owning page.
std::string describe(const std::vector<CategoryTree::Row>& rows, const Node& owner) {
    std::string out;
    for (const auto& row : rows) {
        // Rows are joined with " | ", so an empty row list describes as an empty string.
        out += out.empty() ? "" : " | ";
        out += row.text + (row.expandable ? "+" : "");
        // std::any_cast on a pointer yields null for a tag of another type, so each branch runs
        // only for its own tag kind. The last branch flags anything else, including an empty tag.
        if (const auto* node = std::any_cast<Node>(&row.tag)) {
            EXPECT_EQ((*node)->Name, row.text);
        } else if (const auto* section = std::any_cast<SectionRow>(&row.tag)) {
            EXPECT_EQ(section->section, row.text);
            // A section row refers to its page through a weak reference, which must still lock to
            // the page under test.
            EXPECT_EQ(section->parentRef.lock(), owner);
            out += " #" + section->id;
        } else {
            ADD_FAILURE() << "row " << row.text << " has a tag of another kind";
        }
    }
    return out;
}

// The cases cover every JSON kind a table of contents can take. Any one of them makes the page
// expandable, but only an object yields section rows. A section is expandable only when its value
// is a non-empty array.
TEST(CategoryTree, PagesExpandToTheirChildrenThenTheirSections) {
    struct Case {
        const char* name;
        Node node;
        bool expandable;
        const char* rows;
    };
    // In the first case 'Pressed' is expandable because it has a child, while 'deep' stays out of
    // the rows until 'Pressed' is expanded. Sections keep the key order of the JSON object.
    const Case cases[] = {
        {"children before sections, in their orders",
         page("Button", R"({"Overview": [], "Event Handlers": [1], "Zeta": {}})",
              {page("Pressed", std::nullopt, {page("deep")}), page("Opening")}),
         true,
         "Pressed+ | Opening | Overview #overview | Event Handlers+ #event-handlers | Zeta #zeta"},
        {"an empty table of contents", page("Empty", "{}"), true, ""},
        {"neither children nor table of contents", page("Plain"), false, ""},
        // Any table of contents makes the row expandable; only an object lists sections.
        {"a table of contents that is an array", page("A", R"(["Overview", "Methods"])"), true, ""},
        {"a table of contents that is text", page("T", R"("Overview")"), true, ""},
        {"a table of contents that is a number", page("N", "12"), true, ""},
        {"a table of contents that is true", page("B", "true"), true, ""},
        {"a table of contents that is null", page("Z", "null"), true, ""},
        {"a table of contents that is null beside children", page("Y", "null", {page("child")}),
         true, "child"},
        {"an array table of contents beside children", page("C", "[1]", {page("child")}), true,
         "child"},
        {"section values of every kind",
         page("V", R"({"empty": [], "object": {"a": 1}, "null": null, "text": "x", "number": 3,
                       "flag": true, "one": [1], "a  b": ["s"]})"),
         true,
         "empty #empty | object #object | null #null | text #text | number #number | flag #flag "
         "| one+ #one | a  b+ #a--b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CategoryTree::Row row = CategoryTree::nodeRow(c.node);
        EXPECT_EQ(row.text, c.node->Name);
        EXPECT_EQ(row.expandable, c.expandable);
        EXPECT_EQ(describe(CategoryTree::childRows(row.tag), c.node), c.rows);
        // Expanding again builds the same rows.
        EXPECT_EQ(describe(CategoryTree::childRows(row.tag), c.node), c.rows);
    }
}

// A section row expands only to the string items of its array. The number, the object and the
// nested array are skipped, and a section whose value is empty or plain text gives nothing.
TEST(CategoryTree, SectionsExpandToTheTextsOfTheirArray) {
    const Node owner = page("P", R"({"Setting Parameters": ["Names and Values", 7, {"x": 1},
        "Via SQL", ["nested"]], "Empty": [], "Text": "Via SQL"})");
    const std::vector<CategoryTree::Row> sections = CategoryTree::childRows(owner);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(describe(CategoryTree::childRows(sections[0].tag), owner),
              "Names and Values #names-and-values | Via SQL #via-sql");
    EXPECT_EQ(describe(CategoryTree::childRows(sections[1].tag), owner), "");
    EXPECT_EQ(describe(CategoryTree::childRows(sections[2].tag), owner), "");
    // A sub-section's row expands to nothing, also when its title names a section.
    const auto sub = CategoryTree::childRows(sections[0].tag);
    // sub[1] is the 'Via SQL' item, and its row acts as a leaf.
    EXPECT_TRUE(CategoryTree::childRows(sub[1].tag).empty());

    // Each of these tags must expand to nothing: a section with no page, a title the page lacks, a
    // page already destroyed, and an empty, foreign-typed or null-node tag.
    const std::any orphan = SectionRow{std::weak_ptr<DocumentationObject>(), "Empty", "empty"};
    const std::any missing = SectionRow{owner, "Not there", "not-there"};
    // The page made here has no other owner, so it is freed when the lambda returns. The section's
    // weak reference has therefore expired by the time childRows sees it.
    const std::any gone = [] {
        auto temporary = page("T", R"({"S": ["a"]})");
        return std::any(SectionRow{temporary, "S", "s"});
    }();
    for (const std::any& tag :
         {orphan, missing, gone, std::any(), std::any(42), std::any(Node())}) {
        EXPECT_TRUE(CategoryTree::childRows(tag).empty());
    }
}

// Only the space character becomes a hyphen, one per space and at the ends too. Tabs, quotes and
// punctuation stay, and letters are lower-cased including non-ASCII ones, yet 'ß' is kept rather
// than expanded. An empty title gives an empty id.
TEST(CategoryTree, SectionIdsLowerCaseAndHyphenateSpacesOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"Event Handlers", "event-handlers"},
        {"two  spaces", "two--spaces"},
        {" Edge ", "-edge-"},
        {"Keep_Other-Chars.\t\"<x>\"", "keep_other-chars.\t\"<x>\""},
        {"ÜBER Straße", "über-straße"},
        {"20.1.1. Parameter Names", "20.1.1.-parameter-names"},
        {"", ""},
    };
    for (const auto& [title, id] : cases)
        EXPECT_EQ(CategoryTree::sectionId(title), id) << title;
}

// As the cases use them, a selected row's first two values are its index and the last index, the
// next two mark it expandable and expanded, and the fifth decides whether Return focuses the
// viewer. 'handled' is false exactly in the cases whose action is None.
TEST(CategoryTree, KeyRules) {
    using A = CategoryTree::KeyAction;
    using Row = CategoryTree::SelectedRow;
    const Row plain{3, 9, false, false, false};
    const Row collapsed{3, 9, true, false, true};
    const Row expanded{3, 9, true, true, false};
    const Row first{0, 9, false, false, true};
    const Row last{9, 9, false, false, true};
    struct Case {
        const char* name;
        const char* key;
        std::optional<Row> row;
        A action;
        bool handled;
    };
    // Left still selects the parent on the top row. Up on index 0, down when the index equals the
    // last index, right on an expanded or plain row, and keys without a rule are all left
    // unhandled.
    const Case cases[] = {
        {"left on an expanded row collapses it", "\x1C", expanded, A::Collapse, true},
        {"left elsewhere goes to the parent", "\x1C", collapsed, A::SelectParent, true},
        {"left on a plain top row still answers", "\x1C", first, A::SelectParent, true},
        {"right expands", "\x1D", collapsed, A::Expand, true},
        {"right on an expanded row", "\x1D", expanded, A::None, false},
        {"right on a plain row", "\x1D", plain, A::None, false},
        {"up", "\x1E", plain, A::SelectPrevious, true},
        {"up on row 0", "\x1E", first, A::None, false},
        {"down", "\x1F", plain, A::SelectNext, true},
        {"down on the last row", "\x1F", last, A::None, false},
        {"space expands", " ", collapsed, A::Expand, true},
        {"space collapses", " ", expanded, A::Collapse, true},
        {"space on a plain row", " ", plain, A::None, false},
        {"return on a page with content", "\r", collapsed, A::FocusViewer, true},
        {"return on a page without content", "\r", expanded, A::None, false},
        {"another key", "a", collapsed, A::None, false},
        {"no key text", "", collapsed, A::None, false},
        {"no selected row", "\x1F", std::nullopt, A::None, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rule = CategoryTree::keyRule(c.key, c.row);
        EXPECT_EQ(rule.action, c.action);
        EXPECT_EQ(rule.handled, c.handled);
    }
}

// In this table page rows get the blue band, white pill and bold text in both modes. Section rows
// get a mode-dependent band and a blue pill. For both kinds the text turns dark only when the row
// is selected.
TEST(CategoryTree, PaintingChoices) {
    struct Case {
        bool pageRow, selected, dark;
        Color band, pill, text;
        bool bold;
    };
    const Case cases[] = {
        {true, false, false, Color(0x2596BE), Color(0xFFFFFF), Color(0xFFFFFF), true},
        {true, true, true, Color(0x2596BE), Color(0xFFFFFF), Color(0x333333), true},
        {false, false, true, Color(0x121212), Color(0x2596BE), Color(0xFFFFFF), false},
        {false, true, false, Color(0xDDDDDD), Color(0x2596BE), Color(0x333333), false},
    };
    for (const auto& c : cases) {
        const auto colors = CategoryTree::rowColors(c.pageRow, c.selected, c.dark);
        EXPECT_EQ(colors.band, c.band);
        EXPECT_EQ(colors.pill, c.pill);
        EXPECT_EQ(colors.text, c.text);
        EXPECT_EQ(colors.bold, c.bold);
    }

    using I = CategoryTree::Icon;
    // A page with children counts as a folder and one with only a table of contents as an item;
    // the flag picks the dark or light variant.
    const Node folder = page("F", std::nullopt, {page("c")}), cube = page("C", "{}");
    EXPECT_EQ(CategoryTree::iconFor(*folder, false), I::FolderLight);
    EXPECT_EQ(CategoryTree::iconFor(*folder, true), I::FolderDark);
    EXPECT_EQ(CategoryTree::iconFor(*cube, false), I::ItemLight);
    EXPECT_EQ(CategoryTree::iconFor(*cube, true), I::ItemDark);

    using P = CategoryTree::Point;
    // The expected points sit at fixed fractions of the 16 by 16 box placed at (4, 6). Collapsed,
    // x = 4 + 0.3·16 = 8.8 and 4 + 0.6·16 = 13.6, with y at 2, 8 and 14 points down. Expanded, the
    // shape is turned, so y = 6 + 0.3·16 = 10.8 and 6 + 0.6·16 = 15.6, with x at 2, 8 and 14
    // points right.
    const std::pair<bool, std::array<P, 3>> chevrons[] = {
        {false, {P{8.8, 8}, P{13.6, 14}, P{8.8, 20}}},
        {true, {P{6, 10.8}, P{12, 15.6}, P{18, 10.8}}},
    };
    for (const auto& [expanded, points] : chevrons) {
        const auto got = CategoryTree::chevron(4, 6, 16, 16, expanded);
        for (std::size_t i = 0; i < points.size(); ++i) {
            // EXPECT_DOUBLE_EQ allows only a few units of rounding, so these fractions must come
            // out almost exactly.
            EXPECT_DOUBLE_EQ(got[i].x, points[i].x) << expanded << i;
            EXPECT_DOUBLE_EQ(got[i].y, points[i].y) << expanded << i;
        }
    }
}

}  // namespace
}  // namespace tsd
