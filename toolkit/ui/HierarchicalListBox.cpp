/*
 * Implements the owner-drawn list. A drawing-area canvas paints the rows in view and takes
 * pointer, wheel and key input; a vertical scroll bar shares an adjustment whose value is the
 * pixel offset of the top of the view. Row-model hooks schedule one idle pass that reconfigures
 * the adjustment from row count times row height and the canvas height, then repaints. Each part
 * of each row goes first to an optional painter callback, with theme-coloured defaults behind it.
 * Clicks toggle disclosure or select, and keys become short texts that handleKey turns into
 * selection moves and expand or collapse.
 */
#include "toolkit/ui/HierarchicalListBox.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

#include "toolkit/ui/Graphics.h"

namespace tsd::ui {

namespace {
// Horizontal room per level of depth, and the disclosure widget's square.
constexpr int kIndent = 12;
constexpr int kWidgetSize = 16;
constexpr int kWidgetLeft = 4;
constexpr int kTextGap = 4;

// Navigation keys get control codes below 32; keyText drops such codes for printable input, so
// these values can only come from the named keys.
constexpr char kKeyHome = 1;
constexpr char kKeyEnd = 4;
constexpr char kKeyPageUp = 11;
constexpr char kKeyPageDown = 12;

// Uses the theme's named colour when the style context defines it, else parses the fallback
// string.
Gdk::RGBA themeColor(Gtk::Widget& widget, const char* name, const char* fallback) {
    Gdk::RGBA color;
    if (!widget.get_style_context()->lookup_color(name, color))
        color.set(fallback);
    return color;
}

void setSource(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::RGBA& color) {
    cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
}
}  // namespace

// The initialisers rely on member order: rowHeight_ is clamped to at least 1 (it divides offsets)
// before the adjustment uses it as step and page, and the adjustment exists before the scroll bar
// is bound to it. The real range is set later by syncScrollBar.
HierarchicalListBox::HierarchicalListBox(int rowHeight)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      rowHeight_(std::max(rowHeight, 1)),
      adjustment_(Gtk::Adjustment::create(0, 0, 0, rowHeight_, rowHeight_, 0)),
      scrollBar_(adjustment_, Gtk::ORIENTATION_VERTICAL) {
    canvas_.set_can_focus(true);
    canvas_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK |
                       Gdk::KEY_PRESS_MASK);
    canvas_.signal_draw().connect(sigc::mem_fun(*this, &HierarchicalListBox::onDraw));
    canvas_.signal_button_press_event().connect(
        sigc::mem_fun(*this, &HierarchicalListBox::onButtonPress));
    canvas_.signal_key_press_event().connect(
        sigc::mem_fun(*this, &HierarchicalListBox::onKeyPress));
    canvas_.signal_scroll_event().connect(sigc::mem_fun(*this, &HierarchicalListBox::onScroll));
    canvas_.signal_size_allocate().connect(
        sigc::mem_fun(*this, &HierarchicalListBox::onCanvasResized));
    // Dragging the scroll bar changes the value; the canvas repaints at the new offset.
    adjustment_->signal_value_changed().connect([this] { canvas_.queue_draw(); });
    pack_start(canvas_, Gtk::PACK_EXPAND_WIDGET);
    pack_end(scrollBar_, Gtk::PACK_SHRINK);
    // Shown only while the rows do not fit, whatever show_all says.
    scrollBar_.set_no_show_all(true);
    canvas_.show();
}

HierarchicalListBox::~HierarchicalListBox() {
    // Drops a pending idle sync so it cannot run on a destroyed list.
    pendingSync_.disconnect();
}

void HierarchicalListBox::DefaultRowHeight(int height) {
    rowHeight_ = std::max(height, 1);
    // Row height changes the total height, so the scroll range must be rebuilt.
    onRowsChanged();
}

void HierarchicalListBox::HasBorder(bool value) {
    hasBorder_ = value;
    // A resize is needed because the border changes the inner room handed out in on_size_allocate.
    queue_resize();
}

bool HierarchicalListBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    // Children draw first and the border goes over them; the half-point offset puts the one-point
    // line on whole pixels.
    const bool handled = Gtk::Box::on_draw(cr);
    if (hasBorder_) {
        setSource(cr, themeColor(*this, "borders", "#b6b6b3"));
        cr->set_line_width(1);
        cr->rectangle(0.5, 0.5, get_allocated_width() - 1, get_allocated_height() - 1);
        cr->stroke();
    }
    return handled;
}

