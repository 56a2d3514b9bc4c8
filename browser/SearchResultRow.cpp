/*
 * Decides and paints a search-result row: background picks a colour by selection, dark mode and
 * row parity, paintBackground fills the whole cell with it, and paintText draws the page name and,
 * for a page with a named parent, an indented "in" line beneath it.
 */
#include "browser/SearchResultRow.h"

#include <algorithm>

#include "components/TessaronColors.h"
#include "toolkit/ui/Graphics.h"

namespace tsd {

Color SearchResultRow::background(std::int64_t row, bool selected, bool dark) {
    if (selected)
        return TessaronColors::Darken(Color(0x3489DB), 20);
    // Row 3 is odd and gets the darker shade; row 4 gets the lighter one.
    const bool odd = row % 2 == 1;
    if (dark)
        return Color(odd ? 0x222222 : 0x333333);
    return Color(odd ? 0xEEEEEE : 0xFFFFFF);
}

void SearchResultRow::paintBackground(ui::CellGraphics& g, std::int64_t row, bool selected,
                                      bool dark) {
    ui::Graphics::setColor(g.context(), background(row, selected, dark));
    ui::Graphics::fillRectangle(g.context(), 0, 0, g.width(), g.height());
}

void SearchResultRow::paintText(ui::CellGraphics& g, const DocumentationObject& page,
                                bool selected, bool dark) {
    const auto parent = page.ParentRef.lock();

    const ui::CellFont nameFont{18, true};
    const double h = g.textHeight(nameFont);
    // The name's baseline sits one text height down, and never above 4 points.
    const double y1 = std::max(4.0, h);
    ui::Graphics::setColor(g.context(), Color(selected || dark ? 0xFFFFFF : 0x000000));
    g.drawText(page.Name, 4, y1, std::min(g.width(), g.textWidth(page.Name, nameFont)), nameFont);

    // A top-level page, or one whose parent is gone or unnamed, shows only its name.
    if (!parent || parent->Name.empty())
        return;
    const ui::CellFont parentFont{15, false};
    const std::string line = "in " + parent->Name;
    ui::Graphics::setColor(g.context(),
                           Color(selected ? 0xFFFFFF : dark ? 0xBBBBBB : 0x555555));
    g.drawText(line, 14, y1 + h - 10, std::min(g.width(), g.textWidth(line, parentFont)),
               parentFont);
}

}  // namespace tsd
