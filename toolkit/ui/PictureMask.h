#pragma once

#include <cairomm/surface.h>

#include "toolkit/Color.h"

namespace tsd::ui {

// Masks in the desktop toolkit's sense: a picture whose brightness sets another picture's
// transparency, white fully transparent, black fully opaque and grey in between.
class PictureMask {
  public:
    // Replaces the transparency of every pixel of `target` with the one `mask` gives at the
    // same pixel; the colours of `target` stay. Transparent parts of the mask count as
    // white. Pixels of `target` that the mask does not cover become transparent.
    static void apply(const Cairo::RefPtr<Cairo::ImageSurface>& target,
                      const Cairo::RefPtr<Cairo::ImageSurface>& mask);

    // `picture` in one colour: a picture of its size filled with `color`, masked by
    // `picture` drawn over white. Dark artwork so takes the colour and keeps its own
    // transparency, anti-aliased edges included. None without a picture.
    static Cairo::RefPtr<Cairo::ImageSurface> recolor(
        const Cairo::RefPtr<Cairo::ImageSurface>& picture, Color color);
};

}  // namespace tsd::ui
