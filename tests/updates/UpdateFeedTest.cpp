/*
 * Tests UpdateFeed. toNumber reads numeric text into 64-bit integers, and read picks entries among
 * the root element's children by AppName, compared without regard to case. Values come from an
 * element's whole text, skipping comments and processing instructions, and carry over from one
 * matching entry to the next. Text that is not well-formed XML throws XMLException.
 */
#include <gtest/gtest.h>

#include <limits>

#include "toolkit/RuntimeException.h"
#include "updates/UpdateFeed.h"

using tsd::UpdateFeed;

namespace {
const char* kApp = "TessaronSuite Documentation Viewer";

// Wraps entries in an XML declaration and an Applications root.
std::string feed(const std::string& entries) {
    return "<?xml version=\"1.0\"?>\n<Applications>\n" + entries + "</Applications>";
}
}  // namespace

// Fractions are cut toward zero (-2.5 gives -2, -0.9 gives 0), and surrounding space and trailing
// junk are ignored (16abc gives 16). Anything not finite or beyond the 64-bit range gives 0:
// 9.3e18 is past the largest value, about 9.22e18, while 9.2e18 fits.
TEST(UpdateFeedNumbers, TextIsTruncatedTowardZeroAndJunkReadsAsZero) {
    struct Case {
        const char* text;
        std::int64_t expected;
    } cases[] = {
        {"16", 16},   {"16.9", 16},  {"-2.5", -2},   {" 17\n", 17},
        {"+4", 4},    {"16abc", 16}, {"1e2", 100},   {"abc", 0},
        {"", 0},      {"nan", 0},    {"inf", 0},     {"-inf", 0},
        {"1e400", 0}, {"9.3e18", 0}, {"-9.3e18", 0}, {"9.2e18", 9200000000000000000},
        {"0x10", 0},  {"-0.9", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateFeed::toNumber(c.text), c.expected) << '"' << c.text << '"';
    }
}

// Whole numbers keep every digit up to the ends of the 64-bit range; a double would not.
TEST(UpdateFeedNumbers, WholeNumbersAreReadExactly) {
    // 9007199254740993 is 2^53 + 1, which a double rounds to 2^53. One past the largest value, or
    // one digit more, gives 0 rather than wrapping or clamping.
    struct Case {
        const char* text;
        std::int64_t expected;
    } cases[] = {
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9007199254740993", 9007199254740993},
        {" 9007199254740993 ", 9007199254740993},
        {"9223372036854775808", 0},
        {"92233720368547758070", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateFeed::toNumber(c.text), c.expected) << '"' << c.text << '"';
    }
}

// The Other entry is skipped and the mixed-case name matches. Build 16.2 is cut to 16 in
// versionText, the CDATA is kept verbatim, and downloadURL comes from LinuxDownload with its
// spaces trimmed, not from WinDownload64.
TEST(UpdateFeed, ReadsTheEntryOfThisApplication) {
    const auto entries = UpdateFeed::read(
        feed("<App AppName=\"Other\"><CurrentBuildVersion>99</CurrentBuildVersion></App>"
             "<App AppName=\"tessaronsuite documentation VIEWER\">"
             "<CurrentMajorVersion>1</CurrentMajorVersion>"
             "<CurrentMinorVersion>0</CurrentMinorVersion>"
             "<CurrentBugVersion>2</CurrentBugVersion>"
             "<CurrentBuildVersion>16.2</CurrentBuildVersion>"
             "<Changes><![CDATA[Fixes <b>search</b>\n& more]]></Changes>"
             "<WinDownload64>https://example.invalid/setup.exe</WinDownload64>"
             "<LinuxDownload> https://example.invalid/pkg.deb </LinuxDownload>"
             "<Unknown>7</Unknown>"
             "</App>"),
        kApp);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].versionText(), "1.0.2 (BUILD 16)");
    EXPECT_EQ(entries[0].changes, "Fixes <b>search</b>\n& more");
    EXPECT_EQ(entries[0].downloadURL, "https://example.invalid/pkg.deb");
}

