#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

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
    // `workers`: how many connections scan a large table at once (0: chosen from the
    // machine's cores; tables of a few thousand rows are scanned on one).
    explicit DocumentationTreeBuilder(SQLiteDatabase& db, const std::atomic<bool>* stop = nullptr,
                                      std::size_t workers = 0)
        : db_(db), stop_(stop), workers_(workers) {}

    // The children of `id`, or the top level for a negative id, in the order SQLite
    // returns them.
    static SQLiteStatement childrenQuery(SQLiteDatabase& db, std::int64_t id);

    DocumentationNodes build();
    DocumentationNodes buildPerNode();
    // None when this table's access path cannot be reproduced (then build per node).
    std::optional<DocumentationNodes> buildSinglePass();

    struct Row {
        std::int64_t rowid;
        std::shared_ptr<DocumentationObject> node;
        bool topLevel;
        bool placed = false;
    };

  private:
    struct ScanPart {
        std::vector<Row> rows;
        std::vector<std::pair<std::int64_t, std::size_t>> links;
    };
    void checkStop() const;
    std::vector<std::pair<std::int64_t, std::int64_t>> rowidRanges();
    std::optional<ScanPart> scanRows(SQLiteDatabase& db,
                                     std::optional<std::pair<std::int64_t, std::int64_t>> range,
                                     bool wantLinks) const;

    SQLiteDatabase& db_;
    const std::atomic<bool>* stop_;
    std::size_t workers_;
};

}  // namespace tsd
