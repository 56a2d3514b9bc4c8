#pragma once

#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/scrollbar.h>

#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/HierarchicalRows.h"
#include "toolkit/ui/CellGraphics.h"

namespace tsd::ui {

// An owner-drawn list of rows of one height in one column, with expandable rows, single
// selection and a vertical scroll bar that shows only when the rows do not fit. Holds its
// rows itself (HierarchicalRows) and paints only the rows in view, so it stays quick with
// tens of thousands of rows.
//
// Events, each with at most one handler (an event without one is not raised, and a Boolean
// one counts as false). Painters must only draw: they run inside the toolkit's paint.
// - RowExpanded: a row was expanded, by the user or from code; rows added while it runs
//   become the row's children.
// - SelectionChanged: the selection changed, by the user or from code.
// - KeyDown: a key was pressed while the list has the focus; true keeps the list from
//   handling it. Arrow keys, Return and Space come as one character (kKeyLeft ...).
// - PaintCellBackground: for every row in view, and with indexes past LastRowIndex for the
//   row-high slots of the empty area below the last row.
// - PaintDisclosureWidget: for each expandable row in view, with the widget's rectangle.
// - PaintCellText: for every row in view, with where the list would put the text (x and
//   the baseline y).
// A painter answers true when it painted, false to leave that part to the list.
class HierarchicalListBox : public Gtk::Box, public HierarchicalRows {
  public:
    static constexpr char kKeyReturn = 13;
    static constexpr char kKeyLeft = 28;
    static constexpr char kKeyRight = 29;
    static constexpr char kKeyUp = 30;
    static constexpr char kKeyDown = 31;
    static constexpr char kKeySpace = 32;

    explicit HierarchicalListBox(int rowHeight = 22);
    ~HierarchicalListBox() override;

    std::function<void(HierarchicalListBox& list, std::int64_t row)> RowExpanded;
    std::function<void(HierarchicalListBox& list)> SelectionChanged;
    std::function<bool(HierarchicalListBox& list, const std::string& key)> KeyDown;
    std::function<bool(HierarchicalListBox& list, CellGraphics& g, std::int64_t row,
                       std::int64_t column)>
        PaintCellBackground;
    std::function<bool(HierarchicalListBox& list, CellGraphics& g, std::int64_t row,
                       std::int64_t column, double x, double y)>
        PaintCellText;
    std::function<bool(HierarchicalListBox& list, CellGraphics& g, std::int64_t row, double& x,
                       double& y, double& width, double& height)>
        PaintDisclosureWidget;

    int DefaultRowHeight() const { return rowHeight_; }
    void DefaultRowHeight(int height);

    // A one-point line in the theme's border colour around the rows and the scroll bar.
    bool HasBorder() const { return hasBorder_; }
    void HasBorder(bool value);

    // The first row in view, and scrolling it to the top (as far as the rows allow).
    std::int64_t ScrollPosition() const;
    void ScrollPosition(std::int64_t row);
    // Scrolls as little as needed to show the whole row.
    void scrollToRow(std::int64_t row);

    // Where a row's disclosure widget and text go, in cell coordinates.
    Gdk::Rectangle disclosureFrame(std::int64_t row) const;
    double textLeft(std::int64_t row) const;

    // Paints the rows that fall into (0, 0, width, height) of the list at the current
    // scroll position, as the toolkit's paint does.
    void paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height);
    // The list's key handling for one key text, as a key press gives it.
    bool handleKey(const std::string& key);
    // The key text of a key press: one character for the keys named above and for
    // printable keys, empty for keys the list does not pass on.
    static std::string keyText(const GdkEventKey& event);

    // The widget that takes the focus and the pointer input.
    Gtk::DrawingArea& canvas() { return canvas_; }

  protected:
    void onRowExpanded(std::int64_t row) override;
    void onSelectionChanged() override;
    void onRowsChanged() override;
    void on_grab_focus() override;
    void on_size_allocate(Gtk::Allocation& allocation) override;
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

  private:
    bool onDraw(const Cairo::RefPtr<Cairo::Context>& cr);
    bool onButtonPress(GdkEventButton* event);
    bool onKeyPress(GdkEventKey* event);
    bool onScroll(GdkEventScroll* event);
    void onCanvasResized(Gtk::Allocation& allocation);
    void syncScrollBar();
    int scrollBarMinimumHeight() const;
    void selectAndShow(std::int64_t row);
    void paintDefaultBackground(CellGraphics& g, std::int64_t row) const;
    void paintDefaultDisclosure(CellGraphics& g, std::int64_t row, double x, double y, double w,
                                double h) const;

    int rowHeight_;
    bool hasBorder_ = false;
    Gtk::DrawingArea canvas_;
    Glib::RefPtr<Gtk::Adjustment> adjustment_;
    Gtk::Scrollbar scrollBar_;
    sigc::connection pendingSync_;
};

}  // namespace tsd::ui
