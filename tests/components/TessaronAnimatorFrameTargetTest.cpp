/*
 * Checks TessaronAnimatorFrameTarget, which gives animators the left, top, width and height of a
 * widget's frame in a ui::FrameLayout, and writes changes back to that frame. One test folds a
 * panel to nothing and grows it back on a ManualClock. Others check that a target outside a layout
 * or with a destroyed control ignores sets and reads zero. They also drive real controls with the
 * real clock and main loop, alone and as a container with its children. The results are read back
 * from `layout.frame` and from the allocations GTK gives after the loop runs.
 */
#include "components/TessaronAnimatorFrameTarget.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "support/ManualClock.h"
#include "components/TessaronAnimatorContainer.h"
#include "components/TessaronAnimatorControl.h"
#include "support/MainLoop.h"
#include "toolkit/ui/FrameLayout.h"

namespace tsd {
namespace {
using namespace std::chrono_literals;
using E = TessaronAnimator::Easings;

// A panel locked to all sides of a designed layout, folded to nothing and grown back to
// the bottom of the window, on the manual clock.
TEST(FrameTarget, FoldReachesNothingAndGrowsBackToTheBottom) {
    Gtk::Window window;
    // The layout's designed size is 886 by 676; the panel is placed at (234, 43), 653 by 633,
    // locked to every side.
    ui::FrameLayout layout(886, 676);
    Gtk::Label panel("page");
    panel.set_name("pages");
    layout.put(panel, 234, 43, 653, 633, ui::FrameLayout::LockAll);
    window.add(layout);
    window.show_all();
    // The target is created only after the first allocation, so it reads the placed frame.
    ASSERT_TRUE(test::runLoopUntil([&] { return panel.get_allocated_height() == 633; }));

    test::ManualClock clock;
    auto target = TessaronAnimatorFrameTarget::create(panel);
    EXPECT_EQ(target->Name(), "pages");
    EXPECT_EQ((std::array{target->Left(), target->Top(), target->Width(), target->Height()}),
              (std::array{234, 43, 653, 633}));

    std::vector<int> heights;
    int heightAtKeyframe = -1;
    // At the designed height of 676, this is 676 - 43 = 633, the panel's own height.
    const int bottom = layout.currentHeight() - target->Top();
    auto animator = TessaronAnimatorControl::create(target, clock);
    // The width stays at 653, so only the height changes; the keyframe between the two resizes has
    // no wait.
    animator->Resize(target->Width(), 0, 250, E::SineOut)
        .AddKeyframe(std::make_shared<TessaronAnimatorKeyframe>("panelSwitch", 0))
        .Resize(target->Width(), bottom, 250, E::SineOut)
        .OnProgress([&](TessaronAnimatorControl&, const auto& op, double) {
            // Only operations whose names begin with `height_` are recorded, so the list tracks
            // the height alone.
            if (op->Name.starts_with("height_"))
                heights.push_back(target->Height());
        })
        .OnKeyframe([&](const auto&) { heightAtKeyframe = target->Height(); })
        .Play(true);

    // 270 ms passes the 250 ms fold, so the keyframe has fired with the height already at 0.
    clock.advanceMs(270);
    EXPECT_EQ(heightAtKeyframe, 0);
    // The allocation follows only once the main loop has laid the window out again, hence the
    // wait.
    ASSERT_TRUE(test::runLoopUntil([&] { return panel.get_allocated_height() <= 1; }));
    EXPECT_EQ(panel.get_allocated_width(), 653);

    // 300 more ms covers the 250 ms grow.
    clock.advanceMs(300);
    EXPECT_EQ(target->Height(), bottom);
    EXPECT_EQ(target->Width(), 653);
    ASSERT_TRUE(test::runLoopUntil([&] { return panel.get_allocated_height() == bottom; }));
    // Down to nothing, then up again, never past either end.
    const auto lowest = std::min_element(heights.begin(), heights.end());
    ASSERT_NE(lowest, heights.end());
    EXPECT_EQ(*lowest, 0);
    // Heights before the lowest must fall and heights after it must rise.
    EXPECT_TRUE(std::is_sorted(heights.begin(), lowest, std::greater<>()));
    EXPECT_TRUE(std::is_sorted(lowest, heights.end()));
}

TEST(FrameTarget, LeavesAControlAloneOutsideALayoutOrOnceDestroyed) {
    auto label = std::make_unique<Gtk::Label>("loose");
    auto target = TessaronAnimatorFrameTarget::create(*label);
    target->setWidth(50);
    // Outside a layout the set is ignored and the getter reads 0.
    EXPECT_EQ(target->Width(), 0);
    EXPECT_TRUE(target->IsAlive());

    ui::FrameLayout layout(100, 100);
    auto placed = std::make_unique<Gtk::Label>("placed");
    layout.put(*placed, 0, 0, 10, 10);
    auto placedTarget = TessaronAnimatorFrameTarget::create(*placed);
    placedTarget->setLeft(5);
    // The test expects a negative height to reach the frame as 0.
    placedTarget->setHeight(-3);
    EXPECT_EQ(layout.frame(*placed).get_x(), 5);
    EXPECT_EQ(layout.frame(*placed).get_height(), 0);
    // Destroying the control makes the target report it dead; the later set is ignored and Left
    // reads 0.
    placed.reset();
    EXPECT_FALSE(placedTarget->IsAlive());
    placedTarget->setLeft(7);
    EXPECT_EQ(placedTarget->Left(), 0);
}

// Real controls in a shown layout, driven by the real clock and main loop.
class FrameAnimationTest : public testing::Test {
  protected:
    // The button starts at the top-left corner, 80 by 30, in a 400 by 300 layout.
    void SetUp() override {
        window.set_default_size(400, 300);
        window.add(layout);
        layout.put(button, 0, 0, 80, 30);
        window.show_all();
    }

