/*
 * Shifts a colour's value in the hue, saturation and value model by a fraction, keeping the rest,
 * and rates brightness from weighted channels.
 */
#include "components/TessaronColors.h"

#include <cstdint>

namespace tsd {

namespace {
Color shiftValue(Color color, double delta) {
    const auto hsv = color.toHSV();
    return Color::fromHSV(hsv.hue, hsv.saturation, hsv.value + delta, color.alpha());
}
}  // namespace

Color TessaronColors::Darken(Color color, double percentage) {
    return shiftValue(color, -percentage / 100);
}

Color TessaronColors::Lighten(Color color, double percentage) {
    return shiftValue(color, percentage / 100);
}

double TessaronColors::GetBrightness(Color color) {
    // The weights sum to 1000, so white gives 255 and black 0.
    const std::int64_t sum = std::int64_t(color.red()) * 299 + std::int64_t(color.green()) * 587 +
                             std::int64_t(color.blue()) * 114;
    return static_cast<double>(sum) / 1000.0;
}

bool TessaronColors::IsDark(Color color) {
    return GetBrightness(color) < 128.0;
}

}  // namespace tsd
