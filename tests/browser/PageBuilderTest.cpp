/*
 * Pins down PageBuilder: the embedded page template, and the header that carries the stylesheet
 * and mark.js. It checks the Content-Security-Policy, built from SHA-256 sources of exactly the
 * scripts a page holds, and build(), which fills the template's placeholders in turn and appends
 * the highlighting script after the body. The script helpers are checked as exact text and for how
 * they carry any value inside a string literal. The split of search text into terms, the colour
 * mode choice and which addresses go to the desktop's browser are checked too.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "browser/PageBuilder.h"
#include "resources/EmbeddedResources.h"

namespace tsd {
namespace {

// Counts occurrences of what in text, resuming one byte after each find, so overlapping
// occurrences each count.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(PageBuilder, TemplateIsTheFixedLinesWithItsPolicyBeforeAnyScript) {
    const std::string expected =
        "<!doctype html>\n"
        "<html lang=\"en\" data-bs-theme=\"%colorMode%\">\n"
        "  <head>\n"
        "    <meta charset=\"utf-8\">\n"
        "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "    <meta http-equiv=\"Content-Security-Policy\" content=\"%contentSecurityPolicy%\">\n"
        "    %header%\n"
        "    <style>\n"
        "       body {padding:0px}\n"
        "       pre {\n"
        "         background: var(--bs-secondary-bg);\n"
        "         border-radius: var(--bs-border-radius);\n"
        "         border-color: var(--bs-border-color);\n"
        "         padding: 0.5em;\n"
        "       }\n"
        "    </style>\n"
        "  </head>\n"
        "  <body><a id=\"tessarondocs_backtotop\"></a>\n"
        "%content%\n"
        "  </body>\n"
        "</html>";
    const std::string actual = EmbeddedResources::text("page/template.html");
    // 585 bytes: the base of the page-size sum in the next test.
    EXPECT_EQ(actual.size(), 585u);
    EXPECT_EQ(actual, expected);
}

TEST(PageBuilder, HeaderIsTheWholeStylesheetThenTheWholeScript) {
    const std::string css = EmbeddedResources::text("page/bootstrap.min.css");
    const std::string js = EmbeddedResources::text("page/mark.es6.js");
    // The published files, from banner to source-map comment and with mark.js's own
    // closing line feed.
    EXPECT_EQ(css.rfind("@charset \"UTF-8\";/*!\n * Bootstrap  v5.3.3", 0), 0u);
    EXPECT_TRUE(css.ends_with("/*# sourceMappingURL=bootstrap.min.css.map */"));
    EXPECT_NE(js.find("mark.js v8.11.1"), std::string::npos);
    EXPECT_TRUE(js.ends_with("return Mark;\n\n})));\n"));

    // The stylesheet goes in a style element, then mark.js in a script element whose text starts
    // with a line feed.
    EXPECT_EQ(PageBuilder::standardHeader(),
              "<style>" + css + "</style><script>\n" + js + "</script>");

    // Also without a search, every page carries both blocks, once.
    const std::string page = PageBuilder::standard().build("<p>x</p>", "light", "");
    EXPECT_EQ(count(page, "Bootstrap  v5.3.3"), 1u);
    EXPECT_EQ(count(page, "mark.js v8.11.1"), 1u);
    // The script's text includes that leading line feed, so the policy hashes a line feed followed
    // by js, exactly what sits between the script tags.
    const std::string policy = PageBuilder::contentSecurityPolicy({"\n" + js});
    // The template less its four placeholders (%header% 8 bytes, %colorMode% 11,
    // %contentSecurityPolicy% 23, %content% 9), plus what fills them: the header, "light" (5), the
    // policy and "<p>x</p>" (8). Without search text nothing else is added.
    EXPECT_EQ(page.size(),
              585 - 8 - 11 - 23 - 9 + PageBuilder::standardHeader().size() + 5 + policy.size() + 8);
}