    Gtk::Window window;
    ui::FrameLayout layout{400, 300};
    Gtk::Button button{"Panel"};
};

TEST_F(FrameAnimationTest, MoveAndResizeAControl) {
    auto target = TessaronAnimatorFrameTarget::create(button);
    EXPECT_EQ(target->Left(), 0);
    EXPECT_EQ(target->Width(), 80);
    bool done = false;
    std::vector<int> lefts;
    // Move and Resize queued without a keyframe run together, each for 200 ms; the x values seen
    // at each `left_` step must only grow.
    TessaronAnimatorControl::create(target)
        ->Move(100, 50, 200, E::SineOut)
        .Resize(160, 60, 200, E::SineOut)
        .OnProgress([&](TessaronAnimatorControl&, const auto& op, double) {
            if (op->Name.starts_with("left_"))
                lefts.push_back(layout.frame(button).get_x());
        })
        .OnComplete([&](TessaronAnimatorControl&) { done = true; })
        .Play(true);
    ASSERT_TRUE(test::runLoopUntil([&] { return done; }));
    const Gdk::Rectangle frame = layout.frame(button);
    EXPECT_EQ(frame.get_x(), 100);
    EXPECT_EQ(frame.get_y(), 50);
    EXPECT_EQ(frame.get_width(), 160);
    EXPECT_EQ(frame.get_height(), 60);
    EXPECT_TRUE(std::is_sorted(lefts.begin(), lefts.end()));
}

TEST_F(FrameAnimationTest, ContainerWithItsControlsMoves) {
    Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
    Gtk::Label label("search");
    box.add(label);
    layout.put(box, 10, 200, 120, 40);
    box.show_all();
    bool done = false;
    // The container moves the box, and the label inside it goes with it as its child.
    TessaronAnimatorContainer::create(TessaronAnimatorFrameTarget::create(box))
        ->Move(10, 20, 100, E::SineOut)
        .OnComplete([&](TessaronAnimatorContainer&) { done = true; })
        .Play(true);
    ASSERT_TRUE(test::runLoopUntil([&] { return done; }));
    EXPECT_EQ(layout.frame(box).get_y(), 20);
    EXPECT_EQ(layout.frame(box).get_x(), 10);
}

TEST_F(FrameAnimationTest, DestroyedControlIsLeftAloneAndTheAnimationEnds) {
    // Managed, so the layout would own the button; the explicit delete below removes it in the
    // middle of the move.
    auto* doomed = Gtk::manage(new Gtk::Button("doomed"));
    layout.put(*doomed, 0, 100, 80, 30);
    doomed->show();
    auto target = TessaronAnimatorFrameTarget::create(*doomed);
    test::ManualClock clock;
    bool done = false;
    int ticksAfter = 0;
    bool destroyed = false;
    TessaronAnimatorControl::create(target, clock)
        ->Move(300, 100, 300, E::Linear)
        .OnProgress([&](TessaronAnimatorControl&, const auto&, double) {
            if (destroyed)
                ++ticksAfter;
        })
        .OnComplete([&](TessaronAnimatorControl&) { done = true; })
        .Play(true);
    // The first tick, at 10 ms, starts the move at 0%, so at 110 ms it has run 100 ms of 300 and x
    // = 300 * 100 / 300 = 100.
    clock.advanceMs(110);
    EXPECT_EQ(layout.frame(*doomed).get_x(), 100);
    EXPECT_TRUE(target->IsAlive());
    delete doomed;  // the window drops the control while it moves
    destroyed = true;
    EXPECT_FALSE(target->IsAlive());
    // The remaining time finishes the move; the test expects ticks still reported after
    // destruction and the animation completing.
    clock.advanceMs(300);
    EXPECT_TRUE(done);
    EXPECT_GT(ticksAfter, 0);
    EXPECT_EQ(target->Left(), 0);
    target->setLeft(5);  // harmless
}

}  // namespace
}  // namespace tsd
