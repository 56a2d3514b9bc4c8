#include "app/DocumentationTreeBuilder.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <thread>
#include <unordered_set>

#include "toolkit/RuntimeException.h"

namespace tsd {

namespace {
constexpr const char* kTopQuery = "SELECT * FROM objects WHERE parent IS NULL";
constexpr const char* kChildQuery = "SELECT * FROM objects WHERE parent = ?";

// The only integer a stored `parent` can equal is its own integer cast; whether it does
// is left to SQLite: `+ 0` strips the cast's affinity, so the comparison applies the
// column's affinity and collation exactly as it does to the bound parameter of the
// children query (a TEXT `parent` of "05" or "5.0" matches no page; a REAL 5.0 in a
// column without affinity matches page 5).
constexpr const char* kKeyColumn = "CAST(parent AS INTEGER)";
constexpr const char* kKeyMatches = "parent = (CAST(parent AS INTEGER) + 0)";

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// Preorder, first come first served: each id takes its children once, at the first page
// met with it; a negative id would name the top level and stays a leaf.
template <typename ChildrenOf>
void linkDepthFirst(DocumentationNodes& items, ChildrenOf&& childrenOf) {
    std::unordered_set<std::int64_t> expanded;
    DocumentationNodes pending(items.rbegin(), items.rend());
    while (!pending.empty()) {
        std::shared_ptr<DocumentationObject> node = std::move(pending.back());
        pending.pop_back();
        if (node->ID < 0 || !expanded.insert(node->ID).second)
            continue;
        childrenOf(node);
        std::copy(node->Children.rbegin(), node->Children.rend(), std::back_inserter(pending));
    }
}
}  // namespace

void DocumentationTreeBuilder::checkStop() const {
    if (stop_ && stop_->load(std::memory_order_relaxed)) {
        throw DatabaseException("The documentation database was closed while loading.",
                                SQLITE_INTERRUPT);
    }
}

SQLiteStatement DocumentationTreeBuilder::childrenQuery(SQLiteDatabase& db, std::int64_t id) {
    if (id < 0)
        return db.prepare(kTopQuery);
    auto stmt = db.prepare(kChildQuery);
    stmt.bind(1, id);
    return stmt;
}

DocumentationTreeBuilder::Probe DocumentationTreeBuilder::runUnlessScanning(
    SQLiteStatement& query, DocumentationNodes* rows) {
    // Stopped from SQLite's progress callback as soon as the statement steps through a
    // full scan: telling costs a few rows, not a pass over a table of gigabytes.
    sqlite3* db = db_.handle();
    struct Detach {
        sqlite3* db;
        ~Detach() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } detach{db};
    sqlite3_progress_handler(
        db, 64,
        [](void* stmt) -> int {
            return sqlite3_stmt_status(static_cast<sqlite3_stmt*>(stmt),
                                       SQLITE_STMTSTATUS_FULLSCAN_STEP, 0) > 0;
        },
        query.handle());
    auto scanned = [&] {
        return sqlite3_stmt_status(query.handle(), SQLITE_STMTSTATUS_FULLSCAN_STEP, 0) > 0;
    };
    try {
        // Located before the first row: a table without a column the pages need fails
        // even when it is empty.
        std::optional<DocumentationObject::Columns> columns;
        if (rows)
            columns = DocumentationObject::Columns::locate(query);
        while (query.step()) {
            checkStop();
            if (rows)
                rows->push_back(std::make_shared<DocumentationObject>(query, *columns));
        }
    } catch (const DatabaseException& e) {
        checkStop();  // an interrupt from Close is not ours
        if (e.errorNumber() != SQLITE_INTERRUPT || !scanned())
            throw;
        return {true, false};
    }
    return {scanned(), true};
}

DocumentationNodes DocumentationTreeBuilder::build(Path* taken) {
    DocumentationNodes items;
    auto top = db_.prepare(kTopQuery);
    const Probe topProbe = runUnlessScanning(top, &items);
    if (topProbe.complete && items.empty())
        return items;  // nothing can be reached
    // The plan does not depend on the bound value, so one run tells, unless this SQLite
    // keeps per-value statistics and the file carries them: then every page is asked.
    auto children = db_.prepare(kChildQuery);
    children.bind(1, std::int64_t{0});
    const bool scans =
        runUnlessScanning(children, nullptr).scanned &&
        !(sqlite3_compileoption_used("ENABLE_STAT4") &&
          db_.prepare("SELECT 1 FROM sqlite_schema WHERE name = 'sqlite_stat4'").step());
    const auto btree = scans ? scannedBtree(kChildQuery) : std::nullopt;
    if (taken)
        *taken = btree ? Path::Scan : Path::Lookup;
    // The top level comes from the same pass when its query scans the same b-tree.
    const bool topInPass = !topProbe.complete && btree && scannedBtree(kTopQuery) == btree;
    if (!topProbe.complete && !topInPass) {
        items.clear();
        auto again = db_.prepare(kTopQuery);
        const auto columns = DocumentationObject::Columns::locate(again);
        while (again.step()) {
            checkStop();
            items.push_back(std::make_shared<DocumentationObject>(again, columns));
        }
    }
    if (!btree) {
        linkByLookup(items, children);
        return items;
    }
    bool rowidTable = false;
    if (btree->empty()) {
        // Only rowid tables are split for parallel scanning; when in doubt, scan on one.
        try {
            auto kind = db_.prepare(
                "SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = 'objects' "
                "COLLATE NOCASE");
            rowidTable = kind.step() && kind.columnInt64(0) == 0;
        } catch (const DatabaseException&) {
        }
    }
    auto rows = scanAll(btree->empty() ? "NOT INDEXED" : "INDEXED BY " + quoted(*btree), rowidTable,
                        topInPass);
    if (topInPass) {
        items.clear();
        for (auto& row : rows) {
            if (row.top)
                items.push_back(std::move(row.node));
        }
        std::erase_if(rows, [](const Row& row) { return row.top; });
    }
    linkByScan(items, std::move(rows));
    return items;
}

void DocumentationTreeBuilder::linkByLookup(DocumentationNodes& items, SQLiteStatement& children) {
    // Most pages are leaves: ask only for the ids that some row names as its parent.
    std::unordered_set<std::int64_t> parents;
    {
        auto keys =
            db_.prepare(std::string("SELECT ") + kKeyColumn + " FROM objects WHERE " + kKeyMatches);
        while (keys.step()) {
            checkStop();
            parents.insert(keys.columnInt64(0));
        }
    }
    std::optional<DocumentationObject::Columns> columns;
    linkDepthFirst(items, [&](const std::shared_ptr<DocumentationObject>& node) {
        if (!parents.count(node->ID))
            return;
        children.reset();
        children.bind(1, node->ID);
        if (!columns)
            columns = DocumentationObject::Columns::locate(children);
        while (children.step()) {
            checkStop();
            auto child = std::make_shared<DocumentationObject>(children, *columns);
            child->ParentRef = node;
            node->Children.push_back(std::move(child));
        }
    });
}

std::optional<std::string> DocumentationTreeBuilder::scannedBtree(const char* query) {
    // A full scan of an index that lacks a column would need a table lookup per row;
    // SQLite only scans an index instead of the table when the index holds every column.
    auto indexes = db_.prepare(
        "SELECT name FROM pragma_index_list('objects') AS i WHERE NOT EXISTS ("
        " SELECT 1 FROM pragma_table_info('objects') AS t WHERE t.cid NOT IN ("
        "  SELECT cid FROM pragma_index_xinfo(i.name)))");
    std::vector<std::string> covering;
    while (indexes.step())
        covering.push_back(indexes.columnText(0));
    if (covering.empty())
        return std::string();
    // Only then read which b-trees the statement's program opens: the table's own root
    // page (a WITHOUT ROWID table's primary key included) means the table order.
    auto program = db_.prepare(std::string("EXPLAIN ") + query);
    auto owner = db_.prepare(
        "SELECT type, name FROM sqlite_schema WHERE rootpage = ? ORDER BY type = 'table' DESC");
    const int opcode = program.requireColumn("opcode");
    const int p2 = program.requireColumn("p2");
    bool table = false;
    while (program.step()) {
        if (program.columnText(opcode) != "OpenRead")
            continue;
        owner.reset();
        owner.bind(1, program.columnInt64(p2));
        if (!owner.step())
            continue;
        if (owner.columnText(0) == "table") {
            table = true;
            continue;
        }
        const std::string name = owner.columnText(1);
        if (std::find(covering.begin(), covering.end(), name) != covering.end())
            return name;
    }
    if (table)
        return std::string();
    return std::nullopt;
}

std::vector<std::pair<std::int64_t, std::int64_t>> DocumentationTreeBuilder::rowidRanges() {
    std::size_t workers = workers_;
    if (workers == 0)
        workers = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
    if (workers <= 1 || db_.file().empty())
        return {};
    auto bounds = db_.prepare("SELECT min(_rowid_), max(_rowid_), count(*) FROM objects");
    if (!bounds.step() || bounds.columnType(0) == SQLiteStatement::Type::Null)
        return {};
    const std::int64_t low = bounds.columnInt64(0);
    const std::int64_t high = bounds.columnInt64(1);
    // Small tables are not worth the threads (unless a caller asked for them).
    if (workers_ == 0 && bounds.columnInt64(2) < 4000)
        return {};
    const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    if (span < workers)
        return {};
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    std::int64_t from = low;
    for (std::size_t i = 0; i < workers; ++i) {
        const std::int64_t to = i + 1 == workers
                                    ? high
                                    : static_cast<std::int64_t>(static_cast<std::uint64_t>(low) +
                                                                span / workers * (i + 1));
        ranges.emplace_back(from, to);
        from = to + 1;
    }
    return ranges;
}

std::vector<DocumentationTreeBuilder::Row> DocumentationTreeBuilder::scanRows(
    SQLiteDatabase& db, const std::string& from,
    std::optional<std::pair<std::int64_t, std::int64_t>> range, bool withTop) const {
    std::string sql = std::string("SELECT ") + kKeyColumn +
                      " AS tsd_key_, parent IS NULL AS tsd_top_, * FROM objects " + from +
                      " WHERE (" + kKeyMatches + (withTop ? " OR parent IS NULL)" : ")");
    if (range)
        sql += " AND _rowid_ BETWEEN ?1 AND ?2";
    auto scan = db.prepare(sql);
    if (range)
        scan.bind(1, range->first).bind(2, range->second);
    const auto columns = DocumentationObject::Columns::locate(scan);
    std::vector<Row> rows;
    while (scan.step()) {
        checkStop();
        rows.push_back({scan.columnInt64(0), scan.columnInt64(1) != 0,
                        std::make_shared<DocumentationObject>(scan, columns)});
    }
    return rows;
}

std::vector<DocumentationTreeBuilder::Row> DocumentationTreeBuilder::scanAll(
    const std::string& from, bool rowidTable, bool withTop) {
    // A table shadowing the rowid with a column of that name cannot be split by rowid.
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    if (rowidTable && !db_.prepare("SELECT 1 FROM pragma_table_info('objects') "
                                   "WHERE name = '_rowid_' COLLATE NOCASE")
                           .step()) {
        ranges = rowidRanges();
    }
    if (ranges.size() <= 1)
        return scanRows(db_, from, std::nullopt, withTop);

    // Large tables are scanned in consecutive rowid ranges on several connections at
    // once: the cost is mostly copying page contents into fresh memory, which spreads
    // over cores. Concatenated in range order, the parts are the table's rowid order.
    std::vector<std::vector<Row>> parts(ranges.size());
    std::vector<std::exception_ptr> errors(ranges.size());
    {
        std::vector<std::jthread> workers;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            workers.emplace_back([&, i] {
                try {
                    SQLiteDatabase own(db_.file(), SQLiteDatabase::Mode::ReadOnly);
                    parts[i] = scanRows(own, from, ranges[i], withTop);
                } catch (...) {
                    errors[i] = std::current_exception();
                }
            });
        }
    }
    for (auto& error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
    std::vector<Row> rows;
    std::size_t total = 0;
    for (const auto& part : parts)
        total += part.size();
    rows.reserve(total);
    for (auto& part : parts)
        std::move(part.begin(), part.end(), std::back_inserter(rows));
    return rows;
}

void DocumentationTreeBuilder::linkByScan(DocumentationNodes& items, std::vector<Row> rows) {
    // Grouped by the page they belong under, each group still in b-tree order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.key < b.key; });
    linkDepthFirst(items, [&](const std::shared_ptr<DocumentationObject>& node) {
        auto first = std::lower_bound(rows.begin(), rows.end(), node->ID,
                                      [](const Row& row, std::int64_t id) { return row.key < id; });
        auto last = first;
        while (last != rows.end() && last->key == node->ID)
            ++last;
        node->Children.reserve(static_cast<std::size_t>(last - first));
        for (auto row = first; row != last; ++row) {
            row->node->ParentRef = node;
            node->Children.push_back(std::move(row->node));
        }
    });
}

DocumentationNodes DocumentationTreeBuilder::buildPerNode() {
    // Depth-first, pre-order, exactly as one query per node gives it, but with an
    // explicit stack and a guard against revisiting an id that is already on the path
    // (duplicate ids would otherwise recurse forever).
    struct Level {
        std::shared_ptr<DocumentationObject> node;  // none for the top level
        SQLiteStatement result;
        DocumentationObject::Columns columns;
    };
    DocumentationNodes items;
    std::vector<Level> stack;
    std::unordered_set<std::int64_t> onPath;
    {
        auto top = childrenQuery(db_, -1);
        auto columns = DocumentationObject::Columns::locate(top);
        stack.push_back({nullptr, std::move(top), columns});
    }
    while (!stack.empty()) {
        checkStop();
        Level& level = stack.back();
        if (!level.result.step()) {
            if (level.node)
                onPath.erase(level.node->ID);
            stack.pop_back();
            continue;
        }
        auto node = std::make_shared<DocumentationObject>(level.result, level.columns);
        if (level.node) {
            if (onPath.count(node->ID))
                continue;  // its own ancestor: cannot be placed
            node->ParentRef = level.node;
            level.node->Children.push_back(node);
        } else {
            items.push_back(node);
        }
        if (node->ID < 0)
            continue;
        auto children = childrenQuery(db_, node->ID);
        auto columns = DocumentationObject::Columns::locate(children);
        onPath.insert(node->ID);
        stack.push_back({node, std::move(children), columns});
    }
    return items;
}

}  // namespace tsd
