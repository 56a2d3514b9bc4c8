// Shows distinct pages of a documentation database one after another in one viewer, as
// the browser window does: build the page, hand it to the viewer through the window's
// base file, wait for the document and its layout.
//
//   bench_page_load FILE
// prints: pages=N first_ms=A median_ms=B p90_ms=C rss_growth_mb=D
// where the times run from asking for a page to its laid-out document, and the growth is
// the resident memory of this process after the last page minus that after the first.

#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/DocumentationDatabase.h"
#include "browser/PageBuilder.h"
#include "toolkit/FileSystem.h"
#include "toolkit/ui/HtmlViewer.h"

namespace {
using Clock = std::chrono::steady_clock;
// At most this many pages are timed; a database with fewer pages that have content times each of
// them once.
constexpr std::size_t kPages = 200;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads the VmRSS line of /proc/self/status, which gives kilobytes, and divides by 1024 to get
// megabytes. Returns 0 when no such line exists.
double residentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // rfind at position 0 is a prefix test; substr(6) drops the "VmRSS:" label, and stod skips
        // the spaces and stops before " kB".
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Walks depth-first, a parent before its children, and keeps only pages with non-empty Content. It
// still descends into pages without content.
void collectPages(const tsd::DocumentationNodes& nodes,
                  std::vector<const tsd::DocumentationObject*>& pages) {
    for (const auto& node : nodes) {
        if (!node->Content.empty())
            pages.push_back(node.get());
        collectPages(node->Children, pages);
    }
}

// Each iteration blocks until some event arrives, so the limit is only checked between events and
// a quiet loop can wait past it.
bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATABASE\n", argv[0]);
        return 2;
    }
    int kitArgc = 1;
    Gtk::Main kit(kitArgc, argv);

    auto reader = tsd::DocumentationDatabase::create(std::filesystem::path(argv[1]));
    bool loaded = false;
    std::string failure;
    // The callbacks are set before Start so that neither outcome is missed.
    reader->Loaded = [&](tsd::DocumentationDatabase&) { loaded = true; };
    reader->LoadFailed = [&](tsd::DocumentationDatabase&, const std::string& message) {
        failure = message.empty() ? "the database could not be read" : message;
    };
    reader->Start();
    if (!runUntil([&] { return loaded || !failure.empty(); }, std::chrono::seconds(120)) ||
        !failure.empty()) {
        // On a timeout failure is still empty, so the message ends after the colon.
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], failure.c_str());
        return 1;
    }
    std::vector<const tsd::DocumentationObject*> all;
    collectPages(reader->Items, all);
    if (all.empty()) {
        std::fprintf(stderr, "%s has no page with content\n", argv[1]);
        return 1;
    }
    // Pages spread over the whole database, each shown once.
    std::vector<const tsd::DocumentationObject*> pages;
    // With 1000 pages with content, count is 200 and i * 1000 / 200 picks pages 0, 5, …, 995. With
    // 150 pages, each page is picked in order.
    const std::size_t count = std::min(kPages, all.size());
    for (std::size_t i = 0; i < count; ++i)
        pages.push_back(all[i * all.size() / count]);

    const auto folder =
        std::filesystem::temp_directory_path() / ("bench_page_load." + std::to_string(getpid()));
    if (!tsd::FileSystem::ensurePrivateFolder(folder)) {
        std::fprintf(stderr, "cannot make %s\n", folder.c_str());
        return 1;
    }
    const auto base = folder / "index.html";

    Gtk::Window window;
    window.set_default_size(653, 625);
    tsd::ui::HtmlViewer viewer;
    window.add(viewer.widget());
    window.show_all();
    int completed = 0;
    viewer.signalDocumentComplete().connect([&](const std::string&) { ++completed; });

    std::vector<double> times;
    double rssAfterFirst = 0;
    const auto& builder = tsd::PageBuilder::standard();
    for (const auto* page : pages) {
        const auto start = Clock::now();
        // Only a completion counted after this snapshot belongs to the page being loaded.
        const int before = completed;
        viewer.loadPage(builder.build(page->Content, "light", ""), base);
        // Reading offsetHeight makes the viewer lay the document out; an empty result counts as
        // not shown.
        const bool shown = runUntil([&] { return completed > before; }, std::chrono::seconds(30)) &&
                           viewer.executeJavaScriptSync("document.body.offsetHeight").has_value();
        if (!shown) {
            std::fprintf(stderr, "page %lld was not shown\n", static_cast<long long>(page->ID));
            return 1;
        }
        times.push_back(msSince(start));
        // Memory is sampled after the first page, so the growth leaves out the viewer's own
        // start-up.
        if (times.size() == 1)
            rssAfterFirst = residentMb();
    }
    const double growth = residentMb() - rssAfterFirst;
    std::filesystem::remove_all(folder);

    // The first time is taken before sorting, because the sort reorders the times.
    const double first = times.front();
    std::sort(times.begin(), times.end());
    // The index is q × size clamped to the last element; with 200 times, 0.5 gives index 100 and
    // 0.9 gives index 180.
    const auto at = [&](double q) {
        return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))];
    };
    std::printf("pages=%zu first_ms=%.1f median_ms=%.1f p90_ms=%.1f rss_growth_mb=%.1f\n",
                times.size(), first, at(0.5), at(0.9), growth);
    return 0;
}
