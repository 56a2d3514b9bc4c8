#include "toolkit/Text.h"

#include <glib.h>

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
    // Plain ASCII is by far the common case; fold it without a round trip through GLib.
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out)
            c = g_ascii_tolower(c);
        return out;
    }
    GString_ folded(g_utf8_casefold(text.data(), static_cast<gssize>(text.size())));
    return folded ? std::string(folded.get()) : std::string(text);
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

}  // namespace tsd
