#pragma once

#include <cairomm/surface.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/TessaronIconCatalogue.h"
#include "toolkit/Color.h"
#include "toolkit/JSONItem.h"

namespace tsd {

// Material Icons from the catalogue compiled into the program, in 17 categories and five
// styles, drawn at any pixel size in one colour. Process-wide; UI thread only.
class TessaronMaterialIcons {
  public:
    enum class IconCategories : std::int64_t {
        Action = 0,
        Alert = 1,
        AV = 2,
        Communication = 3,
        Content = 4,
        Device = 5,
        Editor = 6,
        File = 7,
        Hardware = 8,
        Home = 9,
        Image = 10,
        Maps = 11,
        Navigation = 12,
        Notification = 13,
        Places = 14,
        Social = 15,
        Toggle = 16,
    };
    enum class IconTypes : std::int64_t {
        Filled = 0,
        Outlined = 1,
        Round = 2,
        Sharp = 3,
        TwoTone = 4
    };
    using Picture = Cairo::RefPtr<Cairo::ImageSurface>;

    // The icon `name` of `category` in `style`, `width` x `height` pixels (512 for a size of
    // 0 or less), black or in `color`. None when the category lacks the name in exactly
    // that style, while the SVG renderer is not ready, or for a size below 1 pixel. Where
    // the style has no 24-pixel drawing the styles below it are tried, down to Filled;
    // RuntimeException when none has one.
    static Picture Render(IconCategories category, IconTypes style, const std::string& name,
                          std::optional<Color> color, double width, double height);
    // Whether `category` holds `name` in exactly `style`.
    static bool HasRepresentation(IconCategories category, IconTypes style,
                                  const std::string& name);
    static std::vector<std::string> Names(IconCategories category);

    // Parses `catalogue` (the JSON text of the catalogue) and starts the SVG renderer.
    explicit TessaronMaterialIcons(const std::string& catalogue);

    // The instance all class-wide operations use; made from the embedded catalogue on
    // first use unless one was installed before.
    static TessaronMaterialIcons& Instance();
    // Replaces the instance, e.g. with one made from a small catalogue.
    static void Install(std::unique_ptr<TessaronMaterialIcons> replacement);

  private:
    static std::string categoryToString(IconCategories category);
    static std::string typeToString(IconTypes style);
    static std::string getIcon(const JSONItem& entry, IconTypes style);
    static std::unique_ptr<TessaronMaterialIcons>& instance();

    TessaronIconCatalogue icons;
};

}  // namespace tsd
