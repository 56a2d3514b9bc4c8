#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <vector>

namespace tsd {

// The rows of a hierarchical list: each row has one text, a tag of any type, a depth, and
// may be expandable; at most one row is selected. Rows are added lazily: expanding a row
// announces it (onRowExpanded) and the rows added while that announcement runs become the
// row's children, in the order added, also when the expansion comes from code or when a
// handler expands further rows meanwhile. Collapsing a row removes its descendants.
//
// A subclass hears the changes through the protected hooks; the list widget turns them
// into its events and repaints. Indexes are 0-based; -1 means "no row".
class HierarchicalRows {
  public:
    HierarchicalRows() = default;
    HierarchicalRows(const HierarchicalRows&) = delete;
    HierarchicalRows& operator=(const HierarchicalRows&) = delete;
    virtual ~HierarchicalRows() = default;

    // Appends a row: after the rows added so far to the expansion being announced (one
    // level deeper than the expanded row), otherwise at the end at depth 0.
    void AddRow(std::string text);
    // Removes every row and clears the selection.
    void RemoveAllRows();

    std::int64_t RowCount() const;
    std::int64_t LastRowIndex() const { return RowCount() - 1; }
    // The index of the row added last, -1 when it is gone or none was added.
    std::int64_t LastAddedRowIndex() const { return lastAdded_; }

    // Row accessors raise OutOfBoundsException for an index that names no row.
    // The list has one column: any other column's text is empty.
    const std::string& CellTextAt(std::int64_t row, std::int64_t column = 0) const;
    const std::any& RowTagAt(std::int64_t row) const;
    void RowTagAt(std::int64_t row, std::any tag);
    std::int64_t RowDepthAt(std::int64_t row) const;
    bool RowExpandableAt(std::int64_t row) const;
    // Making an expanded row not expandable collapses it first.
    void RowExpandableAt(std::int64_t row, bool expandable);
    bool RowExpandedAt(std::int64_t row) const;
    // Expanding announces the row; collapsing removes its descendants. Rows that are not
    // expandable, and rows already in the asked state, are left alone.
    void RowExpandedAt(std::int64_t row, bool expanded);

    // -1 when no row is selected.
    std::int64_t SelectedRowIndex() const { return selected_; }
    // A negative index clears the selection; every change is announced, also from code.
    void SelectedRowIndex(std::int64_t row);
    bool RowSelectedAt(std::int64_t row) const { return row >= 0 && row == selected_; }

  protected:
    // After `row` was marked expanded and before its children exist.
    virtual void onRowExpanded(std::int64_t /*row*/) {}
    virtual void onSelectionChanged() {}
    // After rows were added, removed, expanded or collapsed, or changed their tag or state.
    virtual void onRowsChanged() {}

  private:
    struct Row {
        std::string text;
        std::any tag;
        std::int64_t depth = 0;
        bool expandable = false;
        bool expanded = false;
    };
    // An expansion whose announcement is running. Its children go in at `next`; an
    // expansion whose row was removed meanwhile takes no more children.
    struct Expansion {
        std::int64_t row;
        std::int64_t next;
        bool open = true;
    };

    Row& at(std::int64_t row);
    const Row& at(std::int64_t row) const;
    // Moves the rows added to the innermost expansion into place.
    void settle();
    void removeRows(std::int64_t first, std::int64_t count);
    void expand(std::int64_t row);
    void collapse(std::int64_t row);

    std::vector<Row> rows_;
    // Children of the innermost running expansion that are not yet in rows_: they stand at
    // expansions_.back().next - pending_.size(), so adding many children to an early row
    // moves the rows behind it once rather than once per child.
    std::vector<Row> pending_;
    std::vector<Expansion> expansions_;
    std::int64_t selected_ = -1;
    std::int64_t lastAdded_ = -1;
};

}  // namespace tsd