void HierarchicalListBox::on_grab_focus() {
    // Focus goes to the canvas, which is the widget that receives key events.
    canvas_.grab_focus();
}

// Row model hooks ---------------------------------------------------------------------------

void HierarchicalListBox::onRowExpanded(std::int64_t row) {
    if (RowExpanded)
        RowExpanded(*this, row);
}

void HierarchicalListBox::onSelectionChanged() {
    // A negative index means no selection, which is not scrolled to.
    if (SelectedRowIndex() >= 0)
        scrollToRow(SelectedRowIndex());
    canvas_.queue_draw();
    if (SelectionChanged)
        SelectionChanged(*this);
}

void HierarchicalListBox::onRowsChanged() {
    // Rows often come by the thousand: the scroll bar and the paint catch up once, before
    // the toolkit's next repaint.
    if (!pendingSync_.connected()) {
        // At most one idle sync is pending however many changes arrive; high idle priority lets it
        // run before the toolkit redraws, and returning false removes it after one run.
        pendingSync_ = Glib::signal_idle().connect(
            [this] {
                syncScrollBar();
                canvas_.queue_draw();
                return false;
            },
            Glib::PRIORITY_HIGH_IDLE);
    }
}

void HierarchicalListBox::onCanvasResized(Gtk::Allocation&) {
    // A new canvas height changes the page size and whether the bar is needed.
    onRowsChanged();
}

void HierarchicalListBox::syncScrollBar() {
    // Disconnecting lets a direct call stand in for the pending one.
    pendingSync_.disconnect();
    const double page = canvas_.get_allocated_height();
    const double total = double(RowCount()) * rowHeight_;
    // Keeps the view from scrolling past the last row: 100 rows of 22 in a 440-high canvas gives a
    // total of 2200 and a highest value of 1760.
    const double value = std::clamp(adjustment_->get_value(), 0.0, std::max(0.0, total - page));
    // A page step is one row short of the page, so one row stays in view, and never less than one
    // row.
    adjustment_->configure(value, 0, total, rowHeight_,
                           std::max<double>(rowHeight_, page - rowHeight_), page);
    // The bar appears only when the rows overflow and the canvas is tall enough for the bar's
    // minimum height.
    scrollBar_.set_visible(page >= scrollBarMinimumHeight() && total > page);
}

int HierarchicalListBox::scrollBarMinimumHeight() const {
    int minimum = 0;
    int natural = 0;
    scrollBar_.get_preferred_height(minimum, natural);
    // At least 1, so a zero-height canvas never counts as having room.
    return std::max(minimum, 1);
}

void HierarchicalListBox::on_size_allocate(Gtk::Allocation& allocation) {
    // An animation may squeeze the list below what its scroll bar can lay out: the bar
    // steps aside before the box hands out the room.
    const int inset = hasBorder_ ? 1 : 0;
    // The inner rectangle loses the border on each side and never goes below zero.
    Gtk::Allocation inner(allocation.get_x() + inset, allocation.get_y() + inset,
                          std::max(0, allocation.get_width() - 2 * inset),
                          std::max(0, allocation.get_height() - 2 * inset));
    if (scrollBar_.get_visible() && inner.get_height() < scrollBarMinimumHeight())
        scrollBar_.hide();
    // The rows and the scroll bar are laid out inside the border; the list keeps its frame.
    Gtk::Box::on_size_allocate(inner);
    if (inset) {
        // The box records the inner rectangle as its own allocation; restoring the outer one keeps
        // the border drawn in on_draw within the widget's area.
        set_allocation(allocation);
        set_clip(allocation);
    }
}

// Scrolling ---------------------------------------------------------------------------------

std::int64_t HierarchicalListBox::ScrollPosition() const {
    // Truncates to the row whose top is at or above the view's top.
    return static_cast<std::int64_t>(adjustment_->get_value() / rowHeight_);
}

void HierarchicalListBox::ScrollPosition(std::int64_t row) {
    // Syncing first gives the adjustment the current range; otherwise the value would be clamped
    // against a stale upper bound.
    syncScrollBar();
    adjustment_->set_value(double(std::max<std::int64_t>(row, 0)) * rowHeight_);
}

