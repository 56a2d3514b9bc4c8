/*
 * Defines each easing curve as a plain function of (a, b, t). A template builds every in-out curve
 * by joining an in half and an out half at the midpoint value. A table indexed by the Easings
 * value holds all 31 curves; curve looks a value up there, and evaluate falls back to linear when
 * the lookup fails.
 */
#include "components/TessaronAnimatorEasing.h"

#include <array>
#include <cmath>
#include <numbers>

namespace tsd {

namespace {

constexpr double kHalfPi = std::numbers::pi / 2;

double easeLinear(double a, double b, double t) {
    // At t = 0 this yields exactly a, and at t = 1 exactly b, for finite a and b.
    return a * (1 - t) + b * t;
}

double easeQuadIn(double a, double b, double t) {
    return (b - a) * t * t + a;
}
double easeQuadOut(double a, double b, double t) {
    return -(b - a) * t * (t - 2) + a;
}

double easeCubicIn(double a, double b, double t) {
    return (b - a) * t * t * t + a;
}
double easeCubicOut(double a, double b, double t) {
    const double u = t - 1;
    return (b - a) * (u * u * u + 1) + a;
}

double easeQuartIn(double a, double b, double t) {
    return (b - a) * t * t * t * t + a;
}
double easeQuartOut(double a, double b, double t) {
    const double u = t - 1;
    return (b - a) * (1 - u * u * u * u) + a;
}

double easeQuintIn(double a, double b, double t) {
    return (b - a) * t * t * t * t * t + a;
}
double easeQuintOut(double a, double b, double t) {
    const double u = t - 1;
    return (b - a) * (u * u * u * u * u + 1) + a;
}

double easeSineIn(double a, double b, double t) {
    // At t = 0 the sine of -π/2 is -1, so the result is a.
    return (b - a) * (1 + std::sin(kHalfPi * t - kHalfPi)) + a;
}
double easeSineOut(double a, double b, double t) {
    return (b - a) * std::sin(kHalfPi * t) + a;
}

double easeExpoIn(double a, double b, double t) {
    // The exponential curves never quite reach the far end: at t = 0 this gives a + (b - a)/1024,
    // and the out curve at t = 1 gives b - (b - a)/1024.
    return (b - a) * std::pow(2.0, 10 * (t - 1)) + a;
}
double easeExpoOut(double a, double b, double t) {
    return (b - a) * (1 - std::pow(2.0, -10 * t)) + a;
}

double easeCircIn(double a, double b, double t) {
    // For t outside -1 to 1 the square root is of a negative number, and the result is NaN.
    return -(b - a) * (std::sqrt(1 - t * t) - 1) + a;
}
double easeCircOut(double a, double b, double t) {
    const double u = t - 1;
    return (b - a) * std::sqrt(1 - u * u) + a;
}

// The elastic formulas divide zero by zero at one point each; there they answer their limit.
double easeElasticIn(double a, double b, double t) {
    // As t nears 1, the term t/(t - 1) · sin(25(t - 1)) tends to 25, and 0.04 · 25 = 1, so the
    // limit is b.
    if (t == 1)
        return b;
    return (b - a) * (0.04 * t / (t - 1) * std::sin(25 * (t - 1))) + a;
}
double easeElasticOut(double a, double b, double t) {
    // As t nears 0, (0.04 - 0.04/t) · sin(25t) tends to -1, so the limit is a.
    if (t == 0)
        return a;
    return (b - a) * ((0.04 - 0.04 / t) * std::sin(25 * t) + 1) + a;
}

double easeBackIn(double a, double b, double t) {
    // The factor 2.70158t - 1.70158 is negative below t ≈ 0.63, so the value first moves away from
    // b before heading to it.
    return (b - a) * t * t * (2.70158 * t - 1.70158) + a;
}
double easeBackOut(double a, double b, double t) {
    const double u = t - 1;
    return (b - a) * (u * u * (2.70158 * u + 1.70158) + 1) + a;
}

// Four parabolic arcs.
double bounce(double x) {
    // At x = 0 the first arc gives 0; at x = 1 the last arc gives about 1.00003.
    constexpr double k = 7.5625;
    if (x < 0.3636)
        return k * x * x;
    if (x < 0.7272)
        return k * (x - 0.5454) * (x - 0.5454) + 0.75;
    if (x < 0.909)
        return k * (x - 0.8181) * (x - 0.8181) + 0.9375;
    return k * (x - 0.9545) * (x - 0.9545) + 0.984375;
}
double easeBounceIn(double a, double b, double t) {
    // Mirrors the out curve in both time and value.
    return (b - a) * (1 - bounce(1 - t)) + a;
}
double easeBounceOut(double a, double b, double t) {
    return (b - a) * bounce(t) + a;
}

// The in curve to the midpoint, then the out curve from it.
template <TessaronAnimatorEasing::Curve In, TessaronAnimatorEasing::Curve Out>
double inOut(double a, double b, double t) {
    // Example with a = 0, b = 10, t = 0.75: m = 5, so the result is Out(5, 10, 0.5).
    const double m = a + (b - a) / 2;
    return t <= 0.5 ? In(a, m, 2 * t) : Out(m, b, 2 * t - 1);
}

// The order must match the Easings values 0 to 30, since the value is the index. Inserting a curve
// shifts every later one.
constexpr std::array<TessaronAnimatorEasing::Curve, 31> kCurves = {
    easeLinear,
    easeQuadIn,
    easeQuadOut,
    inOut<easeQuadIn, easeQuadOut>,
    easeCubicIn,
    easeCubicOut,
    inOut<easeCubicIn, easeCubicOut>,
    easeQuartIn,
    easeQuartOut,
    inOut<easeQuartIn, easeQuartOut>,
    easeQuintIn,
    easeQuintOut,
    inOut<easeQuintIn, easeQuintOut>,
    easeSineIn,
    easeSineOut,
    inOut<easeSineIn, easeSineOut>,
    easeExpoIn,
    easeExpoOut,
    inOut<easeExpoIn, easeExpoOut>,
    easeCircIn,
    easeCircOut,
    inOut<easeCircIn, easeCircOut>,
    easeElasticIn,
    easeElasticOut,
    inOut<easeElasticIn, easeElasticOut>,
    easeBackIn,
    easeBackOut,
    inOut<easeBackIn, easeBackOut>,
    easeBounceIn,
    easeBounceOut,
    inOut<easeBounceIn, easeBounceOut>,
};

}  // namespace

TessaronAnimatorEasing::Curve TessaronAnimatorEasing::curve(Easings easing) {
    const auto index = static_cast<std::int64_t>(easing);
    // Values outside the table answer nullptr, never an out-of-range read.
    if (index < 0 || index >= static_cast<std::int64_t>(kCurves.size()))
        return nullptr;
    return kCurves[static_cast<std::size_t>(index)];
}

double TessaronAnimatorEasing::evaluate(Easings easing, double a, double b, double t) {
    const Curve c = curve(easing);
    return c ? c(a, b, t) : easeLinear(a, b, t);
}

}  // namespace tsd
