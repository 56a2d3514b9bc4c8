#include "components/TessaronAnimator.h"

#include "toolkit/Text.h"
#include "toolkit/UncaughtError.h"

namespace tsd {

TessaronAnimator::TessaronAnimator(Clock& clock) : clock_(clock) {}

TessaronAnimator::~TessaronAnimator() {
    animTimer.reset();
    animQueue.clear();
}

void TessaronAnimator::AddAnimation(const std::shared_ptr<TessaronAnimatorOperation>& operation) {
    if (!operation)
        return;
    const std::int64_t index = animQueue_IndexOf(*operation);
    if (index < 0) {
        animQueue.push_back(operation);
        return;
    }
    const auto& replaced =
        static_cast<const TessaronAnimatorOperation&>(*animQueue[static_cast<std::size_t>(index)]);
    if (PreserveTimes && replaced.StartTime() != 0) {
        const double ranMs = (clock_.microseconds() - replaced.StartTime()) / 1000.0;
        operation->setLength(
            static_cast<std::int64_t>(static_cast<double>(operation->Length()) - ranMs));
    }
    animQueue[static_cast<std::size_t>(index)] = operation;
}

void TessaronAnimator::AddKeyframe(std::shared_ptr<TessaronAnimatorKeyframe> keyframe) {
    animQueue.push_back(keyframe ? std::move(keyframe)
                                 : std::make_shared<TessaronAnimatorKeyframe>());
}

void TessaronAnimator::Cancel(const std::shared_ptr<TessaronAnimatorOperation>& operation) {
    if (operation)
        operation->Cancel = true;
}

void TessaronAnimator::Cancel(std::string_view name, bool currentOnly) {
    if (name.empty())
        return;
    const std::size_t end = currentOnly ? segmentEnd() : animQueue.size();
    for (std::size_t i = 0; i < end; ++i) {
        if (auto* op = dynamic_cast<TessaronAnimatorOperation*>(animQueue[i].get());
            op && Text::equals(op->Name, name))
            op->Cancel = true;
    }
}

void TessaronAnimator::NextKeyframe() {
    const std::size_t end = segmentEnd();
    for (std::size_t i = 0; i < end; ++i) {
        if (auto* op = dynamic_cast<TessaronAnimatorOperation*>(animQueue[i].get()))
            op->Cancel = true;
    }
}

std::shared_ptr<TessaronAnimatorObject> TessaronAnimator::Operation(std::int64_t index) const {
    if (index < 0 || index >= static_cast<std::int64_t>(animQueue.size()))
        return nullptr;
    return animQueue[static_cast<std::size_t>(index)];
}

std::int64_t TessaronAnimator::OperationCount(bool currentOnly) const {
    const std::int64_t keyframe = animQueue_IndexOfKeyframe();
    if (currentOnly && keyframe > 0)
        return keyframe;
    return static_cast<std::int64_t>(animQueue.size());
}

void TessaronAnimator::Play() {
    arm();
}

void TessaronAnimator::Stop() {
    // A mark left on an empty queue would end the next animation at its first tick.
    if (!animQueue.empty())
        doCancel = true;
}

void TessaronAnimator::Halt() {
    animQueue.clear();
    animTimer.reset();
    timerOn_ = false;
    doCancel = false;
    keyframeStart = -1;
}

TessaronAnimator::States TessaronAnimator::State() const {
    return timerOn_ ? States::Playing : States::Stopped;
}

std::int64_t TessaronAnimator::animQueue_IndexOf(const TessaronAnimatorOperation& operation) const {
    for (std::size_t i = animQueue.size(); i-- > 0;) {
        const TessaronAnimatorObject* item = animQueue[i].get();
        if (dynamic_cast<const TessaronAnimatorKeyframe*>(item))
            return -1;
        if (Text::equals(item->Name, operation.Name) &&
            dynamic_cast<const TessaronAnimatorOperation*>(item))
            return static_cast<std::int64_t>(i);
    }
    return -1;
}

std::int64_t TessaronAnimator::animQueue_IndexOfKeyframe() const {
    for (std::size_t i = 0; i < animQueue.size(); ++i) {
        if (dynamic_cast<const TessaronAnimatorKeyframe*>(animQueue[i].get()))
            return static_cast<std::int64_t>(i);
    }
    return -1;
}

std::size_t TessaronAnimator::segmentEnd() const {
    const std::int64_t keyframe = animQueue_IndexOfKeyframe();
    return keyframe < 0 ? animQueue.size() : static_cast<std::size_t>(keyframe);
}

void TessaronAnimator::arm() {
    timerOn_ = true;
    animTimer = clock_.callLater(kTickMs, [this] { animTimer_Action(); });
}

void TessaronAnimator::remove(const TessaronAnimatorObject* item, std::size_t hint) {
    if (hint < animQueue.size() && animQueue[hint].get() == item) {
        animQueue.erase(animQueue.begin() + static_cast<std::ptrdiff_t>(hint));
        return;
    }
    // A handler may have replaced items in place meanwhile: search by identity.
    for (auto it = animQueue.begin(); it != animQueue.end(); ++it) {
        if (it->get() == item) {
            animQueue.erase(it);
            return;
        }
    }
}

void TessaronAnimator::animTimer_Action() {
    // A handler may drop the last reference to this animator (a wrapper that releases itself
    // when done); the tick finishes on a live object all the same.
    const auto keepAlive = weak_from_this().lock();
    try {
        runTick();
    } catch (...) {
        // A handler's error ends this tick's work; what the tick had not done yet runs next
        // time.
        UncaughtError::report("an animation handler");
    }
    if (!animQueue.empty()) {
        arm();
    } else {
        timerOn_ = false;
        animTimer.reset();
        doCancel = false;
    }
}

void TessaronAnimator::runTick() {
    // Each handler is copied before it runs: it may replace or clear itself meanwhile.
    const auto now = [this] { return clock_.microseconds(); };

    if (!animQueue.empty()) {
        if (auto keyframe =
                std::dynamic_pointer_cast<TessaronAnimatorKeyframe>(animQueue.front())) {
            if (keyframe->WaitTime <= 0) {
                if (auto handler = AtKeyframe)
                    handler(*this, keyframe);
                remove(keyframe.get(), 0);
                keyframeStart = -1;
            } else if (keyframeStart == -1) {
                if (auto handler = AtKeyframe)
                    handler(*this, keyframe);
                // The handler may have halted the queue and queued another keyframe: that
                // one has not been announced yet, so its wait has not begun.
                if (!animQueue.empty() && animQueue.front() == keyframe)
                    keyframeStart = now();
            } else if (static_cast<double>(keyframe->WaitTime) <=
                       (now() - keyframeStart) / 1000.0) {
                remove(keyframe.get(), 0);
                keyframeStart = -1;
            }
        }
    }

    const std::size_t end = segmentEnd();
    for (std::size_t i = end; i-- > 0;) {
        if (i >= animQueue.size())
            continue;
        auto operation = std::dynamic_pointer_cast<TessaronAnimatorOperation>(animQueue[i]);
        if (!operation)
            continue;
        if (operation->StartTime() == 0)
            operation->setStartTime(now());
        // A zero length is over at once: it completes at 100 %, not at an infinite percentage.
        const double progress = operation->Length() == 0
                                    ? 1.0
                                    : ((now() - operation->StartTime()) / 1000.0) /
                                          static_cast<double>(operation->Length());
        if (!operation->hasStarted) {
            operation->hasStarted = true;
            if (auto handler = AnimationStart)
                handler(*this, operation);
        }
        const double value = TessaronAnimatorEasing::evaluate(
            operation->Easing(), operation->ValueStart(), operation->ValueEnd(), progress);
        // A negative length is over before it starts, even when the clock has not moved
        // since the start time was taken.
        const bool complete = value == operation->ValueEnd() || progress >= 1 || progress < 0 ||
                              operation->Length() < 0 || doCancel || operation->Cancel;
        if (complete) {
            if (auto handler = AnimationProgress)
                handler(*this, operation, 100 * progress, operation->ValueEnd());
            remove(operation.get(), i);
            if (auto handler = AnimationComplete)
                handler(*this, operation);
        } else if (auto handler = AnimationProgress) {
            handler(*this, operation, 100 * progress, value);
        }
    }
}

}  // namespace tsd
