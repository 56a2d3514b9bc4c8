/*
 * Runs the same control and container animations as the frame tests, with the widgets placed in a
 * Gtk::Fixed instead of a frame layout. The checks read position from the Fixed's x and y child
 * properties and size from the widget's size request, so those are what
 * TessaronAnimatorWidgetTarget is expected to write. Two tests use the real clock and main loop.
 * The destruction test uses a ManualClock, so the tick count and the x reached before the delete
 * are known exactly.
 */
#include "components/TessaronAnimatorWidgetTarget.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "components/ManualClock.h"
#include "components/TessaronAnimatorContainer.h"
#include "components/TessaronAnimatorControl.h"
#include "support/MainLoop.h"

namespace tsd {
namespace {

using E = TessaronAnimator::Easings;

// Real widgets in a Fixed, driven by the real clock and main loop.
class WidgetAnimationTest : public testing::Test {
  protected:
    void SetUp() override {
        window.set_default_size(400, 300);
        window.add(fixed);
        // The size request is what gives the target its width of 80.
        button.set_size_request(80, 30);
        fixed.put(button, 0, 0);
        window.show_all();
    }

    Gtk::Window window;
    Gtk::Fixed fixed;
    Gtk::Button button{"Panel"};
};

TEST_F(WidgetAnimationTest, MoveAndResizeAControlInAFixed) {
    auto target = TessaronAnimatorWidgetTarget::create(button);
    EXPECT_EQ(target->Left(), 0);
    EXPECT_EQ(target->Width(), 80);
    bool done = false;
    std::vector<int> lefts;
    TessaronAnimatorControl::create(target)
        ->Move(100, 50, 200, E::SineOut)
        .Resize(160, 60, 200, E::SineOut)
        .OnProgress([&](TessaronAnimatorControl&, const auto& op, double) {
            // The x read from the Fixed at each `left_` step must only grow under SineOut.
            if (op->Name.starts_with("left_"))
                lefts.push_back(fixed.child_property_x(button));
        })
        .OnComplete([&](TessaronAnimatorControl&) { done = true; })
        .Play(true);
    ASSERT_TRUE(test::runLoopUntil([&] { return done; }));
    EXPECT_EQ(fixed.child_property_x(button).get_value(), 100);
    EXPECT_EQ(fixed.child_property_y(button).get_value(), 50);
    int w = 0, h = 0;
    // The size reached by Resize is read back from the size request.
    button.get_size_request(w, h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 60);
    EXPECT_TRUE(std::is_sorted(lefts.begin(), lefts.end()));
}

TEST_F(WidgetAnimationTest, ContainerWithItsControlsMoves) {
    Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
    Gtk::Label label("search");
    box.add(label);
    fixed.put(box, 10, 200);
    box.show_all();
    bool done = false;
    // The container moves the box, and the label inside goes with it as its child.
    TessaronAnimatorContainer::create(TessaronAnimatorWidgetTarget::create(box))
        ->Move(10, 20, 100, E::SineOut)
        .OnComplete([&](TessaronAnimatorContainer&) { done = true; })
        .Play(true);
    ASSERT_TRUE(test::runLoopUntil([&] { return done; }));
    // Only the y is checked, since the box starts and ends at x = 10.
    EXPECT_EQ(fixed.child_property_y(box).get_value(), 20);
}

TEST_F(WidgetAnimationTest, DestroyedControlIsLeftAloneAndTheAnimationEnds) {
    auto* doomed = Gtk::manage(new Gtk::Button("doomed"));
    fixed.put(*doomed, 0, 100);
    doomed->show();
    auto target = TessaronAnimatorWidgetTarget::create(*doomed);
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
    // The first tick, at 10 ms, starts the move at 0%, so at 110 ms it has run 100 of 300 ms and x
    // = 100.
    clock.advanceMs(110);
    EXPECT_EQ(fixed.child_property_x(*doomed).get_value(), 100);
    EXPECT_TRUE(target->IsAlive());
    delete doomed;  // the window drops the control while it moves
    destroyed = true;
    EXPECT_FALSE(target->IsAlive());
    // With the control gone, the test expects the ticks to go on, the animation to complete, Left
    // to read 0 and sets to be ignored.
    clock.advanceMs(300);
    EXPECT_TRUE(done);
    EXPECT_GT(ticksAfter, 0);
    EXPECT_EQ(target->Left(), 0);
    target->setLeft(5);  // harmless
}

}  // namespace
}  // namespace tsd
