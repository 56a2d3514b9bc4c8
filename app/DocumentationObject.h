#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

}  // namespace tsd
