/*
 * Checks the case-insensitive text helpers against Unicode full case folding as GLib does it.
 * equals and find must agree with comparing folded forms, and find must report byte offsets into
 * the text as given. beginning and start may cut only between whole UTF-8 characters; start also
 * stops at its line limit, where any common line break counts, and marks anything dropped with an
 * ellipsis.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include "toolkit/Text.h"

using tsd::Text;

TEST(Text, EqualsIgnoresLetterCaseOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"colorMode", "COLORMODE", true},
        {"Docs.sqlite", "docs.SQLITE", true},
        {"Straße", "STRASSE", true},  // full folding: ß is "ss"
        {"Ärger", "ärger", true},
        {"ΣΊΣΥΦΟΣ", "σίσυφος", true},
        {"abc", "abd", false},
        {"abc", "abc ", false},
        {"", "", true},
        {"a", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::equals(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        // Each pair is also checked through fold, so equals and comparing folded forms must give
        // the same answer for every row.
        EXPECT_EQ(Text::fold(c.a) == Text::fold(c.b), c.equal) << c.a << " vs " << c.b;
    }
}

TEST(Text, FindMapsMatchesBackToTheOriginalText) {
    // "Release" is seven bytes and a space follows, so the folded match of "NOTES" maps back to
    // offset 8.
    EXPECT_EQ(Text::find("Release Notes", "NOTES"), 8u);
    EXPECT_EQ(Text::find("Release Notes", "missing"), std::string::npos);
    // "ẞ" folds to two bytes fewer than it takes; the offset must still be a byte
    // offset into the text as given.
    const std::string text = "ÄÖÜ straße Ende";
    // ÄÖÜ takes six bytes and " straße " nine, so "Ende" starts at byte 15; an offset counted in
    // characters would be 11.
    const auto at = Text::find(text, "ENDE");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at), "Ende");
    // "straße" is seven bytes, as is the folded "strasse", so seven bytes from the match cover the
    // whole word.
    EXPECT_EQ(text.substr(Text::find(text, "STRASSE"), 7), "straße");
}

TEST(Text, StartsWithAndTrim) {
    EXPECT_TRUE(Text::startsWith("_hidden.sqlite", "_"));
    EXPECT_TRUE(Text::startsWith("SQLite", "sql"));
    // A prefix longer than the text never matches.
    EXPECT_FALSE(Text::startsWith("sq", "sql"));
    EXPECT_EQ(Text::trim("  com.example.app \t\n"), "com.example.app");
    EXPECT_EQ(Text::trim(" \t "), "");
}

TEST(Text, FoldsMixedTextAsGLibFoldsItWhole) {
    // Page contents are mostly ASCII with a few other characters in between.
    for (const char* text : {"Die STRASSE führt zur ẞ-Kreuzung", "ΣΊΣΥΦΟΣ and Sisyphus", "ÄÖÜ",
                             "A\u2014B", "<p>Caf\u00c9 Na\u00efve &amp; R\u00c9SUM\u00c9</p>", ""}) {
        // The reference folds each whole sample in one GLib call, and fold must produce exactly
        // those bytes; GLib allocates the copy, hence g_free.
        gchar* whole = g_utf8_casefold(text, -1);
        EXPECT_EQ(Text::fold(text), whole) << text;
        g_free(whole);
    }
    // A zero byte is folded through, not taken as the end of the text.
    EXPECT_EQ(Text::fold(std::string_view("AB\0CD\xc3\x84", 7)), std::string("ab\0cd\xc3\xa4", 7));
}

TEST(Text, BeginningKeepsWholeCharacters) {
    const std::string e = "\xC3\xA9";          // é, two bytes
    const std::string g = "\xF0\x9D\x84\x9E";  // a clef, four bytes
    const struct {
        std::string text;
        std::size_t maxBytes;
        std::string expected;
    } cases[] = {
        {"short", 10, "short"}, {"exact", 5, "exact"}, {"abcdef", 3, "abc"},
        {"a" + e, 2, "a"},      {e + e, 3, e},         {"a" + g, 4, "a"},
        {g + "b", 4, g},        {"", 0, ""},           {e, 0, ""},
    };
    // maxBytes never splits a character: "a" followed by the two-byte é under a limit of 2 keeps
    // only "a", because keeping é would need 3 bytes.
    for (const auto& c : cases)
        EXPECT_EQ(Text::beginning(c.text, c.maxBytes), c.expected) << c.text << " " << c.maxBytes;
}

TEST(Text, StartIsWhatShowsOfATextOnItsLines) {
    const std::string e = "\xC3\xA9";  // é, two bytes
    const std::string ellipsis = "\u2026";
    const struct {
        std::string text;
        std::size_t maxChars;
        int maxLines;
        std::string expected;
    } cases[] = {
        {"short", 10, 1, "short"},
        {"exact", 5, 1, "exact"},
        {"abcdef", 3, 1, "abc" + ellipsis},
        {e + e + e, 2, 1, e + e + ellipsis},
        {"one\ntwo\nthree", 100, 2, "one\ntwo" + ellipsis},
        {"one\r\ntwo", 100, 1, "one" + ellipsis},
        {"one\r\ntwo", 100, 2, "one\r\ntwo"},
        {"one\rtwo", 100, 1, "one" + ellipsis},
        {"one\u2028two", 100, 1, "one" + ellipsis},
        {"one\u2029two", 100, 1, "one" + ellipsis},
        {"one\u0085two", 100, 1, "one" + ellipsis},
        {"one\ntwo", 100, 2, "one\ntwo"},
        {"ok\xFFrest", 100, 1, "ok" + ellipsis},  // not UTF-8 from there on
        {"", 10, 1, ""},
    };
    // maxChars counts characters, not bytes, and \r\n is one break: with two lines allowed
    // "one\r\ntwo" comes back whole, with one it stops at "one". Bytes that are not UTF-8 end the
    // text there.
    for (const auto& c : cases) {
        EXPECT_EQ(Text::start(c.text.c_str(), c.maxChars, c.maxLines), c.expected)
            << c.text << " " << c.maxChars << " " << c.maxLines;
    }
}
