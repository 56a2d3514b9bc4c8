// Loads a documentation database exactly as the browser window does (start the reader,
// wait for Loaded on a main loop).
//
//   bench_documentation_load FILE
// compares the load with one plain read of every column of every row of the same file;
// prints: nodes=N top=T load_ms=X scan_ms=Y ratio=X/Y
// and a second line with the cost of fresh memory for the kept content, peak resident
// memory and its ratio to the content size.
//
//   bench_documentation_load --dump FILE
// prints the loaded tree, one page a line, depth-first in Items/Children order: the
// depth in tabs, then the name. Two readers of one file compare with diff.
//
//   bench_documentation_load
// writes the same 20,000 pages as a table with an INTEGER parent, with a TEXT parent
// and as a WITHOUT ROWID table (none with an index on parent), then once more with an
// index on parent, and prints the load time of each: table=... nodes=N load_ms=X.

#include <glib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/DocumentationDatabase.h"
#include "bench/BenchLoad.h"
#include "toolkit/SQLiteDatabase.h"

namespace {
using tsd::bench::Clock;
using tsd::bench::load;
using tsd::bench::msSince;

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int dump(const std::filesystem::path& file) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto reader = load(file, loop);
    g_main_loop_unref(loop);
    if (!reader)
        return 1;
    std::string line;
    tsd::forEachNode(reader->Items, [&](const tsd::DocumentationObject& node, std::size_t depth) {
        line.assign(depth, '\t');
        line += node.Name;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    });
    reader->Close();
    return 0;
}

