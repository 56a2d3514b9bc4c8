#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tsd {

// The browser window's frame as it is kept in the settings under kKey, shared by all
// browser windows: the last one moved or resized decides where the next one opens.
class WindowFrameRecord {
  public:
    static constexpr const char* kKey = "windowMain.bounds";

    struct SizeLimits {
        std::int64_t minimumWidth = 950, minimumHeight = 675;
        std::int64_t maximumWidth = 32000, maximumHeight = 32000;
    };

    std::int64_t left = 0, top = 0;
    double width = 0, height = 0;
    bool maximized = false, minimized = false;

    // The record of a window at this moment, its size kept within `limits`.
    static WindowFrameRecord capture(std::int64_t left, std::int64_t top, std::int64_t width,
                                     std::int64_t height, bool maximized, bool minimized,
                                     const SizeLimits& limits);

    // The JSON object text, always with every member.
    std::string toJSON() const;

    // The record in `text`, or none when the text is not a JSON object, or one of "left",
    // "top", "width" and "height" is missing, not a number or beyond any screen (outside
    // the 32-bit range). "maximized" that is not a Boolean counts as false; "minimized" is
    // read but never applied.
    static std::optional<WindowFrameRecord> parse(std::string_view text);

    // The size a window opening with this record takes: at least the minimum size, and no
    // more than the window's maximum.
    std::int64_t openingWidth(const SizeLimits& limits) const;
    std::int64_t openingHeight(const SizeLimits& limits) const;

    bool operator==(const WindowFrameRecord&) const = default;
};

}  // namespace tsd
