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
    // A whole number is read as one: through a double the largest builds would lose their
    // last digits.
    std::int64_t whole = 0;
    const auto integer = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
    if (integer.ec == std::errc() && integer.ptr != digits.data()) {
        const std::string_view rest(integer.ptr, digits.data() + digits.size() - integer.ptr);
        if (rest.empty() || (rest.front() != '.' && rest.front() != 'e' && rest.front() != 'E'))
            return whole;
    }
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

namespace {
const char* textOf(const pugi::xml_node& element) {
    for (const pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return child.value();
    }
    return "";
}
}  // namespace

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
            // An element's value is its text: its first text or CDATA child, so that a
            // comment in front of it does not hide it; an empty element reads as empty text.
            const std::string_view tag = element.name();
            const char* value = textOf(element);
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
