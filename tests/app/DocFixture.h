#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tsd::test {

// Writes small documentation databases for tests.
struct DocRow {
    std::int64_t id;
    std::string name;
    std::optional<std::int64_t> parent;
    std::string tableofcontents = {};
    std::string content = {};
};

struct DocFixtureOptions {
    bool indexOnParent = false;
    // The table's declaration; the columns are inserted by name.
    std::string createTable =
        "CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT, content TEXT, parent INTEGER, "
        "tableofcontents TEXT)";
};

void writeDocDatabase(const std::filesystem::path& file, const std::vector<DocRow>& rows,
                      const DocFixtureOptions& options = {});

// A tree with `top` top-level pages, each with `fanout` children per level down to
// `depth` levels, with ids shuffled (seeded) and rows inserted in shuffled order.
std::vector<DocRow> shuffledTree(int top, int fanout, int depth, unsigned seed);

}  // namespace tsd::test
