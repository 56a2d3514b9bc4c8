#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tsd {

// Builds the HTML of one documentation page and the short scripts the browser sends to a
// shown page. Everything that reaches the page from outside (a page's section ids, the
// search text, the colour mode) is escaped for where it lands; a page body is HTML by
// design and goes in as it is.
class PageBuilder {
  public:
    // The page template and header of the embedded resources, read and built once.
    static const PageBuilder& standard();

    // `pageTemplate` holds the placeholders "%header%", "%colorMode%",
    // "%contentSecurityPolicy%" and "%content%". The header's script elements are the only
    // ones of the program besides the highlighting script.
    PageBuilder(std::string pageTemplate, std::string header);

    // The whole page: the header into the first "%header%", the colour-mode value into
    // every "%colorMode%", the page's content security policy into the first
    // "%contentSecurityPolicy%", then the body, followed by the highlighting script of
    // `searchText` when that is not empty and the body is highlighted (highlights), into
    // the first "%content%". The body goes in last, so placeholder texts inside it stay as
    // they are.
    std::string build(std::string_view body, std::string_view colorModeValue,
                      std::string_view searchText) const;

    // The page's data-bs-theme value: "Auto" follows the desktop, any other mode is its
    // own name in lower case.
    static std::string colorModeValue(std::string_view colorMode, bool desktopIsDark);

    // The header of the embedded resources: the stylesheet block, then the script block.
    static std::string standardHeader();

    // Whether a page of `body` shows the search terms highlighted. Marking walks the whole
    // page and the page is built again after each edit of the search text, so a body
    // larger than kMaxHighlightedBodyBytes is shown plain and not built again.
    static bool highlights(std::string_view body);
    static constexpr std::size_t kMaxHighlightedBodyBytes = std::size_t{4} << 20;

    // The script that highlights the search terms with mark.js; empty for an empty text.
    static std::string highlightScript(std::string_view searchText);
    // The text inside that script's element.
    static std::string highlightScriptText(std::string_view searchText);

    // The policy of a page whose only scripts are the elements holding `scriptTexts`: a page
    // body is a document, and the page's own script would reach whatever the view lets a
    // page do. Scripts run only when their text is one of these (by its SHA-256); no
    // plugins and no frames are shown, and nothing connects (no link pings). Pictures and styles
    // are left as they are.
    static std::string contentSecurityPolicy(const std::vector<std::string>& scriptTexts);
    // The policy's source for a script element holding exactly `scriptText`.
    static std::string scriptHashSource(std::string_view scriptText);
    // The search text split at every comma, the pieces neither trimmed nor dropped.
    static std::vector<std::string> searchTerms(std::string_view searchText);

    static std::string scrollToElementScript(std::string_view elementId);
    static std::string backToTopScript();
    static std::string colorSchemeScript(bool dark);

    // Whether a link to `address` belongs in the desktop's web browser: its scheme is
    // http or https.
    static bool opensInBrowser(std::string_view address);

    // The inside of a JavaScript or JSON string literal (either quote) holding `text`:
    // quotes, backslashes and control characters are escaped, and so are "<", ">", "&",
    // U+2028 and U+2029, so that the literal can neither end its script element nor its
    // statement. Invalid UTF-8 becomes U+FFFD.
    static std::string scriptStringContent(std::string_view text);
    // `text` with "&", "<", ">", '"', "'" and "%" as character references: safe in an
    // attribute value, and no placeholder can be formed from it.
    static std::string htmlEscape(std::string_view text);

  private:
    std::string headed_;  // the template with the header in place; the header never changes
    // The hash sources of the header's script elements, made once: the header never changes.
    std::vector<std::string> headerSources_;
    // The policy allowing the scripts of `scriptSources` (see scriptHashSource).
    static std::string policyOf(const std::vector<std::string>& scriptSources);
};

}  // namespace tsd
