#include "browser/PageBuilder.h"

#include <glib.h>

#include <memory>

#include "browser/DocumentationSearch.h"
#include "resources/EmbeddedResources.h"
#include "toolkit/Text.h"

namespace tsd {

namespace {
constexpr std::string_view kHeader = "%header%";
constexpr std::string_view kColorMode = "%colorMode%";
constexpr std::string_view kContent = "%content%";
constexpr std::string_view kContentSecurityPolicy = "%contentSecurityPolicy%";
constexpr std::string_view kScriptStart = "<script>";
constexpr std::string_view kScriptEnd = "</script>";

// The placeholders are fixed ASCII texts that the resources never contain in another
// letter case, so an exact search finds what the case-blind one would.
void replaceFirst(std::string& text, std::string_view placeholder, std::string_view value) {
    if (const auto at = text.find(placeholder); at != std::string::npos)
        text.replace(at, placeholder.size(), value);
}

void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

void appendUnicodeEscape(std::string& out, unsigned code) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(code >> shift) & 0xF];
}
}  // namespace

const PageBuilder& PageBuilder::standard() {
    static const PageBuilder builder(EmbeddedResources::text("page/template.html"),
                                     standardHeader());
    return builder;
}

PageBuilder::PageBuilder(std::string pageTemplate, std::string header)
    : headed_(std::move(pageTemplate)) {
    // The header is the program's own text: its script elements are written as plainly as
    // the highlighting script's.
    for (auto start = header.find(kScriptStart); start != std::string::npos;
         start = header.find(kScriptStart, start)) {
        start += kScriptStart.size();
        const auto end = header.find(kScriptEnd, start);
        if (end == std::string::npos)
            break;
        headerSources_.push_back(scriptHashSource(header.substr(start, end - start)));
        start = end + kScriptEnd.size();
    }
    replaceFirst(headed_, kHeader, header);
}

std::string PageBuilder::standardHeader() {
    return "<style>" + EmbeddedResources::text("page/bootstrap.min.css") + "</style>" +
           "<script>\n" + EmbeddedResources::text("page/mark.es6.js") + "</script>";
}

std::string PageBuilder::build(std::string_view body, std::string_view colorModeValue,
                               std::string_view searchText) const {
    std::string page = headed_;
    replaceAll(page, kColorMode, htmlEscape(colorModeValue));
    std::string content(body);
    auto sources = headerSources_;
    if (highlights(body) && !searchText.empty()) {
        const std::string script = highlightScriptText(searchText);
        sources.push_back(scriptHashSource(script));
        content += kScriptStart;
        content += script;
        content += kScriptEnd;
    }
    replaceFirst(page, kContentSecurityPolicy, policyOf(sources));
    replaceFirst(page, kContent, content);
    return page;
}

std::string PageBuilder::colorModeValue(std::string_view colorMode, bool desktopIsDark) {
    if (Text::equals(colorMode, "Auto"))
        return desktopIsDark ? "dark" : "light";
    std::unique_ptr<char, decltype(&g_free)> valid(
        g_utf8_make_valid(colorMode.data(), static_cast<gssize>(colorMode.size())), g_free);
    std::unique_ptr<char, decltype(&g_free)> lower(g_utf8_strdown(valid.get(), -1), g_free);
    return lower.get();
}

bool PageBuilder::highlights(std::string_view body) {
    return body.size() <= kMaxHighlightedBodyBytes;
}

std::vector<std::string> PageBuilder::searchTerms(std::string_view searchText) {
    // The same cut as the search's, so the page highlights the very terms searched for.
    const auto pieces = DocumentationSearch::splitTerms(searchText);
    return {pieces.begin(), pieces.end()};
}

std::string PageBuilder::highlightScript(std::string_view searchText) {
    if (searchText.empty())
        return {};
    return std::string(kScriptStart) + highlightScriptText(searchText) + std::string(kScriptEnd);
}

