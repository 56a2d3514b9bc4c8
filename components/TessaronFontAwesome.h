#pragma once

#include <cairomm/surface.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/TessaronIconCatalogue.h"
#include "toolkit/Color.h"

namespace tsd {

// Font Awesome Free icons from the catalogue compiled into the program, drawn at any pixel
// size in one colour. Process-wide; UI thread only.
class TessaronFontAwesome {
  public:
    enum class IconTypes : std::int64_t { Regular = 0, Solid = 1, Brands = 2 };
    using Picture = Cairo::RefPtr<Cairo::ImageSurface>;

    // The icon `name` ("folder", also "fa-folder") of `style`, `width` x `height` pixels,
    // black or in `color`. None while the SVG renderer is not ready or for a size below 1
    // pixel. Raises RuntimeException for an empty name, a size not above 0 and an icon
    // without data, and KeyNotFoundException for a name the style lacks.
    static Picture Render(IconTypes style, const std::string& name, std::optional<Color> color,
                          double width, double height);
    static std::vector<std::string> Names(IconTypes style);

    // Parses `catalogue` (the JSON text of the catalogue) and starts the SVG renderer.
    explicit TessaronFontAwesome(const std::string& catalogue);

    // The instance all class-wide operations use; made from the embedded catalogue on
    // first use unless one was installed before.
    static TessaronFontAwesome& Instance();
    // Replaces the instance, e.g. with one made from a small catalogue.
    static void Install(std::unique_ptr<TessaronFontAwesome> replacement);

  private:
    static std::string typeToString(IconTypes style);
    static std::unique_ptr<TessaronFontAwesome>& instance();

    TessaronIconCatalogue icons;
};

}  // namespace tsd
