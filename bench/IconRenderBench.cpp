// The cost of drawing one icon through the SVG renderer's hidden web view, as the icon
// button does when its glyph changes, and of the button's paint, which only draws the
// glyph it keeps. A large render shows the margin left to the renderer's time budget.
// Needs a display (run it under xvfb-run).
//
//   bench_icon_render [ROUNDS]
// prints one line per kind of render: median, mean and 95th percentile in milliseconds.

#include <gtkmm/main.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <vector>

#include "components/TessaronFontAwesome.h"
#include "components/TessaronMaterialIcons.h"
#include "components/TessaronMaterialIconsButton.h"
#include "components/TessaronSVG.h"

namespace {
using Clock = std::chrono::steady_clock;

bool waitReady() {
    tsd::TessaronSVG::Initialize();
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!tsd::TessaronSVG::IsInitialized() && Clock::now() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
    }
    return tsd::TessaronSVG::IsInitialized();
}

void measure(const char* name, int rounds, const std::function<bool()>& render) {
    for (int i = 0; i < 10; ++i)
        render();  // warm up
    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (!render())
            ++failed;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size();
    std::printf("%-34s median_ms=%.3f mean_ms=%.3f p95_ms=%.3f rounds=%d failed=%d\n", name,
                ms[ms.size() / 2], mean, ms[ms.size() * 95 / 100], rounds, failed);
}
}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    Gtk::Main kit(argc, argv);
    using FA = tsd::TessaronFontAwesome;
    using MI = tsd::TessaronMaterialIcons;
    FA::Instance();
    MI::Instance();
    if (!waitReady()) {
        std::fprintf(stderr, "the SVG renderer did not start\n");
        return 1;
    }

    const std::string folder =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512"><path d="M64 480H448c35.3 0 64-28.7 64-64V160c0-35.3-28.7-64-64-64H288c-10.1 0-19.6-4.7-25.6-12.8L243.2 57.6C231.1 41.5 212.1 32 192 32H64C28.7 32 0 60.7 0 96V416c0 35.3 28.7 64 64 64z"/></svg>)";
    measure("TessaronSVG::Render 24x24", rounds,
            [&] { return bool(tsd::TessaronSVG::Render(folder, 24, 24)); });
    measure("TessaronFontAwesome::Render 24x24", rounds, [] {
        return bool(FA::Render(FA::IconTypes::Solid, "folder", tsd::Color(0x2596BE), 24, 24));
    });
    measure("TessaronMaterialIcons::Render 24x24", rounds, [] {
        return bool(MI::Render(MI::IconCategories::Action, MI::IconTypes::Filled, "settings",
                               tsd::Color(0xFFFFFF), 24, 24));
    });
    tsd::TessaronMaterialIconsButton button;
    button.IconName("settings");
    button.Padding(8);
    button.BorderRadius(8);
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 24, 24);
    auto context = Cairo::Context::create(surface);
    measure("TessaronSVG::Render 1500x1500", std::max(1, rounds / 25),
            [&] { return bool(tsd::TessaronSVG::Render(folder, 1500, 1500)); });
    measure("icon button glyph 24x24", rounds, [&] {
        button.renderGlyph(24, 24, 1);
        return bool(button.icon());
    });
    measure("icon button paint 24x24", rounds, [&] {
        button.paint(context, 24, 24, 1);
        return bool(button.icon());
    });
    return 0;
}
