#include "components/TessaronAnimatorFrameTarget.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "components/ManualClock.h"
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
    ui::FrameLayout layout(886, 676);
    Gtk::Label panel("page");
    panel.set_name("pages");
    layout.put(panel, 234, 43, 653, 633, ui::FrameLayout::LockAll);
    window.add(layout);
    window.show_all();
    ASSERT_TRUE(test::runLoopUntil([&] { return panel.get_allocated_height() == 633; }));

    test::ManualClock clock;
    auto target = TessaronAnimatorFrameTarget::create(panel);
    EXPECT_EQ(target->Name(), "pages");
    EXPECT_EQ((std::array{target->Left(), target->Top(), target->Width(), target->Height()}),
              (std::array{234, 43, 653, 633}));

    std::vector<int> heights;
    int heightAtKeyframe = -1;
    const int bottom = layout.currentHeight() - target->Top();
    auto animator = TessaronAnimatorControl::create(target, clock);
    animator->Resize(target->Width(), 0, 250, E::SineOut)
        .AddKeyframe(std::make_shared<TessaronAnimatorKeyframe>("panelSwitch", 0))
        .Resize(target->Width(), bottom, 250, E::SineOut)
        .OnProgress([&](TessaronAnimatorControl&, const auto& op, double) {
            if (op->Name.starts_with("height_"))
                heights.push_back(target->Height());
        })
        .OnKeyframe([&](const auto&) { heightAtKeyframe = target->Height(); })
        .Play(true);

    clock.advanceMs(270);
    EXPECT_EQ(heightAtKeyframe, 0);
    ASSERT_TRUE(test::runLoopUntil([&] { return panel.get_allocated_height() <= 1; }));
    EXPECT_EQ(panel.get_allocated_width(), 653);

    clock.advanceMs(300);
    EXPECT_EQ(target->Height(), bottom);
    EXPECT_EQ(target->Width(), 653);
    ASSERT_TRUE(test::runLoopUntil([&] { return panel.get_allocated_height() == bottom; }));
    // Down to nothing, then up again, never past either end.
    const auto lowest = std::min_element(heights.begin(), heights.end());
    ASSERT_NE(lowest, heights.end());
    EXPECT_EQ(*lowest, 0);
    EXPECT_TRUE(std::is_sorted(heights.begin(), lowest, std::greater<>()));
    EXPECT_TRUE(std::is_sorted(lowest, heights.end()));
}

TEST(FrameTarget, LeavesAControlAloneOutsideALayoutOrOnceDestroyed) {
    auto label = std::make_unique<Gtk::Label>("loose");
    auto target = TessaronAnimatorFrameTarget::create(*label);
    target->setWidth(50);
    EXPECT_EQ(target->Width(), 0);
    EXPECT_TRUE(target->IsAlive());

    ui::FrameLayout layout(100, 100);
    auto placed = std::make_unique<Gtk::Label>("placed");
    layout.put(*placed, 0, 0, 10, 10);
    auto placedTarget = TessaronAnimatorFrameTarget::create(*placed);
    placedTarget->setLeft(5);
    placedTarget->setHeight(-3);
    EXPECT_EQ(layout.frame(*placed).get_x(), 5);
    EXPECT_EQ(layout.frame(*placed).get_height(), 0);
    placed.reset();
    EXPECT_FALSE(placedTarget->IsAlive());
    placedTarget->setLeft(7);
    EXPECT_EQ(placedTarget->Left(), 0);
}

}  // namespace
}  // namespace tsd
