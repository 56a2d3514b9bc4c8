/*
 * Holds one parsed JSON catalogue with a case-ignoring name index per top-level section, and turns
 * SVG text into a picture. The constructor indexes every section of the stored JSON, then starts
 * the SVG renderer. Both find and names go through section, which raises for an unknown key.
 */
#include "components/TessaronIconCatalogue.h"

#include <algorithm>

#include "components/TessaronSVG.h"
#include "toolkit/RuntimeException.h"
#include "toolkit/ui/PictureMask.h"

namespace tsd {

TessaronIconCatalogue::TessaronIconCatalogue(const std::string& text) : icons(parseJSON(text)) {
    for (const auto& [key, names] : icons.items())
        index_.emplace(key, JSONKeyIndex(names));
    TessaronSVG::Initialize();
}

const JSONKeyIndex& TessaronIconCatalogue::section(const std::string& key) const {
    const auto found = index_.find(key);
    if (found == index_.end()) {
        throw KeyNotFoundException("Key '" + key + "' not found in the icon catalogue.");
    }
    return found->second;
}

const JSONItem* TessaronIconCatalogue::find(const std::string& key, std::string_view name) const {
    return section(key).find(name);
}

std::vector<std::string> TessaronIconCatalogue::names(const std::string& key) const {
    // Called only for its KeyNotFoundException, so that at() below is reached only for a known
    // key.
    section(key);
    std::vector<std::string> result;
    for (const auto& [name, entry] : icons.at(key).items())
        result.push_back(name);
    return result;
}

Cairo::RefPtr<Cairo::ImageSurface> TessaronIconCatalogue::draw(const std::string& svg, double width,
                                                               double height,
                                                               std::optional<Color> color) {
    // Beyond any canvas the page can make the renderer gives none; the bound only keeps the
    // conversion to whole pixels defined.
    auto pixels = [](double size) { return static_cast<long long>(std::min(size, 1e9)); };
    auto picture = TessaronSVG::Render(svg, pixels(width), pixels(height));
    if (!color || !picture)
        return picture;
    return ui::PictureMask::colorizeByDarkness(picture, *color);
}

}  // namespace tsd
