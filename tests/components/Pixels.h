#pragma once

#include <cairomm/surface.h>

#include <cstdint>

namespace tsd::test {

// One pixel of an ARGB32 image surface, with its colour taken back out of the
// premultiplied form. `alpha` is the opacity, 255 fully opaque.
struct Pixel {
    unsigned alpha = 0, red = 0, green = 0, blue = 0;
};

// At device pixel (x, y).
inline Pixel pixelAt(const Cairo::RefPtr<Cairo::ImageSurface>& surface, int x, int y) {
    surface->flush();
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(surface->get_data() + y * surface->get_stride());
    const std::uint32_t v = row[x];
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

}  // namespace tsd::test
