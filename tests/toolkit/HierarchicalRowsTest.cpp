/*
 * Tests HierarchicalRows through a subclass that fills in children from a fixed tree when a row is
 * expanded, and logs each expansion and selection event it receives. Each test builds fresh rows,
 * acts on them by row text, then compares a one-word-per-row dump and the event log with what the
 * case expects. The cases cover collapsing of nested descendants, handlers that change the rows
 * while an expansion is announced, a handler that throws, how the selection follows its row, and
 * indexes out of range.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "toolkit/HierarchicalRows.h"
#include "toolkit/RuntimeException.h"

namespace tsd {
namespace {

// Rows whose expansion adds the children listed in `tree` under the row's text, and which
// log the events they raise. `during` runs inside an expansion after each child is added.
struct Rows : HierarchicalRows {
    // A text with an entry here is expandable even when its list is empty, as "E" is; texts
    // without one are not.
    std::map<std::string, std::vector<std::string>> tree;
    std::function<void(Rows&, const std::string& added)> during;
    std::vector<std::string> events;

    explicit Rows(std::map<std::string, std::vector<std::string>> t, std::vector<std::string> top)
        : tree(std::move(t)) {
        for (auto& text : top)
            add(text);
        // The log is cleared so that each case's events hold only what its own actions raise.
        events.clear();
    }
    void add(const std::string& text) {
        AddRow(text);
        // Each row's tag is its own text, which dump() checks on every row to show that rows keep
        // their data as others are inserted or removed around them.
        RowTagAt(LastAddedRowIndex(), text);
        // Set through LastAddedRowIndex() because inside an expansion the new row is placed under
        // its parent, not at the end of the rows.
        RowExpandableAt(LastAddedRowIndex(), tree.count(text) > 0);
        // Runs only after the row is tagged and marked, so a handler sees the child fully set up.
        if (during)
            during(*this, text);
    }
    // Linear search by cell text; -1 when no row matches.
    std::int64_t find(const std::string& text) const {
        for (std::int64_t i = 0; i <= LastRowIndex(); ++i) {
            if (CellTextAt(i) == text)
                return i;
        }
        return -1;
    }
    // A text that is not shown gives row -1, which RowExpandedAt refuses with
    // OutOfBoundsException.
    void expand(const std::string& text, bool expanded = true) {
        RowExpandedAt(find(text), expanded);
    }
    // One word per row: depth dots, the text, "+" collapsed or "-" expanded when expandable;
    // "*" marks the selected row.
    std::string dump() const {
        std::string out;
        for (std::int64_t i = 0; i <= LastRowIndex(); ++i) {
            out += out.empty() ? "" : " ";
            out += std::string(RowDepthAt(i), '.') + CellTextAt(i);
            if (RowExpandableAt(i))
                out += RowExpandedAt(i) ? "-" : "+";
            if (RowSelectedAt(i))
                out += "*";
            // A tag that differs from its row's text fails the test at the row concerned.
            EXPECT_EQ(std::any_cast<std::string>(RowTagAt(i)), CellTextAt(i)) << "row " << i;
        }
        return out;
    }

  protected:
    // Every add() made while this runs puts the child one level under the expanded row, after the
    // children already added.
    void onRowExpanded(std::int64_t row) override {
        const std::string text = CellTextAt(row);
        events.push_back("expanded " + text);
        // operator[] adds an empty list for a text missing from the tree, which is why the tree is
        // not const here.
        for (auto& child : tree[text])
            add(child);
    }
    void onSelectionChanged() override {
        // The index logged is -1 when no row is selected.
        events.push_back("selected " + std::to_string(SelectedRowIndex()));
    }
};

// A, a1, x, B and E are expandable; C, D, a2, y, b1 and deep are not.
const std::map<std::string, std::vector<std::string>> kTree = {
    {"A", {"a1", "a2"}}, {"a1", {"x", "y"}}, {"x", {"deep"}}, {"B", {"b1"}}, {"E", {}}};

TEST(HierarchicalRows, ExpandsAndCollapsesFromCode) {
    struct Case {
        const char* name;
        std::function<void(Rows&)> act;
        const char* rows;
        std::vector<std::string> events;
    };
    // Every case starts from the top rows A, B and C, all collapsed.
    const Case cases[] = {
        {"children follow their row, in the order added",
         [](Rows& r) { r.expand("A"); },
         "A- .a1+ .a2 B+ C",
         {"expanded A"}},
        {"a later row", [](Rows& r) { r.expand("B"); }, "A+ B- .b1 C", {"expanded B"}},
        {"expanding a child goes one level deeper",
         [](Rows& r) {
             r.expand("A");
             r.expand("a1");
         },
         "A- .a1- ..x+ ..y .a2 B+ C",
         {"expanded A", "expanded a1"}},
        {"collapsing removes every descendant, also of expanded children",
         [](Rows& r) {
             r.expand("A");
             r.expand("a1");
             r.expand("x");
             r.expand("B");
             // Collapsing A removes a1, x, y, deep and a2 although a1 and x are still expanded,
             // and no event is logged for it; B's child stays.
             r.expand("A", false);
         },
         "A+ B- .b1 C",
         {"expanded A", "expanded a1", "expanded x", "expanded B"}},
        {"expanding again builds the same rows",
         [](Rows& r) {
             r.expand("A");
             r.expand("A", false);
             r.expand("A");
         },
         "A- .a1+ .a2 B+ C",
         {"expanded A", "expanded A"}},
        {"an expandable row without children",
         [](Rows& r) {
             r.add("E");
             // E's expansion adds nothing but is still announced.
             r.expand("E");
         },
         "A+ B+ C E-",
         {"expanded E"}},
        {"rows that are not expandable, or already expanded, are left alone",
         [](Rows& r) {
             r.expand("C");
             r.expand("B");
             r.expand("B");
             r.expand("C", false);
         },
         "A+ B- .b1 C",
         {"expanded B"}},
        {"no longer expandable collapses",
         [](Rows& r) {
             r.expand("A");
             // Turning off the expandable mark collapses A and removes its children without an
             // event.
             r.RowExpandableAt(0, false);
         },
         "A B+ C",
         {"expanded A"}},
        {"rows added outside an expansion go to the end at the top level",
         [](Rows& r) {
             r.expand("A");
             r.add("D");
         },
         "A- .a1+ .a2 B+ C D",
         {"expanded A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows(kTree, {"A", "B", "C"});
        c.act(rows);
        EXPECT_EQ(rows.dump(), c.rows);
        EXPECT_EQ(rows.events, c.events);
    }
}

// Handlers that change the rows while an expansion is being announced.
TEST(HierarchicalRows, ExpansionsInsideAnExpansionNest) {
    struct Case {
        const char* name;
        const char* expandedBefore;  // or none
        const char* expand;
        std::function<void(Rows&, const std::string& added)> during;
        const char* rows;
    };
    const Case cases[] = {
        {"a child expanded as soon as it is added", nullptr, "A",
         [](Rows& r, const std::string& added) {
             // Expanding a1 and then x while A's expansion runs nests them, so each one's children
             // land under it before the next sibling is added.
             if (added == "a1" || added == "x")
                 r.expand(added);
         },
         "A- .a1- ..x- ...deep ..y .a2 B+ C"},
        {"an earlier row expanded meanwhile", nullptr, "B",
         [](Rows& r, const std::string& added) {
             if (added == "b1")
                 r.expand("A");
         },
         "A- .a1+ .a2 B- .b1 C"},
        {"a later row expanded meanwhile", nullptr, "A",
         [](Rows& r, const std::string& added) {
             if (added == "a1")
                 r.expand("B");
         },
         "A- .a1+ .a2 B- .b1 C"},
        {"an earlier row collapsed meanwhile", "A", "B",
         [](Rows& r, const std::string& added) {
             if (added == "b1")
                 r.expand("A", false);
         },
         "A+ B- .b1 C"},
        {"the row collapsed by its own handler takes no more children", nullptr, "A",
         [](Rows& r, const std::string& added) {
             // Once its row is collapsed, the expansion still adds a2, but as a top-level row at
             // the end.
             if (added == "a1")
                 r.expand("A", false);
         },
         "A+ B+ C a2"},
        {"every row removed meanwhile", nullptr, "A",
         [](Rows& r, const std::string& added) {
             // After every row is removed, a2 is the only row and sits at depth zero.
             if (added == "a1")
                 r.RemoveAllRows();
         },
         "a2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows(kTree, {"A", "B", "C"});
        if (c.expandedBefore)
            rows.expand(c.expandedBefore);
        // Set after expandedBefore so that the earlier expansion runs without the handler, and
        // cleared before dump().
        rows.during = c.during;
        rows.expand(c.expand);
        rows.during = nullptr;
        EXPECT_EQ(rows.dump(), c.rows);
    }
}

TEST(HierarchicalRows, AHandlerThatThrowsLeavesTheRowsWhole) {
    Rows rows(kTree, {"A", "B"});
    rows.during = [](Rows&, const std::string& added) {
        if (added == "a1")
            throw RuntimeException("handler failed");
    };
    // The exception leaves expand(); a1, added before the throw, stays under A and a2 is never
    // added.
    EXPECT_THROW(rows.expand("A"), RuntimeException);
    rows.during = nullptr;
    // C goes to the end at the top level, so a failed expansion leaves nothing behind that places
    // later rows under A.
    rows.add("C");
    EXPECT_EQ(rows.dump(), "A- .a1+ B+ C");
}

TEST(HierarchicalRows, SelectionFollowsItsRowAndAnnouncesEveryChange) {
    Rows rows(kTree, {"A", "B", "C"});
    rows.SelectedRowIndex(1);
    rows.SelectedRowIndex(1);  // unchanged: no event
    // Moving the selection from index 1 to 3 raises no event, as the log at the end shows.
    rows.expand("A");          // rows above the selection move it down
    EXPECT_EQ(rows.dump(), "A- .a1+ .a2 B+* C");
    rows.expand("A", false);
    EXPECT_EQ(rows.SelectedRowIndex(), 1);

    rows.expand("A");
    rows.SelectedRowIndex(rows.find("a2"));
    rows.expand("A", false);  // the selected row goes away with its parent's collapse
    EXPECT_EQ(rows.SelectedRowIndex(), -1);
    rows.SelectedRowIndex(-5);  // already none
    rows.SelectedRowIndex(0);
    // Removing all rows clears the selection and announces it as -1.
    rows.RemoveAllRows();
    EXPECT_EQ(rows.events,
              (std::vector<std::string>{"selected 1", "expanded A", "expanded A", "selected 2",
                                        "selected -1", "selected 0", "selected -1"}));
    EXPECT_EQ(rows.RowCount(), 0);
    EXPECT_EQ(rows.LastAddedRowIndex(), -1);
}

TEST(HierarchicalRows, RefusesRowsThatDoNotExist) {
    Rows rows(kTree, {"A"});
    // Each index lies outside the single row 0.
    for (std::int64_t row : {-1, 1, 100}) {
        SCOPED_TRACE(row);
        EXPECT_THROW(rows.RowTagAt(row), OutOfBoundsException);
        EXPECT_THROW(rows.RowExpandedAt(row, true), OutOfBoundsException);
        // A negative index means no selection, as -5 showed above, so only non-negative ones are
        // refused.
        if (row >= 0) {
            EXPECT_THROW(rows.SelectedRowIndex(row), OutOfBoundsException);
        }
    }
    // A column the row does not have yields empty text rather than an exception, and an index of
    // -1 is simply not selected.
    EXPECT_EQ(rows.CellTextAt(0, 1), "");
    EXPECT_FALSE(rows.RowSelectedAt(-1));
}

}  // namespace
}  // namespace tsd