// 20,000 pages under 20 top-level pages, ids shuffled against insertion order, written
// as three tables that differ only in how `parent` is declared and stored.
int schemas() {
    struct Table {
        const char* label;
        const char* create;
    } tables[] = {
        {"integer_parent",
         "CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT, content TEXT, "
         "parent INTEGER, tableofcontents TEXT)"},
        {"text_parent",
         "CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT, content TEXT, "
         "parent TEXT, tableofcontents TEXT)"},
        {"without_rowid",
         "CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT, content TEXT, "
         "parent INTEGER, tableofcontents TEXT) WITHOUT ROWID"},
        // For comparison: the children query answered through an index.
        {"integer_parent_indexed",
         "CREATE TABLE objects (id INTEGER PRIMARY KEY, name TEXT, content TEXT, "
         "parent INTEGER, tableofcontents TEXT); CREATE INDEX objects_parent ON objects(parent)"},
    };
    constexpr std::int64_t kPages = 20000;
    std::mt19937 rng(42);
    std::vector<std::int64_t> ids(kPages);
    for (std::int64_t i = 0; i < kPages; ++i)
        ids[static_cast<std::size_t>(i)] = i + 1;
    std::shuffle(ids.begin(), ids.end(), rng);
    // Page i hangs under one of the pages before it; the first 20 are the top level.
    std::vector<std::int64_t> parentOf(kPages, -1);
    for (std::int64_t i = 20; i < kPages; ++i)
        parentOf[static_cast<std::size_t>(i)] =
            std::uniform_int_distribution<std::int64_t>(0, i - 1)(rng);
    std::vector<std::size_t> insertOrder(kPages);
    for (std::size_t i = 0; i < insertOrder.size(); ++i)
        insertOrder[i] = i;
    std::shuffle(insertOrder.begin(), insertOrder.end(), rng);

    const auto folder =
        std::filesystem::temp_directory_path() / ("tsd-load-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int status = 0;
    for (const auto& table : tables) {
        const auto file = folder / (std::string(table.label) + ".sqlite");
        {
            tsd::SQLiteDatabase db(file, tsd::SQLiteDatabase::Mode::ReadWriteCreate);
            db.execute(table.create);
            db.execute("BEGIN");
            auto insert = db.prepare("INSERT INTO objects VALUES (?,?,?,?,?)");
            for (std::size_t i : insertOrder) {
                insert.reset();
                const std::string name = "Page " + std::to_string(i);
                insert.bind(1, ids[i]).bind(2, name).bind(3, "<p>" + name + " body</p>");
                if (parentOf[i] < 0) {
                    insert.bindNull(4);
                } else {
                    insert.bind(4, ids[static_cast<std::size_t>(parentOf[i])]);
                }
                insert.bind(5, i % 3 ? "" : R"({"Intro":[],"More":["A","B"]})");
                insert.step();
            }
            db.execute("COMMIT");
        }
        double best = 1e300;
        std::size_t nodes = 0;
        for (int run = 0; run < 3; ++run) {
            const auto start = Clock::now();
            auto reader = load(file, loop);
            if (!reader) {
                status = 1;
                break;
            }
            best = std::min(best, msSince(start));
            nodes = tsd::countNodes(reader->Items);
            reader->Close();
        }
        std::printf("table=%s nodes=%zu load_ms=%.1f\n", table.label, nodes, best);
    }
    g_main_loop_unref(loop);
    std::filesystem::remove_all(folder);
    return status;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 1)
        return schemas();
    if (argc == 3 && std::string(argv[1]) == "--dump")
        return dump(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [--dump] [DATABASE]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path file = argv[1];

    // Warm the page cache so both timings read from memory.
    double contentBytes = 0;
    {
        tsd::SQLiteDatabase db(file, tsd::SQLiteDatabase::Mode::ReadOnly);
        auto stmt = db.prepare(
            "SELECT sum(length(CAST(content AS BLOB))) + "
            "sum(length(CAST(name AS BLOB))) + "
            "sum(length(CAST(tableofcontents AS BLOB))) FROM objects");
        stmt.step();
        contentBytes = static_cast<double>(stmt.columnInt64(0));
    }

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::size_t nodes = 0, top = 0;
    double rssMb = 0;
    // Each figure is the best of a few runs: the machine may be busy with other work.
    double loadMs = 1e300;
    for (int run = 0; run < 3; ++run) {
        const auto loadStart = Clock::now();
        auto reader = load(file, loop);
        if (!reader)
            return 1;
        loadMs = std::min(loadMs, msSince(loadStart));
        if (run == 0)
            rssMb = peakRssMb();  // one tree in memory, as in the browser
        nodes = tsd::countNodes(reader->Items);
        top = reader->Items.size();
        reader->Close();
    }
    g_main_loop_unref(loop);

    double scanMs = 1e300;
    for (int run = 0; run < 3; ++run) {
        const auto scanStart = Clock::now();
        tsd::SQLiteDatabase db(file, tsd::SQLiteDatabase::Mode::ReadOnly);
        auto stmt = db.prepare("SELECT * FROM objects");
        const int columns = stmt.columnCount();
        std::size_t bytes = 0;
        while (stmt.step()) {
            for (int c = 0; c < columns; ++c)
                bytes += stmt.columnText(c).size();
        }
        scanMs = std::min(scanMs, msSince(scanStart));
        if (bytes == 0 && nodes > 0)
            return 1;
    }

    // What it costs this machine just to hand out fresh memory for the content the tree
    // keeps (the plain scan frees every row and never pays it).
    double touchMs = 1e300;
    for (int run = 0; run < 3; ++run) {
        const std::size_t size = static_cast<std::size_t>(contentBytes);
        const auto touchStart = Clock::now();
        void* block =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            break;
        for (std::size_t at = 0; at < size; at += 4096)
            static_cast<volatile char*>(block)[at] = 1;
        touchMs = std::min(touchMs, msSince(touchStart));
        munmap(block, size);
    }

    const double contentMb = contentBytes / (1024.0 * 1024.0);
    std::printf("nodes=%zu top=%zu load_ms=%.1f scan_ms=%.1f ratio=%.2f\n", nodes, top, loadMs,
                scanMs, loadMs / scanMs);
    std::printf(
        "fresh_memory_ms=%.1f ratio_without_fresh_memory=%.2f peak_rss_mb=%.1f "
        "content_mb=%.1f rss_ratio=%.2f\n",
        touchMs, (loadMs - touchMs) / scanMs, rssMb, contentMb, rssMb / contentMb);
    return 0;
}
