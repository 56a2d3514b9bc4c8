/*
 * Keeps a tree's visible rows as one flat list in which each row carries its depth. Rows added
 * while an expansion's handler runs go to pending_, a block that logically sits at the innermost
 * expansion's insertion point. at translates indices across that split, and settle splices the
 * block into rows_ before any structural change. Each expansion is a stack entry holding its
 * parent row and its next child slot. Every insert or removal shifts those indices together with
 * the selection and the last added row.
 */
#include "toolkit/HierarchicalRows.h"

#include <iterator>

#include "toolkit/RuntimeException.h"

namespace tsd {

std::int64_t HierarchicalRows::RowCount() const {
    return static_cast<std::int64_t>(rows_.size() + pending_.size());
}

HierarchicalRows::Row& HierarchicalRows::at(std::int64_t row) {
    return const_cast<Row&>(static_cast<const HierarchicalRows&>(*this).at(row));
}

const HierarchicalRows::Row& HierarchicalRows::at(std::int64_t row) const {
    if (row < 0 || row >= RowCount())
        throw OutOfBoundsException("Row " + std::to_string(row) + " does not exist.");
    if (pending_.empty())
        return rows_[row];
    const auto size = static_cast<std::int64_t>(pending_.size());
    // The pending block ends right before the innermost expansion's next slot. With 5 settled
    // rows, an expansion at row 1 and two pending children, next is 4 and first is 2. Row 3 is
    // then pending_[1], and row 5 is rows_[3].
    const std::int64_t first = expansions_.back().next - size;
    if (row < first)
        return rows_[row];
    if (row < first + size)
        return pending_[row - first];
    return rows_[row - size];
}

void HierarchicalRows::settle() {
    if (pending_.empty())
        return;
    // Must run while the expansion that gathered the block is still on the stack, because its next
    // slot is what locates the block.
    const auto first = expansions_.back().next - static_cast<std::int64_t>(pending_.size());
    rows_.insert(rows_.begin() + first, std::make_move_iterator(pending_.begin()),
                 std::make_move_iterator(pending_.end()));
    pending_.clear();
}

void HierarchicalRows::AddRow(std::string text) {
    Row row;
    row.text = std::move(text);
    std::int64_t index;
    // Children of a row being expanded go straight after the children it has already gathered, one
    // level deeper than that row.
    if (!expansions_.empty() && expansions_.back().open) {
        index = expansions_.back().next;
        row.depth = at(expansions_.back().row).depth + 1;
        pending_.push_back(std::move(row));
    } else {
        // Only the innermost expansion gathers rows, so nothing is pending here.
        index = RowCount();
        rows_.push_back(std::move(row));
    }
    // Everything at or behind the new row moves down one, including the place where the
    // running expansions put their next child.
    for (auto& expansion : expansions_) {
        if (expansion.row >= index)
            ++expansion.row;
        if (expansion.next >= index)
            ++expansion.next;
    }
    if (selected_ >= index)
        ++selected_;
    lastAdded_ = index;
    onRowsChanged();
}

void HierarchicalRows::removeRows(std::int64_t first, std::int64_t count) {
    if (count <= 0)
        return;
    settle();
    const std::int64_t end = first + count;
    rows_.erase(rows_.begin() + first, rows_.begin() + end);
    // Indices past the removed range move up by count; indices inside it become -1, meaning no
    // row.
    auto shift = [&](std::int64_t& index) {
        if (index >= end)
            index -= count;
        else if (index >= first)
            index = -1;
    };
    for (auto& expansion : expansions_) {
        shift(expansion.row);
        if (expansion.row < 0)
            expansion.open = false;
        // A next slot inside the removed range falls back to where the range began.
        if (expansion.next >= end)
            expansion.next -= count;
        else if (expansion.next > first)
            expansion.next = first;
    }
    const std::int64_t selectedBefore = selected_;
    shift(selected_);
    shift(lastAdded_);
    onRowsChanged();
    // The selection handler fires only when the selected row itself was removed, not when it
    // merely moved.
    if (selectedBefore >= 0 && selected_ < 0)
        onSelectionChanged();
}

void HierarchicalRows::RemoveAllRows() {
    removeRows(0, RowCount());
}

const std::string& HierarchicalRows::CellTextAt(std::int64_t row, std::int64_t column) const {
    // Columns other than 0 answer a static empty string, so the returned reference stays valid.
    static const std::string none;
    const Row& r = at(row);
    return column == 0 ? r.text : none;
}

const std::any& HierarchicalRows::RowTagAt(std::int64_t row) const {
    return at(row).tag;
}

void HierarchicalRows::RowTagAt(std::int64_t row, std::any tag) {
    at(row).tag = std::move(tag);
    onRowsChanged();  // owner-drawn rows paint from their tags
}

std::int64_t HierarchicalRows::RowDepthAt(std::int64_t row) const {
    return at(row).depth;
}

bool HierarchicalRows::RowExpandableAt(std::int64_t row) const {
    return at(row).expandable;
}

void HierarchicalRows::RowExpandableAt(std::int64_t row, bool expandable) {
    if (at(row).expandable == expandable)
        return;
    // Making a row unexpandable first removes its shown children.
    if (!expandable)
        collapse(row);
    at(row).expandable = expandable;
    onRowsChanged();
}

bool HierarchicalRows::RowExpandedAt(std::int64_t row) const {
    return at(row).expanded;
}

void HierarchicalRows::RowExpandedAt(std::int64_t row, bool expanded) {
    if (expanded)
        expand(row);
    else
        collapse(row);
}

void HierarchicalRows::expand(std::int64_t row) {
    if (!at(row).expandable || at(row).expanded)
        return;
    settle();
    at(row).expanded = true;
    // The new expansion gathers children from the slot right below its parent; handlers of
    // onRowExpanded add them through AddRow.
    expansions_.push_back({row, row + 1});
    onRowsChanged();
    // Closes the expansion also when a handler throws.
    struct Close {
        HierarchicalRows& rows;
        // Settles before popping, since settle finds the pending block through the innermost
        // expansion.
        ~Close() {
            rows.settle();
            rows.expansions_.pop_back();
        }
    } close{*this};
    onRowExpanded(row);
}

void HierarchicalRows::collapse(std::int64_t row) {
    if (!at(row).expanded)
        return;
    settle();
    at(row).expanded = false;
    const std::int64_t depth = rows_[row].depth;
    // The descendants are the run of following rows that are deeper than the collapsed row.
    std::int64_t end = row + 1;
    while (end < RowCount() && rows_[end].depth > depth)
        ++end;
    // A collapsed row takes no more children from an expansion still being announced.
    for (auto& expansion : expansions_) {
        if (expansion.row == row)
            expansion.open = false;
    }
    removeRows(row + 1, end - row - 1);
    onRowsChanged();
}

void HierarchicalRows::SelectedRowIndex(std::int64_t row) {
    // Any negative index clears the selection.
    if (row < 0)
        row = -1;
    else
        at(row);  // raises for a row that does not exist
    if (row == selected_)
        return;
    selected_ = row;
    onSelectionChanged();
}

}  // namespace tsd
