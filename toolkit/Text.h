#pragma once

#include <string>
#include <string_view>

namespace tsd {

// The system's one text comparison: names, keys, file names and search terms are
// compared ignoring letter case (Unicode case folding). SQL keeps its own rules.
class Text {
  public:
    // The case-folded form; two texts are equal exactly when their folded forms are.
    static std::string fold(std::string_view text);
    static bool equals(std::string_view a, std::string_view b);
    static bool startsWith(std::string_view text, std::string_view prefix);
    // Byte offset in `text` of the first match of `needle`, or npos.
    static std::size_t find(std::string_view text, std::string_view needle);
    static std::string trim(std::string_view text);
    // At most `maxBytes` bytes of `text`, cut before a character rather than inside one.
    static std::string_view beginning(std::string_view text, std::size_t maxBytes);
    // The start of `text` as shown on screen: at most `maxChars` characters on at most
    // `maxLines` lines (broken where Pango breaks them), with an ellipsis when more follows;
    // bytes that are not UTF-8 end it. Reads no further than it keeps.
    static std::string start(const char* text, std::size_t maxChars, int maxLines);

    // What a tooltip shows of a text from outside: GTK lays out all the text it is given
    // before it shows a tooltip, and one of megabytes would hold every window of the program
    // for minutes.
    static constexpr std::size_t kTooltipChars = 500;
    static constexpr int kTooltipLines = 20;
};

}  // namespace tsd
