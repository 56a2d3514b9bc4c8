#pragma once

#include <cstdint>

#include "app/DocumentationObject.h"
#include "toolkit/Color.h"
#include "toolkit/ui/CellGraphics.h"

namespace tsd {

// How a row of the search result list looks: alternating backgrounds (also below the last
// result), the page's name in large bold type and, for a page below the top level, a
// second line "in" and its parent's name.
class SearchResultRow {
  public:
    static Color background(std::int64_t row, bool selected, bool dark);
    static void paintBackground(ui::CellGraphics& g, std::int64_t row, bool selected, bool dark);
    static void paintText(ui::CellGraphics& g, const DocumentationObject& page, bool selected,
                          bool dark);
};

}  // namespace tsd
