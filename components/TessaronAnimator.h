#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "components/TessaronAnimatorEasing.h"
#include "components/TessaronAnimatorKeyframe.h"
#include "components/TessaronAnimatorObject.h"
#include "components/TessaronAnimatorOperation.h"
#include "toolkit/Clock.h"

namespace tsd {

// Runs eased scalar animations on a single-shot 10 ms timer of the UI thread. The queue holds
// operations and keyframes; the operations in front of the first keyframe (the current
// segment) run side by side, and each keyframe starts the next segment once it has been
// announced and has held for its wait time. The animator changes nothing itself: every tick
// reports the value of each running operation through its events.
//
// Make it with std::make_shared when a handler may drop the last reference to it during a
// tick: the tick then keeps it alive until it has finished.
class TessaronAnimator : public std::enable_shared_from_this<TessaronAnimator> {
  public:
    using Easings = TessaronAnimatorEasing::Easings;
    enum class States : std::int64_t { Stopped = 0, Playing = 1 };

    // `clock` gives the readings and runs the timer; it must outlive the animator.
    explicit TessaronAnimator(Clock& clock = Clock::system());
    ~TessaronAnimator();
    TessaronAnimator(const TessaronAnimator&) = delete;
    TessaronAnimator& operator=(const TessaronAnimator&) = delete;

    // Appends the operation, or puts it in the place of the operation of the same name that
    // stands after the last keyframe; the replaced one leaves without events. With
    // PreserveTimes a replacement of a started operation is shortened by the time the old
    // one has run.
    void AddAnimation(const std::shared_ptr<TessaronAnimatorOperation>& operation);
    // Appends the keyframe, or a fresh one (empty name, no wait) when none is given.
    void AddKeyframe(std::shared_ptr<TessaronAnimatorKeyframe> keyframe = nullptr);
    // Marks the operation: it completes at its next tick in the current segment.
    void Cancel(const std::shared_ptr<TessaronAnimatorOperation>& operation);
    // Marks every operation of that name; with currentOnly, only those of the current
    // segment when the queue holds a keyframe. An empty name marks nothing.
    void Cancel(std::string_view name, bool currentOnly);
    // Marks every operation of the current segment, so that the next tick ends them.
    void NextKeyframe();
    // The queue item at the index, or none outside the queue.
    std::shared_ptr<TessaronAnimatorObject> Operation(std::int64_t index) const;
    // With currentOnly, the size of the current segment when a keyframe ends it; otherwise
    // (and for a keyframe at the head) all items, keyframes included.
    std::int64_t OperationCount(bool currentOnly) const;
    // Arms the timer for one 10 ms shot.
    void Play();
    // Completes the remaining operations at their ticks, segment after segment. With nothing
    // queued it leaves no mark behind.
    void Stop();
    States State() const;
    // Drops every queued item without events and stops the timer at once, also from a
    // handler during a tick; the animator stays usable.
    void Halt();

    // The replacement rule of AddAnimation.
    bool PreserveTimes = true;

    // Events, each with at most one handler. A handler may call the animator; an error it
    // raises ends that tick's work and is dropped.
    using OperationEvent = std::function<void(
        TessaronAnimator& sender, const std::shared_ptr<TessaronAnimatorOperation>& operation)>;
    OperationEvent AnimationComplete;
    std::function<void(TessaronAnimator& sender,
                       const std::shared_ptr<TessaronAnimatorOperation>& operation, double percent,
                       double value)>
        AnimationProgress;
    OperationEvent AnimationStart;
    std::function<void(TessaronAnimator& sender,
                       const std::shared_ptr<TessaronAnimatorKeyframe>& keyframe)>
        AtKeyframe;

    static constexpr unsigned kTickMs = 10;

  private:
    std::int64_t animQueue_IndexOf(const TessaronAnimatorOperation& operation) const;
    std::int64_t animQueue_IndexOfKeyframe() const;
    // The end of the current segment: the first keyframe's index, or the queue's size.
    std::size_t segmentEnd() const;
    void animTimer_Action();
    void runTick();
    void arm();
    void remove(const TessaronAnimatorObject* item, std::size_t hint);

    Clock& clock_;
    std::vector<std::shared_ptr<TessaronAnimatorObject>> animQueue;
    std::unique_ptr<Clock::Call> animTimer;
    bool timerOn_ = false;
    bool doCancel = false;
    double keyframeStart = -1;
};

}  // namespace tsd
