#include "app/DocumentationTreeBuilder.h"

#include <sqlite3.h>

#include <regex>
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
    static const std::regex index(R"(^SEARCH (TABLE )?objects USING (COVERING )?INDEX (.+) \(parent[=>]\?\)$)");
    static const std::regex indexNull(R"(^SEARCH (TABLE )?objects USING (COVERING )?INDEX (.+) \(parent=\?\)$)");
    while (plan.step()) {
        if (++steps > 1) return {};  // anything more elaborate: do it the classic way
        const std::string detail = plan.columnText(plan.requireColumn("detail"));
        std::smatch m;
        if (std::regex_match(detail, scan)) {
            path.kind = AccessPath::Kind::Scan;
        } else if (std::regex_match(detail, m, index) || std::regex_match(detail, m, indexNull)) {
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
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// The rowids of the rows that `where` selects, in the order of `index`.
std::vector<std::int64_t> rowidsInIndexOrder(SQLiteDatabase& db, const std::string& index,
                                             const char* where) {
    auto stmt = db.prepare("SELECT _rowid_ FROM objects INDEXED BY " + quoted(index) + " WHERE " +
                           where);
    std::vector<std::int64_t> rowids;
    while (stmt.step()) rowids.push_back(stmt.columnInt64(0));
    return rowids;
}

struct Row {
    std::int64_t rowid;
    std::shared_ptr<DocumentationObject> node;
    bool topLevel;
    bool placed = false;
};
}  // namespace

void DocumentationTreeBuilder::checkStop() const {
    if (stop_ && stop_->load(std::memory_order_relaxed)) {
        throw DatabaseException("The documentation database was closed while loading.",
                                SQLITE_INTERRUPT);
    }
}

SQLiteStatement DocumentationTreeBuilder::childrenQuery(SQLiteDatabase& db, std::int64_t id) {
    if (id < 0) return db.prepare(kTopQuery);
    auto stmt = db.prepare(kChildQuery);
    stmt.bind(1, id);
    return stmt;
}

DocumentationNodes DocumentationTreeBuilder::build() {
    if (auto nodes = buildSinglePass()) return std::move(*nodes);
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
            if (level.node) onPath.erase(level.node->ID);
            stack.pop_back();
            continue;
        }
        auto node = std::make_shared<DocumentationObject>(level.result, level.columns);
        if (level.node) {
            if (onPath.count(node->ID)) continue;  // its own ancestor: cannot be placed
            node->ParentRef = level.node;
            level.node->Children.push_back(node);
        } else {
            items.push_back(node);
        }
        // A negative id would ask for the top level again; such a node stays a leaf.
        if (node->ID < 0) continue;
        auto children = childrenQuery(db_, node->ID);
        auto columns = DocumentationObject::Columns::locate(children);
        onPath.insert(node->ID);
        stack.push_back({node, std::move(children), columns});
    }
    return items;
}

std::optional<DocumentationNodes> DocumentationTreeBuilder::buildSinglePass() {
    const AccessPath topPath = accessPathOf(db_, kTopQuery);
    const AccessPath childPath = accessPathOf(db_, kChildQuery);
    if (topPath.kind == AccessPath::Kind::Unknown || childPath.kind == AccessPath::Kind::Unknown) {
        return std::nullopt;
    }

    // One scan in rowid order, the order a table scan gives every query.
    std::vector<Row> rows;
    std::unordered_map<std::int64_t, std::size_t> byRowid;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> childrenOf;
    {
        SQLiteStatement scan(nullptr);
        try {
            scan = db_.prepare("SELECT _rowid_ AS tsd_rowid_, * FROM objects NOT INDEXED");
        } catch (const DatabaseException&) {
            return std::nullopt;  // a table without rowids
        }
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
            Row row{scan.columnInt64(0), std::make_shared<DocumentationObject>(scan, columns),
                    parentType == SQLiteStatement::Type::Null};
            const std::size_t at = rows.size();
            byRowid.emplace(row.rowid, at);
            if (!row.topLevel && childPath.kind == AccessPath::Kind::Scan) {
                childrenOf[scan.columnInt64(columns.parent)].push_back(at);
            }
            rows.push_back(std::move(row));
        }
    }

    std::vector<std::size_t> top;
    if (topPath.kind == AccessPath::Kind::Scan) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].topLevel) top.push_back(i);
        }
    } else {
        for (auto rowid : rowidsInIndexOrder(db_, topPath.index, "parent IS NULL")) {
            top.push_back(byRowid.at(rowid));
        }
    }
    if (childPath.kind == AccessPath::Kind::Index) {
        for (auto rowid : rowidsInIndexOrder(db_, childPath.index, "parent IS NOT NULL")) {
            const std::size_t at = byRowid.at(rowid);
            childrenOf[rows[at].node->Parent].push_back(at);
        }
    }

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
            if (node->ID < 0) continue;
            auto it = childrenOf.find(node->ID);
            if (it == childrenOf.end()) continue;
            for (std::size_t c : it->second) {
                if (rows[c].placed) continue;
                rows[c].placed = true;
                rows[c].node->ParentRef = node;
                node->Children.push_back(rows[c].node);
                pending.push_back(c);
            }
            childrenOf.erase(it);
        }
    }
    return items;
}

}  // namespace tsd
