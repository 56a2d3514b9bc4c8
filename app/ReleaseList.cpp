/*
 * Draws the release rows on a focusable drawing area inside a scrolled window and turns mouse and
 * key events into selection changes. Each row holds its record, four cell texts, an optional
 * download percentage and a selected flag; the canvas height follows the row count. Selection
 * changes from clicks and keys go through changeSelection, which redraws and raises
 * SelectionChanged only when some row's flag really changed. anchor_ marks where a Shift range
 * starts and cursor_ where keyboard moves start, both -1 when no row is current. Painting splits
 * the width into equal columns and each cell paints its slice of the row's band.
 */
#include "app/ReleaseList.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/adjustment.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <cmath>

#include "components/TessaronColors.h"
#include "toolkit/Text.h"
#include "toolkit/ui/Graphics.h"

namespace tsd {

namespace {
using ui::Graphics;

constexpr Color kWhite{0xFFFFFF};
constexpr Color kSelectedText{0xFFFFFE};
constexpr Color kText{0x333333};
constexpr double kCorner = 16;
constexpr double kTextInset = 8;  // before the text; half of it after
}  // namespace

ReleaseList::ReleaseList() {
    // Rows scroll only vertically; the columns always share the visible width.
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    set_shadow_type(Gtk::SHADOW_NONE);
    // Keys go to the canvas, which takes the focus; the scrolled window itself gives it up at the
    // end.
    canvas_.set_can_focus(true);
    canvas_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK | Gdk::KEY_RELEASE_MASK);
    // Answering true ends the draw signal here, so nothing else paints over the rows.
    canvas_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
        paint(cr, canvas_.get_allocated_width(), canvas_.get_allocated_height());
        return true;
    });
    canvas_.signal_button_press_event().connect(sigc::mem_fun(*this, &ReleaseList::onPress));
    canvas_.signal_key_press_event().connect(sigc::mem_fun(*this, &ReleaseList::onKeyPress));
    canvas_.signal_key_release_event().connect(sigc::mem_fun(*this, &ReleaseList::onKeyRelease));
    add(canvas_);
    // The viewport that add() puts around the canvas is named "releases", so a style sheet can
    // address it.
    if (auto* viewport = get_child())
        viewport->set_name("releases");
    canvas_.show();
    set_can_focus(false);
}

// Width -1 leaves the width free; the height covers every row, e.g. 10 rows give 380 points for
// the scrolled window to scroll through.
void ReleaseList::updateHeight() {
    canvas_.set_size_request(-1, static_cast<int>(rows_.size() * kRowHeight));
    canvas_.queue_draw();
}

void ReleaseList::removeAllRows() {
    // Read before clearing, since afterwards no row can report it; listeners hear only when
    // something had been selected.
    const bool hadSelection = selectedRowCount() > 0;
    rows_.clear();
    // No row remains for the anchor or cursor to point at.
    anchor_ = cursor_ = -1;
    updateHeight();
    if (hadSelection && SelectionChanged)
        SelectionChanged();
}

void ReleaseList::addRow(ReleaseRecord record) {
    Row row;
    // The cell texts are taken from the record once; later changes go through setCellText and
    // leave the record as it is.
    row.cells = record.columnTexts();
    row.record = std::move(record);
    rows_.push_back(std::move(row));
    updateHeight();
}

void ReleaseList::setCellText(std::int64_t row, int column, std::string text) {
    // at() throws std::out_of_range for a row or column that does not exist.
    rows_.at(row).cells.at(column) = std::move(text);
    canvas_.queue_draw();
}

void ReleaseList::setProgress(std::int64_t row, std::optional<double> percent) {
    rows_.at(row).progress = percent;
    canvas_.queue_draw();
}

// Snapshots every row's flag, runs the change, then compares, so the change may set flags freely
// and listeners hear only of real changes. The change must not add or remove rows, since the
// snapshot is indexed by the old rows.
void ReleaseList::changeSelection(const std::function<void()>& change) {
    std::vector<bool> before;
    for (const auto& row : rows_)
        before.push_back(row.selected);
    change();
    bool changed = false;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        changed |= rows_[i].selected != before[i];
    if (!changed)
        return;
    canvas_.queue_draw();
    if (SelectionChanged)
        SelectionChanged();
}

void ReleaseList::setRowSelected(std::int64_t row, bool selected) {
    changeSelection([&] { rows_.at(row).selected = selected; });
}

std::int64_t ReleaseList::selectedRowCount() const {
    return std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.selected; });
}

std::int64_t ReleaseList::selectedRowIndex() const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].selected)
            return std::int64_t(i);
    }
    return -1;
}

void ReleaseList::setSelectedRowIndex(std::int64_t row) {
    changeSelection([&] {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            rows_[i].selected = std::int64_t(i) == row;
    });
    // An out-of-range row such as -1 clears the selection but leaves anchor and cursor as they
    // were.
    if (row >= 0 && row <= lastRowIndex())
        anchor_ = cursor_ = row;
}

