#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "toolkit/RuntimeException.h"

namespace tsd {

// JSON values keep their keys in stored order: callers show objects key by key.
using JSONItem = nlohmann::ordered_json;

// Parses `text`; raises JSONException when it is not JSON.
inline JSONItem parseJSON(std::string_view text) {
    try {
        return JSONItem::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        throw JSONException(e.what(), e.id);
    }
}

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
