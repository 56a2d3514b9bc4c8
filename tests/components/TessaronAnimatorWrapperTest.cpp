/*
 * Drives TessaronAnimatorControl and TessaronAnimatorContainer wrappers against a FakeTarget that
 * logs every setter call. A ManualClock fires the animators' ticks, so each check lands at a known
 * number of milliseconds. Each test queues moves, resizes, shakes, keyframes or raw operations and
 * calls Play, then advances the clock. It then compares the target's fields, the ordered write log
 * and what the callbacks reported. Several tests drop the caller's shared_ptr and watch a weak_ptr
 * to see whether a playing wrapper still holds itself. Going by these checks, the first tick comes
 * 10 ms after Play, and the first operations start on it.
 */
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "support/ManualClock.h"
#include "components/TessaronAnimatorContainer.h"
#include "components/TessaronAnimatorControl.h"

namespace tsd {
namespace {

using E = TessaronAnimator::Easings;

// A target that writes down every change made to it.
class FakeTarget : public TessaronAnimatorTarget {
  public:
    std::string Name() const override { return "panel"; }
    bool IsAlive() const override { return alive; }
    int Left() const override { return left; }
    int Top() const override { return top; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    void setLeft(int v) override { write("L", left = v); }
    void setTop(int v) override { write("T", top = v); }
    void setWidth(int v) override { write("W", width = v); }
    void setHeight(int v) override { write("H", height = v); }

    // The setter has already stored v before write runs. A failed ASSERT_TRUE returns only from
    // write, so for a gone target only the log entry is skipped. Entries are the setter's letter
    // followed by the value, e.g. "L70".
    void write(const char* what, int v) {
        ASSERT_TRUE(alive) << "a gone target was touched";
        writes.push_back(what + std::to_string(v));
    }

    bool alive = true;
    int left = 0, top = 0, width = 10, height = 10;
    std::vector<std::string> writes;
};

class WrapperTest : public testing::Test {
  protected:
    // Each test gets a fresh target, clock and control. Tests that need more wrappers create them
    // on the same clock so that one advance ticks all of them.
    std::shared_ptr<FakeTarget> target = std::make_shared<FakeTarget>();
    test::ManualClock clock;
    std::shared_ptr<TessaronAnimatorControl> control =
        TessaronAnimatorControl::create(target, clock);