std::int64_t ReleaseList::rowFromXY(double x, double y) const {
    // A point left of, above or right of the canvas hits no row.
    if (x < 0 || y < 0 || x >= canvas_.get_allocated_width())
        return -1;
    // E.g. y = 80 gives floor(80 / 38) = row 2; a point below the last row gives -1.
    const auto row = static_cast<std::int64_t>(std::floor(y / kRowHeight));
    return row <= lastRowIndex() ? row : -1;
}

void ReleaseList::paint(const Cairo::RefPtr<Cairo::Context>& cr, double width,
                        double height) const {
    // Only rows meeting the clip area are drawn; e.g. a clip from 50 to 120 draws rows 1 to 4.
    double top = 0, bottom = height;
    {
        double x1, y1, x2, y2;
        cr->get_clip_extents(x1, y1, x2, y2);
        top = std::max(0.0, y1);
        bottom = std::min(height, y2);
    }
    const auto first = static_cast<std::int64_t>(std::floor(top / kRowHeight));
    const auto last = static_cast<std::int64_t>(std::ceil(bottom / kRowHeight));
    // Rows past the last one are still visited, so the area below the list gets the background.
    for (std::int64_t row = first; row <= last; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            // Edges are floored so neighbouring cells share an edge with no gap; e.g. width 301
            // gives columns of 75, 75, 75 and 76 points.
            const double x = std::floor(width * column / kColumns);
            const double w = std::floor(width * (column + 1) / kColumns) - x;
            // Each cell draws in its own coordinates, clipped to its rectangle, so band ends and
            // text cannot spill into its neighbours; restore undoes the clip and translation.
            cr->save();
            cr->rectangle(x, row * kRowHeight, w, kRowHeight);
            cr->clip();
            cr->translate(x, row * kRowHeight);
            paintCellBackground(cr, row, column, w, kRowHeight);
            paintCellText(cr, row, column, w, kRowHeight);
            cr->restore();
        }
    }
}

void ReleaseList::paintCellBackground(const Cairo::RefPtr<Cairo::Context>& cr, std::int64_t row,
                                      int column, double width, double height) const {
    // The whole cell is cleared to the blue first, also for rows past the end.
    Graphics::setColor(cr, kBackground);
    Graphics::fillRectangle(cr, 0, 0, width, height);
    if (row < 0 || row > lastRowIndex())
        return;

    const Row& r = rows_[row];
    Graphics::setColor(cr, r.selected ? TessaronColors::Darken(kBackground, 20) : kWhite);
    // The bands of a row's cells join into one with rounded ends; the rounding that
    // reaches past a cell is cut off by the cell's edge.
    if (column == 0) {
        // The first cell's band reaches kCorner points past its right edge so only its left end
        // shows rounding; the last cell's starts as far before its left edge, rounding only its
        // right end.
        Graphics::fillRoundRectangle(cr, 0, 2, width + 16, height - 4, kCorner, kCorner);
    } else if (column == kColumns - 1) {
        Graphics::fillRoundRectangle(cr, -16, 2, width + 16, height - 4, kCorner, kCorner);
    } else {
        Graphics::fillRectangle(cr, 0, 2, width, height - 4);
    }

    // Column 3 is the last; a downloading row gets a white rounded track, filled blue from the
    // left by the percentage (25 over a 200-point cell fills 50 points), then outlined in white.
    if (column == 3 && r.progress) {
        // Values outside 0 to 100 are clamped, so the fill never passes the track.
        const double percent = std::clamp(*r.progress, 0.0, 100.0);
        Graphics::setColor(cr, kWhite);
        Graphics::fillRoundRectangle(cr, 0, 0, width, height, kCorner, kCorner);
        Graphics::setColor(cr, kBackground);
        Graphics::fillRoundRectangle(cr, 0, 0, width / 100 * percent, height, kCorner, kCorner);
        Graphics::setColor(cr, kWhite);
        Graphics::drawRoundRectangle(cr, 0, 0, width, height, kCorner, kCorner);
    }
}

void ReleaseList::paintCellText(const Cairo::RefPtr<Cairo::Context>& cr, std::int64_t row,
                                int column, double width, double height) const {
    if (row < 0 || row > lastRowIndex())
        return;
    const Row& r = rows_[row];
    // A row whose fourth cell reads as local, compared ignoring case, is drawn in italics, the
    // others upright.
    const bool local = Text::equals(r.cells[3], ReleaseRecord::kLocal);
    // A downloading row shows only its band and bar.
    if (!local && r.progress)
        return;

    auto layout = Pango::Layout::create(cr);
    // The canvas's normal font, made bold.
    Pango::FontDescription font = canvas_.get_style_context()->get_font(Gtk::STATE_FLAG_NORMAL);
    font.set_weight(Pango::WEIGHT_BOLD);
    font.set_style(local ? Pango::STYLE_ITALIC : Pango::STYLE_NORMAL);
    layout->set_font_description(font);
    layout->set_text(r.cells[column]);
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
    // Pango widths are in Pango units; the text gets the cell minus an inset before and half an
    // inset after, e.g. a 200-point cell leaves 188 points before the ellipsis.
    layout->set_width(static_cast<int>(std::max(0.0, width - 1.5 * kTextInset) * PANGO_SCALE));
    int textWidth = 0, textHeight = 0;
    layout->get_pixel_size(textWidth, textHeight);
    Graphics::setColor(cr, r.selected ? kSelectedText : kText);
    // Centred vertically, rounded to whole points.
    cr->move_to(kTextInset, std::round((height - textHeight) / 2));
    layout->show_in_cairo_context(cr);
}

