/*
 * Converts the browser window's frame to and from the JSON text kept in the settings, and keeps
 * its size within limits. capture takes the live window values and clamps width and height. toJSON
 * writes all six members, and parse reads them back, giving none when any geometry member is
 * unusable. Parsed sizes are not clamped, so openingWidth and openingHeight clamp them again when
 * a window opens.
 */
#include "browser/WindowFrameRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "toolkit/JSONItem.h"

namespace tsd {

namespace {
// A geometry member as a whole number, or none when it is missing, not a number or could
// not be a screen coordinate.
std::optional<std::int64_t> geometry(const JSONItem& record, const char* name) {
    const auto member = record.find(name);
    if (member == record.end() || !member->is_number())
        return std::nullopt;
    const double value = member->get<double>();
    // Accepts only values from -2147483647 to 2147483647, so -2147483648 is rejected too.
    constexpr double kLimit = std::numeric_limits<std::int32_t>::max();
    if (!std::isfinite(value) || value > kLimit || value < -kLimit)
        return std::nullopt;
    // Truncates toward zero: 100.9 becomes 100 and -3.7 becomes -3.
    return static_cast<std::int64_t>(std::trunc(value));
}
}  // namespace

WindowFrameRecord WindowFrameRecord::capture(std::int64_t left, std::int64_t top,
                                             std::int64_t width, std::int64_t height,
                                             bool maximized, bool minimized,
                                             const SizeLimits& limits) {
    WindowFrameRecord record;
    record.left = left;
    record.top = top;
    // The minimum is applied last, so it wins if the limits conflict. With the default limits, 800
    // becomes 950 and 40000 becomes 32000.
    record.width = static_cast<double>(
        std::max(std::min(limits.maximumWidth, width), limits.minimumWidth));
    record.height = static_cast<double>(
        std::max(std::min(limits.maximumHeight, height), limits.minimumHeight));
    record.maximized = maximized;
    record.minimized = minimized;
    return record;
}

std::string WindowFrameRecord::toJSON() const {
    JSONItem record = JSONItem::object();
    record["left"] = left;
    record["top"] = top;
    record["width"] = width;
    record["height"] = height;
    record["maximized"] = maximized;
    record["minimized"] = minimized;
    return record.dump();
}

std::optional<WindowFrameRecord> WindowFrameRecord::parse(std::string_view text) {
    const auto json = tryParseJSON(text);
    if (!json || !json->is_object())
        return std::nullopt;
    const auto left = geometry(*json, "left"), top = geometry(*json, "top");
    const auto width = geometry(*json, "width"), height = geometry(*json, "height");
    if (!left || !top || !width || !height)
        return std::nullopt;
    WindowFrameRecord record;
    record.left = *left;
    record.top = *top;
    record.width = static_cast<double>(*width);
    record.height = static_cast<double>(*height);
    const auto flag = [&](const char* name) {
        const auto member = json->find(name);
        // Only a JSON true sets the flag: a missing member, 1 or "true" all give false.
        return member != json->end() && member->is_boolean() && member->get<bool>();
    };
    record.maximized = flag("maximized");
    record.minimized = flag("minimized");
    return record;
}

std::int64_t WindowFrameRecord::openingWidth(const SizeLimits& limits) const {
    // Here the maximum is applied last, so it wins if the limits conflict. A stored width of 600
    // opens at 950.
    return std::min(std::max(static_cast<std::int64_t>(width), limits.minimumWidth),
                    limits.maximumWidth);
}

std::int64_t WindowFrameRecord::openingHeight(const SizeLimits& limits) const {
    return std::min(std::max(static_cast<std::int64_t>(height), limits.minimumHeight),
                    limits.maximumHeight);
}

}  // namespace tsd
