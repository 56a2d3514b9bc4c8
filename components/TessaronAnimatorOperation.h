#pragma once

#include <cstdint>
#include <string>

#include "components/TessaronAnimatorEasing.h"
#include "components/TessaronAnimatorObject.h"

namespace tsd {

class TessaronAnimator;

// One eased scalar of an animation queue: a value carried from a start to an end value over
// a length of time along an easing curve.
class TessaronAnimatorOperation : public TessaronAnimatorObject {
  public:
    using Easings = TessaronAnimatorEasing::Easings;

    // The length in milliseconds is truncated toward zero (250.9 gives 250).
    TessaronAnimatorOperation(std::string name, double valueStart, double valueEnd, double length,
                              Easings easing);

    double ValueStart() const { return mStartValue; }
    double ValueEnd() const { return mEndValue; }
    // Milliseconds.
    std::int64_t Length() const { return mLength; }
    // Clock reading in microseconds at the operation's first tick; 0 while not started.
    double StartTime() const { return mStartTime; }
    Easings Easing() const { return mEasing; }

    // For the animator and the animation wrappers.
    void setLength(std::int64_t length) { mLength = length; }
    void setStartTime(double startTime) { mStartTime = startTime; }
    void setValueStart(double valueStart) { mStartValue = valueStart; }

  private:
    friend class TessaronAnimator;

    double mStartValue;
    double mEndValue;
    std::int64_t mLength;
    double mStartTime = 0;
    Easings mEasing;
    bool Cancel = false;      // the next tick that processes the operation completes it
    bool hasStarted = false;  // AnimationStart has been raised
};

}  // namespace tsd
