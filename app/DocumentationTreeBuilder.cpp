#include "app/DocumentationTreeBuilder.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <regex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "toolkit/RuntimeException.h"

namespace tsd {

namespace {
constexpr const char* kTopQuery = "SELECT * FROM objects WHERE parent IS NULL";
constexpr const char* kChildQuery = "SELECT * FROM objects WHERE parent = ?";

// How SQLite answers a query: by scanning the table in rowid order, or through an index
// (rows then come in that index's order).
struct AccessPath {
    enum class Kind { Scan, Index, Unknown } kind = Kind::Unknown;
    std::string index;
};

AccessPath accessPathOf(SQLiteDatabase& db, const std::string& query) {
    auto plan = db.prepare("EXPLAIN QUERY PLAN " + query);
    AccessPath path;
    int steps = 0;
    static const std::regex scan(R"(^SCAN (TABLE )?objects$)");
    // Both "parent = ?" and "parent IS NULL" read as an equality lookup.
    static const std::regex index(
        R"(^SEARCH (TABLE )?objects USING (COVERING )?INDEX (.+) \(parent=\?\)$)");
    while (plan.step()) {
        if (++steps > 1)
            return {};  // anything more elaborate: do it the classic way
        const std::string detail = plan.columnText(plan.requireColumn("detail"));
        std::smatch m;
        if (std::regex_match(detail, scan)) {
            path.kind = AccessPath::Kind::Scan;
        } else if (std::regex_match(detail, m, index)) {
            path.kind = AccessPath::Kind::Index;
            path.index = m[3];
        }
    }
    return path;
}

std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// The rowids of the rows that `where` selects, in the order of `index`.
std::vector<std::int64_t> rowidsInIndexOrder(SQLiteDatabase& db, const std::string& index,
                                             const char* where) {
    auto stmt =
        db.prepare("SELECT _rowid_ FROM objects INDEXED BY " + quoted(index) + " WHERE " + where);
    std::vector<std::int64_t> rowids;
    while (stmt.step())
        rowids.push_back(stmt.columnInt64(0));
    return rowids;
}

}  // namespace

using Row = DocumentationTreeBuilder::Row;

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

DocumentationNodes DocumentationTreeBuilder::build() {
    if (auto nodes = buildSinglePass())
        return std::move(*nodes);
    return buildPerNode();
}

DocumentationNodes DocumentationTreeBuilder::buildPerNode() {
    // Depth-first, pre-order, exactly as one query per node gives it, but with an
    // explicit stack (deep trees cannot overflow ours) and a guard against revisiting an
    // id that is already on the path (duplicate ids would otherwise recurse forever).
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
        // A negative id would ask for the top level again; such a node stays a leaf.
        if (node->ID < 0)
            continue;
        auto children = childrenQuery(db_, node->ID);
        auto columns = DocumentationObject::Columns::locate(children);
        onPath.insert(node->ID);
        stack.push_back({node, std::move(children), columns});
    }
    return items;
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

std::optional<DocumentationTreeBuilder::ScanPart> DocumentationTreeBuilder::scanRows(
    SQLiteDatabase& db, std::optional<std::pair<std::int64_t, std::int64_t>> range,
    bool wantLinks) const {
    ScanPart part;
    SQLiteStatement scan(nullptr);
    try {
        scan = db.prepare(range ? "SELECT _rowid_ AS tsd_rowid_, * FROM objects NOT INDEXED "
                                  "WHERE _rowid_ BETWEEN ? AND ?"
                                : "SELECT _rowid_ AS tsd_rowid_, * FROM objects NOT INDEXED");
    } catch (const DatabaseException&) {
        return std::nullopt;  // a table without rowids
    }
    if (range)
        scan.bind(1, range->first).bind(2, range->second);
    auto columns = DocumentationObject::Columns::locate(scan);
    if (columns.id == 0 || columns.name == 0 || columns.content == 0 || columns.parent <= 0) {
        return std::nullopt;
    }
    while (scan.step()) {
        checkStop();
        const auto parentType = scan.columnType(columns.parent);
        // `parent = ?` with an integer matches stored integers; other storage classes
        // follow SQLite's comparison rules, which only the query itself reproduces.
        if (parentType != SQLiteStatement::Type::Integer &&
            parentType != SQLiteStatement::Type::Null) {
            return std::nullopt;
        }
        const bool topLevel = parentType == SQLiteStatement::Type::Null;
        if (!topLevel && wantLinks) {
            part.links.emplace_back(scan.columnInt64(columns.parent), part.rows.size());
        }
        part.rows.push_back(
            {scan.columnInt64(0), std::make_shared<DocumentationObject>(scan, columns), topLevel});
    }
    return part;
}

std::optional<DocumentationNodes> DocumentationTreeBuilder::buildSinglePass() {
    const AccessPath topPath = accessPathOf(db_, kTopQuery);
    const AccessPath childPath = accessPathOf(db_, kChildQuery);
    if (topPath.kind == AccessPath::Kind::Unknown || childPath.kind == AccessPath::Kind::Unknown) {
        return std::nullopt;
    }

    // One scan in rowid order, the order a table scan gives every query. Large tables are
    // scanned in consecutive rowid ranges on several connections at once: the cost is
    // mostly copying page contents and touching fresh memory, which spreads over cores.
    std::vector<Row> rows;
    // (parent id, row) for every row with a parent, in the order the children query
    // would return them; sorted stably by parent below.
    std::vector<std::pair<std::int64_t, std::size_t>> links;
    {
        const bool wantLinks = childPath.kind == AccessPath::Kind::Scan;
        std::vector<ScanPart> parts(1);
        const auto ranges = rowidRanges();
        if (ranges.size() <= 1) {
            auto part = scanRows(db_, std::nullopt, wantLinks);
            if (!part)
                return std::nullopt;
            parts[0] = std::move(*part);
        } else {
            parts.resize(ranges.size());
            std::vector<std::exception_ptr> errors(ranges.size());
            std::vector<char> usable(ranges.size(), 0);
            std::vector<std::thread> workers;
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                workers.emplace_back([&, i] {
                    try {
                        SQLiteDatabase own(db_.file(), SQLiteDatabase::Mode::ReadOnly);
                        auto part = scanRows(own, ranges[i], wantLinks);
                        if (part) {
                            parts[i] = std::move(*part);
                            usable[i] = 1;
                        }
                    } catch (...) {
                        errors[i] = std::current_exception();
                    }
                });
            }
            for (auto& worker : workers)
                worker.join();
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                if (errors[i])
                    std::rethrow_exception(errors[i]);
                if (!usable[i])
                    return std::nullopt;
            }
        }
        std::size_t total = 0;
        for (const auto& part : parts)
            total += part.rows.size();
        rows.reserve(total);
        for (auto& part : parts) {
            const std::size_t offset = rows.size();
            for (auto& link : part.links)
                links.emplace_back(link.first, link.second + offset);
            std::move(part.rows.begin(), part.rows.end(), std::back_inserter(rows));
        }
    }

    // Index order is only needed when SQLite would answer through an index.
    std::unordered_map<std::int64_t, std::size_t> byRowid;
    if (topPath.kind == AccessPath::Kind::Index || childPath.kind == AccessPath::Kind::Index) {
        byRowid.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            byRowid.emplace(rows[i].rowid, i);
    }
    std::vector<std::size_t> top;
    if (topPath.kind == AccessPath::Kind::Scan) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].topLevel)
                top.push_back(i);
        }
    } else {
        for (auto rowid : rowidsInIndexOrder(db_, topPath.index, "parent IS NULL")) {
            top.push_back(byRowid.at(rowid));
        }
    }
    if (childPath.kind == AccessPath::Kind::Index) {
        for (auto rowid : rowidsInIndexOrder(db_, childPath.index, "parent IS NOT NULL")) {
            const std::size_t at = byRowid.at(rowid);
            links.emplace_back(rows[at].node->Parent, at);
        }
    }
    std::stable_sort(links.begin(), links.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto childrenOf = [&](std::int64_t id) {
        auto first =
            std::lower_bound(links.begin(), links.end(), id,
                             [](const auto& link, std::int64_t v) { return link.first < v; });
        auto last = first;
        while (last != links.end() && last->first == id)
            ++last;
        return std::make_pair(first, last);
    };

    // Link depth-first from the top, placing each row at most once: the first node
    // reached with an id takes its children; negative ids stay leaves.
    DocumentationNodes items;
    items.reserve(top.size());
    std::vector<std::size_t> pending;
    for (std::size_t t : top) {
        rows[t].placed = true;
        items.push_back(rows[t].node);
        pending.push_back(t);
        while (!pending.empty()) {
            const std::size_t at = pending.back();
            pending.pop_back();
            auto& node = rows[at].node;
            if (node->ID < 0)
                continue;
            auto [first, last] = childrenOf(node->ID);
            if (first == last)
                continue;
            node->Children.reserve(static_cast<std::size_t>(last - first));
            for (auto link = first; link != last; ++link) {
                const std::size_t c = link->second;
                if (rows[c].placed)
                    continue;
                rows[c].placed = true;
                rows[c].node->ParentRef = node;
                node->Children.push_back(rows[c].node);
                pending.push_back(c);
            }
        }
    }
    return items;
}

}  // namespace tsd