bool ReleaseList::onPress(GdkEventButton* event) {
    // Any press focuses the rows, so keys work afterwards.
    canvas_.grab_focus();
    const auto* generic = reinterpret_cast<const GdkEvent*>(event);
    // A context-menu press is handed on and takes no part in the selection.
    if (event->type == GDK_BUTTON_PRESS && gdk_event_triggers_context_menu(generic)) {
        if (ContextualClick)
            ContextualClick(event->x, event->y, generic);
        return true;
    }
    if (event->button != GDK_BUTTON_PRIMARY)
        return false;
    // A double click arrives as its own event after its two single presses, which have already
    // selected the row.
    if (event->type == GDK_2BUTTON_PRESS) {
        if (DoublePressed)
            DoublePressed();
        return true;
    }
    // Triple clicks and any other press kind are swallowed.
    if (event->type != GDK_BUTTON_PRESS)
        return true;
    const std::int64_t row = rowFromXY(event->x, event->y);
    const bool toggle = event->state & GDK_CONTROL_MASK;
    const bool extend = event->state & GDK_SHIFT_MASK;
    // A click below the rows clears the selection unless Ctrl or Shift is held.
    if (row < 0) {
        if (!toggle && !extend)
            setSelectedRowIndex(-1);
        return true;
    }
    // Ctrl toggles one row and makes it the new anchor; Shift with an anchor selects the range
    // from it; a plain click selects the row alone.
    if (toggle) {
        setRowSelected(row, !rowSelected(row));
        anchor_ = cursor_ = row;
    } else if (extend && anchor_ >= 0) {
        moveCursor(row, true);
    } else {
        setSelectedRowIndex(row);
    }
    return true;
}

void ReleaseList::moveCursor(std::int64_t to, bool extend) {
    if (rows_.empty())
        return;
    // Targets are clamped, so Up from row 0 or Page Down past the end stays on an end row.
    to = std::clamp<std::int64_t>(to, 0, lastRowIndex());
    if (extend && anchor_ >= 0) {
        changeSelection([&] {
            // E.g. anchor 5 and target 2 select rows 2 to 5 and deselect all others; the anchor
            // stays, so further Shift moves pivot on it.
            const auto [from, until] = std::minmax(anchor_, to);
            for (std::int64_t i = 0; i <= lastRowIndex(); ++i) {
                rows_[i].selected = i >= from && i <= until;
            }
        });
        cursor_ = to;
    } else {
        setSelectedRowIndex(to);
    }
    scrollToRow(to);
}

void ReleaseList::scrollToRow(std::int64_t row) {
    auto adjustment = get_vadjustment();
    // Scrolls as little as needed: up to the row's top when it is above the view, or until its
    // bottom meets the view's bottom. E.g. page 190, value 0, row 5: the bottom 228 passes 190, so
    // the value becomes 38.
    const double top = row * kRowHeight;
    const double page = adjustment->get_page_size();
    if (top < adjustment->get_value()) {
        adjustment->set_value(top);
    } else if (top + kRowHeight > adjustment->get_value() + page) {
        adjustment->set_value(top + kRowHeight - page);
    }
}

bool ReleaseList::onKeyPress(GdkEventKey* event) {
    const bool extend = event->state & GDK_SHIFT_MASK;
    // Whole rows per page, at least one, so the Page keys always move.
    const std::int64_t page = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(get_vadjustment()->get_page_size() / kRowHeight));
    switch (event->keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            returnPressed_ = true;  // acted on when released
            return true;
        case GDK_KEY_Up:
            // With no cursor, Up starts at the last row, while Down from -1 lands on row 0.
            moveCursor(cursor_ < 0 ? lastRowIndex() : cursor_ - 1, extend);
            return true;
        case GDK_KEY_Down:
            moveCursor(cursor_ + 1, extend);
            return true;
        case GDK_KEY_Page_Up:
            // From no cursor this asks for -1 minus a page, which is clamped to row 0.
            moveCursor(cursor_ - page, extend);
            return true;
        case GDK_KEY_Page_Down:
            moveCursor(cursor_ + page, extend);
            return true;
        case GDK_KEY_Home:
            moveCursor(0, extend);
            return true;
        case GDK_KEY_End:
            moveCursor(lastRowIndex(), extend);
            return true;
        default:
            return false;
    }
}

bool ReleaseList::onKeyRelease(GdkEventKey* event) {
    switch (event->keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            // Only a Return pressed here: not the release of one that closed a message box.
            if (returnPressed_ && ReturnReleased)
                ReturnReleased();
            // Cleared after every Return release, so the next release counts only after a fresh
            // press here.
            returnPressed_ = false;
            return true;
        default:
            return false;
    }
}

}  // namespace tsd
