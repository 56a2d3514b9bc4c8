/*
 * Renders Font Awesome icons: Render checks its arguments, finds the entry for a style and name in
 * one process-wide catalogue and hands its SVG text to the shared catalogue drawing. Instance
 * builds that catalogue from the embedded JSON on first use unless Install placed one. Render
 * fetches it before any check, so even a rejected call parses the catalogue.
 */
#include "components/TessaronFontAwesome.h"

#include <charconv>

#include "resources/EmbeddedResources.h"
#include "toolkit/RuntimeException.h"
#include "toolkit/Text.h"

namespace tsd {

namespace {
// A size as the message shows it: the shortest text that reads back as the same number.
std::string numberText(double value) {
    char buffer[32];
    // The shortest round-trip form fits in 32 characters; 0.5 gives "0.5" and NaN gives "nan".
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}
}  // namespace

TessaronFontAwesome::TessaronFontAwesome(const std::string& catalogue) : icons(catalogue) {}

std::unique_ptr<TessaronFontAwesome>& TessaronFontAwesome::instance() {
    // One slot shared by Instance and Install; installing null makes the next Instance rebuild
    // from the embedded catalogue.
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
    // Reached only for a value outside the three named ones; the empty key then fails the section
    // lookup unless the catalogue has such a section.
    return "";
}

TessaronFontAwesome::Picture TessaronFontAwesome::Render(IconTypes style, const std::string& name,
                                                         std::optional<Color> color, double width,
                                                         double height) {
    const TessaronFontAwesome& self = Instance();
    if (name.empty())
        throw RuntimeException("Empty icon name supplied.");
    // Only one leading "fa-" is dropped: "fa-folder" becomes "folder". The empty check runs before
    // this, so "fa-" itself goes on as an empty lookup name.
    const std::string plain = Text::startsWith(name, "fa-") ? name.substr(3) : name;
    // Written as a negation so that NaN is rejected too.
    if (!(width > 0 && height > 0)) {
        throw RuntimeException("Invalid icon dimensions supplied: " + numberText(width) + "x" +
                               numberText(height));
    }
    const JSONItem* entry = self.icons.find(typeToString(style), plain);
    if (!entry)
        throw KeyNotFoundException("Icon name '" + plain + "' does not exist.");
    const std::string svg = jsonText(*entry);
    if (svg.empty()) {
        throw RuntimeException("Icon named '" + plain + "' does not appear to have any data.");
    }
    return TessaronIconCatalogue::draw(svg, width, height, color);
}

std::vector<std::string> TessaronFontAwesome::Names(IconTypes style) {
    return Instance().icons.names(typeToString(style));
}

}  // namespace tsd