void HierarchicalListBox::scrollToRow(std::int64_t row) {
    syncScrollBar();
    // Row height 22, page 200 at value 200: row 10 (top 220, bottom 242) already shows; row 20
    // (bottom 462) moves the value to 262.
    const double top = double(row) * rowHeight_;
    const double value = adjustment_->get_value();
    const double page = adjustment_->get_page_size();
    if (top < value)
        adjustment_->set_value(top);
    else if (top + rowHeight_ > value + page)
        adjustment_->set_value(top + rowHeight_ - page);
}

// Geometry ----------------------------------------------------------------------------------

Gdk::Rectangle HierarchicalListBox::disclosureFrame(std::int64_t row) const {
    // Depth shifts the widget right and it is centred vertically: depth 2 in a 22-high row gives
    // left 28, top 3.
    const int left = kWidgetLeft + static_cast<int>(RowDepthAt(row)) * kIndent;
    return Gdk::Rectangle(left, (rowHeight_ - kWidgetSize) / 2, kWidgetSize, kWidgetSize);
}

double HierarchicalListBox::textLeft(std::int64_t row) const {
    // Text starts after the widget and a gap: 24 at depth 0, 36 at depth 1.
    return kWidgetLeft + double(RowDepthAt(row)) * kIndent + kWidgetSize + kTextGap;
}

// Painting ----------------------------------------------------------------------------------

bool HierarchicalListBox::onDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
    paint(cr, canvas_.get_allocated_width(), canvas_.get_allocated_height());
    // True stops any further drawing of the canvas.
    return true;
}

void HierarchicalListBox::paint(const Cairo::RefPtr<Cairo::Context>& cr, double width,
                                double height) {
    const double total = double(RowCount()) * rowHeight_;
    // Clamped like syncScrollBar, so a value not yet resynced cannot leave a blank gap below the
    // rows.
    const double offset = std::clamp(adjustment_->get_value(), 0.0, std::max(0.0, total - height));
    const Pango::FontDescription font = canvas_.get_pango_context()->get_font_description();
    const Glib::RefPtr<Pango::Layout> layout = canvas_.create_pango_layout("");
    // This cell only measures the text height for the shared baseline.
    CellGraphics measure(cr, layout, font, width, rowHeight_);
    const double textHeight = measure.textHeight();
    // Centres the text block in the row and adds the layout's baseline, converted from Pango
    // units.
    const double baseline =
        (rowHeight_ - textHeight) / 2 + double(layout->get_baseline()) / PANGO_SCALE;

    // Each painter gets the cell's own coordinates and a state of its own.
    auto call = [&](auto&& painter) {
        cr->save();
        const bool painted = painter();
        cr->restore();
        return painted;
    };
    // Starts at the first row even partly in view and goes until a row's top passes the bottom,
    // past LastRowIndex too, so empty slots get a background. Offset 30 with height 22 starts at
    // row 1, shifted up by 8.
    for (auto row = static_cast<std::int64_t>(offset / rowHeight_);
         double(row) * rowHeight_ - offset < height; ++row) {
        cr->save();
        cr->translate(0, double(row) * rowHeight_ - offset);
        cr->rectangle(0, 0, width, rowHeight_);
        // The clip keeps every painter inside its own row.
        cr->clip();
        CellGraphics g(cr, layout, font, width, rowHeight_);
        // A missing painter or a false answer leaves the background to the default.
        if (!call([&] { return PaintCellBackground && PaintCellBackground(*this, g, row, 0); }))
            paintDefaultBackground(g, row);
        // Rows are read afresh for each row: a painter cannot be trusted to leave them be.
        if (row <= LastRowIndex()) {
            if (RowExpandableAt(row)) {
                const Gdk::Rectangle frame = disclosureFrame(row);
                double x = frame.get_x(), y = frame.get_y(), w = frame.get_width(),
                       h = frame.get_height();
                if (!call([&] {
                        return PaintDisclosureWidget &&
                               PaintDisclosureWidget(*this, g, row, x, y, w, h);
                    }))
                    paintDefaultDisclosure(g, row, x, y, w, h);
            }
        }
        // Checked again because the disclosure painter ran in between.
        if (row <= LastRowIndex()) {
            const double x = textLeft(row);
            if (!call([&] {
                    return PaintCellText && PaintCellText(*this, g, row, 0, x, baseline);
                })) {
                setSource(cr, RowSelectedAt(row)
                                  ? themeColor(canvas_, "theme_selected_fg_color", "#ffffff")
                                  : themeColor(canvas_, "theme_text_color", "#000000"));
                // The text may use only the width to the right of its start.
                g.drawText(CellTextAt(row), x, baseline, width - x);
            }
        }
        cr->restore();
    }
}

