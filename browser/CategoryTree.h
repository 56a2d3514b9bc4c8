#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/DocumentationObject.h"
#include "browser/SectionRow.h"
#include "toolkit/Color.h"
#include "toolkit/JSONItem.h"

namespace tsd {

// What the browser's category tree shows, without the widget: the rows a page or a
// section expands to, the key rules, and the colours, icons and chevron of its painting.
//
// Rows are built lazily: the top-level pages first, and a row's children only when the row
// is expanded. A page's row carries its node (std::shared_ptr<DocumentationObject>); a
// section's row carries a SectionRow.
class CategoryTree {
  public:
    struct Row {
        std::string text;
        std::any tag;
        bool expandable = false;
    };

    // A page's row: its name, the node, and whether it has child pages or a table of
    // contents (of any shape, even empty).
    static Row nodeRow(const std::shared_ptr<DocumentationObject>& node);
    static bool isExpandable(const DocumentationObject& node);
    // A section expands when its value lists sub-sections: an array with elements.
    static bool isSectionExpandable(const JSONItem& value);
    // The section's element id: the title lower-cased, each space a hyphen.
    static std::string sectionId(std::string_view title);

    // The rows that expanding the row tagged `tag` adds, in order: a page's child pages,
    // then the sections of its table of contents; a section's sub-sections (the texts of
    // its array). Anything else adds nothing.
    static std::vector<Row> childRows(const std::any& tag);

    // The selected row, as the key rules see it.
    struct SelectedRow {
        std::int64_t index = 0;
        std::int64_t lastIndex = 0;
        bool expandable = false;
        bool expanded = false;
        // A page row whose page has content of its own.
        bool pageWithContent = false;
    };
    enum class KeyAction {
        None,
        Collapse,
        Expand,
        SelectParent,
        SelectPrevious,
        SelectNext,
        FocusViewer,
    };
    struct KeyRule {
        KeyAction action = KeyAction::None;
        // Whether the key is the tree's, keeping the list from handling it.
        bool handled = false;
    };
    // The rule for `key` (the list's key text) with `selected` as the selected row, or
    // none. Space expands or collapses, by the row's state.
    static KeyRule keyRule(std::string_view key, const std::optional<SelectedRow>& selected);

    struct RowColors {
        Color band;
        Color pill;
        Color text;
        bool bold = false;
    };
    // The area below the last row.
    static constexpr Color kBackground = Color(0x2596BE);
    static RowColors rowColors(bool pageRow, bool selected, bool dark);

    // The four icon pictures, in the order they are rendered.
    enum class Icon { FolderLight, FolderDark, ItemLight, ItemDark };
    struct IconSpec {
        const char* name;
        Color color;
    };
    static constexpr std::array<IconSpec, 4> kIcons = {{{"folder", Color(0xFFFFFE)},
                                                        {"folder", Color(0x222222)},
                                                        {"cube", Color(0xFFFFFE)},
                                                        {"cube", Color(0x222222)}}};
    static Icon iconFor(const DocumentationObject& node, bool selected);

    struct Point {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };
    // The disclosure chevron in the widget rectangle: two lines through three points,
    // pointing down when expanded and right when collapsed.
    static std::array<Point, 3> chevron(double x, double y, double width, double height,
                                        bool expanded);
};

}  // namespace tsd
