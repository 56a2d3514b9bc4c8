/*
 * Builds operations, turning a length given as a double into whole milliseconds through
 * truncatedLength.
 */
#include "components/TessaronAnimatorOperation.h"

#include <cmath>
#include <limits>

namespace tsd {

namespace {

// NaN gives 0, and values beyond the int64 range clamp to ±max, since casting such a double is
// undefined. Other values truncate toward zero, so -3.7 gives -3.
std::int64_t truncatedLength(double length) {
    if (std::isnan(length))
        return 0;
    constexpr auto kMax = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    // The int64 maximum rounds up to 2^63 as a double, so >= also catches that exact value.
    if (length >= kMax)
        return std::numeric_limits<std::int64_t>::max();
    if (length <= -kMax)
        return -std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(length);
}

}  // namespace

TessaronAnimatorOperation::TessaronAnimatorOperation(std::string name, double valueStart,
                                                     double valueEnd, double length, Easings easing)
    : TessaronAnimatorObject(std::move(name)),
      mStartValue(valueStart),
      mEndValue(valueEnd),
      mLength(truncatedLength(length)),
      mEasing(easing) {}

}  // namespace tsd
