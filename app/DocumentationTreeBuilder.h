#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "app/DocumentationObject.h"
#include "toolkit/SQLiteDatabase.h"

namespace tsd {

// Builds the page tree of a documentation database. Two ways give the same tree:
// - per node: one children query per page, in the reader's classic recursive order;
// - single pass: one scan of table objects, linked in memory. The per-node way is
//   quadratic when `parent` has no index (minutes for a few thousand pages), so the
//   reader uses the single pass wherever it can reproduce the query order exactly.
// Rows that break the tree's rules (negative ids, duplicate ids, cycles) never make
// either way loop: what cannot be placed is left out.
class DocumentationTreeBuilder {
public:
    explicit DocumentationTreeBuilder(SQLiteDatabase& db, const std::atomic<bool>* stop = nullptr)
        : db_(db), stop_(stop) {}

    // The children of `id`, or the top level for a negative id, in the order SQLite
    // returns them.
    static SQLiteStatement childrenQuery(SQLiteDatabase& db, std::int64_t id);

    DocumentationNodes build();
    DocumentationNodes buildPerNode();
    // None when this table's access path cannot be reproduced (then build per node).
    std::optional<DocumentationNodes> buildSinglePass();

private:
    void checkStop() const;

    SQLiteDatabase& db_;
    const std::atomic<bool>* stop_;
};

}  // namespace tsd
