// Loads a documentation database exactly as the browser window does (start the reader,
// wait for Loaded on a main loop) and compares the time with one plain read of every
// column of every row of the same file.
//
//   bench_documentation_load FILE
// prints: nodes=N top=T load_ms=X scan_ms=Y ratio=X/Y
// and a second line with the cost of fresh memory for the kept content, peak resident
// memory and its ratio to the content size.

#include <glib.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/DocumentationDatabase.h"
#include "toolkit/SQLiteDatabase.h"

namespace {
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::size_t countNodes(const tsd::DocumentationNodes& nodes) {
    std::size_t n = nodes.size();
    for (const auto& node : nodes)
        n += countNodes(node->Children);
    return n;
}

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATABASE\n", argv[0]);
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
    std::string failure;
    std::size_t nodes = 0, top = 0;
    double rssMb = 0;
    // Each figure is the best of a few runs: the machine may be busy with other work.
    double loadMs = 1e300;
    for (int run = 0; run < 3; ++run) {
        auto reader = tsd::DocumentationDatabase::create(file);
        reader->Loaded = [&](tsd::DocumentationDatabase&) { g_main_loop_quit(loop); };
        reader->LoadFailed = [&](tsd::DocumentationDatabase&, const std::string& message) {
            failure = message;
            g_main_loop_quit(loop);
        };
        const auto loadStart = Clock::now();
        reader->Start();
        g_main_loop_run(loop);
        loadMs = std::min(loadMs, msSince(loadStart));
        if (!failure.empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            return 1;
        }
        if (run == 0)
            rssMb = peakRssMb();  // one tree in memory, as in the browser
        nodes = countNodes(reader->Items);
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
