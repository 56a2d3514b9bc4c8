// The category tree's cost on a documentation database: filling the tree from the reader's
// Loaded, and painting a window of rows with cached icons. Needs a display (run it under
// xvfb-run).
//
//   bench_tree DATABASE
// prints "nodes=N fill_ms=A paint_ms=B": the pages loaded, the time from Loaded to the
// filled tree, and the median of repeated full paints of a 234 x 542 list (the window's
// design size) scrolled into an expanded part of the tree, with a selected row.

#include <gtkmm/main.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/DocumentationDatabase.h"
#include "browser/CategoryTree.h"
#include "browser/CategoryTreeView.h"
#include "components/TessaronFontAwesome.h"
#include "components/TessaronSVG.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 234, kHeight = 542, kRowHeight = 28, kPaints = 50;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    return done();
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATABASE\n", argv[0]);
        return 2;
    }
    Gtk::Main kit(argc, argv);
    using tsd::CategoryTreeView;
    tsd::ui::HierarchicalListBox list(kRowHeight);
    list.RowExpanded = [](tsd::ui::HierarchicalListBox& l, std::int64_t row) {
        CategoryTreeView::expand(l, row);
    };

    auto reader = tsd::DocumentationDatabase::create(std::filesystem::path(argv[1]));
    double fillMs = -1;
    std::string failure;
    reader->Loaded = [&](tsd::DocumentationDatabase& sender) {
        const auto start = Clock::now();
        CategoryTreeView::fill(list, sender.Items);
        fillMs = msSince(start);
    };
    reader->LoadFailed = [&](tsd::DocumentationDatabase&, const std::string& message) {
        failure = message.empty() ? "the database did not load" : message;
    };
    reader->Start();
    if (!waitFor([&] { return fillMs >= 0 || !failure.empty(); }, std::chrono::seconds(300))) {
        std::fprintf(stderr, "the database did not load in time\n");
        return 1;
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }

    // Icons rendered once, as the window does outside its paints.
    using FA = tsd::TessaronFontAwesome;
    FA::Instance();
    tsd::TessaronSVG::Initialize();
    if (!waitFor([] { return tsd::TessaronSVG::IsInitialized(); }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "the SVG renderer did not start\n");
        return 1;
    }
    CategoryTreeView::Icons icons;
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const auto& icon = tsd::CategoryTree::kIcons[i];
        icons[i] = FA::Render(FA::IconTypes::Solid, icon.name, icon.color, 24, 24);
        if (!icons[i]) {
            std::fprintf(stderr, "the icon %s did not render\n", icon.name);
            return 1;
        }
    }

    // A window of mixed rows: the first page with children opened two levels deep.
    for (std::int64_t row = 0; row <= list.LastRowIndex(); ++row) {
        if (list.RowExpandableAt(row)) {
            list.RowExpandedAt(row, true);
            if (row + 1 <= list.LastRowIndex() && list.RowExpandableAt(row + 1))
                list.RowExpandedAt(row + 1, true);
            list.ScrollPosition(row);
            list.SelectedRowIndex(std::min(row + 2, list.LastRowIndex()));
            break;
        }
    }
    list.PaintCellBackground = [](tsd::ui::HierarchicalListBox& l, tsd::ui::CellGraphics& g,
                                  std::int64_t row, std::int64_t) {
        return CategoryTreeView::paintCellBackground(l, g, row, false);
    };
    list.PaintCellText = [&](tsd::ui::HierarchicalListBox& l, tsd::ui::CellGraphics& g,
                             std::int64_t row, std::int64_t column, double x, double y) {
        return CategoryTreeView::paintCellText(l, g, row, column, x, y, false, icons);
    };
    list.PaintDisclosureWidget = [](tsd::ui::HierarchicalListBox& l, tsd::ui::CellGraphics& g,
                                    std::int64_t row, double& x, double& y, double& w, double& h) {
        return CategoryTreeView::paintDisclosureWidget(l, g, row, x, y, w, h, false);
    };

    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kWidth, kHeight);
    std::vector<double> paints;
    for (int i = 0; i < kPaints + 3; ++i) {
        auto cr = Cairo::Context::create(surface);
        const auto start = Clock::now();
        list.paint(cr, kWidth, kHeight);
        surface->flush();
        if (i >= 3)  // the first paints warm the font caches
            paints.push_back(msSince(start));
    }
    std::sort(paints.begin(), paints.end());
    std::printf("nodes=%zu fill_ms=%.3f paint_ms=%.3f\n", tsd::countNodes(reader->Items), fillMs,
                paints[paints.size() / 2]);
    reader->Close();
    return 0;
}
