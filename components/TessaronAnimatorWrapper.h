#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "components/TessaronAnimator.h"
#include "components/TessaronAnimatorTarget.h"
#include "toolkit/Text.h"

namespace tsd {

// The chaining interface over an animator that moves, resizes and shakes one target. Every
// queuing call answers the wrapper itself, so a caller writes one chain:
//     wrapper->Move(...).AddKeyframe(0).Resize(...).OnComplete(...).Play(true);
// A playing wrapper holds itself, so the caller may drop it once it has started; with
// automatic release it lets go of itself when its queue has run empty.
//
// The operations it queues are named by a property word ("left", "top", "width", "height"),
// an underscore and a text fixed for the wrapper, so that a later move of the same segment
// replaces an earlier one. Every handler writes to the target only while the target is
// alive.
template <class Derived>
class TessaronAnimatorWrapper : public TessaronAnimatorObject,
                                public std::enable_shared_from_this<Derived> {
  public:
    using Easings = TessaronAnimator::Easings;
    using States = TessaronAnimator::States;
    using AnimationComplete = std::function<void(Derived& wrapper)>;
    using AtKeyframe = std::function<void(const std::shared_ptr<TessaronAnimatorKeyframe>&)>;
    using AnimationProgress = std::function<void(
        Derived& wrapper, const std::shared_ptr<TessaronAnimatorOperation>& operation,
        double value)>;

    ~TessaronAnimatorWrapper() override {
        Tag.reset();
        Target.reset();
        callbackFinish = nullptr;
        callbackKeyframe = nullptr;
        callbackProgress = nullptr;
        if (myAnimator) {
            myAnimator->Stop();
            myAnimator->AnimationProgress = nullptr;
            myAnimator->AnimationComplete = nullptr;
            myAnimator->AnimationStart = nullptr;
            myAnimator->AtKeyframe = nullptr;
            // A tick running now keeps the animator alive until it has finished.
            myAnimator.reset();
        }
    }

    // The animated target; read afresh by every operation and every handler.
    std::shared_ptr<TessaronAnimatorTarget> Target;

    virtual Derived& AddKeyframe(std::shared_ptr<TessaronAnimatorKeyframe> keyframe) {
        if (keyframe)
            myAnimator->AddKeyframe(std::move(keyframe));
        return self();
    }
    virtual Derived& AddKeyframe(std::int64_t waitTime) {
        return AddKeyframe(std::string(), waitTime);
    }
    virtual Derived& AddKeyframe(std::string name, std::int64_t waitTime) {
        auto keyframe = std::make_shared<TessaronAnimatorKeyframe>();
        if (!name.empty())
            keyframe->Name = std::move(name);
        if (waitTime > 0)
            keyframe->WaitTime = waitTime;
        myAnimator->AddKeyframe(std::move(keyframe));
        return self();
    }
    // Queues an operation of the caller's; the handlers treat it by its name.
    virtual Derived& AddOperation(std::shared_ptr<TessaronAnimatorOperation> operation) {
        myAnimator->AddAnimation(operation);
        return self();
    }
    virtual Derived& Move(double left, double top, std::int64_t length, Easings easing) {
        return queuePair("left_", "top_", &TessaronAnimatorTarget::Left,
                         &TessaronAnimatorTarget::Top, left, top, length, easing);
    }
    virtual Derived& Resize(double width, double height, std::int64_t length, Easings easing) {
        return queuePair("width_", "height_", &TessaronAnimatorTarget::Width,
                         &TessaronAnimatorTarget::Height, width, height, length, easing);
    }
    // count + 1 steps of length / (count + 1) each, alternately +(dx, dy) and -(dx, dy) from
    // the position at the call and one segment each, then one more step back to it.
    virtual Derived& Shake(std::int64_t count, std::int64_t dx, std::int64_t dy,
                           std::int64_t length, Easings easing) {
        if (!Target || !Target->IsAlive())
            return self();
        // With no steps (a count below 0) the move back takes the whole length.
        const std::int64_t stepLength =
            count < 0 ? length
                      : static_cast<std::int64_t>(static_cast<double>(length) /
                                                  static_cast<double>(count + 1));
        for (std::int64_t i = 0; i <= count; ++i) {
            const std::int64_t left = Target->Left();
            const std::int64_t top = Target->Top();
            if (i % 2 == 0)
                Move(static_cast<double>(left + dx), static_cast<double>(top + dy), stepLength,
                     easing);
            else
                Move(static_cast<double>(left - dx), static_cast<double>(top - dy), stepLength,
                     easing);
            AddKeyframe(std::int64_t{0});
        }
        Move(Target->Left(), Target->Top(), stepLength, easing);
        return self();
    }
    virtual Derived& OnComplete(AnimationComplete callback) {
        callbackFinish = std::move(callback);
        return self();
    }
    virtual Derived& OnKeyframe(AtKeyframe callback) {
        callbackKeyframe = std::move(callback);
        return self();
    }
    virtual Derived& OnProgress(AnimationProgress callback) {
        callbackProgress = std::move(callback);
        return self();
    }
    // Starts the animator; the wrapper holds itself from now on.
    virtual Derived& Play(bool autoDestroy) {
        myRef = this->shared_from_this();
        myAnimator->Play();
        this->autoDestroy = autoDestroy;
        return self();
    }
    // Runs the remaining operations to their end values, segment after segment.
    virtual Derived& Stop() {
        myAnimator->Stop();
        return self();
    }
    States State() const { return myAnimator->State(); }

    // For an owner that goes away while the wrapper plays (a window that closes): drops
    // the callbacks, drops the queued operations where they stand (the target is not
    // moved to their ends, unlike Stop) and stops the timer, so nothing of the owner's
    // runs any more. The wrapper no longer holds itself: it goes with its last other
    // reference. It may still be given operations and played again.
    virtual void Detach() {
        callbackFinish = nullptr;
        callbackKeyframe = nullptr;
        callbackProgress = nullptr;
        myAnimator->Halt();
        autoDestroy = false;
        // Released last: it may be the wrapper's last reference.
        const auto self = std::move(myRef);
    }

  protected:
    explicit TessaronAnimatorWrapper(std::shared_ptr<TessaronAnimatorTarget> target, Clock& clock)
        : Target(std::move(target)), myAnimator(std::make_shared<TessaronAnimator>(clock)) {
        myAnimator->PreserveTimes = false;
    }

    // The text after the property word in the names of this wrapper's operations.
    virtual std::string operationSuffix() const = 0;

    // Ends the operations in front of the first keyframe at their end values on the next
    // tick.
    virtual void NextKeyframe() { myAnimator->NextKeyframe(); }

    // The handlers refer to the wrapper weakly: they do not keep it alive.
    static std::shared_ptr<Derived> attach(std::shared_ptr<Derived> wrapper) {
        std::weak_ptr<Derived> weak = wrapper;
        TessaronAnimator& animator = *wrapper->myAnimator;
        animator.AnimationProgress = [weak](TessaronAnimator&, const auto& operation, double,
                                            double value) {
            if (auto self = weak.lock())
                self->animation_Progress(operation, value);
        };
        animator.AnimationComplete = [weak](TessaronAnimator& sender, const auto&) {
            if (auto self = weak.lock())
                self->animation_Complete(sender);
        };
        animator.AnimationStart = [weak](TessaronAnimator&, const auto& operation) {
            if (auto self = weak.lock())
                self->animation_Starting(operation);
        };
        animator.AtKeyframe = [weak](TessaronAnimator&, const auto& keyframe) {
            if (auto self = weak.lock())
                self->animation_atKeyframe(keyframe);
        };
        return wrapper;
    }

  private:
    using Getter = int (TessaronAnimatorTarget::*)() const;
    using Setter = void (TessaronAnimatorTarget::*)(int);

    Derived& self() { return static_cast<Derived&>(*this); }

    Derived& queuePair(const char* firstWord, const char* secondWord, Getter first, Getter second,
                       double firstEnd, double secondEnd, std::int64_t length, Easings easing) {
        if (!myAnimator || !Target || !Target->IsAlive())
            return self();
        const std::string suffix = operationSuffix();
        myAnimator->AddAnimation(std::make_shared<TessaronAnimatorOperation>(
            firstWord + suffix, static_cast<double>(((*Target).*first)()), firstEnd,
            static_cast<double>(length), easing));
        myAnimator->AddAnimation(std::make_shared<TessaronAnimatorOperation>(
            secondWord + suffix, static_cast<double>(((*Target).*second)()), secondEnd,
            static_cast<double>(length), easing));
        return self();
    }

    // The target property named by the word before the first "_" of an operation's name.
    static bool propertyOf(std::string_view name, Getter& getter, Setter& setter) {
        const std::string_view word = name.substr(0, name.find('_'));
        if (Text::equals(word, "width")) {
            getter = &TessaronAnimatorTarget::Width;
            setter = &TessaronAnimatorTarget::setWidth;
        } else if (Text::equals(word, "height")) {
            getter = &TessaronAnimatorTarget::Height;
            setter = &TessaronAnimatorTarget::setHeight;
        } else if (Text::equals(word, "left")) {
            getter = &TessaronAnimatorTarget::Left;
            setter = &TessaronAnimatorTarget::setLeft;
        } else if (Text::equals(word, "top")) {
            getter = &TessaronAnimatorTarget::Top;
            setter = &TessaronAnimatorTarget::setTop;
        } else {
            return false;
        }
        return true;
    }

    // Each operation starts from the target's value when it starts, not when it was queued.
    void animation_Starting(const std::shared_ptr<TessaronAnimatorOperation>& operation) {
        Getter getter;
        Setter setter;
        const auto target = Target;
        if (target && target->IsAlive() && propertyOf(operation->Name, getter, setter))
            operation->setValueStart(static_cast<double>(((*target).*getter)()));
    }

    void animation_Progress(const std::shared_ptr<TessaronAnimatorOperation>& operation,
                            double value) {
        Getter getter;
        Setter setter;
        const auto target = Target;
        // A value that is no finite number leaves the property as it is.
        if (target && target->IsAlive() && std::isfinite(value) &&
            propertyOf(operation->Name, getter, setter)) {
            constexpr double kMin = std::numeric_limits<int>::min();
            constexpr double kMax = std::numeric_limits<int>::max();
            ((*target).*setter)(static_cast<int>(std::clamp(std::trunc(value), kMin, kMax)));
        }
        if (auto callback = callbackProgress)
            callback(self(), operation, value);
    }

    void animation_atKeyframe(const std::shared_ptr<TessaronAnimatorKeyframe>& keyframe) {
        if (auto callback = callbackKeyframe)
            callback(keyframe);
    }

    void animation_Complete(TessaronAnimator& sender) {
        if (sender.OperationCount(false) > 0)
            return;
        if (auto callback = callbackFinish)
            callback(self());
        if (autoDestroy)
            myRef.reset();  // the handler's own reference keeps the wrapper until it returns
    }

    bool autoDestroy = false;
    AnimationComplete callbackFinish;
    AtKeyframe callbackKeyframe;
    AnimationProgress callbackProgress;
    std::shared_ptr<TessaronAnimator> myAnimator;
    std::shared_ptr<Derived> myRef;
};

}  // namespace tsd
