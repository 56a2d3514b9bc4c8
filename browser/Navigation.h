#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/DocumentationObject.h"

namespace tsd {

// The rules of the browser's navigation that need no window: what a navigation target
// is, whether it is the page already shown, a page's ancestors and its breadcrumb. A
// target is a page (std::shared_ptr<DocumentationObject>), a panel number (an integer),
// or nothing.
class Navigation {
  public:
    using Node = std::shared_ptr<DocumentationObject>;

    // The page a target names; none for a panel number or nothing.
    static Node page(const std::any& target);
    // The panel number a target names; none for a page or nothing.
    static std::optional<std::int64_t> panel(const std::any& target);
    // Whether the target is what is shown now: the very page `shown`, or nothing while
    // nothing is shown.
    static bool isShown(const std::any& target, const Node& shown);
    // Whether choosing the page shows it in the viewer (it has a body or a table of
    // contents) rather than the home panel.
    static bool showsPage(const DocumentationObject& page);

    // The page's ancestors from the top level down to its parent; the walk ends where a
    // parent no longer exists. Never recursive: any depth works.
    static std::vector<Node> ancestors(const Node& page);
    // "Home", then " > " and the name of each page from the top level down to `page`. A
    // trail longer than kMaxBreadcrumbBytes is cut there and ends with an ellipsis.
    static std::string breadcrumb(const Node& page);
    static constexpr std::size_t kMaxBreadcrumbBytes = 4096;
    // The breadcrumb while the results panel is shown; a search text longer than
    // kMaxBreadcrumbBytes is cut there and ends with an ellipsis.
    static std::string searchCaption(std::string_view searchText);
};

}  // namespace tsd
