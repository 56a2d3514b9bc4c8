/*
 * Writes test databases whose objects table has the layout of a documentation database, and builds
 * shuffled page trees to fill it. shuffledTree first lays out the tree breadth-first with parents
 * as row indexes, then deals ids in a seeded random permutation, maps the parents onto those ids
 * and shuffles the row order, so ids, insertion order and tree order all differ. writeDocDatabase
 * takes any such rows and a table declaration and inserts them by column name.
 */
#include "DocFixture.h"

#include <algorithm>
#include <numeric>
#include <random>

#include "toolkit/SQLiteDatabase.h"

namespace tsd::test {

void writeDocDatabase(const std::filesystem::path& file, const std::vector<DocRow>& rows,
                      const DocFixtureOptions& options) {
    // Removes any earlier file so each call starts empty; CREATE TABLE would otherwise fail on the
    // existing table.
    std::filesystem::remove(file);
    SQLiteDatabase db(file, SQLiteDatabase::Mode::ReadWriteCreate);
    db.execute(options.createTable);
    if (options.indexOnParent)
        db.execute("CREATE INDEX objects_parent ON objects(parent)");
    // One transaction for all rows, so inserting many thousands of pages does not commit each row
    // on its own.
    db.execute("BEGIN");
    auto insert = db.prepare(
        "INSERT INTO objects (id, name, content, parent, tableofcontents) VALUES (?,?,?,?,?)");
    for (const auto& row : rows) {
        // Resetting lets the single prepared statement be rebound and stepped again for each row.
        insert.reset();
        insert.bind(1, row.id).bind(2, row.name).bind(3, row.content);
        if (row.parent) {
            insert.bind(4, *row.parent);
        } else {
            // A top-level page stores NULL, not zero, as its parent.
            insert.bindNull(4);
        }
        insert.bind(5, row.tableofcontents);
        insert.step();
    }
    db.execute("COMMIT");
}

std::vector<DocRow> shuffledTree(int top, int fanout, int depth, unsigned seed) {
    std::vector<DocRow> rows;
    // Indexes rather than references, since rows grows and may move its elements while the tree is
    // built.
    std::vector<std::pair<std::int64_t, int>> level;  // (index into rows, depth)
    for (int t = 0; t < top; ++t) {
        // The id 0 is a placeholder replaced once ids are dealt below.
        rows.push_back({0, "Top " + std::to_string(t), std::nullopt});
        level.emplace_back(rows.size() - 1, 1);
    }
    // level grows while it is walked, so the walk is breadth-first; for top 4, fanout 3, depth 4
    // it yields 4 + 12 + 36 + 108 = 160 rows.
    for (std::size_t i = 0; i < level.size(); ++i) {
        auto [at, d] = level[i];
        if (d >= depth)
            continue;
        for (int c = 0; c < fanout; ++c) {
            // The parent is still the index of the row in rows, not an id.
            rows.push_back({0, rows[at].name + "." + std::to_string(c), at});
            level.emplace_back(rows.size() - 1, d + 1);
        }
    }
    // Give ids in a random permutation, remap parents, and shuffle insertion order.
    std::mt19937 rng(seed);
    std::vector<std::int64_t> ids(rows.size());
    std::iota(ids.begin(), ids.end(), 1);
    std::shuffle(ids.begin(), ids.end(), rng);
    for (auto& row : rows) {
        // Turns the parent's row index into that row's new id, ids[index].
        if (row.parent)
            row.parent = ids[*row.parent];
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].id = ids[i];
        rows[i].content = "<p>Page " + rows[i].name + "</p>";
        // Every third row gets a small JSON table of contents; the others get none.
        rows[i].tableofcontents = i % 3 == 0 ? R"({"Intro":[],"More":["A","B"]})" : "";
    }
    // Shuffled after the ids are dealt, so insertion order follows neither ids nor the tree.
    std::shuffle(rows.begin(), rows.end(), rng);
    return rows;
}

}  // namespace tsd::test
