/*
 * Builds the category tree's rows from documentation nodes and their JSON table of contents, maps
 * key codes to tree actions, and picks the colours, icons and chevron points used to paint rows.
 * Each row's tag is either a node pointer for a page or a SectionRow for a section. childRows
 * tells the two apart by the tag's type, so whatever tag a row was built with decides what
 * expanding it adds. A section row reaches its page again through the SectionRow's parentRef,
 * which it locks, so a page that is gone yields no sub-sections.
 */
#include "browser/CategoryTree.h"

#include <glib.h>

#include <memory>

namespace tsd {

namespace {
using Node = std::shared_ptr<DocumentationObject>;

// Shows the title as the row text and keeps it as the lookup key; the id is derived from it, so
// "Getting Started" gets the id "getting-started".
CategoryTree::Row sectionRow(const Node& page, const std::string& title, bool expandable) {
    return {title, SectionRow{page, title, CategoryTree::sectionId(title)}, expandable};
}
}  // namespace

bool CategoryTree::isExpandable(const DocumentationObject& node) {
    // Any table of contents counts, also one of another shape than an object, which lists
    // no sections: such a row expands to its child pages only.
    return !node.Children.empty() || node.TableOfContents.has_value();
}

bool CategoryTree::isSectionExpandable(const JSONItem& value) {
    return value.is_array() && !value.empty();
}

CategoryTree::Row CategoryTree::nodeRow(const std::shared_ptr<DocumentationObject>& node) {
    return {node->Name, node, isExpandable(*node)};
}

std::string CategoryTree::sectionId(std::string_view title) {
    std::string id;
    // Titles come from parsed JSON and so are UTF-8; anything else is lower-cased as ASCII.
    if (g_utf8_validate(title.data(), static_cast<gssize>(title.size()), nullptr)) {
        // The string comes from glib's allocator, so it is released with g_free once it has been
        // copied into id.
        std::unique_ptr<gchar, decltype(&g_free)> lower(
            g_utf8_strdown(title.data(), static_cast<gssize>(title.size())), g_free);
        id = lower.get();
    } else {
        id = title;
        for (char& c : id)
            c = g_ascii_tolower(c);
    }
    // Only the plain space becomes a hyphen; tabs and other whitespace stay as they are.
    for (char& c : id) {
        if (c == ' ')
            c = '-';
    }
    return id;
}

std::vector<CategoryTree::Row> CategoryTree::childRows(const std::any& tag) {
    std::vector<Row> rows;
    // The pointer form of any_cast gives null when the tag holds another type, so a tag that is
    // neither a node nor a SectionRow falls through and adds no rows.
    if (const auto* node = std::any_cast<Node>(&tag)) {
        // A null node in a tag adds nothing.
        if (!*node)
            return rows;
        const DocumentationObject& page = **node;
        // Child pages come before the sections, in the node's order; null children are skipped.
        for (const auto& child : page.Children) {
            if (child)
                rows.push_back(nodeRow(child));
        }
        // Only an object lists sections; a table of contents of any other shape still makes the
        // row expandable but adds no section rows here.
        if (page.TableOfContents && page.TableOfContents->is_object()) {
            for (const auto& [title, value] : page.TableOfContents->items())
                rows.push_back(sectionRow(*node, title, isSectionExpandable(value)));
        }
    } else if (const auto* section = std::any_cast<SectionRow>(&tag)) {
        // A section's array names its sub-sections; they scroll within the same page.
        const Node page = section->parentRef.lock();
        if (!page || !page->TableOfContents || !page->TableOfContents->is_object())
            return rows;
        // Looks the section up by its title, the key it was created from.
        const auto found = page->TableOfContents->find(section->section);
        if (found == page->TableOfContents->end() || !found->is_array())
            return rows;
        // Only string entries become rows, and they are created not expandable, so sections nest
        // at most two deep.
        for (const auto& entry : *found) {
            if (entry.is_string())
                rows.push_back(sectionRow(page, entry.get<std::string>(), false));
        }
    }
    return rows;
}

CategoryTree::KeyRule CategoryTree::keyRule(std::string_view key,
                                            const std::optional<SelectedRow>& selected) {
    if (!selected || key.empty())
        return {};
    const SelectedRow& row = *selected;
    // The cast keeps bytes above 127 from being read as negative; keys starting with any other
    // code get the empty rule, leaving the list to handle them.
    switch (static_cast<unsigned char>(key[0])) {
        case 28:  // Left
            // Left is handled on every selected row: it collapses an expanded row and otherwise
            // asks for the parent, even at the top level.
            return {row.expandable && row.expanded ? KeyAction::Collapse : KeyAction::SelectParent,
                    true};
        case 29:  // Right
            if (row.expandable && !row.expanded)
                return {KeyAction::Expand, true};
            return {};
        case 30:  // Up
            // Up and Down stop at the ends: index 0 cannot move up, and index == lastIndex cannot
            // move down; those keys then go to the list.
            if (row.index >= 1)
                return {KeyAction::SelectPrevious, true};
            return {};
        case 31:  // Down
            if (row.index < row.lastIndex)
                return {KeyAction::SelectNext, true};
            return {};
        case 32:  // Space
            if (row.expandable)
                return {row.expanded ? KeyAction::Collapse : KeyAction::Expand, true};
            return {};
        case 13:  // Return
            if (row.pageWithContent)
                return {KeyAction::FocusViewer, true};
            return {};
        default:
            return {};
    }
}

// Page rows get the same band and pill in light and dark mode and always bold text; only their
// text colour follows the selection. Section rows follow only the mode and ignore the selection.
CategoryTree::RowColors CategoryTree::rowColors(bool pageRow, bool selected, bool dark) {
    if (pageRow)
        return {Color(0x2596BE), Color(0xFFFFFF), selected ? Color(0x333333) : Color(0xFFFFFF),
                true};
    if (dark)
        return {Color(0x121212), Color(0x2596BE), Color(0xFFFFFF), false};
    return {Color(0xDDDDDD), Color(0x2596BE), Color(0x333333), false};
}

// Only child pages make a folder: a page whose only expansion is a table of contents still gets
// the item icon. The enum's order is the index into kIcons.
CategoryTree::Icon CategoryTree::iconFor(const DocumentationObject& node, bool selected) {
    if (!node.Children.empty())
        return selected ? Icon::FolderDark : Icon::FolderLight;
    return selected ? Icon::ItemDark : Icon::ItemLight;
}

// For x=0, y=0, width=10, height=10, expanded gives (2,3), (5,6), (8,3), a downward V; collapsed
// gives (3,2), (6,5), (3,8), pointing right.
std::array<CategoryTree::Point, 3> CategoryTree::chevron(double x, double y, double width,
                                                         double height, bool expanded) {
    if (expanded) {
        const double left = x + 2, top = y + 0.3 * height, w = width - 4, h = 0.3 * height;
        return {{{left, top}, {left + w / 2, top + h}, {left + w, top}}};
    }
    const double left = x + 0.3 * width, top = y + 2, w = 0.3 * width, h = height - 4;
    return {{{left, top}, {left + w, top + h / 2}, {left, top + h}}};
}

}  // namespace tsd
