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

// Values come out as the library's own parser builds them: member order, repeated keys (the
// later value wins), numbers of each kind, nesting.
TEST(JSONItem, ParsesAsTheLibraryDoes) {
    for (const char* text : {
             R"({"b":1,"a":[true,false,null],"c":{"z":"x","y":[]}})",
             R"({"k":1,"j":2,"k":3})",
             R"([-5, 18446744073709551615, 1.5e300, "\u00e9\ud83d\ude00", {}, [[]]])",
             R"("just a string")",
             R"({"outer":{"k":[1,{"k":2,"k":{"k":3}}],"k":4},"k":5})",
         }) {
        EXPECT_EQ(tsd::parseJSON(text), tsd::JSONItem::parse(text)) << text;
        EXPECT_EQ(tsd::parseJSON(text).dump(), tsd::JSONItem::parse(text).dump()) << text;
    }
    for (const char* bad : {"[1] x", R"({"a":})", R"({"a" 1})", "[1,]"}) {
        EXPECT_FALSE(tsd::tryParseJSON(bad)) << bad;
        EXPECT_THROW(tsd::parseJSON(bad), JSONException) << bad;
    }
}

// A table of contents or a catalogue of a few megabytes may hold one object of 200,000
// members; entering each member must not walk the ones before it (that took minutes).
TEST(JSONItem, AnObjectOfManyMembersKeepsItsOrder) {
    constexpr int kMembers = 200'000;
    std::string text = "{";
    for (int i = kMembers - 1; i >= 0; --i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + (i ? "," : "}");
    const auto parsed = tsd::tryParseJSON(text);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), std::size_t{kMembers});
    EXPECT_EQ(parsed->begin().key(), "k" + std::to_string(kMembers - 1));
    EXPECT_EQ((--parsed->end()).key(), "k0");
    EXPECT_EQ(parsed->at("k12345"), 12345);
}
