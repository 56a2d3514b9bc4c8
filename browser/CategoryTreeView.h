#pragma once

#include <cairomm/surface.h>

#include <array>
#include <cstdint>

#include "app/DocumentationObject.h"
#include "browser/CategoryTree.h"
#include "toolkit/ui/HierarchicalListBox.h"

namespace tsd {

// The category tree on its list: filling and expanding the rows, and painting them (bands,
// a selection pill indented by depth, folder and cube icons, condensed text, chevrons).
// The painters only draw: the icons come ready-made, indexed by CategoryTree::Icon.
class CategoryTreeView {
  public:
    using Picture = Cairo::RefPtr<Cairo::ImageSurface>;
    using Icons = std::array<Picture, 4>;

    // One row per top-level page, giving other threads a turn after each.
    static void fill(ui::HierarchicalListBox& list, const DocumentationNodes& items);
    // The rows of an expanded row, as its children.
    static void expand(ui::HierarchicalListBox& list, std::int64_t row);

    static bool paintCellBackground(ui::HierarchicalListBox& list, ui::CellGraphics& g,
                                    std::int64_t row, bool dark);
    static bool paintCellText(ui::HierarchicalListBox& list, ui::CellGraphics& g, std::int64_t row,
                              std::int64_t column, double x, double y, bool dark,
                              const Icons& icons);
    static bool paintDisclosureWidget(ui::HierarchicalListBox& list, ui::CellGraphics& g,
                                      std::int64_t row, double x, double y, double width,
                                      double height, bool dark);

    // The page a row stands for, or none for a section row.
    static std::shared_ptr<DocumentationObject> pageAt(const ui::HierarchicalListBox& list,
                                                       std::int64_t row);

  private:
    static void addRow(ui::HierarchicalListBox& list, CategoryTree::Row row);
    static CategoryTree::RowColors colorsAt(const ui::HierarchicalListBox& list, std::int64_t row,
                                            bool dark);
};

}  // namespace tsd
