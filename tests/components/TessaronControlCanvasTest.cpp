#include "components/TessaronControlCanvas.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <glibmm/main.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/ManualClock.h"
#include "support/MainLoop.h"
#include "support/Pixels.h"
#include "support/PointerEvents.h"
#include "toolkit/ui/FrameLayout.h"

namespace tsd {
namespace {

using Point = TessaronControlCanvas::Point;
using Log = std::vector<std::string>;

std::string at(const char* what, Point p) {
    return std::string(what) + " " + std::to_string(static_cast<int>(p.x)) + "," +
           std::to_string(static_cast<int>(p.y));
}

// A canvas whose toolkit notifications the test delivers itself, logging every event.
class ProbeCanvas : public test::PointerDriven<TessaronControlCanvas> {
  public:
    explicit ProbeCanvas(Clock& clock) : PointerDriven(clock) {
        Opening = [this] { log.push_back("opening"); };
        Paint = [this](const auto&) { log.push_back("paint"); };
        PointerDoublePress = [this](Point p) { log.push_back(at("double", p)); };
        PointerDown = [this](Point p) {
            log.push_back(at("down", p));
            return consumeDown;
        };
        PointerDrag = [this](Point p) {
            log.push_back(at("drag", p));
            return false;
        };
        PointerLongPress = [this](Point p) { log.push_back(at("long", p)); };
        PointerPress = [this](Point p) { log.push_back(at("press", p)); };
        PointerUp = [this](Point p) {
            log.push_back(at("up", p));
            return consumeUp;
        };
        Resized = [this] { log.push_back("resized"); };
    }

