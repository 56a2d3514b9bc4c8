/*
 * Checks TessaronColors' brightness split, its Darken and Lighten shifts, and Color::fromHSV
 * against tables. Each case puts alpha in the top byte of a 32-bit word and the RGB in the low 24
 * bits. Alpha must come back unchanged every time. Lighten by -p must equal Darken by p, and a
 * shift by zero must rebuild the input bit for bit. NaN, infinite and out-of-range inputs must
 * still give one fixed colour.
 */
#include <gtest/gtest.h>

#include <limits>

#include "components/TessaronColors.h"

namespace tsd {
namespace {

TEST(TessaronColors, BrightnessIgnoresAlphaAndSplitsAt128) {
    struct Case {
        std::uint32_t rgb;
        double brightness;
        bool dark;
    };
    const Case cases[] = {
        {0xFFFFFF, 255.0, false}, {0x000000, 0.0, true},   {0x3489DB, 120.933, true},
        {0x808080, 128.0, false}, {0x7F7F7F, 127.0, true}, {0x2596BE, 120.773, true},
    };
    for (const auto& c : cases) {
        // Trying each rgb at alpha 0, 0x80 and 0xFF shows that brightness ignores the top byte.
        for (std::uint32_t alpha : {0u, 0x80u, 0xFFu}) {
            const Color color(alpha << 24 | c.rgb);
            EXPECT_DOUBLE_EQ(TessaronColors::GetBrightness(color), c.brightness)
                << std::hex << c.rgb;
            // 0x808080 at 128.0 is not dark and 0x7F7F7F at 127.0 is, which puts the split exactly
            // at 128.
            EXPECT_EQ(TessaronColors::IsDark(color), c.dark) << std::hex << c.rgb;
        }
    }
}

TEST(TessaronColors, DarkenAndLightenShiftTheValueOnly) {
    struct Case {
        std::uint32_t rgb;
        double darken;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0x2596BE, 20, 0x1B6E8B},   // the catalogue's selected row band
        {0x00B880, 75, 0x000000},   // a disabled green badge: the value goes below 0
        {0x00B880, -45, 0x00FFB1},  // above 1: held at full brightness
        {0x3489DB, 45, 0x194168},  {0xFFFFFF, 75, 0x404040},
    };
    for (const auto& c : cases) {
        // Alpha 0x7F is attached to both the input and the expected colour, so the shift must
        // leave it alone.
        const Color color(0x7Fu << 24 | c.rgb);
        const Color darker = TessaronColors::Darken(color, c.darken);
        EXPECT_EQ(darker, Color(0x7Fu << 24 | c.expected)) << std::hex << c.rgb;
        // Lighten is checked as the mirror of Darken.
        EXPECT_EQ(TessaronColors::Lighten(color, -c.darken), darker);
    }
}

TEST(TessaronColors, ShiftByZeroRebuildsTheSameColour) {
    // Extremes and near-extremes such as 0xFFFFFE and 0xFE0102 show that the round trip through
    // HSV loses no bit.
    for (std::uint32_t rgb : {0x000000u, 0xFFFFFFu, 0x2596BEu, 0x00B880u, 0x333333u, 0xFFFFFEu,
                              0x123456u, 0xFE0102u, 0x01FE80u}) {
        const Color color(0xC0u << 24 | rgb);
        EXPECT_EQ(TessaronColors::Darken(color, 0), color) << std::hex << rgb;
        EXPECT_EQ(TessaronColors::Lighten(color, 0), color) << std::hex << rgb;
    }
}

TEST(TessaronColors, HueWrapsAndValueIsClampedInTheConversion) {
    // Hue is a fraction of a full turn: 1/3 is green, 2/3 is blue, and 1.0 wraps back to red.
    EXPECT_EQ(Color::fromHSV(0, 1, 1), Color(0xFF0000));
    EXPECT_EQ(Color::fromHSV(1.0 / 3, 1, 1), Color(0x00FF00));
    EXPECT_EQ(Color::fromHSV(2.0 / 3, 1, 1), Color(0x0000FF));
    EXPECT_EQ(Color::fromHSV(1.0, 1, 1), Color(0xFF0000));
    // The fourth argument is alpha, which lands in the top byte. A value of 1.7 is held to 1, and
    // -0.3 to 0.
    EXPECT_EQ(Color::fromHSV(0.5, 1, 1.7, 9), Color(9u << 24 | 0x00FFFF));
    EXPECT_EQ(Color::fromHSV(0.5, 1, -0.3), Color(0x000000));
}

// Shifts and conversions that reach no number or an infinity still give a colour, the
// same one each time, and keep alpha.
TEST(TessaronColors, NumbersOutsideTheModelGiveDefinedColours) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double hue, saturation, value;
        std::uint32_t rgb;
    };
    const Case conversions[] = {
        {"no value", 0.5, 1, nan, 0x000000},
        {"no saturation", 0.5, nan, 1, 0xFFFFFF},
        {"no hue", nan, 1, 1, 0xFF0000},
        {"infinite value", 0.5, 1, inf, 0x00FFFF},
        {"value below minus infinity", 0.5, 1, -inf, 0x000000},
        {"infinite hue", inf, 1, 1, 0xFF0000},
        {"negative hue", -0.5, 1, 1, 0x00FFFF},
        {"tiny negative hue", -1e-20, 1, 1, 0xFF0000},
        {"negative saturation", 0.5, -2, 1, 0xFFFFFF},
    };
    for (const auto& c : conversions) {
        // Alpha 0x40 goes in with every conversion and must come out unchanged.
        EXPECT_EQ(Color::fromHSV(c.hue, c.saturation, c.value, 0x40), Color(0x40u << 24 | c.rgb))
            << c.name;
    }

    const Color blue(0x402596BE);
    struct Shift {
        double percentage;
        std::uint32_t darker;
    };
    const Shift shifts[] = {
        {nan, 0x40000000},  {inf, 0x40000000},   {-inf, 0x4032C9FF},
        {-100, 0x4032C9FF}, {1e300, 0x40000000},
    };
    for (const auto& c : shifts) {
        EXPECT_EQ(TessaronColors::Darken(blue, c.percentage), Color(c.darker)) << c.percentage;
        EXPECT_EQ(TessaronColors::Lighten(blue, -c.percentage), Color(c.darker)) << c.percentage;
    }
    // The desktop is never asked about reduced motion: animations always run.
    EXPECT_FALSE(TessaronColors::MacOS::IsReducedMotion());
}

}  // namespace
}  // namespace tsd
