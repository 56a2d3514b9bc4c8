/*
 * Turns pictures into transparency. apply rewrites a target's pixels in place from a mask's
 * brightness. colorizeByDarkness fills a surface with one colour and shapes it through apply,
 * using the picture flattened over white. colorizeByAlpha shapes the colour with Cairo's own
 * masking by the picture's alpha. Pixels are read and written as 32-bit premultiplied ARGB words,
 * so surfaces are flushed before their data is read and the target is marked dirty after.
 */
#include "toolkit/ui/PictureMask.h"

#include <algorithm>
#include <cstdint>

#include <cairomm/context.h>

namespace tsd::ui {

namespace {
// Opacity (0..255) that a premultiplied ARGB mask pixel gives, seen over white.
std::uint32_t opacityOf(std::uint32_t m) {
    // Grey uses the 299/587/114 weights, rounded. Opaque black 0xFF000000 gives a=255, r=g=b=0,
    // grey 0 and opacity 255; the transparent pixel 0 gives r=g=b=255, grey 255 and opacity 0,
    // which is why transparent mask parts count as white.
    const std::uint32_t a = m >> 24;
    // Over white: channel = premultiplied channel + (255 - alpha).
    const std::uint32_t r = ((m >> 16) & 0xFF) + 255 - a;
    const std::uint32_t g = ((m >> 8) & 0xFF) + 255 - a;
    const std::uint32_t b = (m & 0xFF) + 255 - a;
    const std::uint32_t grey = (r * 299 + g * 587 + b * 114 + 500) / 1000;
    return 255 - std::min<std::uint32_t>(grey, 255);
}

std::uint32_t withOpacity(std::uint32_t p, std::uint32_t opacity) {
    const std::uint32_t a = p >> 24;
    // A transparent pixel has no colour left to keep, and zero opacity yields the transparent
    // pixel 0.
    if (a == 0 || opacity == 0)
        return 0;
    // Each channel is unpremultiplied by the old alpha, clamped against rounding, then
    // premultiplied by the new opacity: alpha 128 and channel 128 give straight 255, and opacity
    // 255 gives back 255.
    auto channel = [&](int shift) {
        const std::uint32_t premultiplied = (p >> shift) & 0xFF;
        const std::uint32_t straight =
            std::min<std::uint32_t>(255, (premultiplied * 255 + a / 2) / a);
        return ((straight * opacity + 127) / 255) << shift;
    };
    return (opacity << 24) | channel(16) | channel(8) | channel(0);
}
}  // namespace

void PictureMask::apply(const Cairo::RefPtr<Cairo::ImageSurface>& target,
                        const Cairo::RefPtr<Cairo::ImageSurface>& mask) {
    if (!target)
        return;
    // Drawing still pending must reach memory before the raw words are read.
    target->flush();
    if (mask)
        mask->flush();
    const int width = target->get_width();
    const int height = target->get_height();
    const int maskWidth = mask ? mask->get_width() : 0;
    const int maskHeight = mask ? mask->get_height() : 0;
    unsigned char* data = target->get_data();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * target->get_stride());
        // Rows below the mask's end get no mask row, and columns past its width get opacity 0, so
        // pixels the mask does not cover turn transparent.
        const auto* maskRow =
            y < maskHeight
                ? reinterpret_cast<const std::uint32_t*>(mask->get_data() + y * mask->get_stride())
                : nullptr;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t opacity = maskRow && x < maskWidth ? opacityOf(maskRow[x]) : 0;
            row[x] = withOpacity(row[x], opacity);
        }
    }
    // Cairo is told the data changed outside it, so it drops what it cached of the old pixels.
    target->mark_dirty();
}

Cairo::RefPtr<Cairo::ImageSurface> PictureMask::colorizeByDarkness(
    const Cairo::RefPtr<Cairo::ImageSurface>& picture, Color color) {
    if (!picture)
        return {};
    const int width = picture->get_width();
    const int height = picture->get_height();

    auto result = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    auto paint = Cairo::Context::create(result);
    const auto [r, g, b, a] = color.rgba();
    paint->set_source_rgba(r, g, b, a);
    paint->paint();

    auto mask = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    auto draw = Cairo::Context::create(mask);
    // White under the picture makes its transparent and light parts end near white, hence
    // transparent, and dark parts opaque.
    draw->set_source_rgb(1, 1, 1);
    draw->paint();
    draw->set_source(picture, 0, 0);
    draw->paint();

    // Both were drawn through contexts; flushed so apply reads finished pixels.
    result->flush();
    mask->flush();
    apply(result, mask);
    return result;
}

Cairo::RefPtr<Cairo::ImageSurface> PictureMask::colorizeByAlpha(
    const Cairo::RefPtr<Cairo::ImageSurface>& picture, Color color) {
    if (!picture)
        return {};
    picture->flush();
    auto result = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, picture->get_width(),
                                              picture->get_height());
    double sx = 1, sy = 1;
    // The scale is copied so that masking at 0,0 lines the picture up with the result in user
    // coordinates.
    cairo_surface_get_device_scale(picture->cobj(), &sx, &sy);
    cairo_surface_set_device_scale(result->cobj(), sx, sy);
    auto paint = Cairo::Context::create(result);
    // A picture without alpha is fully opaque: its whole rectangle takes the colour.
    const auto [r, g, b, a] = color.rgba();
    paint->set_source_rgb(r, g, b);
    // Only the picture's alpha shapes the colour; its own colours play no part.
    paint->mask(picture, 0, 0);
    result->flush();
    return result;
}

}  // namespace tsd::ui
