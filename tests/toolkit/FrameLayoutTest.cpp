/*
 * Tests FrameLayout, which places children at frames given for a design size and moves or
 * stretches their locked edges by how much the real size differs. Each test shows a window and
 * runs the main loop until the layout has its new width. It then compares the frame the layout
 * reports for a child with that child's actual allocation, measured relative to the layout.
 */
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "support/MainLoop.h"
#include "toolkit/ui/FrameLayout.h"

namespace tsd::ui {
namespace {
using namespace std::chrono_literals;

// A frame as plain numbers, so expectations compare with == and print through PrintTo.
struct Frame {
    int left, top, width, height;
    bool operator==(const Frame&) const = default;
};

Frame frameOf(const Gdk::Rectangle& r) {
    return {r.get_x(), r.get_y(), r.get_width(), r.get_height()};
}

void PrintTo(const Frame& f, std::ostream* os) {
    *os << "(" << f.left << ", " << f.top << ", " << f.width << ", " << f.height << ")";
}

// A 200 x 100 layout with one child at (20, 10, 50, 30), given 260 x 140: 60 wider and
// 40 higher.
TEST(FrameLayout, LockedEdgesFollowTheSizeChange) {
    struct Case {
        unsigned locks;
        Frame expected;
    };
    using L = FrameLayout;
    // LockRight alone shifts the child: left 20 + 60 = 80, width 50 kept. LockLeft | LockRight
    // stretches it instead: width 50 + 60 = 110. LockBottom gives top 10 + 40 = 50, and with
    // LockTop the height becomes 30 + 40 = 70.
    const Case cases[] = {
        {L::LockNone, {20, 10, 50, 30}},
        {L::LockLeft | L::LockTop, {20, 10, 50, 30}},
        {L::LockRight, {80, 10, 50, 30}},
        {L::LockBottom, {20, 50, 50, 30}},
        {L::LockLeft | L::LockRight, {20, 10, 110, 30}},
        {L::LockTop | L::LockRight, {80, 10, 50, 30}},
        {L::LockLeft | L::LockTop | L::LockBottom, {20, 10, 50, 70}},
        {L::LockAll, {20, 10, 110, 70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locks);
        Gtk::Window window;
        FrameLayout layout(200, 100);
        Gtk::Label child("x");
        layout.put(child, 20, 10, 50, 30, c.locks);
        window.add(layout);
        window.set_default_size(260, 140);
        window.show_all();
        ASSERT_TRUE(test::runLoopUntil([&] { return layout.get_allocated_width() == 260; }));
        EXPECT_EQ(frameOf(layout.frame(child)), c.expected);
        const auto a = child.get_allocation();
        // The child's allocation is in window coordinates, so the layout's origin is subtracted.
        const auto origin = layout.get_allocation();
        EXPECT_EQ((Frame{a.get_x() - origin.get_x(), a.get_y() - origin.get_y(), a.get_width(),
                         a.get_height()}),
                  c.expected);
    }
}

// Frames set or locks switched at run time count from the size the layout has then.
TEST(FrameLayout, FramesAndLocksSetAtRunTime) {
    Gtk::Window window;
    FrameLayout layout(200, 100);
    // Lets the window shrink the layout below its design size in the last step.
    layout.setMinimumSize(0, 0);
    Gtk::Label fixed("a"), right("b"), shrinking("c");
    layout.put(fixed, 0, 0, 10, 10);
    layout.put(right, 150, 0, 40, 10, FrameLayout::LockTop | FrameLayout::LockRight);
    layout.put(shrinking, 10, 10, 100, 80, FrameLayout::LockAll);
    window.add(layout);
    window.set_default_size(300, 100);
    window.show_all();
    ASSERT_TRUE(test::runLoopUntil([&] { return layout.currentWidth() == 300; }));
    // 150 + (300 - 200) = 250.
    EXPECT_EQ(frameOf(layout.frame(right)), (Frame{250, 0, 40, 10}));

    // Locked right from now on: it follows the next change only.
    layout.setLocks(fixed, FrameLayout::LockRight);
    EXPECT_EQ(frameOf(layout.frame(fixed)), (Frame{0, 0, 10, 10}));
    layout.setFrame(right, 100, 5, 40, 10);
    window.resize(320, 100);
    ASSERT_TRUE(test::runLoopUntil([&] { return layout.currentWidth() == 320; }));
    // The lock counts from 300, so only the 20 added since then moves the child: 0 + 20 = 20. The
    // frame newly set for `right` likewise becomes 100 + 20 = 120.
    EXPECT_EQ(frameOf(layout.frame(fixed)), (Frame{20, 0, 10, 10}));
    EXPECT_EQ(frameOf(layout.frame(right)), (Frame{120, 5, 40, 10}));
    EXPECT_EQ(layout.locks(fixed), FrameLayout::LockRight);

    // Shrunk past its size, a child gets no room rather than a negative one.
    window.resize(20, 20);
    ASSERT_TRUE(test::runLoopUntil([&] { return layout.currentWidth() < 100; }));
    // The LockAll width is 100 + (width - 200), which is negative below a width of 100.
    EXPECT_LT(layout.frame(shrinking).get_width(), 0);
    EXPECT_LE(shrinking.get_allocated_width(), 1);  // the toolkit shows nothing as 1

    Gtk::Label stranger("d");
    EXPECT_FALSE(layout.contains(stranger));
    // A widget that was never put answers an empty frame.
    EXPECT_EQ(frameOf(layout.frame(stranger)), (Frame{0, 0, 0, 0}));
}

}  // namespace
}  // namespace tsd::ui
