#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsd {

// The update feed: an XML document whose root element holds one entry per application.
// An entry applies when its AppName attribute equals the application's name; its child
// elements carry the offered version, the change list and the package address.
class UpdateFeed {
  public:
    // What the feed says about this application, as read up to one applying entry. The
    // values carry over from one applying entry to the next: an element that a later
    // entry lacks keeps the value an earlier one gave.
    struct Entry {
        std::int64_t major = 0;
        std::int64_t minor = 0;
        std::int64_t bug = 0;
        std::int64_t build = 0;
        std::string changes;
        std::string downloadURL;  // the package for this platform (LinuxDownload)

        // "1.0.2 (BUILD 16)"
        std::string versionText() const;
    };

    // The applying entries in document order. Raises XMLException when the text is not
    // well-formed XML. A comment or processing instruction before the root element is the
    // document's first node, so such a feed has no entries.
    static std::vector<Entry> read(std::string_view xml, std::string_view appName);

    // A number element's text: the leading decimal number (fraction and exponent allowed)
    // truncated toward zero; a whole number is read exactly. Text that is not a number,
    // and a value outside the 64-bit range, read as 0.
    static std::int64_t toNumber(std::string_view text);
};

}  // namespace tsd
