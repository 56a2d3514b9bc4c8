#include "app/DocumentationObject.h"

#include "toolkit/JSONItem.h"
#include "toolkit/SQLiteStatement.h"

namespace tsd {

DocumentationObject::Columns DocumentationObject::Columns::locate(const SQLiteStatement& result) {
    Columns c;
    c.id = result.requireColumn("id");
    c.name = result.requireColumn("name");
    c.content = result.requireColumn("content");
    c.parent = result.columnIndex("parent");
    c.tableofcontents = result.columnIndex("tableofcontents");
    return c;
}

DocumentationObject::~DocumentationObject() {
    // Take over the children of every node that dies with this one, so each destructor
    // below finds no children of its own. A node somebody else still holds keeps its
    // subtree.
    DocumentationNodes pending = std::move(Children);
    while (!pending.empty()) {
        std::shared_ptr<DocumentationObject> node = std::move(pending.back());
        pending.pop_back();
        if (node.use_count() == 1) {
            for (auto& child : node->Children)
                pending.push_back(std::move(child));
            node->Children.clear();
        }
    }
}

std::size_t countNodes(const DocumentationNodes& nodes) {
    std::size_t count = 0;
    forEachNode(nodes, [&](const DocumentationObject&, std::size_t) { ++count; });
    return count;
}

DocumentationObject::DocumentationObject(const SQLiteStatement& row, const Columns& columns) {
    ID = row.columnInt64(columns.id);
    Name = row.columnText(columns.name);
    Content = row.columnText(columns.content);
    // A missing or unreadable parent or table of contents is dropped; the node stands.
    if (columns.parent < 0)
        return;
    Parent = row.columnInt64(columns.parent);
    if (columns.tableofcontents < 0)
        return;
    const std::string_view toc = row.columnTextView(columns.tableofcontents);
    if (toc.empty())
        return;
    // Assigned only once the text has parsed; a table nested absurdly deep counts as none.
    if (auto parsed = tryParseJSON(toc))
        TableOfContents = std::move(*parsed);
}

}  // namespace tsd
