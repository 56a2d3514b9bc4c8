#include <gtest/gtest.h>

#include <string>

#include "toolkit/JSONItem.h"

using tsd::JSONException;
using tsd::kMaxJSONDepth;

namespace {
std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}
}  // namespace

// Text from servers and databases: deep nesting is refused before any value is built, so
// neither the parser nor a later dump() can exhaust the stack.
TEST(JSONItem, HostileTextIsRefusedOrParsedWithoutCrashing) {
    struct Case {
        std::string name;
        std::string text;
        bool parses;
    } cases[] = {
        {"plain object", R"({"a":[1,2,{"b":null}]})", true},
        {"at the bound", nested(kMaxJSONDepth), true},
        {"one past the bound", nested(kMaxJSONDepth + 1), false},
        {"50,000 arrays", nested(50000), false},
        {"50,000 objects, unclosed", std::string(50000, '{'), false},
        {"brackets inside strings do not count", "[\"" + std::string(5000, '[') + "\"]", true},
        {"escaped quote keeps the string open", "[\"\\\"" + std::string(5000, '{') + "\"]", true},
        {"stray closers", "]]]]", false},
        {"not JSON", "<html>", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tsd::tryParseJSON(c.text).has_value(), c.parses) << c.name;
        if (c.parses)
            EXPECT_NO_THROW(tsd::parseJSON(c.text)) << c.name;
        else
            EXPECT_THROW(tsd::parseJSON(c.text), JSONException) << c.name;
    }
}
