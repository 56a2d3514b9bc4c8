/*
 * Renders Material Icons from a process-wide catalogue whose sections are categories and whose
 * entries map style keys to objects of size-keyed SVG drawings. Instance builds it from the
 * embedded JSON on first use unless Install placed one. Render requires the exact style through
 * HasRepresentation and fills in a default size. getIcon then picks a 24px drawing, falling back
 * to lower styles, and the shared catalogue drawing makes the picture.
 */
#include "components/TessaronMaterialIcons.h"

#include "resources/EmbeddedResources.h"
#include "toolkit/RuntimeException.h"

namespace tsd {

namespace {
// Stands in for a width or height not above 0, NaN included.
constexpr double kDefaultSize = 512.0;
constexpr const char* kSizeKey = "24px";
}  // namespace

TessaronMaterialIcons::TessaronMaterialIcons(const std::string& catalogue) : icons(catalogue) {}

std::unique_ptr<TessaronMaterialIcons>& TessaronMaterialIcons::instance() {
    static std::unique_ptr<TessaronMaterialIcons> single;
    return single;
}

TessaronMaterialIcons& TessaronMaterialIcons::Instance() {
    if (!instance()) {
        instance() = std::make_unique<TessaronMaterialIcons>(
            EmbeddedResources::text("icons/materialicons.json"));
    }
    return *instance();
}

void TessaronMaterialIcons::Install(std::unique_ptr<TessaronMaterialIcons> replacement) {
    instance() = std::move(replacement);
}

std::string TessaronMaterialIcons::categoryToString(IconCategories category) {
    static const char* const kKeys[] = {
        "action",     "alert",        "av",       "communication", "content", "device",
        "editor",     "file",         "hardware", "home",          "image",   "maps",
        "navigation", "notification", "places",   "social",        "toggle",
    };
    const auto value = static_cast<std::int64_t>(category);
    // Any other value maps to the empty key, for which the section lookup raises
    // KeyNotFoundException unless the catalogue has such a section.
    return value >= 0 && value < static_cast<std::int64_t>(std::size(kKeys)) ? kKeys[value] : "";
}

std::string TessaronMaterialIcons::typeToString(IconTypes style) {
    static const char* const kKeys[] = {
        "materialicons",      "materialiconsoutlined", "materialiconsround",
        "materialiconssharp", "materialiconstwotone",
    };
    const auto value = static_cast<std::int64_t>(style);
    // Outside the five styles the key is empty, so HasRepresentation finds no member of that name,
    // unless the entry has one, and Render returns none.
    return value >= 0 && value < static_cast<std::int64_t>(std::size(kKeys)) ? kKeys[value] : "";
}

bool TessaronMaterialIcons::HasRepresentation(IconCategories category, IconTypes style,
                                              const std::string& name) {
    const JSONItem* entry = Instance().icons.find(categoryToString(category), name);
    // An entry that is not an object, or that lacks the style key, counts as having no
    // representation.
    return entry && entry->is_object() && entry->contains(typeToString(style));
}

std::string TessaronMaterialIcons::getIcon(const JSONItem& entry, IconTypes style) {
    // From the asked style down to Filled, the first with a 24-pixel drawing.
    for (auto s = static_cast<std::int64_t>(style); s >= 0; --s) {
        const auto found = entry.find(typeToString(static_cast<IconTypes>(s)));
        if (found == entry.end() || !found->is_object())
            continue;
        const auto drawing = found->find(kSizeKey);
        if (drawing != found->end())
            return jsonText(*drawing);
    }
    return "";
}

TessaronMaterialIcons::Picture TessaronMaterialIcons::Render(IconCategories category,
                                                             IconTypes style,
                                                             const std::string& name,
                                                             std::optional<Color> color,
                                                             double width, double height) {
    // Checked first, so a missing icon gives none without raising, even with a bad size. An
    // unknown category still raises KeyNotFoundException here.
    if (!HasRepresentation(category, style, name))
        return {};
    if (!(width > 0))
        width = kDefaultSize;
    if (!(height > 0))
        height = kDefaultSize;
    // HasRepresentation has just found this entry, so find does not give null here.
    const JSONItem& entry = *Instance().icons.find(categoryToString(category), name);
    const std::string svg = getIcon(entry, style);
    if (svg.empty()) {
        throw RuntimeException("Icon named '" + name +
                               "' does not appear to have a a representation for " +
                               typeToString(style) + ".");
    }
    return TessaronIconCatalogue::draw(svg, width, height, color);
}

std::vector<std::string> TessaronMaterialIcons::Names(IconCategories category) {
    return Instance().icons.names(categoryToString(category));
}

}  // namespace tsd
