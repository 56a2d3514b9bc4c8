#include "toolkit/JSONItem.h"

namespace tsd {

bool jsonNestingWithin(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return false;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

JSONItem parseJSON(std::string_view text) {
    if (!jsonNestingWithin(text))
        throw JSONException("JSON nests deeper than " + std::to_string(kMaxJSONDepth) + " levels", 0);
    try {
        return JSONItem::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        throw JSONException(e.what(), e.id);
    }
}

std::optional<JSONItem> tryParseJSON(std::string_view text) {
    if (!jsonNestingWithin(text))
        return std::nullopt;
    JSONItem parsed = JSONItem::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

}  // namespace tsd
