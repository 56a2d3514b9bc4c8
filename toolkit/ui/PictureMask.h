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

    // Two ways to draw a picture's shape in one colour; they differ in what the shape is.
    //
    // By darkness: a picture of its size filled with `color`, masked by `picture` drawn
    // over white. Dark artwork takes the colour, with its anti-aliased edges; light and
    // transparent parts become transparent. What the icon catalogues do with their black
    // artwork. None without a picture.
    static Cairo::RefPtr<Cairo::ImageSurface> colorizeByDarkness(
        const Cairo::RefPtr<Cairo::ImageSurface>& picture, Color color);
    // By transparency: every pixel takes `color` and keeps its own transparency, whatever
    // its colour was, so light artwork keeps its shape too. The result keeps the picture's
    // pixel scale. None without a picture.
    static Cairo::RefPtr<Cairo::ImageSurface> colorizeByAlpha(
        const Cairo::RefPtr<Cairo::ImageSurface>& picture, Color color);
};

}  // namespace tsd::ui
