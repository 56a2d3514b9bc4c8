/*
 * Checks TessaronAnimator's queue of operations and keyframes on a ManualClock. The fixture writes
 * every event of the animator into `log` as text, and `ticks(n)` advances the clock 10 ms per tick
 * and returns what that stretch logged. The cases cover the order of operations within a segment,
 * keyframe waits and announcements, and the in-place replacement of same-named operations with its
 * length rules. They also cover Cancel, Stop and NextKeyframe, length and easing edge cases,
 * handlers that throw, and a handler that drops the last reference during a tick.
 */
#include "components/TessaronAnimator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ManualClock.h"

namespace tsd {
namespace {

using E = TessaronAnimator::Easings;
using States = TessaronAnimator::States;

// `%g` prints 12.5 rather than 12.500000, and keeps the sign of a negative zero as "-0".
std::string fmt(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Drives an animator on a manual clock and writes down its events.
class AnimatorTest : public testing::Test {
  protected:
    // Tests that loop over cases call SetUp again, which builds a fresh animator on the same clock
    // and wires the handlers anew.
    void SetUp() override {
        anim = std::make_shared<TessaronAnimator>(clock);
        anim->AnimationStart = [this](TessaronAnimator&, const auto& op) {
            log.push_back("start " + op->Name);
        };
        anim->AnimationProgress = [this](TessaronAnimator&, const auto& op, double pct,
                                         double value) {
            log.push_back(op->Name + " " + fmt(pct) + "% " + fmt(value));
        };
        anim->AnimationComplete = [this](TessaronAnimator&, const auto& op) {
            log.push_back("complete " + op->Name);
        };
        anim->AtKeyframe = [this](TessaronAnimator&, const auto& kf) {
            log.push_back("keyframe " + kf->Name);
        };
    }

    // Returns the operation, so tests can compare it with lookups or change it after queueing.
    std::shared_ptr<TessaronAnimatorOperation> op(const std::string& name, double from, double to,
                                                  double length, E easing = E::Linear) {
        auto o = std::make_shared<TessaronAnimatorOperation>(name, from, to, length, easing);
        anim->AddAnimation(o);
        return o;
    }
    void keyframe(const std::string& name, std::int64_t wait = 0) {
        anim->AddKeyframe(std::make_shared<TessaronAnimatorKeyframe>(name, wait));
    }
    // Runs `n` ticks and answers what they reported.
    std::vector<std::string> ticks(int n = 1) {
        // Cleared first, so events from earlier ticks are left out.
        log.clear();
        clock.advanceMs(10.0 * n);
        return log;
    }

    test::ManualClock clock;
    std::shared_ptr<TessaronAnimator> anim;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// The one tick finds nothing to run, stops the animator and leaves no call pending on the clock.
TEST_F(AnimatorTest, PlayOnEmptyQueueRunsOneTickAndStops) {
    EXPECT_EQ(anim->State(), States::Stopped);
    anim->Play();
    EXPECT_EQ(anim->State(), States::Playing);
    EXPECT_EQ(ticks(), Log{});
    EXPECT_EQ(anim->State(), States::Stopped);
    EXPECT_EQ(clock.pendingCalls(), 0u);
}

// `b`, added later, reports first. With QuadIn from 10 to 20 over 20 ms, the tick 10 ms in is 50%:
// 10 + 10 * 0.5² = 12.5. `a`, linear over 40 ms, is then at 25%.
TEST_F(AnimatorTest, OperationsOfOneSegmentAdvanceTogetherLaterAddedFirst) {
    op("a", 0, 100, 40);
    op("b", 10, 20, 20, E::QuadIn);
    anim->Play();
    EXPECT_EQ(ticks(), (Log{"start b", "b 0% 10", "start a", "a 0% 0"}));
    EXPECT_EQ(ticks(), (Log{"b 50% 12.5", "a 25% 25"}));
    EXPECT_EQ(ticks(), (Log{"b 100% 20", "complete b", "a 50% 50"}));
    EXPECT_EQ(anim->State(), States::Playing);
    EXPECT_EQ(ticks(2), (Log{"a 75% 75", "a 100% 100", "complete a"}));
    EXPECT_EQ(anim->State(), States::Stopped);
    EXPECT_EQ(anim->OperationCount(false), 0);
}

// The keyframe is announced on the tick after the first operation completes, and the second
// operation starts in that same tick.
TEST_F(AnimatorTest, KeyframeWithoutWaitStartsNextSegmentInTheSameTick) {
    op("first", 0, 1, 10);
    keyframe("k");
    op("second", 0, 1, 10);
    anim->Play();
    EXPECT_EQ(ticks(), (Log{"start first", "first 0% 0"}));
    EXPECT_EQ(ticks(), (Log{"first 100% 1", "complete first"}));
    EXPECT_EQ(ticks(), (Log{"keyframe k", "start second", "second 0% 0"}));
    EXPECT_EQ(ticks(), (Log{"second 100% 1", "complete second"}));
}

// The wait is counted from the announcing tick at 10 ms, so the operation starts on the tick at
// 210 ms.
TEST_F(AnimatorTest, KeyframeHoldsForItsWaitTimeAndIsAnnouncedOnce) {
    keyframe("hold", 200);
    op("after", 0, 1, 10);
    anim->Play();
    EXPECT_EQ(ticks(), Log{"keyframe hold"});                // at t = 10 ms
    EXPECT_EQ(ticks(19), Log{});                             // up to 200 ms: 190 ms held
    EXPECT_EQ(ticks(), (Log{"start after", "after 0% 0"}));  // 200 ms have passed
}

// A handler that halts the queue and queues a new waiting keyframe: the new one is announced
// at its own first tick at the head and then holds for its whole wait.
TEST_F(AnimatorTest, HaltInAWaitingKeyframesHandlerLeavesTheNextKeyframeToBeAnnounced) {
    keyframe("first", 100);
    op("dropped", 0, 1, 10);
    anim->AtKeyframe = [this](TessaronAnimator&, const auto& kf) {
        log.push_back("keyframe " + kf->Name);
        if (kf->Name == "first") {
            // The halt empties the queue, so `dropped` never reports. The new keyframe and
            // zero-length operation are queued, and Play starts the animator again from inside the
            // handler.
            anim->Halt();
            keyframe("second", 50);
            op("after", 0, 1, 0);
            anim->Play();
        }
    };
    anim->Play();
    EXPECT_EQ(ticks(), Log{"keyframe first"});   // t = 10 ms
    EXPECT_EQ(ticks(), Log{"keyframe second"});  // t = 20 ms: announced, its wait begins
    EXPECT_EQ(ticks(4), Log{});                  // up to 60 ms: 40 ms held
    // The second keyframe was announced at 20 ms and held for its 50 ms; a zero-length operation
    // reports 100% on its first tick.
    EXPECT_EQ(ticks(), (Log{"start after", "after 100% 1", "complete after"}));  // 70 ms
    EXPECT_EQ(anim->State(), States::Stopped);
}

// Each keyframe takes a tick of its own, but the operation after the last one runs in the same
// tick as that keyframe.
TEST_F(AnimatorTest, TwoKeyframesInARowTakeATickEach) {
    keyframe("one");
    keyframe("two");
    op("x", 0, 1, 0);
    anim->Play();
    EXPECT_EQ(ticks(), Log{"keyframe one"});
    EXPECT_EQ(ticks(), (Log{"keyframe two", "start x", "x 100% 1", "complete x"}));
}

TEST_F(AnimatorTest, SameNamedOperationIsReplacedInPlaceWithoutEvents) {
    op("move", 0, 100, 1000);
    op("other", 0, 1, 1000);
    anim->Play();
    // The first tick, at 10 ms, starts both operations; the extra 0.4 ms and ten more ticks put
    // `move` at 100.4 ms run.
    ticks();
    clock.advanceMs(0.4);
    ticks(10);                                     // "move" has run 100.4 ms
    auto replacement = op("MOVE", 500, 600, 250);  // names compare ignoring case
    // 250 - 100.4 = 149.6, truncated to 149.
    EXPECT_EQ(replacement->Length(), 149);         // 250 - 100.4, truncated
    EXPECT_EQ(anim->Operation(0), replacement);
    EXPECT_EQ(anim->OperationCount(false), 2);
    // The old "move" reports nothing; the new one starts from its own start value.
    EXPECT_EQ(ticks(), (Log{"other 11% 0.11", "start MOVE", "MOVE 0% 500"}));
}

TEST_F(AnimatorTest, ReplacementLengthRules) {
    struct Case {
        bool preserve;
        bool started;
        std::int64_t expected;
    };
    // Started 120.4 ms ago with PreserveTimes, the length is 250 - 120.4 = 129.6, truncated to
    // 129. Not started, or without PreserveTimes, the full 250 ms is kept.
    for (const Case c : {Case{true, true, 129}, Case{true, false, 250}, Case{false, true, 250}}) {
        SetUp();
        anim->PreserveTimes = c.preserve;
        auto old = op("w", 0, 1, 1000);
        if (c.started)
            old->setStartTime(clock.microseconds() - 120400);  // 120.4 ms ago
        EXPECT_EQ(op("w", 0, 1, 250)->Length(), c.expected);
        EXPECT_EQ(anim->OperationCount(false), 1);
    }
}

TEST_F(AnimatorTest, OnlyOperationsAfterTheLastKeyframeAreReplaced) {
    op("w", 0, 1, 100);
    keyframe("k");
    // `w` before the keyframe belongs to an earlier segment, so this one is queued as well, giving
    // three entries.
    auto second = op("w", 0, 2, 100);
    EXPECT_EQ(anim->OperationCount(false), 3);
    // This one replaces `second` in the last segment: the count stays at three, and it sits at
    // index 2.
    auto third = op("w", 0, 3, 100);
    EXPECT_EQ(anim->OperationCount(false), 3);
    EXPECT_EQ(anim->Operation(2), third);
}

TEST_F(AnimatorTest, CancelledOperationEndsAtItsEndValueOnTheNextTick) {
    auto o = op("c", 0, 100, 1000);
    anim->Play();
    // The ticks at 10, 20 and 30 ms leave `c` 20 ms in; the next tick is 30 ms into 1000, which is
    // 3%.
    ticks(3);
    anim->Cancel(o);
    // The cancelled operation reports its end value with its real percentage, then completes.
    EXPECT_EQ(ticks(), (Log{"c 3% 100", "complete c"}));
}

TEST_F(AnimatorTest, CancelByNameMarksOneOrEverySegment) {
    for (bool currentOnly : {true, false}) {
        SetUp();
        op("n", 0, 1, 1000);
        keyframe("k");
        op("N", 0, 1, 1000);
        // Matching ignores case, so `n` also matches `N`. With currentOnly only the first segment
        // is marked, and `N` is left running: one entry remains.
        anim->Cancel("n", currentOnly);
        // The count of one in the currentOnly case shows that the empty name marks nothing.
        anim->Cancel("", false);
        anim->Play();
        ticks(4);
        EXPECT_EQ(anim->OperationCount(false), currentOnly ? 1 : 0) << currentOnly;
    }
}

TEST_F(AnimatorTest, NextKeyframeEndsTheCurrentSegment) {
    op("a", 0, 5, 1000);
    keyframe("k");
    op("b", 0, 7, 1000);
    anim->Play();
    ticks();
    // The current segment jumps to its end values on the next tick, and the keyframe and next
    // segment follow a tick later.
    anim->NextKeyframe();
    EXPECT_EQ(ticks(), (Log{"a 1% 5", "complete a"}));
    EXPECT_EQ(ticks(), (Log{"keyframe k", "start b", "b 0% 0"}));
}

TEST_F(AnimatorTest, StopRunsSegmentAfterSegmentAndKeyframesStillHold) {
    op("a", 0, 5, 1000);
    keyframe("k", 300);
    op("b", 0, 7, 1000);
    anim->Play();
    ticks();
    // Stop makes every segment reach its end value on its first tick, but keyframe waits still
    // hold.
    anim->Stop();
    EXPECT_EQ(ticks(), (Log{"a 1% 5", "complete a"}));
    EXPECT_EQ(ticks(), Log{"keyframe k"});
    // Announced at 30 ms, the 300 ms hold lasts until the tick at 330 ms; `b` then reports its end
    // value at 0% and completes.
    EXPECT_EQ(ticks(29), Log{});
    EXPECT_EQ(ticks(), (Log{"start b", "b 0% 7", "complete b"}));
    EXPECT_EQ(anim->State(), States::Stopped);
    // The mark is gone: a new animation runs its course.
    op("c", 0, 1, 100);
    anim->Play();
    EXPECT_EQ(ticks(), (Log{"start c", "c 0% 0"}));
}

TEST_F(AnimatorTest, StopOnAnEmptyQueueLeavesNothingForTheNextPlay) {
    // Stopping an empty queue marks nothing, so `x` afterwards moves normally, 10% per tick.
    anim->Stop();
    op("x", 0, 100, 100);
    anim->Play();
    EXPECT_EQ(ticks(), (Log{"start x", "x 0% 0"}));
    EXPECT_EQ(ticks(), Log{"x 10% 10"});
}

TEST_F(AnimatorTest, LengthRules) {
    // The constructor truncates a length toward zero and raises a negative one to 0.
    EXPECT_EQ(TessaronAnimatorOperation("", 0, 1, 250.9, E::Linear).Length(), 250);
    EXPECT_EQ(TessaronAnimatorOperation("", 0, 1, -0.5, E::Linear).Length(), 0);
    op("zero", 0, 100, 0);
    anim->Play();
    EXPECT_EQ(ticks(), (Log{"start zero", "zero 100% 100", "complete zero"}));
    auto negative = op("negative", 0, 100, 10);
    // setLength is not clamped the same way: the -20 length reports "-0%" with the end value and
    // completes at once.
    negative->setLength(-20);
    anim->Play();
    EXPECT_EQ(ticks(), (Log{"start negative", "negative -0% 100", "complete negative"}));
    // Equal ends complete at the first tick with every curve but the linear one.
    op("still", 3, 3, 1000, E::SineOut);
    anim->Play();
    EXPECT_EQ(ticks(), (Log{"start still", "still 0% 3", "complete still"}));
}

TEST_F(AnimatorTest, UnknownEasingMovesLinearly) {
    // Easing 77 has no curve, so 10 ms into 100 ms gives 10%, with the value following linearly.
    op("odd", 0, 100, 100, static_cast<E>(77));
    anim->Play();
    ticks();
    EXPECT_EQ(ticks(), Log{"odd 10% 10"});
}

TEST_F(AnimatorTest, OperationCountAndOperationLookup) {
    op("a", 0, 1, 10);
    op("b", 0, 1, 10);
    EXPECT_EQ(anim->OperationCount(true), 2);
    keyframe("k");
    op("c", 0, 1, 10);
    // With the keyframe queued, the current segment still counts only `a` and `b`.
    EXPECT_EQ(anim->OperationCount(true), 2);
    EXPECT_EQ(anim->OperationCount(false), 4);
    // Indices out of range answer null, and index 2 is the keyframe itself.
    EXPECT_EQ(anim->Operation(-1), nullptr);
    EXPECT_EQ(anim->Operation(4), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TessaronAnimatorKeyframe>(anim->Operation(2)), nullptr);

    SetUp();
    keyframe("k");
    op("a", 0, 1, 10);
    // The existing comment holds; the head keyframe and `a` make two.
    EXPECT_EQ(anim->OperationCount(true), 2);  // a keyframe at the head gives the whole count
    anim->AddKeyframe();
    // AddKeyframe with no argument queues a keyframe, while the null animation adds nothing:
    // keyframe, `a` and the new keyframe make three.
    anim->AddAnimation(nullptr);
    EXPECT_EQ(anim->OperationCount(false), 3);
}

// Handler exceptions are swallowed, and the step they interrupted is tried again on the next tick.
TEST_F(AnimatorTest, HandlerErrorsAreDroppedAndTheWorkIsRepeated) {
    op("a", 0, 1, 10);
    keyframe("k");
    int keyframeCalls = 0;
    anim->AtKeyframe = [&](TessaronAnimator&, const auto&) {
        if (++keyframeCalls == 1)
            throw std::runtime_error("handler failed");
    };
    int completingCalls = 0;
    anim->AnimationProgress = [&](TessaronAnimator&, const auto&, double pct, double) {
        if (pct >= 100 && ++completingCalls == 1)
            throw std::runtime_error("handler failed");
    };
    anim->Play();
    // The tick at 10 ms starts `a`, and the one at 20 ms reaches 100%, where the first completing
    // report throws.
    ticks(2);  // the completing report fails: the operation stays
    EXPECT_EQ(anim->OperationCount(false), 2);
    ticks();  // completes now
    EXPECT_EQ(anim->OperationCount(false), 1);
    ticks();  // the keyframe's handler fails: it stays at the head
    EXPECT_EQ(keyframeCalls, 1);
    EXPECT_EQ(anim->OperationCount(false), 1);
    ticks();
    EXPECT_EQ(keyframeCalls, 2);
    EXPECT_EQ(anim->OperationCount(false), 0);
    EXPECT_EQ(anim->State(), States::Stopped);
}

TEST_F(AnimatorTest, HandlerMayDropTheLastReferenceDuringATick) {
    op("a", 0, 1, 10);
    op("b", 0, 1, 10);
    std::weak_ptr<TessaronAnimator> weak = anim;
    // The handler resets the fixture's only strong pointer while the animator is inside its own
    // tick.
    anim->AnimationComplete = [this](TessaronAnimator&, const auto&) { anim.reset(); };
    anim->Play();
    clock.advanceMs(30);
    EXPECT_TRUE(weak.expired());
    // Nothing may stay scheduled on the clock once the animator is gone.
    EXPECT_EQ(clock.pendingCalls(), 0u);
}

}  // namespace
}  // namespace tsd
