#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/JSONItem.h"

namespace tsd {

class SQLiteStatement;

// One page of a documentation database: the fields of its row, its child pages and a
// weak link back to its parent. Pure data; built by the reader thread, read by the UI
// thread after the load has been announced.
class DocumentationObject {
  public:
    // Where the columns of table objects stand in a result; located once per query.
    struct Columns {
        int id = -1, name = -1, content = -1, parent = -1, tableofcontents = -1;
        // Raises DatabaseException when `id`, `name` or `content` is missing.
        static Columns locate(const SQLiteStatement& result);
    };

    DocumentationObject() = default;
    // Releases the subtree without recursing once per level: a chain of pages can be far
    // deeper than any call stack.
    ~DocumentationObject();
    DocumentationObject(const DocumentationObject&) = delete;
    DocumentationObject& operator=(const DocumentationObject&) = delete;
    // Fills the fields from the current row of `row` (a "SELECT *" of table objects).
    // An unreadable `parent` or table of contents leaves those fields unset.
    DocumentationObject(const SQLiteStatement& row, const Columns& columns);

    std::vector<std::shared_ptr<DocumentationObject>> Children;
    std::string Content;
    std::int64_t ID = -1;
    std::string Name;
    std::int64_t Parent = -1;
    std::weak_ptr<DocumentationObject> ParentRef;
    std::optional<JSONItem> TableOfContents;
};

using DocumentationNodes = std::vector<std::shared_ptr<DocumentationObject>>;

// Visits every node under `nodes` depth-first, in Items/Children order, with its depth
// (0 for `nodes` themselves). Iterative: safe on trees of any depth.
template <typename Visit>
void forEachNode(const DocumentationNodes& nodes, Visit&& visit) {
    std::vector<std::pair<const DocumentationObject*, std::size_t>> pending;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        pending.emplace_back(it->get(), 0);
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        visit(*node, depth);
        for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
            pending.emplace_back(it->get(), depth + 1);
    }
}

// How many nodes `nodes` hold, all levels counted.
std::size_t countNodes(const DocumentationNodes& nodes);

}  // namespace tsd
