#include "toolkit/Color.h"

#include <algorithm>
#include <cmath>

namespace tsd {

Color::HSV Color::toHSV() const {
    const double r = red() / 255.0, g = green() / 255.0, b = blue() / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double chroma = max - min;
    HSV hsv;
    hsv.value = max;
    hsv.saturation = max > 0 ? chroma / max : 0;
    if (chroma > 0) {
        double h;
        if (max == r) {
            h = std::fmod((g - b) / chroma, 6.0);
        } else if (max == g) {
            h = (b - r) / chroma + 2;
        } else {
            h = (r - g) / chroma + 4;
        }
        h /= 6;
        hsv.hue = h < 0 ? h + 1 : h;
    }
    return hsv;
}

namespace {
// Into 0..1; no number counts as 0, an infinity as the end it points to.
double unit(double x) {
    return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
}
}  // namespace

Color Color::fromHSV(double hue, double saturation, double value, std::uint8_t alpha) {
    const double s = unit(saturation);
    const double v = unit(value);
    // A hue that is no finite number has no place on the circle: it counts as 0 (red,
    // which a grey shows as well).
    double h = std::isfinite(hue) ? std::fmod(hue, 1.0) : 0.0;
    if (h < 0)
        h += 1;
    if (h >= 1)
        h = 0;  // -1e-20 + 1 rounds to 1
    const double sector = h * 6;
    const double chroma = v * s;
    const double x = chroma * (1 - std::fabs(std::fmod(sector, 2.0) - 1));
    const double m = v - chroma;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(sector) % 6) {
        case 0:
            r = chroma, g = x;
            break;
        case 1:
            r = x, g = chroma;
            break;
        case 2:
            g = chroma, b = x;
            break;
        case 3:
            g = x, b = chroma;
            break;
        case 4:
            r = x, b = chroma;
            break;
        default:
            r = chroma, b = x;
            break;
    }
    auto byte = [m](double c) {
        return static_cast<std::uint8_t>(std::lround(std::clamp((c + m) * 255, 0.0, 255.0)));
    };
    return rgb(byte(r), byte(g), byte(b), alpha);
}

}  // namespace tsd
