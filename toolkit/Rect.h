#pragma once

namespace tsd {

// A rectangle in screen points, as window frames and display areas are given.
struct Rect {
    double left = 0, top = 0, width = 0, height = 0;

    double right() const { return left + width; }
    double bottom() const { return top + height; }
    double centreX() const { return left + width * 0.5; }
    double centreY() const { return top + height * 0.5; }
    // Edges that touch count as inside.
    bool contains(const Rect& other) const {
        return other.left >= left && other.top >= top && other.right() <= right() &&
               other.bottom() <= bottom();
    }
    bool operator==(const Rect&) const = default;
};

}  // namespace tsd
