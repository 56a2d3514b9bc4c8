#include "browser/NearestDisplay.h"

#include <cmath>
#include <cstdint>

namespace tsd {

std::optional<Rect> NearestDisplay::place(const Rect& frame, double contentWidth,
                                          double contentHeight, const std::vector<Rect>& areas) {
    const Rect* chosen = nullptr;
    std::int64_t chosenDistance = 0;
    for (const Rect& area : areas) {
        if (area.contains(frame))
            return std::nullopt;
        const auto distance = static_cast<std::int64_t>(std::fabs(area.centreX() - frame.centreX()) +
                                                        std::fabs(area.centreY() - frame.centreY()));
        if (!chosen || distance < chosenDistance) {
            chosen = &area;
            chosenDistance = distance;
        }
    }
    if (!chosen)
        return std::nullopt;

    // Each test reads the rectangle as the tests before it have left it.
    const Rect& area = *chosen;
    Rect placed = frame;
    if (area.width < placed.width)
        placed.width = area.width;
    if (area.height < placed.height)
        placed.height = area.height;
    if (placed.left < area.left)
        placed.left = area.left;
    if (placed.right() > area.right())
        placed.left = area.right() - contentWidth;
    if (placed.top < area.top)
        placed.top = area.top;
    if (placed.bottom() > area.bottom())
        placed.top = area.bottom() - contentHeight;
    return placed;
}

}  // namespace tsd
