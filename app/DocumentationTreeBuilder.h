#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/DocumentationObject.h"
#include "toolkit/SQLiteDatabase.h"

namespace tsd {

// Builds the page tree of a documentation database.
//
// The tree is defined by two queries: the top level is "SELECT * FROM objects WHERE
// parent IS NULL", and the children of a page are "SELECT * FROM objects WHERE parent =
// ?" with the page's id bound as an integer. Neither has an ORDER BY, so the order of
// Items and of every Children array is whatever order SQLite returns, and that order is
// what the reader must show: databases rely on it for the order of their chapters.
// Running the children query once per page gives that order by definition, but costs a
// full table scan per page when SQLite has no index to answer it with (a `parent`
// declared TEXT, no index at all): quadratic, minutes for a few thousand pages.
//
// So each query is started once and SQLite is asked (through the statement's full-scan
// counter, a documented figure, not the query-plan text) whether it has to scan; a
// scanning query is stopped after a few rows. The top level is kept from its own query
// unless that scans the same b-tree as the children query; the children take one of
// two paths:
// - lookup: SQLite answers through an index, so each query is cheap. The query runs
//   once per page that has children, exactly as written: the order is SQLite's own.
// - scan: SQLite walks one b-tree from start to end and returns the rows that match,
//   so the children of every page come in that b-tree's order. One pass over that
//   b-tree reads every row; which page a row belongs under is decided by SQLite
//   itself, by evaluating `parent = <integer>` on the row (the same comparison, with the
//   column's affinity and collation, as in the query). The b-tree is the table (rowid
//   order, or primary-key order for a WITHOUT ROWID table) unless an index holds every
//   column, in which case the statement's program names the one it opens.
// A table is never refused for its layout: a WITHOUT ROWID table scans in primary-key
// order, and when the scanned b-tree cannot be named, or this SQLite plans each value
// apart (sqlite_stat4), the lookup path is taken: exact, only slower.
// Rows that break the tree's rules (negative ids, duplicate ids, cycles) never make
// either path loop: each id takes its children once, at the first page met with it.
class DocumentationTreeBuilder {
  public:
    // `workers`: how many connections scan a large rowid table at once (0: chosen from
    // the machine's cores; tables of a few thousand rows are scanned on one).
    explicit DocumentationTreeBuilder(SQLiteDatabase& db, const std::atomic<bool>* stop = nullptr,
                                      std::size_t workers = 0)
        : db_(db), stop_(stop), workers_(workers) {}

    // The children of `id`, or the top level for a negative id, in the order SQLite
    // returns them.
    static SQLiteStatement childrenQuery(SQLiteDatabase& db, std::int64_t id);

    enum class Path { Lookup, Scan };
    // The whole tree. `taken`, when given, tells which path the children took.
    DocumentationNodes build(Path* taken = nullptr);
    // One children query per page, read literally: the reference the fast paths must
    // equal. Quadratic without an index; keeps one open result per level of depth.
    DocumentationNodes buildPerNode();

  private:
    struct Row {
        std::int64_t key;  // the id whose children query returns this row
        bool top;          // a row of the top-level query
        std::shared_ptr<DocumentationObject> node;
    };
    struct Probe {
        bool scanned;   // SQLite stepped through a full scan
        bool complete;  // the query ran to its end
    };
    void checkStop() const;
    // Runs `query`, keeping its rows in `rows` when given, unless it turns out to scan.
    Probe runUnlessScanning(SQLiteStatement& query, DocumentationNodes* rows);
    // The b-tree a scanning `query` reads: "" for the table, an index's name, or none
    // when that cannot be told.
    std::optional<std::string> scannedBtree(const char* query);
    std::vector<std::pair<std::int64_t, std::int64_t>> rowidRanges();
    std::vector<Row> scanRows(SQLiteDatabase& db, const std::string& from,
                              std::optional<std::pair<std::int64_t, std::int64_t>> range,
                              bool withTop) const;
    std::vector<Row> scanAll(const std::string& from, bool rowidTable, bool withTop);
    void linkByLookup(DocumentationNodes& items, SQLiteStatement& children);
    void linkByScan(DocumentationNodes& items, std::vector<Row> rows);

    SQLiteDatabase& db_;
    const std::atomic<bool>* stop_;
    std::size_t workers_;
};

}  // namespace tsd
