#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/RuntimeException.h"

namespace tsd {

// JSON values keep their keys in stored order: callers show objects key by key.
using JSONItem = nlohmann::ordered_json;

// Deepest nesting of arrays and objects that any JSON text from outside may have. Our own
// files nest a few levels; the bound keeps the recursive parts of the JSON library (dump,
// comparison, copies) far from the stack's end whatever a server or a database sends.
inline constexpr std::size_t kMaxJSONDepth = 128;

// Whether the arrays and objects of `text` nest at most `maxDepth` levels. Looks only at
// brackets outside strings, so it answers in one pass before any value is built; text that
// is not JSON at all is left for the parser to refuse.
bool jsonNestingWithin(std::string_view text, std::size_t maxDepth = kMaxJSONDepth);

// Parses `text`; raises JSONException when it is not JSON or nests deeper than kMaxJSONDepth.
JSONItem parseJSON(std::string_view text);

// Parses `text`, or answers nothing when it is not JSON or nests too deep.
std::optional<JSONItem> tryParseJSON(std::string_view text);

// The text form of a JSON value: strings as they stand, numbers and booleans written out,
// null as empty, objects and arrays as JSON text.
inline std::string jsonText(const JSONItem& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return {};
    return value.dump();
}

}  // namespace tsd