// The policy names exactly the program's own scripts by their SHA-256: the header's script
// element, and the highlighting script when there is one; no plugins and no frames.
TEST(PageBuilder, ThePolicyLetsOnlyTheProgramsOwnScriptsRun) {
    // Known digests: of nothing, and of "abc".
    EXPECT_EQ(PageBuilder::scriptHashSource(""),
              "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(PageBuilder::scriptHashSource("abc"),
              "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    // With no scripts, script-src becomes 'none'; objects, frames and connections are refused in
    // both forms shown.
    EXPECT_EQ(PageBuilder::contentSecurityPolicy({}),
              "script-src 'none'; object-src 'none'; frame-src 'none'; connect-src 'none'");
    // Several scripts give one hash source each, in the order given, separated by spaces.
    EXPECT_EQ(PageBuilder::contentSecurityPolicy({"", "abc"}),
              "script-src 'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=' "
              "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='; object-src 'none'; "
              "frame-src 'none'; connect-src 'none'");

    // The same leading line feed as in the header, so this matches the header script's hash
    // source.
    const std::string mark = "\n" + EmbeddedResources::text("page/mark.es6.js");
    const std::string highlight = PageBuilder::highlightScriptText("grid, row");
    // highlightScriptText is the bare script text, which is what the policy hashes, not the
    // element around it.
    EXPECT_EQ(PageBuilder::highlightScript("grid, row"), "<script>" + highlight + "</script>");
    const struct {
        const char* body;
        const char* searchText;
        std::vector<std::string> scripts;
    } cases[] = {
        {"<p>x</p>", "", {mark}},
        {"<p>x</p>", "grid, row", {mark, highlight}},
        // A body that pretends to be the head, or holds the placeholders, changes nothing.
        {"</head><meta http-equiv=\"Content-Security-Policy\" content=\"script-src *\">"
         "%contentSecurityPolicy% %header%",
         "grid, row",
         {mark, highlight}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string page = PageBuilder::standard().build(c.body, "light", c.searchText);
        const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                                 PageBuilder::contentSecurityPolicy(c.scripts) + "\">";
        const auto at = page.find(meta);
        ASSERT_NE(at, std::string::npos);
        // The policy's meta element comes ahead of the first script element, the header's mark.js.
        EXPECT_LT(at, page.find("<script>"));
        // The builder adds exactly one policy element; policy text the body carries is counted on
        // top of it.
        EXPECT_EQ(count(page, "Content-Security-Policy"), 1u + count(c.body, "Content-Security"));
        // The body goes in unchanged, followed directly by the highlighting script (empty without
        // a search) and the template's closing lines.
        EXPECT_NE(page.find(std::string(c.body) + PageBuilder::highlightScript(c.searchText) +
                            "\n  </body>"),
                  std::string::npos);
    }
}

TEST(PageBuilder, FillsThePlaceholdersInOrderWithTheBodyLast) {
    // A template that names each placeholder twice, and a header that itself holds %colorMode%.
    const PageBuilder builder("[%header%|%colorMode%|%colorMode%|%content%|%content%|%header%]",
                              "H:%colorMode%");
    struct Case {
        const char* body;
        const char* colorMode;
        const char* page;
    } cases[] = {
        // The header is in place before the colour mode goes in; only the first %content%.
        {"B", "dark", "[H:dark|dark|dark|B|%content%|%header%]"},
        // Placeholder texts in a body stay.
        {"%colorMode% %header% %content%", "light",
         "[H:light|light|light|%colorMode% %header% %content%|%content%|%header%]"},
        // A colour value can neither leave its attribute nor form a placeholder.
        {"B", "\"><script>x</script>",
         "[H:&quot;&gt;&lt;script&gt;x&lt;/script&gt;|"
         "&quot;&gt;&lt;script&gt;x&lt;/script&gt;|"
         "&quot;&gt;&lt;script&gt;x&lt;/script&gt;|B|%content%|%header%]"},
        {"B", "%content%",
         "[H:&#37;content&#37;|&#37;content&#37;|&#37;content&#37;|B|%content%|%header%]"},
        {"", "it's&", "[H:it&#39;s&amp;|it&#39;s&amp;|it&#39;s&amp;||%content%|%header%]"},
    };
    // The colour value is escaped for HTML, with &, <, >, quotes and % replaced by entities, so it
    // can never spell a placeholder.
    for (const auto& c : cases)
        EXPECT_EQ(builder.build(c.body, c.colorMode, ""), c.page) << c.body << " / " << c.colorMode;

    EXPECT_EQ(
        builder.build("B", "dark", "grid"),
        "[H:dark|dark|dark|B" + PageBuilder::highlightScript("grid") + "|%content%|%header%]");
}

// A body up to the limit is highlighted; a larger one goes in plain, whatever the search.
TEST(PageBuilder, OnlyBodiesUpToTheLimitAreHighlighted) {
    const PageBuilder builder("[%content%]", "");
    const std::string script = PageBuilder::highlightScript("grid");
    // Sizes either side of kMaxHighlightedBodyBytes: an empty body is still highlighted, and one
    // byte over the limit is not.
    for (const std::size_t size : {std::size_t{0}, PageBuilder::kMaxHighlightedBodyBytes,
                                   PageBuilder::kMaxHighlightedBodyBytes + 1}) {
        const std::string body(size, 'x');
        const bool highlighted = size <= PageBuilder::kMaxHighlightedBodyBytes;
        EXPECT_EQ(PageBuilder::highlights(body), highlighted) << size;
        EXPECT_EQ(builder.build(body, "light", "grid"),
                  "[" + body + (highlighted ? script : "") + "]")
            << size;
    }
}

TEST(PageBuilder, OrdinaryValuesGiveTheScriptsAsWritten) {
    EXPECT_EQ(PageBuilder::highlightScript(""), "");
    // The options record as it is handed to mark.js, which marks 100 ms after the script
    // runs; what it does in between the page rendering tests show.
    const std::string script = PageBuilder::highlightScript("grid, row");
    // The first 167 bytes: the element's opening and the options record, whose keyword array is
    // the text's searchTerms, with the space before row kept.
    EXPECT_EQ(script.substr(0, 167),
              "<script>\n"
              "  (function() {\n"
              "    setTimeout(() => {\n"
              "      let options = {\"keyword\":[\"grid\",\" row\"],\"mark\":\"span\","
              "\"className\":\"text-bg-warning\",\"separateWordSearch\":true};\n");
    EXPECT_NE(script.find("window.markInstance.mark(options.keyword, options);"),
              std::string::npos);
    EXPECT_TRUE(script.ends_with("\n    }, 100);\n  })();\n</script>")) << script;
    // The id sits inside single quotes, and the DOM methods are called through their prototypes
    // with document as this, not looked up on the document itself.
    EXPECT_EQ(PageBuilder::scrollToElementScript("section-2_a"),
              "Element.prototype.scrollIntoView.call("
              "Document.prototype.getElementById.call(document, 'section-2_a'));");
    EXPECT_EQ(PageBuilder::backToTopScript(),
              "Element.prototype.scrollIntoView.call("
              "Document.prototype.getElementById.call(document, 'tessarondocs_backtotop'));");
    // The root element is fetched through the getter of Document.prototype's documentElement
    // descriptor; the theme attribute is then set to 'dark' or 'light'.
    const std::string root =
        "Element.prototype.setAttribute.call(Object.getOwnPropertyDescriptor(Document.prototype, "
        "'documentElement').get.call(document), 'data-bs-theme', ";
    EXPECT_EQ(PageBuilder::colorSchemeScript(true), root + "'dark');");
    EXPECT_EQ(PageBuilder::colorSchemeScript(false), root + "'light');");
}

// Splitting keeps empty terms and spaces: in each case n commas give n + 1 terms, none trimmed or
// dropped.
TEST(PageBuilder, SearchTermsSplitAtEveryComma) {
    struct Case {
        const char* text;
        std::vector<std::string> terms;
    } cases[] = {
        {"grid", {"grid"}},
        {"grid, row", {"grid", " row"}},
        {"a,,b", {"a", "", "b"}},
        {",", {"", ""}},
        {" ", {" "}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageBuilder::searchTerms(c.text), c.terms) << c.text;
}

// Values a database or the search box may hold: each must come out of the script as the
// same text, and nothing in it may end the string, the statement or the script element.
TEST(PageBuilder, HostileTextStaysInsideItsStringLiteral) {
    using namespace std::string_literals;
    const std::string hostile[] = {
        "it's",
        "say \"hi\"",
        "</script><script>alert(1)</script>",
        "<!--",
        "a\xE2\x80\xA8"
        "b\xE2\x80\xA9"
        "c",  // U+2028, U+2029
        "back\\slash\\",
        "line\nbreak\r\ttab",
        "nul\0byte"s,
        "ümlaut ✓ 😀",
        "');alert(1);('",
        "&amp;",
    };
    for (const auto& value : hostile) {
        SCOPED_TRACE(value);
        // scriptStringContent gives the inside of a double-quoted literal; none of these raw
        // characters may appear in it.
        const std::string literal = PageBuilder::scriptStringContent(value);
        for (const char* raw : {"<", ">", "&", "'", "\n", "\r", "\xE2\x80\xA8", "\xE2\x80\xA9"})
            EXPECT_EQ(literal.find(raw), std::string::npos) << "raw " << raw;
        // Wrapped in double quotes, it parses as a JSON string back to the exact value, nul byte
        // and non-ASCII letters included.
        EXPECT_EQ(nlohmann::json::parse("\"" + literal + "\"").get<std::string>(), value);

        const std::string scroll = PageBuilder::scrollToElementScript(value);
        // Only the two quotes around the id may appear, so an apostrophe in the value must come
        // out escaped.
        EXPECT_EQ(std::count(scroll.begin(), scroll.end(), '\''), 2);

        const std::string script = PageBuilder::highlightScript(value);
        // Only the element's own closing tag: the value can neither close the element early nor
        // open a comment.
        EXPECT_EQ(count(script, "</script"), 1u);
        EXPECT_EQ(count(script, "<!--"), 0u);
        // 14 is the length of "let options = "; the record runs to the first semicolon followed by
        // a line feed.
        const auto begin = script.find("let options = ") + 14;
        const auto end = script.find(";\n", begin);
        // The record parses as JSON, and its keywords are the value's comma-split terms,
        // unchanged.
        const auto options = nlohmann::json::parse(script.substr(begin, end - begin));
        EXPECT_EQ(options["keyword"].get<std::vector<std::string>>(),
                  PageBuilder::searchTerms(value));
    }
    // Bytes that are not UTF-8 cannot slip through either.
    EXPECT_EQ(PageBuilder::scriptStringContent("a\xFF<b"), "a\xEF\xBF\xBD\\u003cb");
}

// Mode names match without regard to case; Auto follows the desktop's dark setting, while Dark and
// Light ignore it.
TEST(PageBuilder, ColorModeValue) {
    struct Case {
        const char* mode;
        bool desktopDark;
        const char* value;
    } cases[] = {
        {"Auto", false, "light"}, {"Auto", true, "dark"},   {"AUTO", true, "dark"},
        {"Dark", false, "dark"},  {"Light", true, "light"}, {"DARK", false, "dark"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageBuilder::colorModeValue(c.mode, c.desktopDark), c.value) << c.mode;
}

// Only http and https addresses, in any letter case, go to the browser. A look-alike scheme, a
// bare scheme name, file, about, mailto, javascript and an empty address do not.
TEST(PageBuilder, OnlyWebAddressesOpenInTheBrowser) {
    struct Case {
        const char* address;
        bool browser;
    } cases[] = {
        {"https://example.com/a", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"file:///tmp/pages/index.html", false},
        {"file:///tmp/pages/index.html#section", false},
        {"about:blank", false},
        {"mailto:someone@example.com", false},
        {"javascript:alert(1)", false},
        {"httpx://example.com", false},
        {"https", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageBuilder::opensInBrowser(c.address), c.browser) << c.address;
}

}  // namespace
}  // namespace tsd
