#include "toolkit/Text.h"

#include <glib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace tsd {

namespace {
struct GFreeDeleter {
    void operator()(char* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

bool isAscii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80)
            return false;
    }
    return true;
}
}  // namespace

std::string Text::fold(std::string_view text) {
    // Plain ASCII is by far the common case, also inside texts that hold a few other
    // characters (page contents): fold it without a round trip through GLib and hand GLib
    // only the runs of other characters. Folding maps each character on its own, so the
    // pieces fold exactly as the whole would, and every byte of a multi-byte character is
    // above 0x7F, so a run never splits a character.
    std::string out;
    out.reserve(text.size());
    const std::size_t size = text.size();
    for (std::size_t at = 0; at < size;) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        while (end < size && static_cast<unsigned char>(text[end]) >= 0x80)
            ++end;
        GString_ folded(g_utf8_casefold(text.data() + at, static_cast<gssize>(end - at)));
        if (folded)
            out += folded.get();
        else
            out.append(text.data() + at, end - at);
        at = end;
    }
    return out;
}

bool Text::equals(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && isAscii(a) && isAscii(b)) {
        return g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
    }
    return fold(a) == fold(b);
}

bool Text::startsWith(std::string_view text, std::string_view prefix) {
    return fold(text).starts_with(fold(prefix));
}

std::size_t Text::find(std::string_view text, std::string_view needle) {
    if (isAscii(text) && isAscii(needle))
        return fold(text).find(fold(needle));
    // Folding may change byte lengths: fold one character at a time and remember where
    // each folded byte came from, so a match maps back to the original text.
    std::string folded;
    std::vector<std::size_t> origin;
    folded.reserve(text.size());
    origin.reserve(text.size());
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        const char* next = g_utf8_find_next_char(p, end);
        if (!next)
            next = end;
        std::string one = fold(std::string_view(p, static_cast<std::size_t>(next - p)));
        folded += one;
        origin.insert(origin.end(), one.size(), static_cast<std::size_t>(p - text.data()));
        p = next;
    }
    const std::size_t at = folded.find(fold(needle));
    if (at == std::string::npos)
        return std::string::npos;
    return at < origin.size() ? origin[at] : text.size();
}

std::string Text::trim(std::string_view text) {
    const char* ws = " \t\r\n\f\v";
    auto first = text.find_first_not_of(ws);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(ws);
    return std::string(text.substr(first, last - first + 1));
}

std::string_view Text::beginning(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // A UTF-8 character has at most three continuation bytes.
    for (int back = 0;
         back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back)
        --end;
    return text.substr(0, end);
}

std::string Text::start(const char* text, std::size_t maxChars, int maxLines) {
    const std::size_t looked = strnlen(text, maxChars * 4 + 1);  // four bytes a character
    const char* valid = text;
    g_utf8_validate(text, static_cast<gssize>(looked), &valid);
    const char* end = text;
    int lines = 1;
    for (std::size_t chars = 0; end < valid && chars < maxChars; ++chars) {
        // What Pango breaks a line at: a line feed, a carriage return (with the line feed
        // after it, one break), and the Unicode line, paragraph and next-line separators.
        const gunichar c = g_utf8_get_char(end);
        const bool breaks = c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029 || c == 0x85;
        if (breaks && ++lines > maxLines)
            break;
        if (c == '\r' && end + 1 < valid && end[1] == '\n')
            ++end;
        end = g_utf8_next_char(end);
    }
    std::string shown(text, end);
    if (*end)  // more follows: the text goes on beyond `end`, which is within it
        shown += "\u2026";
    return shown;
}

}  // namespace tsd
