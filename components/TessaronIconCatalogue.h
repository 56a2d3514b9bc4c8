#pragma once

#include <cairomm/surface.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/Color.h"
#include "toolkit/JSONItem.h"
#include "toolkit/JSONKeyIndex.h"

namespace tsd {

// What the two icon catalogues share: the parsed catalogue, a JSON object of sections
// (styles or categories) that map icon names to entries, names compared ignoring letter
// case; and the drawing of one icon's SVG text.
class TessaronIconCatalogue {
  public:
    // Parses `text` (raises JSONException) and starts the SVG renderer, so its page loads
    // while the rest of the window opens.
    explicit TessaronIconCatalogue(const std::string& text);
    // The name index points into this object's own JSON: a copy would point into ours.
    TessaronIconCatalogue(const TessaronIconCatalogue&) = delete;
    TessaronIconCatalogue& operator=(const TessaronIconCatalogue&) = delete;

    // The entry `name` of `section`, or null. Raises KeyNotFoundException when the
    // catalogue has no section `section`.
    const JSONItem* find(const std::string& section, std::string_view name) const;
    // The names of `section` in stored order; KeyNotFoundException as for find.
    std::vector<std::string> names(const std::string& section) const;

    // `svg` drawn at `width` x `height` pixels, each taken toward zero to whole pixels,
    // then in `color` when one is given. None when the renderer gives no picture.
    static Cairo::RefPtr<Cairo::ImageSurface> draw(const std::string& svg, double width,
                                                   double height, std::optional<Color> color);

  private:
    const JSONKeyIndex& section(const std::string& key) const;

    JSONItem icons;
    std::map<std::string, JSONKeyIndex> index_;  // section key -> its names
};

}  // namespace tsd