    void runMs(double ms) { clock.advanceMs(ms); }
};

TEST_F(WrapperTest, MoveEndsExactlyOnTargetWithOneFinishAndReleasesItself) {
    int finishes = 0;
    const TessaronAnimatorControl* wrapper = control.get();
    // The callback receives the wrapper itself. Comparing addresses shows that it is still the
    // same object after the caller's reference is reset.
    control->Move(100, 50, 400, E::SineOut).OnComplete([&](TessaronAnimatorControl& w) {
        EXPECT_EQ(&w, wrapper);
        ++finishes;
    });
    // The weak_ptr watches the wrapper's lifetime without keeping it alive, so expired() tells
    // whether the wrapper's self-reference is still held.
    std::weak_ptr<TessaronAnimatorControl> weak = control;
    control->Play(true);
    control.reset();  // the playing wrapper holds itself
    ASSERT_FALSE(weak.expired());

    runMs(10);  // first tick: both start at progress 0, Top written before Left
    EXPECT_EQ(target->writes, (std::vector<std::string>{"T0", "L0"}));
    // SineOut at half of the 400 ms length gives sin(0.5 * pi / 2). That is 100 * 0.707 = 70.7,
    // truncated to 70, for left, and 35 for top.
    runMs(200);  // 200 ms after the start: sin(pi/4)
    EXPECT_EQ(target->left, static_cast<int>(100 * std::sin(M_PI / 4)));
    EXPECT_EQ(target->top, static_cast<int>(50 * std::sin(M_PI / 4)));
    EXPECT_EQ(finishes, 0);
    // At 410 ms the full 400 ms has passed. Both values land exactly on their ends, the finish
    // runs once, and Play(true) lets go of the wrapper with no clock call left pending.
    runMs(200);
    EXPECT_EQ(target->left, 100);
    EXPECT_EQ(target->top, 50);
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(clock.pendingCalls(), 0u);
    // Every value written is a truncated eased value between the ends.
    for (const auto& w : target->writes) {
        // substr(1) drops the setter's letter, leaving the written number.
        const int v = std::stoi(w.substr(1));
        EXPECT_GE(v, 0);
        EXPECT_LE(v, w[0] == 'L' ? 100 : 50);
    }
}

TEST_F(WrapperTest, KeyframeSeparatesMovesAndSecondStartsWhereFirstEnded) {
    std::vector<double> secondStarts;
    // AddKeyframe(0) splits the queue, so the second Move begins only after the first has ended.
    control->Move(100, 0, 100, E::Linear)
        .AddKeyframe(0)
        .Move(300, 0, 100, E::Linear)
        .OnProgress([&](TessaronAnimatorControl&, const auto& op, double) {
            // Filtering on end 300 picks the second move's left operation. Its start value is
            // taken from the target when it begins, not when it is queued.
            if (op->ValueEnd() == 300 && op->Name == "left_panel")
                secondStarts.push_back(op->ValueStart());
        })
        .Play(false);
    // The first move runs from the tick at 10 ms to 110 ms, so left is already 100 but the second
    // move has not begun.
    runMs(110);
    EXPECT_EQ(target->left, 100);
    EXPECT_TRUE(secondStarts.empty());
    // The tick at 120 ms starts the second move, which reports 100 as its start.
    runMs(10);
    ASSERT_FALSE(secondStarts.empty());
    EXPECT_EQ(secondStarts.front(), 100);
    runMs(200);
    EXPECT_EQ(target->left, 300);
}

TEST_F(WrapperTest, SecondMoveReplacesTheFirstAndGoesOnFromWhereItIs) {
    std::vector<double> leftEnds;
    int finishes = 0;
    control->Move(100, 0, 100, E::Linear)
        .OnProgress([&](TessaronAnimatorControl&, const auto& op, double value) {
            // value equals ValueEnd only on an operation's last step, which the replaced first
            // move never reaches.
            if (op->Name == "left_panel" && value == op->ValueEnd())
                leftEnds.push_back(value);
        })
        .OnComplete([&](TessaronAnimatorControl&) { ++finishes; })
        .Play(false);
    runMs(60);  // half way: left 50
    EXPECT_EQ(target->left, 50);
    // Queuing a Move while one plays replaces it. The new one takes its full 100 ms from its first
    // tick at 70 ms.
    control->Move(200, 0, 100, E::Linear);
    runMs(10);  // the replacement starts from 50, not from 0 or from where it was queued
    EXPECT_EQ(target->left, 50);
    runMs(50);
    EXPECT_EQ(target->left, 125);  // 50 + 150 * 0.5: full new length
    runMs(50);
    EXPECT_EQ(target->left, 200);
    // Only the replacement's end counts, so the finish runs once.
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(leftEnds, std::vector<double>{200});  // the replaced move never reported its end
}

TEST_F(WrapperTest, MoveAndResizeRunSideBySide) {
    // Width goes from 10 to 110 and height from 10 to 30, from FakeTarget's defaults. At 60 ms, 50
    // of the 100 ms have passed, giving left 20, width 60 and height 20.
    control->Move(40, 0, 100, E::Linear).Resize(110, 30, 100, E::Linear).Play(false);
    runMs(60);
    EXPECT_EQ(target->left, 20);
    EXPECT_EQ(target->width, 60);
    EXPECT_EQ(target->height, 20);
    runMs(60);
    EXPECT_EQ(target->left, 40);
    EXPECT_EQ(target->width, 110);
    EXPECT_EQ(target->height, 30);
}

TEST_F(WrapperTest, ShakeSteps) {
    struct Case {
        std::int64_t count, length;
        std::vector<int> stepEnds;  // Left at the end of each step, then back home
    };
    // Each step swings left by the amplitude of 5 around the starting 40, and the last step
    // returns to 40.
    const Case cases[] = {
        {2, 300, {45, 35, 45, 40}},
        {3, 400, {45, 35, 45, 35, 40}},
        {0, 100, {45, 40}},
        {-1, 100, {40}},  // no steps, only the move back home over the whole length
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // A fresh target at left 40, top 7 and a fresh control keep the cases apart.
        target = std::make_shared<FakeTarget>();
        target->left = 40;
        target->top = 7;
        control = TessaronAnimatorControl::create(target, clock);
        std::vector<int> ends;
        std::vector<std::int64_t> lengths;
        control->Shake(c.count, 5, 0, c.length, E::Linear)
            .OnProgress([&](TessaronAnimatorControl&, const auto& op, double value) {
                if (op->Name == "left_panel" && value == op->ValueEnd()) {
                    ends.push_back(static_cast<int>(value));
                    lengths.push_back(op->Length());
                }
            })
            .Play(true);
        runMs(2000);
        EXPECT_EQ(ends, c.stepEnds);
        // Every step must take length / (count + 1), e.g. 300 / (2 + 1) = 100 ms, or the whole
        // length when count is negative.
        const std::int64_t step = c.count < 0 ? c.length : c.length / (c.count + 1);
        EXPECT_EQ(lengths, std::vector<std::int64_t>(c.stepEnds.size(), step));
        // A vertical amplitude of 0 leaves top where it started.
        EXPECT_EQ(target->top, 7);
    }
}

TEST_F(WrapperTest, KeyframesReachTheCallbackAsQueued) {
    auto keyframe = std::make_shared<TessaronAnimatorKeyframe>("panelSwitch", 0);
    // Tag holds a std::any. any_cast below throws std::bad_any_cast unless the string came through
    // with its type.
    keyframe->Tag = std::string("page 2");
    std::vector<std::shared_ptr<TessaronAnimatorKeyframe>> got;
    // The nullptr keyframe is skipped. The keyframe queued with wait -5 must arrive with WaitTime
    // 0.
    control
        ->AddKeyframe(nullptr)  // queues nothing
        .AddKeyframe(keyframe)
        .AddKeyframe("", -5)
        .OnKeyframe([&](const auto& k) { got.push_back(k); })
        .Play(false);
    runMs(30);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], keyframe);
    EXPECT_EQ(std::any_cast<std::string>(got[0]->Tag), "page 2");
    EXPECT_EQ(got[1]->Name, "");
    EXPECT_EQ(got[1]->WaitTime, 0);
}

TEST_F(WrapperTest, OperationsAreMappedByTheWordBeforeTheUnderscore) {
    std::vector<double> values;
    int finishes = 0;
    // "opacity_x" names a word with no setter on the target, so it is only reported through
    // OnProgress. "TOP" has no underscore and is in capitals, yet it still drives setTop.
    control
        ->AddOperation(
            std::make_shared<TessaronAnimatorOperation>("opacity_x", 0, 1, 20, E::Linear))
        .AddOperation(std::make_shared<TessaronAnimatorOperation>("TOP", 0, 9, 20, E::Linear))
        .OnProgress([&](TessaronAnimatorControl&, const auto& op, double value) {
            if (op->Name == "opacity_x")
                values.push_back(value);
        })
        .OnComplete([&](TessaronAnimatorControl&) { ++finishes; })
        .Play(false);
    runMs(40);
    // With a 20 ms length, the ticks at 10, 20 and 30 ms report 0, 0.5 and 1.
    EXPECT_EQ(values, (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(target->top, 9);
    for (const auto& w : target->writes)
        EXPECT_EQ(w[0], 'T');
    // Both operations must end before the single finish.
    EXPECT_EQ(finishes, 1);
}

TEST_F(WrapperTest, QueueEndingWithAKeyframeNeverFinishes) {
    int finishes = 0;
    std::weak_ptr<TessaronAnimatorControl> weak = control;
    // A keyframe as the last item leaves the queue unfinished. The wrapper then stops without a
    // finish and keeps its self-reference.
    control->Move(10, 10, 10, E::Linear)
        .AddKeyframe(0)
        .OnComplete([&](TessaronAnimatorControl&) { ++finishes; })
        .Play(true);
    control.reset();
    runMs(100);
    EXPECT_EQ(finishes, 0);
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock()->State(), TessaronAnimator::States::Stopped);
}

TEST_F(WrapperTest, GoneTargetIsNotTouchedAndTheAnimationStillEnds) {
    int finishes = 0;
    control->Move(100, 100, 100, E::Linear)
        .OnComplete([&](TessaronAnimatorControl&) { ++finishes; })
        .Play(true);
    control.reset();
    // At 50 ms the target goes away. Any later setter call would fail in write, yet the animation
    // still runs out its time and finishes.
    runMs(50);
    target->alive = false;
    target->writes.clear();
    runMs(100);
    EXPECT_TRUE(target->writes.empty());
    EXPECT_EQ(finishes, 1);
    // Queuing on a gone target does nothing.
    auto other = TessaronAnimatorControl::create(target, clock);
    // Moves and shakes queued on a gone target do nothing at all.
    other->Move(1, 1, 10, E::Linear).Shake(2, 1, 1, 10, E::Linear).Play(false);
    runMs(100);
    EXPECT_TRUE(target->writes.empty());
}

TEST_F(WrapperTest, FinishCallbackMayDropEveryReferenceDuringTheTick) {
    // Both operations of the move end on one tick; the wrapper lets go of itself after the
    // second, inside the animator's tick, while the caller's reference is gone too.
    int finishes = 0;
    // A 10 ms move ends both operations on the same tick, at 20 ms.
    control->Move(5, 5, 10, E::Linear).OnComplete([&](TessaronAnimatorControl&) { ++finishes; });
    std::weak_ptr<TessaronAnimatorControl> weak = control;
    control->Play(true);
    control.reset();
    runMs(100);
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(clock.pendingCalls(), 0u);
}

TEST_F(WrapperTest, StopRunsTheRestToTheEndValues) {
    // The Resize waits behind the keyframe. Stop at 20 ms, 10 ms into the first move, must carry
    // it and the Resize straight to their end values.
    control->Move(100, 0, 1000, E::Linear).AddKeyframe(0).Resize(50, 60, 1000, E::Linear);
    control->Play(false);
    runMs(20);
    control->Stop();
    runMs(30);
    EXPECT_EQ(target->left, 100);
    EXPECT_EQ(target->width, 50);
    EXPECT_EQ(target->height, 60);
    EXPECT_EQ(control->State(), TessaronAnimator::States::Stopped);
}

TEST_F(WrapperTest, PlayedWrapperKeepsItselfWithoutAutomaticRelease) {
    std::weak_ptr<TessaronAnimatorControl> weak = control;
    // Play(false) keeps the self-reference after the queue ends, so the wrapper stays usable until
    // its owner drops it.
    control->Move(100, 0, 100, E::Linear).Play(false);
    control.reset();
    runMs(500);
    EXPECT_EQ(target->left, 100);
    ASSERT_FALSE(weak.expired());
    weak.lock()->Move(0, 0, 100, E::Linear).Play(false);  // ready for more
    runMs(500);
    EXPECT_EQ(target->left, 0);
}

TEST(TessaronAnimatorContainer, NamesOperationsAfterItsFixedNumber) {
    test::ManualClock clock;
    auto target = std::make_shared<FakeTarget>();
    auto container = TessaronAnimatorContainer::create(target, clock);
    std::vector<std::string> names;
    // The container names operations with a property word, an underscore and a number of 1 to 7
    // digits. All of its operations share that number.
    container->Move(10, 10, 20, E::SineOut)
        .Resize(20, 20, 20, E::SineOut)
        .OnProgress(
            [&](TessaronAnimatorContainer&, const auto& op, double) { names.push_back(op->Name); })
        .Play(true);
    clock.advanceMs(10);
    // The first tick reports one operation each for left, top, width and height.
    ASSERT_EQ(names.size(), 4u);
    const std::regex pattern("(left|top|width|height)_([0-9]{1,7})");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(names[0], m, pattern)) << names[0];
    const std::string id = m[2];
    for (const auto& n : names)
        EXPECT_EQ(n.substr(n.find('_') + 1), id);
    clock.advanceMs(100);
    EXPECT_EQ(target->left, 10);
    EXPECT_EQ(target->width, 20);
}

// Each wrapper has an animator of its own: a move and a resize of one target interleave
// tick by tick, and detaching one leaves the other running.
TEST(TessaronAnimatorWrappers, TwoWrappersOnOneTargetRunIndependently) {
    test::ManualClock clock;
    auto target = std::make_shared<FakeTarget>();
    auto mover = TessaronAnimatorControl::create(target, clock);
    auto sizer = TessaronAnimatorContainer::create(target, clock);
    mover->Move(100, 0, 100, E::Linear).Play(true);
    sizer->Resize(210, 10, 200, E::Linear).Play(true);
    // 40 of 100 ms gives left 40. For width, 10 + 200 * 40 / 200 = 50.
    clock.advanceMs(50);  // both started at the first tick, 10 ms in
    EXPECT_EQ(target->left, 40);
    EXPECT_EQ(target->width, 50);
    // Detaching stops only the mover: left stays at 40 while the sizer reaches 210.
    mover->Detach();
    clock.advanceMs(300);
    EXPECT_EQ(target->left, 40);
    EXPECT_EQ(target->width, 210);
    EXPECT_EQ(mover->State(), TessaronAnimator::States::Stopped);
}

// An owner that goes away detaches its wrappers: none of its callbacks runs again, the
// target stays where it is and the wrapper goes with the owner's reference, whether the
// owner detaches between ticks or from one of its own callbacks.
TEST(TessaronAnimatorWrappers, ADetachedWrapperCallsNothingMore) {
    for (const bool fromCallback : {false, true}) {
        SCOPED_TRACE(fromCallback ? "from the keyframe callback" : "between ticks");
        test::ManualClock clock;
        auto target = std::make_shared<FakeTarget>();
        auto wrapper = TessaronAnimatorContainer::create(target, clock);
        std::vector<std::string> calls;
        wrapper->Move(100, 0, 100, E::Linear)
            .AddKeyframe(0)
            .Move(0, 0, 100, E::Linear)
            .OnProgress([&](auto&, const auto&, double) { calls.push_back("progress"); })
            .OnKeyframe([&](const auto&) {
                calls.push_back("keyframe");
                if (fromCallback)
                    wrapper->Detach();
            })
            .OnComplete([&](auto&) { calls.push_back("finish"); })
            .Play(true);
        // From the callback, the keyframe fires after the first move ends at 110 ms, so left is
        // 100. Between ticks, the check comes 40 ms into the move, so left is 40.
        clock.advanceMs(fromCallback ? 150 : 50);
        if (!fromCallback)
            wrapper->Detach();
        // The count is taken after the detach. No progress, keyframe or finish call may follow it.
        const auto seen = calls.size();
        const int left = target->left;
        std::weak_ptr<TessaronAnimatorContainer> weak = wrapper;
        wrapper.reset();
        clock.advanceMs(500);
        EXPECT_EQ(calls.size(), seen);
        EXPECT_EQ(target->left, left);
        EXPECT_EQ(left, fromCallback ? 100 : 40);
        EXPECT_TRUE(weak.expired());
    }
}

}  // namespace
}  // namespace tsd
