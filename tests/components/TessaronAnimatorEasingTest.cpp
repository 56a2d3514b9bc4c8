#include "components/TessaronAnimatorEasing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tsd {
namespace {

using E = TessaronAnimatorEasing::Easings;

struct Point {
    E easing;
    double a, b, t, expected;
};

TEST(TessaronAnimatorEasing, CurveValuesAtChosenPoints) {
    const Point points[] = {
        {E::SineOut, 0, 100, 0.5, 70.710678},
        {E::SineIn, 0, 100, 0.5, 29.289322},
        {E::BounceOut, 0, 100, 0.5, 76.558752},
        {E::BounceIn, 0, 100, 0.5, 23.441248},
        {E::BackOut, 0, 100, 0.5, 108.76975},
        {E::BackIn, 0, 100, 0.5, -8.76975},
        {E::ElasticOut, 0, 100, 0.5, 100.265288},
        {E::ElasticIn, 0, 100, 0.5, -0.265288},
        {E::CircOut, 0, 100, 0.5, 86.602540},
        {E::CircIn, 0, 100, 0.5, 13.397460},
        {E::ExpoIn, 0, 100, 0, 100.0 / 1024},
        {E::ExpoOut, 0, 100, 1, 100 - 100.0 / 1024},
        {E::ExpoOut, 0, 100, 0.5, 96.875},
        {E::BounceOut, 0, 100, 1, 100.003127},
        {E::QuadInOut, 100, 200, 0.25, 112.5},
        {E::QuadInOut, 100, 200, 0.5, 150},
        {E::QuadInOut, 100, 200, 0.75, 187.5},
        {E::QuadOut, 0, 100, 0.5, 75},
        {E::CubicOut, 0, 100, 0.5, 87.5},
        {E::CubicInOut, 0, 100, 0.25, 6.25},
        {E::QuartIn, 0, 100, 0.5, 6.25},
        {E::QuartOut, 0, 100, 0.5, 93.75},
        {E::QuintIn, 0, 100, 0.5, 3.125},
        {E::QuintOut, 0, 100, 0.5, 96.875},
        {E::QuintInOut, 0, 100, 0.75, 98.4375},
        {E::SineInOut, 0, 100, 0.75, 85.355339},
        {E::BackInOut, 0, 100, 0.25, -4.384875},
        {E::BounceInOut, 0, 100, 0.75, 88.279376},
        {E::Linear, 10, 20, 0.3, 13},
        {E::Linear, 0, 100, 1.5, 150},  // the curves do not clamp t
        // Every curve at a point away from its ends and its midpoint, and every arc of the
        // bounce; worked out by hand from the formulas.
        {E::QuadIn, 0, 100, 0.25, 6.25},
        {E::QuadOut, 20, -40, 0.25, -6.25},  // falling: c is negative
        {E::CubicIn, 0, 100, 0.75, 42.1875},
        {E::CubicInOut, 0, 100, 0.75, 93.75},
        {E::QuartInOut, 0, 100, 0.25, 3.125},
        {E::QuartInOut, 0, 100, 0.75, 96.875},
        {E::SineInOut, 0, 100, 0.25, 14.644660941},
        {E::ExpoInOut, 0, 100, 0.25, 1.5625},
        {E::ExpoInOut, 0, 100, 0.75, 98.4375},
        {E::CircInOut, 0, 100, 0.25, 6.698729811},
        {E::CircInOut, 0, 100, 0.75, 93.301270189},
        {E::ElasticOut, 0, 100, 0.1, 78.455002812},
        {E::ElasticIn, 0, 100, 0.9, 21.544997188},
        {E::ElasticInOut, 0, 100, 0.25, -0.132643795},
        {E::ElasticInOut, 0, 100, 0.75, 100.132643795},
        {E::BackOut, 10, 30, 0.8, 30.9290112},
        {E::BounceOut, 0, 100, 0.2, 30.25},
        {E::BounceOut, 0, 100, 0.8, 93.997755063},
        {E::BounceInOut, 0, 100, 0.25, 11.720623875},
        // Where the elastic formulas divide zero by zero they answer their limits.
        {E::ElasticOut, 5, 100, 0, 5},
        {E::ElasticIn, 5, 100, 1, 100},
        {E::ElasticInOut, 0, 100, 0.5, 50},
        // An easing value without a curve eases linearly.
        {static_cast<E>(31), 0, 100, 0.25, 25},
        {static_cast<E>(-1), 0, 100, 0.25, 25},
    };
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << "easing " << static_cast<int>(p.easing) << " t=" << p.t);
        EXPECT_NEAR(TessaronAnimatorEasing::evaluate(p.easing, p.a, p.b, p.t), p.expected, 1e-6);
    }
}

TEST(TessaronAnimatorEasing, EveryCurveRunsFromStartToEndAndEqualValuesStayPut) {
    for (int e = 0; e <= 30; ++e) {
        SCOPED_TRACE(e);
        const auto easing = static_cast<E>(e);
        ASSERT_NE(TessaronAnimatorEasing::curve(easing), nullptr);
        // Expo misses its ends by 1/1024 of the way, bounce by a few thousandths.
        EXPECT_NEAR(TessaronAnimatorEasing::evaluate(easing, 20, 120, 0), 20, 0.1);
        EXPECT_NEAR(TessaronAnimatorEasing::evaluate(easing, 20, 120, 1), 120, 0.1);
        for (double t : {0.0, 0.1, 0.5, 0.9, 1.0}) {
            const double v = TessaronAnimatorEasing::evaluate(easing, 42, 42, t);
            EXPECT_TRUE(std::isfinite(v));
            if (easing != E::Linear) {
                EXPECT_EQ(v, 42) << "t=" << t;  // c is 0: the start value exactly
            }
        }
    }
    EXPECT_EQ(TessaronAnimatorEasing::curve(static_cast<E>(31)), nullptr);
}

}  // namespace
}  // namespace tsd
