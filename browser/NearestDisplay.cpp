#include "browser/NearestDisplay.h"

#include <algorithm>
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
    // Placed by the content size, unless the content is wider than the area: then by the
    // frame cut to the area, or the window would end up left of the area, off the screen.
    if (placed.right() > area.right())
        placed.left = area.right() - std::min(contentWidth, placed.width);
    if (placed.top < area.top)
        placed.top = area.top;
    if (placed.bottom() > area.bottom())
        placed.top = area.bottom() - std::min(contentHeight, placed.height);
    return placed;
}

}  // namespace tsd
