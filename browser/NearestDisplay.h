#pragma once

#include <optional>
#include <vector>

#include "toolkit/Rect.h"

namespace tsd {

// Keeps a window's frame on a display: a frame inside the usable area of any display stays
// where it is; otherwise it is fitted into the area of the display whose centre is nearest.
class NearestDisplay {
  public:
    // The frame to give a window whose frame is `frame` and whose content is
    // `contentWidth` x `contentHeight`, with `areas` the usable areas of the displays in
    // their order; none when the window stays as it is (it lies inside an area, or there
    // is no display). Centres are compared by their distance along x plus along y, cut to
    // whole points; on a tie the display that comes first wins. A frame wider or higher
    // than the area takes the area's size; one sticking out to the right or bottom is
    // placed against that edge by its content size, or by its cut size when the content
    // is larger than the area.
    static std::optional<Rect> place(const Rect& frame, double contentWidth,
                                     double contentHeight, const std::vector<Rect>& areas);
};

}  // namespace tsd
