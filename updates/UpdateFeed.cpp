#include "updates/UpdateFeed.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>

#include "toolkit/RuntimeException.h"
#include "toolkit/Text.h"

namespace tsd {

std::string UpdateFeed::Entry::versionText() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(bug) +
           " (BUILD " + std::to_string(build) + ")";
}

std::int64_t UpdateFeed::toNumber(std::string_view text) {
    const std::string trimmed = Text::trim(text);
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                        std::chars_format::fixed | std::chars_format::scientific);
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0;
    const double truncated = std::trunc(value);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0)
        return 0;
    return static_cast<std::int64_t>(truncated);
}

std::vector<UpdateFeed::Entry> UpdateFeed::read(std::string_view xml, std::string_view appName) {
    pugi::xml_document doc;
    // Comments and processing instructions are nodes of the document, as the feed's
    // readers have always seen them.
    const auto parsed = doc.load_buffer(
        xml.data(), xml.size(), pugi::parse_default | pugi::parse_comments | pugi::parse_pi);
    if (!parsed)
        throw XMLException(parsed.description());

    std::vector<Entry> entries;
    Entry current;
    for (pugi::xml_node node : doc.first_child().children()) {
        const pugi::xml_attribute name = node.attribute("AppName");
        if (!name || !Text::equals(name.value(), appName))
            continue;
        for (pugi::xml_node element : node.children()) {
            // An element's value is its first child node's (its text); an empty element
            // reads as empty text.
            const std::string_view tag = element.name();
            const char* value = element.first_child().value();
            if (Text::equals(tag, "CurrentMajorVersion")) {
                current.major = toNumber(value);
            } else if (Text::equals(tag, "CurrentMinorVersion")) {
                current.minor = toNumber(value);
            } else if (Text::equals(tag, "CurrentBugVersion")) {
                current.bug = toNumber(value);
            } else if (Text::equals(tag, "CurrentBuildVersion")) {
                current.build = toNumber(value);
            } else if (Text::equals(tag, "Changes")) {
                current.changes = value;
            } else if (Text::equals(tag, "LinuxDownload")) {
                current.downloadURL = Text::trim(value);
            }
        }
        entries.push_back(current);
    }
    return entries;
}

}  // namespace tsd
