/*
 * Puts CategoryTree's rows into a HierarchicalListBox and paints them. fill adds the top-level
 * pages, and expand adds the rows CategoryTree derives from the expanded row's tag. addRow
 * attaches each tag and expandable flag to the row it just added. pageAt reads those tags back, so
 * colours, icons and text layout depend on whether a row stands for a page. The three painters
 * draw a cell's background, its icon and text, and its chevron.
 */
#include "browser/CategoryTreeView.h"

#include <algorithm>
#include <thread>

#include "toolkit/ui/Graphics.h"

namespace tsd {

namespace {
// The drawn icon size, whatever the picture's own size.
constexpr double kIconSize = 16;
// The text offset when an icon is drawn: the icon's 16 plus a gap.
constexpr double kIconRoom = 22;
}  // namespace

void CategoryTreeView::addRow(ui::HierarchicalListBox& list, CategoryTree::Row row) {
    list.AddRow(std::move(row.text));
    // The tag and flag go to LastAddedRowIndex straight after AddRow, so they land on the row just
    // added.
    list.RowTagAt(list.LastAddedRowIndex(), std::move(row.tag));
    if (row.expandable)
        list.RowExpandableAt(list.LastAddedRowIndex(), true);
    // Lets other threads run between rows, so a long fill does not hold the CPU in one stretch.
    std::this_thread::yield();
}

void CategoryTreeView::fill(ui::HierarchicalListBox& list, const DocumentationNodes& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i])
            addRow(list, CategoryTree::nodeRow(items[i]));
    }
}

void CategoryTreeView::expand(ui::HierarchicalListBox& list, std::int64_t row) {
    for (auto& child : CategoryTree::childRows(list.RowTagAt(row)))
        addRow(list, std::move(child));
}

std::shared_ptr<DocumentationObject> CategoryTreeView::pageAt(const ui::HierarchicalListBox& list,
                                                              std::int64_t row) {
    // Only node tags give a page; section rows give null, and so does a null node tag, so such a
    // row is coloured like a section.
    if (const auto* node = std::any_cast<std::shared_ptr<DocumentationObject>>(&list.RowTagAt(row)))
        return *node;
    return nullptr;
}

CategoryTree::RowColors CategoryTreeView::colorsAt(const ui::HierarchicalListBox& list,
                                                   std::int64_t row, bool dark) {
    return CategoryTree::rowColors(pageAt(list, row) != nullptr, list.RowSelectedAt(row), dark);
}

bool CategoryTreeView::paintCellBackground(ui::HierarchicalListBox& list, ui::CellGraphics& g,
                                           std::int64_t row, bool dark) {
    const auto& cr = g.context();
    // Cells past the last row are filled with the plain background, 10 points wider than the cell
    // to cover its right edge.
    if (row < 0 || row > list.LastRowIndex()) {
        ui::Graphics::setColor(cr, CategoryTree::kBackground);
        ui::Graphics::fillRectangle(cr, 0, 0, g.width() + 10, g.height());
        return true;
    }
    const auto colors = colorsAt(list, row, dark);
    ui::Graphics::setColor(cr, colors.band);
    ui::Graphics::fillRectangle(cr, 0, 0, g.width(), g.height());
    if (list.RowSelectedAt(row)) {
        // Runs past the right edge, so only its left end shows rounded.
        ui::Graphics::setColor(cr, colors.pill);
        // The pill starts 10 points further right per depth level and leaves 2 points above and
        // below the row; for depth 2 it starts at x=20.
        ui::Graphics::fillRoundRectangle(cr, double(list.RowDepthAt(row)) * 10, 2, g.width() + 16,
                                         g.height() - 4, 16, 16);
    }
    return true;
}

bool CategoryTreeView::paintCellText(ui::HierarchicalListBox& list, ui::CellGraphics& g,
                                     std::int64_t row, std::int64_t column, double x, double y,
                                     bool dark, const Icons& icons) {
    // Rows outside the list draw nothing and return false.
    if (row < 0 || row > list.LastRowIndex())
        return false;
    const auto& cr = g.context();
    const auto colors = colorsAt(list, row, dark);
    ui::Graphics::setColor(cr, colors.text);
    // The text leaves room for an icon by default; section rows also keep this room.
    double start = x + kIconRoom;
    if (const auto page = pageAt(list, row); page && column == 0) {
        const Picture& icon =
            icons[static_cast<std::size_t>(CategoryTree::iconFor(*page, list.RowSelectedAt(row)))];
        // A missing or empty picture moves the text back to x; the size checks also keep the scale
        // below from dividing by zero.
        if (icon && icon->get_width() > 0 && icon->get_height() > 0) {
            cr->save();
            // Centres the icon vertically: in a 24-point cell it starts 4 points down.
            cr->translate(x, (g.height() - kIconSize) / 2);
            cr->scale(kIconSize / icon->get_width(), kIconSize / icon->get_height());
            cr->set_source(icon, 0, 0);
            cr->paint();
            cr->restore();
        } else {
            start = x;
        }
    }
    // Only column 0 gets text; any other column returns false.
    if (column != 0)
        return false;
    const std::string& text = list.CellTextAt(row, column);
    const ui::CellFont font{0, colors.bold};
    // The width given is the text's own width, cut to the room left: in a 200-point cell with the
    // icon, at most 178.
    const double limit = std::min(g.textWidth(text, font), g.width() - start);
    g.drawText(text, start, y, limit, font);
    return true;
}

bool CategoryTreeView::paintDisclosureWidget(ui::HierarchicalListBox& list, ui::CellGraphics& g,
                                             std::int64_t row, double x, double y, double width,
                                             double height, bool dark) {
    const auto& cr = g.context();
    ui::Graphics::setColor(cr, colorsAt(list, row, dark).text);
    cr->set_line_width(2);
    cr->set_line_cap(Cairo::LINE_CAP_SQUARE);
    const auto points = CategoryTree::chevron(x, y, width, height, list.RowExpandedAt(row));
    // Two lines, each with its own caps, rather than one joined path.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        cr->move_to(points[i].x, points[i].y);
        cr->line_to(points[i + 1].x, points[i + 1].y);
        cr->stroke();
    }
    return true;
}

}  // namespace tsd
