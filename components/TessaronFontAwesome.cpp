#include "components/TessaronFontAwesome.h"

#include <charconv>
#include <cmath>

#include "components/TessaronSVG.h"
#include "resources/EmbeddedResources.h"
#include "toolkit/RuntimeException.h"
#include "toolkit/Text.h"
#include "toolkit/ui/PictureMask.h"

namespace tsd {

namespace {
// A size as the message shows it: the shortest text that reads back as the same number.
std::string numberText(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}
}  // namespace

TessaronFontAwesome::TessaronFontAwesome(const std::string& catalogue)
    : icons(parseJSON(catalogue)) {
    for (const auto& [style, names] : icons.items())
        index.emplace(style, JSONKeyIndex(names));
    TessaronSVG::Initialize();
}

std::unique_ptr<TessaronFontAwesome>& TessaronFontAwesome::instance() {
    static std::unique_ptr<TessaronFontAwesome> single;
    return single;
}

TessaronFontAwesome& TessaronFontAwesome::Instance() {
    if (!instance()) {
        instance() = std::make_unique<TessaronFontAwesome>(
            EmbeddedResources::text("icons/fontawesome.json"));
    }
    return *instance();
}

void TessaronFontAwesome::Install(std::unique_ptr<TessaronFontAwesome> replacement) {
    instance() = std::move(replacement);
}

std::string TessaronFontAwesome::typeToString(IconTypes style) {
    switch (style) {
        case IconTypes::Regular:
            return "regular";
        case IconTypes::Solid:
            return "solid";
        case IconTypes::Brands:
            return "brands";
    }
    return "";
}

const JSONKeyIndex& TessaronFontAwesome::styleNames(IconTypes style) const {
    const std::string key = typeToString(style);
    const auto found = index.find(key);
    if (found == index.end()) {
        throw KeyNotFoundException("Key '" + key + "' not found in the icon catalogue.");
    }
    return found->second;
}

TessaronFontAwesome::Picture TessaronFontAwesome::Render(IconTypes style, const std::string& name,
                                                         std::optional<Color> color, double width,
                                                         double height) {
    const TessaronFontAwesome& self = Instance();
    if (name.empty())
        throw RuntimeException("Empty icon name supplied.");
    const std::string plain = Text::startsWith(name, "fa-") ? name.substr(3) : name;
    if (!(width > 0 && height > 0)) {
        throw RuntimeException("Invalid icon dimensions supplied: " + numberText(width) + "x" +
                               numberText(height));
    }
    const JSONItem* entry = self.styleNames(style).find(plain);
    if (!entry)
        throw KeyNotFoundException("Icon name '" + plain + "' does not exist.");
    const std::string svg = jsonText(*entry);
    if (svg.empty()) {
        throw RuntimeException("Icon named '" + plain + "' does not appear to have any data.");
    }
    // Whole pixels, toward zero; beyond any canvas the page can make, the render fails.
    auto pixels = [](double size) { return static_cast<long long>(std::min(size, 1e9)); };
    Picture picture = TessaronSVG::Render(svg, pixels(width), pixels(height));
    if (!color || !picture)
        return picture;
    return ui::PictureMask::recolor(picture, *color);
}

std::vector<std::string> TessaronFontAwesome::Names(IconTypes style) {
    const TessaronFontAwesome& self = Instance();
    self.styleNames(style);  // raises for a style the catalogue lacks
    std::vector<std::string> names;
    for (const auto& [name, svg] : self.icons.at(typeToString(style)).items()) {
        names.push_back(name);
    }
    return names;
}

}  // namespace tsd
