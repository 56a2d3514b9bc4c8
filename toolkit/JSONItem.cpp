#include "toolkit/JSONItem.h"

#include <unordered_map>
#include <utility>
#include <vector>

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

namespace {

// Builds values as the library's own parser does, but enters each object member in
// constant time: the library's ordered object looks every new key up by walking the
// members before it, so an object of 200,000 keys took minutes.
class LinearBuilder {
  public:
    using number_integer_t = JSONItem::number_integer_t;
    using number_unsigned_t = JSONItem::number_unsigned_t;
    using number_float_t = JSONItem::number_float_t;
    using string_t = JSONItem::string_t;
    using binary_t = JSONItem::binary_t;

    bool null() { return place(nullptr); }
    bool boolean(bool value) { return place(value); }
    bool number_integer(number_integer_t value) { return place(value); }
    bool number_unsigned(number_unsigned_t value) { return place(value); }
    bool number_float(number_float_t value, const string_t&) { return place(value); }
    bool string(string_t& value) { return place(std::move(value)); }
    bool binary(binary_t& value) { return place(JSONItem::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(JSONItem::object()); }
    bool start_array(std::size_t) { return open(JSONItem::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        Open& top = open_.back();
        auto& members = top.value->get_ref<JSONItem::object_t&>();
        auto& stored = static_cast<JSONItem::object_t::Container&>(members);
        const auto [at, added] = top.keys.try_emplace(name, stored.size());
        if (added)
            stored.emplace_back(name, nullptr);
        // A repeated key takes the later value, as the library's parser has it.
        top.member = &stored[at->second].second;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error = e.what();
        errorId = e.id;
        return false;
    }

    JSONItem result;
    std::string error;
    int errorId = 0;

  private:
    struct Open {
        JSONItem* value;
        std::unordered_map<std::string, std::size_t> keys;  // objects: member index by key
        JSONItem* member = nullptr;                         // objects: the member to fill
    };

    // Where the next value goes: the result, the array's end or the pending member. A
    // value's address stays valid while it is open: its container grows only after it.
    JSONItem* put(JSONItem&& value) {
        if (open_.empty()) {
            result = std::move(value);
            return &result;
        }
        Open& top = open_.back();
        if (top.value->is_array()) {
            auto& items = top.value->get_ref<JSONItem::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        *top.member = std::move(value);
        return top.member;
    }
    bool place(JSONItem&& value) {
        put(std::move(value));
        return true;
    }
    bool open(JSONItem&& value) {
        open_.push_back({put(std::move(value)), {}, nullptr});
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    std::vector<Open> open_;
};

}  // namespace

JSONItem parseJSON(std::string_view text) {
    if (!jsonNestingWithin(text))
        throw JSONException("JSON nests deeper than " + std::to_string(kMaxJSONDepth) + " levels",
                            0);
    LinearBuilder builder;
    if (!JSONItem::sax_parse(text.begin(), text.end(), &builder))
        throw JSONException(builder.error, builder.errorId);
    return std::move(builder.result);
}

std::optional<JSONItem> tryParseJSON(std::string_view text) {
    if (!jsonNestingWithin(text))
        return std::nullopt;
    LinearBuilder builder;
    if (!JSONItem::sax_parse(text.begin(), text.end(), &builder))
        return std::nullopt;
    return std::move(builder.result);
}

}  // namespace tsd