void HierarchicalListBox::paintDefaultBackground(CellGraphics& g, std::int64_t row) const {
    // themeColor needs a non-const widget, while this painter is const.
    auto& self = const_cast<Gtk::DrawingArea&>(canvas_);
    setSource(g.context(), RowSelectedAt(row)
                               ? themeColor(self, "theme_selected_bg_color", "#3584e4")
                               : themeColor(self, "theme_base_color", "#ffffff"));
    Graphics::fillRectangle(g.context(), 0, 0, g.width(), g.height());
}

void HierarchicalListBox::paintDefaultDisclosure(CellGraphics& g, std::int64_t row, double x,
                                                 double y, double w, double h) const {
    auto& self = const_cast<Gtk::DrawingArea&>(canvas_);
    const auto& cr = g.context();
    setSource(cr, RowSelectedAt(row) ? themeColor(self, "theme_selected_fg_color", "#ffffff")
                                     : themeColor(self, "theme_text_color", "#000000"));
    // Expanded rows get a downward triangle, collapsed rows one pointing right.
    if (RowExpandedAt(row)) {
        cr->move_to(x + w * 0.2, y + h * 0.35);
        cr->line_to(x + w * 0.8, y + h * 0.35);
        cr->line_to(x + w * 0.5, y + h * 0.7);
    } else {
        cr->move_to(x + w * 0.35, y + h * 0.2);
        cr->line_to(x + w * 0.7, y + h * 0.5);
        cr->line_to(x + w * 0.35, y + h * 0.8);
    }
    cr->close_path();
    cr->fill();
}

// Input -------------------------------------------------------------------------------------

void HierarchicalListBox::selectAndShow(std::int64_t row) {
    SelectedRowIndex(row);
    scrollToRow(row);
}

bool HierarchicalListBox::onButtonPress(GdkEventButton* event) {
    // Only single primary presses are handled; double and triple presses and other buttons go on
    // unhandled.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1)
        return false;
    canvas_.grab_focus();
    // Canvas y plus the scroll offset gives y within the whole column of rows.
    const double y = event->y + adjustment_->get_value();
    if (y < 0)
        return true;
    const auto row = static_cast<std::int64_t>(y / rowHeight_);
    // A click below the last row is consumed without changing the selection.
    if (row > LastRowIndex())
        return true;
    if (RowExpandableAt(row)) {
        // A little slack around the widget: it is small.
        const Gdk::Rectangle frame = disclosureFrame(row);
        // Only the horizontal position is tested, widened by 2 each side; anywhere in the row's
        // height counts.
        if (event->x >= frame.get_x() - 2 && event->x < frame.get_x() + frame.get_width() + 2) {
            // Toggling the disclosure leaves the selection as it was.
            RowExpandedAt(row, !RowExpandedAt(row));
            return true;
        }
    }
    SelectedRowIndex(row);
    return true;
}

bool HierarchicalListBox::onScroll(GdkEventScroll* event) {
    // Three rows per wheel notch; smooth scrolling scales its delta by the same three rows.
    double rows = 0;
    switch (event->direction) {
        case GDK_SCROLL_UP:
            rows = -3;
            break;
        case GDK_SCROLL_DOWN:
            rows = 3;
            break;
        case GDK_SCROLL_SMOOTH:
            rows = event->delta_y * 3;
            break;
        default:
            return false;
    }
    // Syncing first makes the upper bound read below match the current rows.
    syncScrollBar();
    const double limit = std::max(0.0, adjustment_->get_upper() - adjustment_->get_page_size());
    adjustment_->set_value(std::clamp(adjustment_->get_value() + rows * rowHeight_, 0.0, limit));
    return true;
}

