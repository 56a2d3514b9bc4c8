/*
 * Checks Navigation's static helpers on small trees of DocumentationObject nodes built by page().
 * The breadcrumb and ancestors walk up through parent references, stopping at Home or where a
 * parent is gone. The trail and the search caption are both cut to kMaxBreadcrumbBytes on a
 * character boundary, with an ellipsis. Targets held in std::any are sorted into pages, panel
 * numbers or neither, and showsPage decides from a page's own fields.
 */
#include "browser/Navigation.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace tsd {
namespace {

using Node = Navigation::Node;

// Builds a named node; with a parent, the node is appended to the parent's Children and given a
// ParentRef back, so both the returned handle and the parent's list hold it.
Node page(const std::string& name, const Node& parent = nullptr) {
    auto node = std::make_shared<DocumentationObject>();
    node->Name = name;
    if (parent) {
        node->ParentRef = parent;
        parent->Children.push_back(node);
    }
    return node;
}

TEST(Navigation, BreadcrumbRunsFromHomeDownToThePage) {
    const auto classes = page("Classes");
    const auto button = page("Button", classes);
    const auto pressed = page("Pressed > Event", button);
    const std::pair<Node, const char*> cases[] = {
        {nullptr, "Home"},
        {classes, "Home > Classes"},
        {button, "Home > Classes > Button"},
        {pressed, "Home > Classes > Button > Pressed > Event"},
    };
    for (const auto& [node, text] : cases)
        EXPECT_EQ(Navigation::breadcrumb(node), text);
    // Ancestors run from the top down and leave out the node itself; a top-level node has none.
    EXPECT_EQ(Navigation::ancestors(pressed), (std::vector<Node>{classes, button}));
    EXPECT_TRUE(Navigation::ancestors(classes).empty());
    EXPECT_EQ(Navigation::searchCaption("grid, row"), "Search > 'grid, row']");
}

// A pasted search line is cut like a long trail, before a character, never inside one.
TEST(Navigation, ALongSearchTextIsCutInTheCaption) {
    const std::size_t limit = Navigation::kMaxBreadcrumbBytes;
    const std::string commas(limit, ',');
    EXPECT_EQ(Navigation::searchCaption(commas), "Search > '" + commas + "']");
    // 65,535 commas give exactly kMaxBreadcrumbBytes of them and then the ellipsis; a text of
    // exactly the limit, just above, gets no ellipsis.
    EXPECT_EQ(Navigation::searchCaption(std::string(65535, ',')),
              "Search > '" + commas + "\u2026']");
    // A two-byte letter that would end one byte past the limit is left out whole.
    const std::string split = std::string(limit - 1, 'x') + "\u00e9";
    // With a limit of 100, say, 99 x's plus the two-byte é would take 101 bytes, so only the 99
    // x's stay before the ellipsis.
    EXPECT_EQ(Navigation::searchCaption(split),
              "Search > '" + std::string(limit - 1, 'x') + "\u2026']");
}

TEST(Navigation, AWalkEndsWhereAParentIsGone) {
    auto top = page("Top");
    const auto middle = page("Middle", top);
    const auto leaf = page("Leaf", middle);
    // Middle is no longer in Top's list and Top's last handle is dropped, so Middle's parent
    // reference leads nowhere; the walk stops at Middle instead of failing.
    top->Children.clear();
    top.reset();
    EXPECT_EQ(Navigation::breadcrumb(leaf), "Home > Middle > Leaf");
    EXPECT_EQ(Navigation::ancestors(leaf), (std::vector<Node>{middle}));
}

TEST(Navigation, DeepChainsNeedNoRecursion) {
    // 200,000 levels: a walk that recursed once per level would go that many calls deep, yet must
    // return all 199,999 ancestors.
    std::vector<Node> chain{page("0")};
    for (int i = 1; i < 200000; ++i)
        chain.push_back(page("x", chain.back()));
    EXPECT_EQ(Navigation::ancestors(chain.back()).size(), chain.size() - 1);
    EXPECT_EQ(Navigation::breadcrumb(chain.back()).substr(0, 16), "Home > 0 > x > x");
    // Released from the top down: each node's only owner is its parent's list.
    for (std::size_t i = chain.size() - 1; i > 0; --i)
        chain[i - 1]->Children.clear();
}

TEST(Navigation, TargetsAndWhatIsShown) {
    const auto shown = page("Shown");
    const auto other = page("Other");
    struct Case {
        const char* name;
        std::any target;
        Node current;
        bool isShown;
        Node page;
        std::optional<std::int64_t> panel;
    };
    // An empty any counts as shown only while nothing is shown; both int and std::int64_t give a
    // panel, while a string of digits is neither a page nor a panel.
    const Case cases[] = {
        {"the shown page", shown, shown, true, shown, std::nullopt},
        {"another page", other, shown, false, other, std::nullopt},
        {"a page while none is shown", other, nullptr, false, other, std::nullopt},
        {"a panel number", std::int64_t{3}, nullptr, false, nullptr, 3},
        {"a plain int", 3, shown, false, nullptr, 3},
        {"nothing while nothing is shown", std::any(), nullptr, true, nullptr, std::nullopt},
        {"nothing while a page is shown", std::any(), shown, false, nullptr, std::nullopt},
        {"something else", std::string("3"), nullptr, false, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Navigation::isShown(c.target, c.current), c.isShown);
        EXPECT_EQ(Navigation::page(c.target), c.page);
        EXPECT_EQ(Navigation::panel(c.target), c.panel);
    }
}

TEST(Navigation, APageShowsWithABodyOrATableOfContents) {
    // A default page has neither content nor a table of contents, so it does not show; either one
    // alone is enough.
    DocumentationObject page;
    EXPECT_FALSE(Navigation::showsPage(page));
    page.TableOfContents = JSONItem::object();
    EXPECT_TRUE(Navigation::showsPage(page));
    page.TableOfContents.reset();
    page.Content = "<p>x</p>";
    EXPECT_TRUE(Navigation::showsPage(page));
}

// A megabyte of names would stall the header's label: the trail stops well past what it shows.
TEST(Navigation, ALongBreadcrumbIsCutWithAnEllipsis) {
    const std::string e = "\xC3\xA9";  // two bytes: the cut keeps whole characters
    std::string huge;
    for (int i = 0; i < 500'000; ++i)
        huge += e;
    const auto top = page("Top");
    const auto big = page(huge, top);
    const auto after = page("After", big);
    std::vector<Node> chain{page("0")};
    for (int i = 1; i < 200'000; ++i)
        chain.push_back(page("Level", chain.back()));
    for (const Node& node : {big, after, chain.back()}) {
        const std::string text = Navigation::breadcrumb(node);
        // The limit plus three, because the ellipsis U+2026 takes three bytes in UTF-8; the trail
        // stays valid UTF-8, so no two-byte é was split.
        EXPECT_LE(text.size(), Navigation::kMaxBreadcrumbBytes + 3);
        EXPECT_TRUE(text.ends_with("\u2026"));
        EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr));
    }
    // The trail keeps its start: the cut drops the tail of the huge name, not the name itself.
    EXPECT_TRUE(Navigation::breadcrumb(big).starts_with("Home > Top > " + e + e));
    // With every child list emptied first, releasing the vector frees each node on its own rather
    // than through a chain of owners 200,000 deep.
    for (std::size_t i = chain.size() - 1; i > 0; --i)
        chain[i - 1]->Children.clear();
}

}  // namespace
}  // namespace tsd