    Log log;
    bool consumeDown = false;
    bool consumeUp = false;
};

struct Step {
    char kind;  // d: down, m: motion, u: up, s: stall (the loop is busy: nothing fires)
    double atMs;
    double x = 0, y = 0;
};

struct GestureCase {
    const char* name;
    std::vector<Step> steps;
    Log expected;
    bool consumeDown = false;
    bool consumeUp = false;
};

TEST(TessaronControlCanvas, Gestures) {
    const GestureCase cases[] = {
        {"click", {{'d', 0, 5, 5}, {'u', 200, 5.7, 5.2}}, {"down 5,5", "up 5,5", "press 5,5"}},
        {"double press",
         {{'d', 0, 5, 5}, {'u', 100, 5, 5}, {'d', 250, 6, 6}, {'u', 300, 7, 7}},
         {"down 5,5", "up 5,5", "press 5,5", "down 6,6", "up 7,7", "double 7,7"}},
        {"second release 600 ms after the first press",
         {{'d', 0, 5, 5}, {'u', 100, 5, 5}, {'d', 550, 5, 5}, {'u', 600, 5, 5}},
         {"down 5,5", "up 5,5", "press 5,5", "down 5,5", "up 5,5", "press 5,5"}},
        {"long press", {{'d', 0, 3, 4}, {'u', 1200, 9, 9}}, {"down 3,4", "long 3,4", "up 9,9"}},
        {"movement of exactly 10 points is no drag",
         {{'d', 0, 0, 0}, {'m', 50, 6, 8}, {'u', 100, 6, 8}},
         {"down 0,0", "up 6,8", "press 6,8"}},
        {"drag beyond 10 points",
         {{'d', 0, 0, 0}, {'m', 50, 10, 1}, {'m', 60, 2, 2}, {'u', 100, 2, 2}},
         {"down 0,0", "drag 10,1", "up 2,2"}},
        {"a 1-point drag cancels the long press but not the press",
         {{'d', 0, 0, 0}, {'m', 50, 1, 0}, {'u', 900, 1, 0}},
         {"down 0,0", "up 1,0", "press 1,0"}},
        {"a 1-point drag, then a late release",
         {{'d', 0, 0, 0}, {'m', 50, 1, 0}, {'u', 1500, 1, 0}},
         {"down 0,0", "up 1,0"}},
        {"release after 1000 ms before the long press could run",
         {{'d', 0, 2, 2}, {'s', 1000}, {'u', 1000, 2, 2}},
         {"down 2,2", "up 2,2"}},
        {"release outside the canvas",
         {{'d', 0, 5, 5}, {'u', 10, -40, 300}},
         {"down 5,5", "up -40,300", "press -40,300"}},
        {"consumed down",
         {{'d', 0, 5, 5}, {'m', 10, 50, 50}, {'u', 1500, 5, 5}},
         {"down 5,5"},
         true},
        {"consumed up",
         {{'d', 0, 5, 5}, {'u', 10, 5, 5}, {'d', 100, 5, 5}, {'u', 110, 5, 5}},
         {"down 5,5", "up 5,5", "down 5,5", "up 5,5"},
         false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClock clock;
        const double start = clock.microseconds();
        ProbeCanvas canvas(clock);
        canvas.consumeDown = c.consumeDown;
        canvas.consumeUp = c.consumeUp;
        for (const auto& s : c.steps) {
            const double target = start + s.atMs * 1000;
            if (s.kind == 's') {
                clock.stallMs((target - clock.microseconds()) / 1000);
                continue;
            }
            if (target > clock.microseconds())
                clock.advanceTo(target);
            if (s.kind == 'd')
                canvas.button(GDK_BUTTON_PRESS, s.x, s.y);
            else if (s.kind == 'm')
                canvas.move(s.x, s.y);
            else
                canvas.button(GDK_BUTTON_RELEASE, s.x, s.y);
        }
        clock.advanceMs(5000);  // whatever is still pending gets its chance
        EXPECT_EQ(canvas.log, c.expected);
    }
}

TEST(TessaronControlCanvas, OnlyThePrimaryButtonsOwnPressesCount) {
    test::ManualClock clock;
    ProbeCanvas canvas(clock);
    canvas.button(GDK_BUTTON_PRESS, 1, 1, 3);  // a right click is not a gesture
    canvas.button(GDK_BUTTON_RELEASE, 1, 1, 3);
    canvas.button(GDK_BUTTON_PRESS, 1, 1);
    canvas.button(GDK_BUTTON_RELEASE, 1, 1);
    clock.advanceMs(100);
    canvas.button(GDK_BUTTON_PRESS, 1, 1);
    canvas.button(GDK_2BUTTON_PRESS, 1, 1);  // the toolkit's own double click is ignored
    canvas.button(GDK_BUTTON_RELEASE, 1, 1);
    canvas.move(40, 40);  // no button held: no drag
    EXPECT_EQ(canvas.log,
              (Log{"down 1,1", "up 1,1", "press 1,1", "down 1,1", "up 1,1", "double 1,1"}));
}

TEST(TessaronControlCanvas, LongPressCallDiesWithTheCanvas) {
    test::ManualClock clock;
    {
        ProbeCanvas canvas(clock);
        canvas.button(GDK_BUTTON_PRESS, 1, 1);
        EXPECT_EQ(clock.pendingCalls(), 1u);
    }
    EXPECT_EQ(clock.pendingCalls(), 0u);
    clock.advanceMs(2000);  // nothing runs on the gone canvas
}

TEST(TessaronControlCanvas, OpensOncePaintsAndNoticesResizes) {
    Gtk::Window window;
    ProbeCanvas canvas(Clock::system());
    canvas.set_size_request(120, 80);
    window.add(canvas);
    window.show_all();
    ASSERT_TRUE(test::runLoopUntil([&] {
        return std::find(canvas.log.begin(), canvas.log.end(), "paint") != canvas.log.end();
    }));
    ASSERT_FALSE(canvas.log.empty());
    EXPECT_EQ(canvas.log.front(), "opening");
    EXPECT_EQ(std::count(canvas.log.begin(), canvas.log.end(), "opening"), 1);

    canvas.log.clear();
    canvas.set_size_request(300, 200);
    ASSERT_TRUE(test::runLoopUntil([&] {
        return std::find(canvas.log.begin(), canvas.log.end(), "resized") != canvas.log.end();
    }));
    test::runLoopFor(std::chrono::milliseconds(100));
    EXPECT_EQ(std::count(canvas.log.begin(), canvas.log.end(), "resized"), 1);
    EXPECT_EQ(canvas.log.front(), "paint");  // the paint comes first, then the check

    // A repaint at the same size is no resize.
    canvas.log.clear();
    canvas.queue_draw();
    ASSERT_TRUE(test::runLoopUntil([&] { return !canvas.log.empty(); }));
    EXPECT_EQ(canvas.log, Log{"paint"});
}

// A canvas whose memory is overwritten, and never handed back, when it is deleted: any
// use of it afterwards reads garbage and crashes at once instead of going unnoticed.
struct DoomedCanvas : ProbeCanvas {
    using ProbeCanvas::ProbeCanvas;
    static void operator delete(void* p, std::size_t size) { std::memset(p, 0xA5, size); }
};

// A handler may destroy the canvas: a window's handler closing the window, or the main
// loop that an icon render runs while a paint waits. The canvas must not touch itself
// after such a handler has returned.
TEST(TessaronControlCanvas, AHandlerMayDestroyTheCanvas) {
    struct Case {
        const char* name;
        std::function<void(DoomedCanvas&, const std::function<void()>* destroy)> arm;
        std::function<void(DoomedCanvas&)> drive;
    };
    const Case cases[] = {
        {"down handler",
         [](DoomedCanvas& c, const std::function<void()>* destroy) {
             c.PointerDown = [destroy](Point) {
                 (*destroy)();
                 return false;
             };
         },
         [](DoomedCanvas& c) { c.press(); }},
        {"up handler",
         [](DoomedCanvas& c, const std::function<void()>* destroy) {
             c.PointerUp = [destroy](Point) {
                 (*destroy)();
                 return false;
             };
         },
         [](DoomedCanvas& c) {
             c.press();
             c.release();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClock clock;
        auto* canvas = new DoomedCanvas(clock);
        bool gone = false;
        // Kept here, not in the canvas, so that it outlives the canvas it destroys.
        const std::function<void()> destroy = [canvas, &gone] {
            delete canvas;
            gone = true;
        };
        c.arm(*canvas, &destroy);
        c.drive(*canvas);
        EXPECT_TRUE(gone);
        EXPECT_EQ(clock.pendingCalls(), 0u);
    }
}

// A label that, like DoomedCanvas, leaves only garbage behind when it is deleted.
struct DoomedLabel : Gtk::Label {
    using Gtk::Label::Label;
    static void operator delete(void* p, std::size_t size) { std::memset(p, 0xA5, size); }
};

TEST(TessaronControlCanvas, DestroyedWhileAPaintWaits) {
    for (const bool inLayout : {false, true}) {
        SCOPED_TRACE(inLayout ? "with a later control, in a frame layout" : "alone in a window");
        Gtk::Window window;
        ui::FrameLayout layout(200, 100);
        auto* canvas = new DoomedCanvas(Clock::system());
        DoomedLabel* after = nullptr;
        if (inLayout) {
            after = new DoomedLabel("drawn after the canvas");
            layout.put(*canvas, 0, 0, 60, 40);
            layout.put(*after, 0, 50, 200, 20);
            window.add(layout);
        } else {
            canvas->set_size_request(60, 40);
            window.add(*canvas);
        }
        struct State {
            DoomedCanvas* canvas;
            DoomedLabel* after;
            bool gone = false;
        } state{canvas, after};
        State* s = &state;
        canvas->Paint = [s](const auto&) {
            if (s->gone)
                return;
            // As a render does: the main loop runs while the paint waits, and the window's
            // owner takes its controls down meanwhile.
            Glib::signal_idle().connect_once([s] {
                delete s->canvas;
                delete s->after;
                s->gone = true;
            });
            test::runLoopUntil([s] { return s->gone; });
        };
        window.show_all();
        ASSERT_TRUE(test::runLoopUntil([s] { return s->gone; }));
        // The window goes on painting without them.
        window.queue_draw();
        test::runLoopFor(std::chrono::milliseconds(100));
    }
}

// Alpha, then red, green and blue premultiplied by it.
std::array<int, 4> pixel(const Cairo::RefPtr<Cairo::ImageSurface>& s, int x, int y) {
    const std::uint32_t v = test::wordAt(s, x, y);
    return {int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
}

TEST(TessaronControlCanvas, DrawingHelpers) {
    Gtk::Window window;
    ProbeCanvas canvas(Clock::system());
    EXPECT_FALSE(TessaronControlCanvas::BitmapForCaching(10, 10, {}, nullptr));
    auto bitmap = TessaronControlCanvas::BitmapForCaching(10.9, 4.2, {99, 99}, &canvas);
    ASSERT_TRUE(bitmap);
    const int scale = canvas.get_scale_factor();
    EXPECT_EQ(bitmap->get_width(), 10 * scale);
    EXPECT_EQ(bitmap->get_height(), 4 * scale);

    EXPECT_FALSE(TessaronControlCanvas::ColorizeImage({}, Color(0x123456)));
    // A shape: opaque left half, half-transparent right half, a clear row at the bottom.
    auto source = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 8, 6);
    {
        auto g = Cairo::Context::create(source);
        g->set_source_rgba(0.9, 0.1, 0.1, 1);
        g->rectangle(0, 0, 4, 5);
        g->fill();
        g->set_source_rgba(0.1, 0.9, 0.1, 0.5);
        g->rectangle(4, 0, 4, 5);
        g->fill();
    }
    auto colored = TessaronControlCanvas::ColorizeImage(source, Color(0x2596BE));
    ASSERT_TRUE(colored);
    EXPECT_EQ(colored->get_width(), 8);
    EXPECT_EQ(colored->get_height(), 6);
    EXPECT_EQ(pixel(colored, 1, 1), (std::array<int, 4>{255, 0x25, 0x96, 0xBE}));
    const auto half = pixel(colored, 6, 1);
    EXPECT_NEAR(half[0], 128, 1);
    EXPECT_NEAR(half[3] * 255.0 / half[0], 0xBE, 2);  // the colour, at the source's alpha
    EXPECT_EQ(pixel(colored, 3, 5)[0], 0);

    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 100, 10);
    auto g = Cairo::Context::create(surface);
    g->set_source_rgb(0, 0, 1);
    g->set_line_width(7);
    TessaronControlCanvas::DrawGradient(g, 100, 10, Color(0xFF0000), Color(0x0000FF), false);
    const auto left = pixel(surface, 0, 5);
    const auto right = pixel(surface, 99, 5);
    EXPECT_GT(left[1], 240);
    EXPECT_LT(left[3], 15);
    EXPECT_LT(right[1], 15);
    EXPECT_GT(right[3], 240);
    EXPECT_EQ(pixel(surface, 50, 0), pixel(surface, 50, 9));  // runs across, not down
    double r = 0, gr = 0, b = 0, a = 0;
    cairo_pattern_get_rgba(g->get_source()->cobj(), &r, &gr, &b, &a);
    EXPECT_EQ(b, 1);  // the context's state is as it was
    EXPECT_EQ(g->get_line_width(), 7);

    TessaronControlCanvas::DrawGradient(g, 100, 10, Color(0xFF0000), Color(0x0000FF), true);
    EXPECT_EQ(pixel(surface, 0, 5), pixel(surface, 99, 5));  // runs down, not across
}

}  // namespace
}  // namespace tsd