std::string PageBuilder::highlightScriptText(std::string_view searchText) {
    if (searchText.empty())
        return {};
    std::string keywords;
    for (const auto& term : searchTerms(searchText)) {
        keywords += keywords.empty() ? "\"" : ",\"";
        keywords += scriptStringContent(term);
        keywords += '"';
    }
    // A page's elements stand for members of their name: a picture, form, embed, object or
    // frame named so (an object also by its id) for the document's, a form's field for its
    // form's, any element for the window's by its id where the window has none of its own.
    // So the script takes the document's members from their interfaces, which no element
    // reaches, and looks for its instance among the window's own. What mark.js reads of
    // the document, and of a form around the text it marks, it reads as any script would:
    // the names and ids that would stand for those members are taken off their elements
    // while it marks, which it does at once (it looks into no frames), and put back.
    return "\n"
           "  (function() {\n"
           "    setTimeout(() => {\n"
           "      let options = {\"keyword\":[" +
           keywords +
           "],\"mark\":\"span\",\"className\":\"text-bg-warning\","
           "\"separateWordSearch\":true};\n"
           "      const body = Object.getOwnPropertyDescriptor(Document.prototype, 'body')"
           ".get.call(document);\n"
           "      if (!Object.prototype.hasOwnProperty.call(window, 'markInstance'))"
           " window.markInstance = new Mark(body);\n"
           "      const read = ['createNodeIterator', 'createElement', 'createDocumentFragment',"
           " 'querySelectorAll', 'readyState', 'matches', 'replaceChild'];\n"
           "      const taken = [];\n"
           "      for (const element of Document.prototype.querySelectorAll.call(document,"
           " read.map((name) => `[name=\"${name}\"], [id=\"${name}\"]`).join(', '))) {\n"
           "        for (const attribute of ['name', 'id']) {\n"
           "          const value = Element.prototype.getAttribute.call(element, attribute);\n"
           "          if (read.includes(value)) {\n"
           "            taken.push([element, attribute, value]);\n"
           "            Element.prototype.removeAttribute.call(element, attribute);\n"
           "          }\n"
           "        }\n"
           "      }\n"
           "      try {\n"
           "        window.markInstance.mark(options.keyword, options);\n"
           "      } finally {\n"
           "        for (const [element, attribute, value] of taken)\n"
           "          Element.prototype.setAttribute.call(element, attribute, value);\n"
           "      }\n"
           "    }, 100);\n"
           "  })();\n";
}

std::string PageBuilder::scriptHashSource(std::string_view scriptText) {
    std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(
        g_checksum_new(G_CHECKSUM_SHA256), g_checksum_free);
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(scriptText.data()),
                      static_cast<gssize>(scriptText.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum.get(), digest, &length);
    std::unique_ptr<char, decltype(&g_free)> base64(g_base64_encode(digest, length), g_free);
    return std::string("'sha256-") + base64.get() + "'";
}

std::string PageBuilder::contentSecurityPolicy(const std::vector<std::string>& scriptTexts) {
    std::vector<std::string> sources;
    for (const auto& text : scriptTexts)
        sources.push_back(scriptHashSource(text));
    return policyOf(sources);
}

std::string PageBuilder::policyOf(const std::vector<std::string>& scriptSources) {
    // Frames and plugins would bring scripts of their own past the hashes: none is shown.
    // Nothing of the program's connects anywhere: a link's ping, which only the viewer's
    // rules stop otherwise, goes nowhere also where those rules could not be made.
    std::string sources;
    for (const auto& source : scriptSources)
        sources += " " + source;
    return "script-src" + (sources.empty() ? std::string(" 'none'") : sources) +
           "; object-src 'none'; frame-src 'none'; connect-src 'none'";
}

// The shown page's elements may stand for the document's members, and a form's fields for
// the form's (see highlightScriptText): each member is taken from its interface.
std::string PageBuilder::scrollToElementScript(std::string_view elementId) {
    return "Element.prototype.scrollIntoView.call("
           "Document.prototype.getElementById.call(document, '" +
           scriptStringContent(elementId) + "'));";
}

std::string PageBuilder::backToTopScript() {
    return scrollToElementScript("tessarondocs_backtotop");
}

std::string PageBuilder::colorSchemeScript(bool dark) {
    return std::string(
               "Element.prototype.setAttribute.call(Object.getOwnPropertyDescriptor("
               "Document.prototype, 'documentElement').get.call(document), "
               "'data-bs-theme', '") +
           (dark ? "dark" : "light") + "');";
}

bool PageBuilder::opensInBrowser(std::string_view address) {
    const auto colon = address.find(':');
    if (colon == std::string_view::npos)
        return false;
    const auto scheme = address.substr(0, colon);
    return Text::equals(scheme, "http") || Text::equals(scheme, "https");
}

std::string PageBuilder::scriptStringContent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const char* const end = text.data() + text.size();
    for (const char* p = text.data(); p < end;) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte >= 0x80) {
            const gunichar c = g_utf8_get_char_validated(p, end - p);
            if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
                out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
                ++p;
                continue;
            }
            const char* next = g_utf8_next_char(p);
            // Line and paragraph separators end a statement in older script parsers.
            if (c == 0x2028 || c == 0x2029)
                appendUnicodeEscape(out, c);
            else
                out.append(p, next);
            p = next;
            continue;
        }
        switch (byte) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\'':
            case '<':
            case '>':
            case '&':
                appendUnicodeEscape(out, byte);
                break;
            default:
                if (byte < 0x20)
                    appendUnicodeEscape(out, byte);
                else
                    out += static_cast<char>(byte);
        }
        ++p;
    }
    return out;
}

std::string PageBuilder::htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            case '%':
                out += "&#37;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace tsd
