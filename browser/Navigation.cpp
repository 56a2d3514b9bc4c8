#include "browser/Navigation.h"

#include <algorithm>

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
    for (const auto& node : chain)
        text += " > " + node->Name;
    return text;
}

std::string Navigation::searchCaption(std::string_view searchText) {
    return "Search > '" + std::string(searchText) + "']";
}

}  // namespace tsd
