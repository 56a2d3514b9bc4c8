#pragma once

#include <gtkmm/drawingarea.h>
#include <gtkmm/scrolledwindow.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ReleaseRecord.h"
#include "toolkit/Color.h"

namespace tsd {

// The release catalogue's list: four columns of text per row, each row carrying its
// release record, drawn by itself as white rounded bands on the window's blue, with a
// progress bar in the last column of a row that is downloading. Several rows may be
// selected; the selection may be empty.
class ReleaseList : public Gtk::ScrolledWindow {
  public:
    static constexpr int kColumns = 4;
    static constexpr double kRowHeight = 38;
    static constexpr Color kBackground{0x2596BE};

    ReleaseList();

    // Raised after the selection has changed.
    std::function<void()> SelectionChanged;
    // A double click with the primary button anywhere in the list.
    std::function<void()> DoublePressed;
    // A contextual click (the secondary button) at a point of the list.
    std::function<void(double x, double y, const GdkEvent* trigger)> ContextualClick;
    // Return was released in the list.
    std::function<void()> ReturnReleased;

    void removeAllRows();
    // Adds a row showing the record's texts; the record becomes the row's tag.
    void addRow(ReleaseRecord record);
    std::int64_t lastRowIndex() const { return std::int64_t(rows_.size()) - 1; }
    ReleaseRecord& rowTag(std::int64_t row) { return rows_.at(row).record; }
    const std::string& cellText(std::int64_t row, int column) const {
        return rows_.at(row).cells.at(column);
    }
    void setCellText(std::int64_t row, int column, std::string text);
    // The download percentage of a row (0 to 100), none when it is not downloading.
    std::optional<double> progress(std::int64_t row) const { return rows_.at(row).progress; }
    void setProgress(std::int64_t row, std::optional<double> percent);

    bool rowSelected(std::int64_t row) const { return rows_.at(row).selected; }
    void setRowSelected(std::int64_t row, bool selected);
    std::int64_t selectedRowCount() const;
    // The first selected row, or -1.
    std::int64_t selectedRowIndex() const;
    // -1 deselects every row; a row index selects that row alone.
    void setSelectedRowIndex(std::int64_t row);
    // Gives the rows the keyboard focus.
    void setFocus() { canvas_.grab_focus(); }
    bool hasFocus() const { return canvas_.is_focus(); }
    // The row under a point of the list, or -1.
    std::int64_t rowFromXY(double x, double y) const;

    // Draws the rows into `cr` as a list area of `width` x `height` points whose top is row
    // 0's top.
    void paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) const;

  private:
    struct Row {
        ReleaseRecord record;
        std::array<std::string, kColumns> cells;
        std::optional<double> progress;
        bool selected = false;
    };

    void paintCellBackground(const Cairo::RefPtr<Cairo::Context>& cr, std::int64_t row, int column,
                             double width, double height) const;
    void paintCellText(const Cairo::RefPtr<Cairo::Context>& cr, std::int64_t row, int column,
                       double width, double height) const;
    bool onPress(GdkEventButton* event);
    bool onKeyPress(GdkEventKey* event);
    bool onKeyRelease(GdkEventKey* event);
    void changeSelection(const std::function<void()>& change);
    void moveCursor(std::int64_t to, bool extend);
    void scrollToRow(std::int64_t row);
    void updateHeight();

    Gtk::DrawingArea canvas_;
    std::vector<Row> rows_;
    std::int64_t anchor_ = -1;  // where a range selection starts
    std::int64_t cursor_ = -1;  // the row keyboard moves start from
    bool returnPressed_ = false;
};

}  // namespace tsd
