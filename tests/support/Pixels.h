#pragma once

#include <cairomm/surface.h>

#include <cstdint>

#include "toolkit/Color.h"

namespace tsd::test {

// The word stored for device pixel (x, y) of an ARGB32 image surface: alpha in bits 24 to
// 31 (255 fully opaque), the colour premultiplied by it below.
inline std::uint32_t wordAt(const Cairo::RefPtr<Cairo::ImageSurface>& surface, int x, int y) {
    surface->flush();
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(surface->get_data() + y * surface->get_stride());
    return row[x];
}

// One pixel of an ARGB32 image surface, with its colour taken back out of the
// premultiplied form. `alpha` is the opacity, 255 fully opaque.
struct Pixel {
    unsigned alpha = 0, red = 0, green = 0, blue = 0;

    // As the toolkit packs a colour, whose alpha is a transparency: a clear pixel is
    // Color(0xFF000000).
    Color color() const {
        return Color::rgb(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                          static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(255 - alpha));
    }
};

// At device pixel (x, y).
inline Pixel pixelAt(const Cairo::RefPtr<Cairo::ImageSurface>& surface, int x, int y) {
    const std::uint32_t v = wordAt(surface, x, y);
    Pixel p;
    p.alpha = v >> 24;
    if (p.alpha == 0)
        return p;
    auto straight = [&](unsigned c) { return (c * 255 + p.alpha / 2) / p.alpha; };
    p.red = straight((v >> 16) & 0xFF);
    p.green = straight((v >> 8) & 0xFF);
    p.blue = straight(v & 0xFF);
    return p;
}

// The colour at device pixel (x, y), as the toolkit packs it.
inline Color colorAt(const Cairo::RefPtr<Cairo::ImageSurface>& surface, int x, int y) {
    return pixelAt(surface, x, y).color();
}

}  // namespace tsd::test