std::string HierarchicalListBox::keyText(const GdkEventKey& event) {
    struct Named {
        guint keyval;
        char key;
    };
    static constexpr Named kNamed[] = {
        {GDK_KEY_Return, kKeyReturn},
        {GDK_KEY_KP_Enter, kKeyReturn},
        {GDK_KEY_ISO_Enter, kKeyReturn},
        {GDK_KEY_Left, kKeyLeft},
        {GDK_KEY_KP_Left, kKeyLeft},
        {GDK_KEY_Right, kKeyRight},
        {GDK_KEY_KP_Right, kKeyRight},
        {GDK_KEY_Up, kKeyUp},
        {GDK_KEY_KP_Up, kKeyUp},
        {GDK_KEY_Down, kKeyDown},
        {GDK_KEY_KP_Down, kKeyDown},
        {GDK_KEY_Home, kKeyHome},
        {GDK_KEY_KP_Home, kKeyHome},
        {GDK_KEY_End, kKeyEnd},
        {GDK_KEY_KP_End, kKeyEnd},
        {GDK_KEY_Page_Up, kKeyPageUp},
        {GDK_KEY_KP_Page_Up, kKeyPageUp},
        {GDK_KEY_Page_Down, kKeyPageDown},
        {GDK_KEY_KP_Page_Down, kKeyPageDown},
    };
    // Keypad variants map to the same codes as the main keys.
    for (const auto& named : kNamed) {
        if (event.keyval == named.keyval)
            return std::string(1, named.key);
    }
    // Printable keys as their character; Tab, Escape and the like move the focus or
    // belong to the window, so they are not passed on.
    const gunichar c = gdk_keyval_to_unicode(event.keyval);
    if (c < 32 || c == 127)
        return {};
    // Returned as UTF-8, so letters beyond ASCII take more than one byte.
    return Glib::ustring(1, c).raw();
}

bool HierarchicalListBox::onKeyPress(GdkEventKey* event) {
    const std::string key = keyText(*event);
    // An empty key text is left for the window to handle.
    return !key.empty() && handleKey(key);
}

bool HierarchicalListBox::handleKey(const std::string& key) {
    if (KeyDown && KeyDown(*this, key))
        return true;
    // Only one-byte texts are acted on; multi-byte characters go back unhandled, and so does any
    // key on an empty list.
    if (key.size() != 1 || RowCount() == 0)
        return false;
    const std::int64_t row = SelectedRowIndex();
    const std::int64_t last = LastRowIndex();
    // A page is the number of whole rows that fit in the canvas, at least 1.
    const std::int64_t page =
        std::max<std::int64_t>(1, canvas_.get_allocated_height() / rowHeight_);
    switch (key[0]) {
        case kKeyUp:
            // With no selection, Up picks the last row and Down the first.
            selectAndShow(row < 0 ? last : std::max<std::int64_t>(row - 1, 0));
            return true;
        case kKeyDown:
            selectAndShow(row < 0 ? 0 : std::min(row + 1, last));
            return true;
        case kKeyHome:
            selectAndShow(0);
            return true;
        case kKeyEnd:
            selectAndShow(last);
            return true;
        case kKeyPageUp:
            // Row 5 with a page of 10 selects row 0.
            selectAndShow(std::max<std::int64_t>((row < 0 ? 0 : row) - page, 0));
            return true;
        case kKeyPageDown:
            selectAndShow(std::min((row < 0 ? 0 : row) + page, last));
            return true;
        case kKeyLeft:
            if (row < 0)
                return false;
            // Left collapses an expanded row, otherwise moves to its parent; on a top-level row
            // nothing moves but the key is still consumed.
            if (RowExpandedAt(row)) {
                RowExpandedAt(row, false);
            } else {
                // To the parent row: the nearest row above that is one level up.
                for (std::int64_t above = row - 1; above >= 0; --above) {
                    if (RowDepthAt(above) < RowDepthAt(row)) {
                        selectAndShow(above);
                        break;
                    }
                }
            }
            return true;
        case kKeyRight:
            // Right only expands; on a plain or already-expanded row it goes back unhandled.
            if (row < 0 || !RowExpandableAt(row) || RowExpandedAt(row))
                return false;
            RowExpandedAt(row, true);
            return true;
        default:
            return false;
    }
}

}  // namespace tsd::ui
