#pragma once

#include <array>
#include <cstdint>

namespace tsd {

// A colour as the desktop toolkit packs it: alpha in bits 24 to 31 (a transparency,
// 0 opaque and 255 fully clear), red in bits 16 to 23, green 8 to 15, blue 0 to 7.
// Written as 0xRRGGBB a colour is opaque.
struct Color {
    std::uint32_t value = 0;

    constexpr Color() = default;
    constexpr explicit Color(std::uint32_t packed) : value(packed) {}
    static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                               std::uint8_t alpha = 0) {
        return Color((std::uint32_t(alpha) << 24) | (std::uint32_t(r) << 16) |
                     (std::uint32_t(g) << 8) | std::uint32_t(b));
    }

    constexpr std::uint8_t alpha() const { return std::uint8_t(value >> 24); }
    constexpr std::uint8_t red() const { return std::uint8_t(value >> 16); }
    constexpr std::uint8_t green() const { return std::uint8_t(value >> 8); }
    constexpr std::uint8_t blue() const { return std::uint8_t(value); }

    // Red, green and blue from 0 to 1, then the opacity (1 for alpha 0), as drawing
    // libraries take them.
    std::array<double, 4> rgba() const {
        return {red() / 255.0, green() / 255.0, blue() / 255.0, (255 - alpha()) / 255.0};
    }

    // Hue, saturation and value, each from 0 to 1 (hue 1 is hue 0 again).
    struct HSV {
        double hue = 0, saturation = 0, value = 0;
    };
    HSV toHSV() const;
    // Out-of-range saturation and value are clamped to 0..1 and the hue wraps round;
    // each channel is rounded to the nearest byte. A value that is no number counts as 0,
    // an infinite saturation or value as 0 or 1, and an infinite hue as 0.
    static Color fromHSV(double hue, double saturation, double value, std::uint8_t alpha = 0);

    friend constexpr bool operator==(Color a, Color b) { return a.value == b.value; }
};

}  // namespace tsd
