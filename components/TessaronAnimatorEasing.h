#pragma once

#include <cstdint>

namespace tsd {

// The 31 easing curves of the animator. Each takes the start value a, the end value b and
// the progress t and answers the value at t; most reach a at t = 0 and b at t = 1 only up to
// rounding, and the elastic and back curves overshoot on purpose.
class TessaronAnimatorEasing {
  public:
    enum class Easings : std::int64_t {
        Linear = 0,
        QuadIn = 1,
        QuadOut = 2,
        QuadInOut = 3,
        CubicIn = 4,
        CubicOut = 5,
        CubicInOut = 6,
        QuartIn = 7,
        QuartOut = 8,
        QuartInOut = 9,
        QuintIn = 10,
        QuintOut = 11,
        QuintInOut = 12,
        SineIn = 13,
        SineOut = 14,
        SineInOut = 15,
        ExpoIn = 16,
        ExpoOut = 17,
        ExpoInOut = 18,
        CircIn = 19,
        CircOut = 20,
        CircInOut = 21,
        ElasticIn = 22,
        ElasticOut = 23,
        ElasticInOut = 24,
        BackIn = 25,
        BackOut = 26,
        BackInOut = 27,
        BounceIn = 28,
        BounceOut = 29,
        BounceInOut = 30,
    };

    using Curve = double (*)(double a, double b, double t);

    // The curve of an easing value, or nullptr for a value outside 0 to 30.
    static Curve curve(Easings easing);
    // The value of the curve at t; a value without a curve eases linearly.
    static double evaluate(Easings easing, double a, double b, double t);
};

}  // namespace tsd
