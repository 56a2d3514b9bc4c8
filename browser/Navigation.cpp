#include "browser/Navigation.h"

#include <algorithm>

#include "toolkit/Text.h"

namespace tsd {

Navigation::Node Navigation::page(const std::any& target) {
    if (const auto* node = std::any_cast<Node>(&target))
        return *node;
    return nullptr;
}

std::optional<std::int64_t> Navigation::panel(const std::any& target) {
    if (const auto* number = std::any_cast<std::int64_t>(&target))
        return *number;
    if (const auto* number = std::any_cast<int>(&target))
        return *number;
    return std::nullopt;
}

bool Navigation::isShown(const std::any& target, const Node& shown) {
    if (!target.has_value())
        return !shown;
    const auto* node = std::any_cast<Node>(&target);
    return node && *node == shown;
}

bool Navigation::showsPage(const DocumentationObject& page) {
    return page.TableOfContents.has_value() || !page.Content.empty();
}

std::vector<Navigation::Node> Navigation::ancestors(const Node& page) {
    std::vector<Node> found;
    if (!page)
        return found;
    for (Node parent = page->ParentRef.lock(); parent; parent = parent->ParentRef.lock())
        found.push_back(parent);
    std::reverse(found.begin(), found.end());
    return found;
}

std::string Navigation::breadcrumb(const Node& page) {
    std::string text = "Home";
    auto chain = ancestors(page);
    if (page)
        chain.push_back(page);
    for (const auto& node : chain) {
        text += " > ";
        text += Text::beginning(node->Name, kMaxBreadcrumbBytes + 1);
        if (text.size() > kMaxBreadcrumbBytes) {
            // Far past what the header shows: the label would take a third of a second to
            // lay out a trail of a megabyte every time the window changes size.
            text = std::string(Text::beginning(text, kMaxBreadcrumbBytes)) + "\u2026";
            break;
        }
    }
    return text;
}

std::string Navigation::searchCaption(std::string_view searchText) {
    // A pasted line of tens of thousands of characters would cost the label a tenth of a
    // second at every layout; the header shows far less than the cut keeps.
    if (searchText.size() > kMaxBreadcrumbBytes)
        return "Search > '" + std::string(Text::beginning(searchText, kMaxBreadcrumbBytes)) +
               "\u2026']";
    return "Search > '" + std::string(searchText) + "']";
}

}  // namespace tsd