TEST(UpdateFeed, ValuesCarryOverBetweenEntriesAndTheLastElementWins) {
    const auto entries = UpdateFeed::read(
        feed("<A AppName=\"" + std::string(kApp) +
             "\">"
             "<CurrentBuildVersion>20</CurrentBuildVersion><Changes>first</Changes>"
             "<CurrentBuildVersion>21</CurrentBuildVersion></A>"
             "<A AppName=\"" +
             kApp +
             "\"><CurrentMajorVersion>-3</CurrentMajorVersion>"
             "<Changes/></A>"),
        kApp);
    ASSERT_EQ(entries.size(), 2u);
    // Within one entry the later CurrentBuildVersion, 21, replaces 20. The second entry has none
    // and keeps 21, but its empty Changes replaces the carried "first".
    EXPECT_EQ(entries[0].build, 21);
    EXPECT_EQ(entries[0].changes, "first");
    EXPECT_EQ(entries[1].build, 21);  // kept from the first entry
    EXPECT_EQ(entries[1].major, -3);
    EXPECT_EQ(entries[1].changes, "");  // an empty element reads as empty text
    EXPECT_EQ(entries[1].versionText(), "-3.0.0 (BUILD 21)");
}

// The value is the element's text, wherever comments and processing instructions stand.
TEST(UpdateFeed, ValuesAreTheElementsTextNotTheirFirstNode) {
    struct Case {
        const char* name;
        std::string elements;
        std::int64_t build;
        std::string changes;
    } cases[] = {
        {"comment first", "<CurrentBuildVersion><!-- x -->16</CurrentBuildVersion>", 16, ""},
        {"instruction first", "<CurrentBuildVersion><?pi x?>17</CurrentBuildVersion>", 17, ""},
        {"CDATA number", "<CurrentBuildVersion><![CDATA[18]]></CurrentBuildVersion>", 18, ""},
        {"comment before changes", "<Changes><!-- notes -->Faster search.</Changes>", 0,
         "Faster search."},
        {"comment before CDATA changes", "<Changes><!----><![CDATA[<b>x</b>]]></Changes>", 0,
         "<b>x</b>"},
        {"only a comment",
         "<CurrentBuildVersion><!-- 16 --></CurrentBuildVersion>"
         "<Changes><!-- x --></Changes>",
         0, ""},
        {"largest build", "<CurrentBuildVersion>9223372036854775807</CurrentBuildVersion>",
         9223372036854775807, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = UpdateFeed::read(
            feed("<App AppName=\"" + std::string(kApp) + "\">" + c.elements + "</App>"), kApp);
        ASSERT_EQ(entries.size(), 1u);
        // Only text and CDATA count: a value made only of a comment reads as 0 and as empty
        // changes.
        EXPECT_EQ(entries[0].build, c.build);
        EXPECT_EQ(entries[0].changes, c.changes);
    }
}

// An entry without AppName does not match, and neither does a matching entry that is not a direct
// child of the root.
TEST(UpdateFeed, FeedsWithoutAnApplyingEntry) {
    const std::string entry = "<App AppName=\"" + std::string(kApp) +
                              "\"><CurrentBuildVersion>16</CurrentBuildVersion></App>";
    const std::string cases[] = {
        feed(""),
        feed("<App AppName=\"Other\"><CurrentBuildVersion>16</CurrentBuildVersion></App>"),
        feed("<App><CurrentBuildVersion>16</CurrentBuildVersion></App>"),
        // A comment before the root element is the document's first node.
        "<!-- feed --><Applications>" + entry + "</Applications>",
        "<?xml-stylesheet href=\"a.xsl\"?><Applications>" + entry + "</Applications>",
        // Entries are the root's children, not deeper elements.
        "<Feed><Group>" + entry + "</Group></Feed>",
    };
    for (const auto& text : cases) {
        EXPECT_TRUE(UpdateFeed::read(text, kApp).empty()) << text;
    }
    // The same entry under a bare root with no declaration is read, so the empty results above
    // come from where the entry stands.
    EXPECT_EQ(UpdateFeed::read("<Applications>" + entry + "</Applications>", kApp).size(), 1u);
}

// Empty text, an HTML page whose meta element is never closed, an unclosed App and plain prose are
// all malformed XML, so read throws rather than return no entries.
TEST(UpdateFeed, TextThatIsNotXmlRaisesAnXmlError) {
    const char* cases[] = {
        "",
        "<!DOCTYPE html><html><head><meta charset=utf-8><title>502</title></head></html>",
        "<Applications><App AppName=\"x\"></Applications>",
        "Service unavailable",
    };
    for (const char* text : cases) {
        EXPECT_THROW(UpdateFeed::read(text, kApp), tsd::XMLException) << text;
    }
}
