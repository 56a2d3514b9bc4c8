#include "toolkit/PageNavigationPolicy.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/ManualClock.h"

namespace tsd {
namespace {

using Decision = PageNavigationPolicy::Decision;
using Type = PageNavigationPolicy::NavigationType;
using Verdict = PageNavigationPolicy::Verdict;

const std::string kPage = "file:///tmp/pages/index.html";

// The viewer has loaded the page: what follows is the page's doing, or the user's.
void showThePage(PageNavigationPolicy& policy) {
    policy.startOwnLoad(kPage);
    policy.decide({Decision::Navigation, Type::Other, false, kPage}, nullptr);
}

// The desktop takes web addresses, as the browser window's hook does.
bool desktopTakesWeb(const std::string& address) {
    return address.rfind("http:", 0) == 0 || address.rfind("https:", 0) == 0;
}

struct Case {
    const char* name;
    Decision decision;
    Type type;
    bool userGesture;
    std::string address;
    Verdict verdict;
    bool handedToDesktop = false;
    bool countsAgainstThePage = false;  // the next own load starts a fresh process
    bool endsThePage = false;           // its process is ended at once
};

// An address longer than any real page's, and one at the longest allowed.
std::string longAddress(const std::string& start) {
    return start + std::string(PageNavigationPolicy::kLongestAddress, 'x');
}
std::string longestAddress(const std::string& start) {
    return start + std::string(PageNavigationPolicy::kLongestAddress - start.size(), 'x');
}
// An address of exactly `bytes` bytes.
std::string addressOfBytes(const std::string& start, std::size_t bytes) {
    return start + std::string(bytes - start.size(), 'x');
}

// Every rule, with the page shown and none of the viewer's own loads pending.
TEST(PageNavigationPolicy, DecidesEachNavigationOfAShownPage) {
    const std::vector<Case> cases = {
        // Moves within the document.
        {"anchor clicked", Decision::Navigation, Type::LinkClicked, true, kPage + "#end",
         Verdict::Allow},
        {"anchor set by script", Decision::Navigation, Type::Other, false, kPage + "#end",
         Verdict::Allow},
        // The page loading itself again.
        {"reload", Decision::Navigation, Type::Reload, false, kPage, Verdict::Refuse, false, true},
        {"history to itself", Decision::Navigation, Type::BackForward, false, kPage,
         Verdict::Refuse, false, true},
        {"history to itself with anchor", Decision::Navigation, Type::BackForward, false,
         kPage + "#x", Verdict::Refuse, false, true},
        {"own address assigned", Decision::Navigation, Type::Other, false, kPage, Verdict::Refuse,
         false, true},
        {"own address escaped with anchor", Decision::Navigation, Type::Other, false,
         "file:///tmp/pages/%69ndex.html#1", Verdict::Refuse, false, true},
        {"own address escaped", Decision::Navigation, Type::Other, false,
         "file:///tmp/pages/%69ndex.html", Verdict::Refuse, false, true},
        // A form sent to the page itself loads it anew, whatever fragment it carries.
        {"form posted to its own anchor", Decision::Navigation, Type::FormSubmitted, false,
         kPage + "#x", Verdict::Refuse, false, true},
        {"form posted to itself", Decision::Navigation, Type::FormSubmitted, false, kPage,
         Verdict::Refuse, false, true},
        {"form sent again to its own anchor", Decision::Navigation, Type::FormResubmitted, false,
         kPage + "#x", Verdict::Refuse, false, true},
        // Other local files and empty pages.
        {"local file by script", Decision::Navigation, Type::Other, false, "file:///etc/passwd",
         Verdict::Refuse, false, true},
        {"file beside the page clicked", Decision::Navigation, Type::LinkClicked, true,
         "file:///tmp/pages/sql.html", Verdict::Decline},
        {"empty page", Decision::Navigation, Type::Other, false, "about:blank", Verdict::Refuse,
         false, true},
        {"frame of its own text", Decision::Navigation, Type::Other, false, "about:srcdoc",
         Verdict::Allow},
        // Other schemes never replace the page.
        {"mail link clicked", Decision::Navigation, Type::LinkClicked, true, "mailto:a@b.example",
         Verdict::Decline},
        {"mail address set by script", Decision::Navigation, Type::Other, false,
         "mailto:a@b.example", Verdict::Refuse, false, true},
        {"phone link clicked", Decision::Navigation, Type::LinkClicked, true, "tel:+123",
         Verdict::Decline},
        {"unknown scheme by script", Decision::Navigation, Type::Other, false, "ssh://host/x",
         Verdict::Refuse, false, true},
        {"mail link clicked by script", Decision::Navigation, Type::LinkClicked, false,
         "mailto:a@b.example", Verdict::Refuse, false, true},
        {"no scheme at all", Decision::Navigation, Type::Other, false, "::", Verdict::Refuse, false,
         true},
        // Web addresses: the user's clicks go to the desktop; nothing else is asked of the
        // web, in any frame. A refresh or a script in the main frame would have its request
        // reach the web before the response could be refused; links and forms the page
        // follows by itself would move the page to a fresh process first.
        {"web link clicked", Decision::Navigation, Type::LinkClicked, true, "https://x.example/",
         Verdict::Decline, true},
        {"web link clicked that the desktop does not take", Decision::Navigation, Type::LinkClicked,
         true, "HTTP://x.example/", Verdict::Decline},
        {"web link clicked by script", Decision::Navigation, Type::LinkClicked, false,
         "https://x.example/", Verdict::Refuse, false, true},
        {"web frame, refresh or script to the web", Decision::Navigation, Type::Other, false,
         "http://x.example/f", Verdict::Refuse, false, true},
        {"script to the web in the user's gesture", Decision::Navigation, Type::Other, true,
         "https://x.example/f", Verdict::Refuse, false, true},
        {"form posted", Decision::Navigation, Type::FormSubmitted, true, "http://x.example/f",
         Verdict::Refuse, false, true},
        {"form sent again", Decision::Navigation, Type::FormResubmitted, false,
         "https://x.example/f", Verdict::Refuse, false, true},
        // Data and blob addresses: what a script makes up to save as a download.
        {"data frame", Decision::Navigation, Type::Other, false, "data:text/html,x",
         Verdict::Refuse, false, true},
        {"data link clicked by script", Decision::Navigation, Type::LinkClicked, false,
         "data:application/octet-stream,x", Verdict::Refuse, false, true},
        {"blob address by script", Decision::Navigation, Type::Other, false, "blob:file:///5d1b",
         Verdict::Refuse, false, true},
        // New windows.
        {"window opened by the user on the web", Decision::NewWindow, Type::LinkClicked, true,
         "https://x.example/", Verdict::Decline, true},
        {"window opened by the user elsewhere", Decision::NewWindow, Type::Other, true,
         "file:///etc/passwd", Verdict::Decline},
        {"window opened by script", Decision::NewWindow, Type::Other, false, "https://x.example/",
         Verdict::Refuse, false, true},
        // Addresses longer than any real one. WebKit makes a page's move within a document
        // whatever it is told, and keeps it: such a move ends the page.
        {"move to a very long anchor", Decision::Navigation, Type::Other, false,
         longAddress(kPage + "#"), Verdict::Refuse, false, true, true},
        {"move within a web frame to a very long anchor", Decision::Navigation, Type::Other, false,
         longAddress("http://x.example/f#"), Verdict::Refuse, false, true, true},
        {"move within a frame of its own text to a very long anchor", Decision::Navigation,
         Type::Other, false, longAddress("about:srcdoc#"), Verdict::Refuse, false, true, true},
        {"very long web address", Decision::Navigation, Type::Other, false,
         longAddress("http://x.example/?"), Verdict::Refuse, false, true},
        {"very long data address with a fragment", Decision::Navigation, Type::Other, false,
         longAddress("data:text/html,#"), Verdict::Refuse, false, true},
        {"move to an anchor of the longest address", Decision::Navigation, Type::Other, false,
         longestAddress(kPage + "#"), Verdict::Allow},
        // The bound in figures, so that a changed bound shows.
        {"move to an anchor of 8,192 bytes", Decision::Navigation, Type::Other, false,
         addressOfBytes(kPage + "#", 8192), Verdict::Allow},
        {"move to an anchor of 8,193 bytes", Decision::Navigation, Type::Other, false,
         addressOfBytes(kPage + "#", 8193), Verdict::Refuse, false, true, true},
        {"very long web link clicked", Decision::Navigation, Type::LinkClicked, true,
         longAddress("https://x.example/?"), Verdict::Decline},
        {"very long anchor clicked", Decision::Navigation, Type::LinkClicked, true,
         longAddress(kPage + "#"), Verdict::Decline},
        {"window opened by the user on a very long web address", Decision::NewWindow,
         Type::LinkClicked, true, longAddress("https://x.example/?"), Verdict::Decline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageNavigationPolicy policy;
        policy.startOwnLoad(kPage);
        ASSERT_EQ(policy.decide({Decision::Navigation, Type::Other, false, kPage}, nullptr),
                  Verdict::Allow);
        if (c.userGesture)
            policy.userActed();
        std::vector<std::string> handed;
        const auto verdict = policy.decide({c.decision, c.type, c.userGesture, c.address},
                                           [&](const std::string& address) {
                                               handed.push_back(address);
                                               return desktopTakesWeb(address);
                                           });
        EXPECT_EQ(verdict, c.verdict);
        EXPECT_EQ(!handed.empty() && desktopTakesWeb(handed.front()), c.handedToDesktop);
        EXPECT_EQ(policy.pageRefused(), c.countsAgainstThePage);
        EXPECT_EQ(policy.movesWithoutEnd(), c.endsThePage);
    }
}

// Responses: the main frame shows only the page; nothing is saved as a download.
TEST(PageNavigationPolicy, DecidesResponses) {
    const struct {
        const char* name;
        bool mainFrame;
        std::string address;
        bool typeShown;
        Verdict verdict;
    } cases[] = {
        {"the page", true, kPage, true, Verdict::Allow},
        {"the page spelled otherwise", true, "file:///tmp/pages/%69ndex.html", true,
         Verdict::Allow},
        {"web page in the main frame", true, "https://x.example/", true, Verdict::Refuse},
        {"data in the main frame", true, "data:text/html,x", true, Verdict::Refuse},
        {"web frame", false, "https://x.example/", true, Verdict::Allow},
        {"type not shown", false, "https://x.example/f.bin", false, Verdict::Refuse},
        {"blob of a type not shown", true, kPage, false, Verdict::Refuse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageNavigationPolicy policy;
        policy.startOwnLoad(kPage);
        PageNavigationPolicy::Request request;
        request.decision = Decision::Response;
        request.address = c.address;
        request.mainFrameDocument = c.mainFrame;
        request.typeShown = c.typeShown;
        EXPECT_EQ(policy.decide(request, nullptr), c.verdict);
        EXPECT_EQ(policy.pageRefused(), c.verdict == Verdict::Refuse);
    }
}

// Only the viewer's own loads show the page anew, each once; a load the page makes while
// one is pending cannot pass with an anchor under another spelling; the count goes with
// the process.
TEST(PageNavigationPolicy, OwnLoadsPassOnceEach) {
    const PageNavigationPolicy::Request own{Decision::Navigation, Type::Other, false, kPage};
    PageNavigationPolicy policy;
    EXPECT_EQ(policy.decide(own, nullptr), Verdict::Refuse);  // before any own load
    policy.startOwnLoad(kPage);
    EXPECT_FALSE(policy.pageRefused());
    policy.startOwnLoad(kPage);
    EXPECT_EQ(policy.decide(
                  {Decision::Navigation, Type::Other, false, "file:///tmp/pages/%69ndex.html#1"},
                  nullptr),
              Verdict::Refuse);
    EXPECT_EQ(policy.decide(own, nullptr), Verdict::Allow);
    EXPECT_EQ(policy.decide(own, nullptr), Verdict::Allow);
    EXPECT_EQ(policy.decide(own, nullptr), Verdict::Refuse);

    policy.startOwnLoad(kPage);
    policy.processEnded();
    EXPECT_EQ(policy.decide(own, nullptr), Verdict::Refuse);

    // A page given as text has the empty page's address.
    policy.startOwnLoad("");
    EXPECT_EQ(policy.decide({Decision::Navigation, Type::Other, false, "about:blank"}, nullptr),
              Verdict::Allow);
    EXPECT_EQ(policy.decide({Decision::Navigation, Type::Other, false, "about:blank#x"}, nullptr),
              Verdict::Allow);
    EXPECT_EQ(policy.decide({Decision::Navigation, Type::Other, false, "about:blank"}, nullptr),
              Verdict::Refuse);
}

// The user's click handed to the desktop does not count against the page; a refusal
// before it still does.
TEST(PageNavigationPolicy, TheUsersClicksDoNotCountAgainstThePage) {
    PageNavigationPolicy policy;
    policy.startOwnLoad(kPage);
    policy.userActed();
    policy.decide({Decision::Navigation, Type::LinkClicked, true, "https://x.example/"},
                  desktopTakesWeb);
    policy.userActed();
    policy.decide({Decision::Navigation, Type::LinkClicked, true, "mailto:a@b.example"},
                  desktopTakesWeb);
    EXPECT_FALSE(policy.pageRefused());
    policy.decide({Decision::Navigation, Type::Other, false, "file:///etc/passwd"}, nullptr);
    policy.userActed();
    policy.decide({Decision::Navigation, Type::LinkClicked, true, "https://x.example/"},
                  desktopTakesWeb);
    EXPECT_TRUE(policy.pageRefused());
    policy.startOwnLoad(kPage);
    EXPECT_FALSE(policy.pageRefused());
}

// Each act of the user hands at most one address to the desktop: links a script clicks
// while it holds the user's gesture are the page's own, and so is a gesture without an act
// (a script the program runs). An own load ends an act not spent.
TEST(PageNavigationPolicy, OneAddressPerActOfTheUser) {
    const PageNavigationPolicy::Request link{Decision::Navigation, Type::LinkClicked, true,
                                             "https://x.example/1"};
    const PageNavigationPolicy::Request window{Decision::NewWindow, Type::LinkClicked, true,
                                               "https://x.example/2"};
    PageNavigationPolicy policy;
    showThePage(policy);
    std::vector<std::string> handed;
    const auto desktop = [&](const std::string& address) {
        handed.push_back(address);
        return true;
    };
    EXPECT_EQ(policy.decide(link, desktop), Verdict::Refuse);
    policy.userActed();
    EXPECT_EQ(policy.decide(link, desktop), Verdict::Decline);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(policy.decide(link, desktop), Verdict::Refuse);
    EXPECT_EQ(policy.decide(window, desktop), Verdict::Refuse);
    EXPECT_EQ(handed, std::vector<std::string>{"https://x.example/1"});
    policy.userActed();
    EXPECT_EQ(policy.decide(window, desktop), Verdict::Decline);
    EXPECT_EQ(handed.size(), 2u);
    policy.userActed();
    policy.startOwnLoad(kPage);
    EXPECT_EQ(policy.decide(window, desktop), Verdict::Refuse);
    EXPECT_EQ(handed.size(), 2u);

}

// Two clicks made before the page handled the first are two acts, each with its link. Acts
// not spent on a link go once the page has had time to handle them: keys and clicks made
// while reading do not pile up for one later click to hand several addresses over.
TEST(PageNavigationPolicy, AnActNotSpentSoonIsGone) {
    const PageNavigationPolicy::Request link{Decision::Navigation, Type::LinkClicked, true,
                                             "https://x.example/1"};
    test::ManualClock clock;
    PageNavigationPolicy policy(clock);
    showThePage(policy);
    int handed = 0;
    const auto desktop = [&](const std::string&) {
        ++handed;
        return true;
    };
    // Two links (two presses on one link at once are a double click).
    PageNavigationPolicy::Request other = link;
    other.address = "https://x.example/2";
    policy.userActed();
    policy.userActed();
    clock.advanceMs(300);
    EXPECT_EQ(policy.decide(link, desktop), Verdict::Decline);
    EXPECT_EQ(policy.decide(other, desktop), Verdict::Decline);
    EXPECT_EQ(policy.decide(link, desktop), Verdict::Refuse);
    EXPECT_EQ(handed, 2);

    // Acts while reading, then one click whose handler clicks five links.
    for (int i = 0; i < 20; ++i) {
        policy.userActed();
        clock.advanceMs(500);
    }
    clock.advanceMs(3000);
    policy.userActed();
    for (int i = 0; i < 5; ++i)
        policy.decide(link, desktop);
    EXPECT_EQ(handed, 3);

    // However many acts come at once, only a few wait for the page.
    for (int i = 0; i < 50; ++i)
        policy.userActed();
    for (int i = 0; i < 50; ++i)
        policy.decide(link, desktop);
    EXPECT_LE(handed, 3 + 4);
}

// A link the page's script or a key follows in the user's gesture spends the newest act, and
// the acts before it go: the page has handled them. Presses on one link within the
// double-click time are one act, its address handed over once.
TEST(PageNavigationPolicy, AnActIsSpentByItselfOnly) {
    PageNavigationPolicy::Request scripted{Decision::Navigation, Type::LinkClicked, true,
                                           "https://x.example/key"};
    scripted.mouseButton = 0;
    const PageNavigationPolicy::Request pressed{Decision::Navigation, Type::LinkClicked, true,
                                                "https://x.example/a"};
    test::ManualClock clock;
    PageNavigationPolicy policy(clock);
    policy.setDoubleClickMs(400);
    showThePage(policy);
    std::vector<std::string> handed;
    const auto desktop = [&](const std::string& address) {
        handed.push_back(address);
        return true;
    };
    // Three clicks on text, then a key whose handler clicks four links.
    for (int i = 0; i < 3; ++i) {
        policy.userActed();
        clock.advanceMs(100);
    }
    policy.userActed();
    EXPECT_EQ(policy.decide(scripted, desktop), Verdict::Decline);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(policy.decide(scripted, desktop), Verdict::Refuse);
    EXPECT_EQ(handed, std::vector<std::string>{"https://x.example/key"});

    // A double click on a link, then the same link pressed again after the double-click time.
    clock.advanceMs(3000);
    handed.clear();
    policy.userActed();
    clock.advanceMs(80);
    policy.userActed();
    EXPECT_EQ(policy.decide(pressed, desktop), Verdict::Decline);
    EXPECT_EQ(policy.decide(pressed, desktop), Verdict::Decline);
    clock.advanceMs(500);
    policy.userActed();
    EXPECT_EQ(policy.decide(pressed, desktop), Verdict::Decline);
    EXPECT_EQ(handed, (std::vector<std::string>{"https://x.example/a", "https://x.example/a"}));
}

// A press on the page's text a moment before (an act not spent on a link) changes neither
// what a double click on a link hands over nor what two clicks on it, apart by more than the
// double-click time, do; nor does a page that handles the first press only after the second.
TEST(PageNavigationPolicy, AClickOnTextBeforeLeavesTheDoubleClickAsItIs) {
    const PageNavigationPolicy::Request pressed{Decision::Navigation, Type::LinkClicked, true,
                                                "https://x.example/a"};
    const struct {
        const char* name;
        int textToFirstMs;    // the click on text, then the first press on the link
        int firstToSecondMs;  // the first press, then the second
        std::size_t handedOver;
        bool handledAfterBoth = false;
    } cases[] = {
        {"a double click a second after a click on text", 1000, 80, 1},
        {"two clicks apart, the first soon after a click on text", 300, 1000, 2},
        {"a double click handled after both presses", 1000, 80, 1, true},
        {"two clicks apart handled after both presses", 300, 1000, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClock clock;
        PageNavigationPolicy policy(clock);
        policy.setDoubleClickMs(400);
        showThePage(policy);
        std::size_t handed = 0;
        const auto desktop = [&](const std::string&) {
            ++handed;
            return true;
        };
        policy.userActed();  // on text: no navigation
        clock.advanceMs(c.textToFirstMs);
        policy.userActed();
        if (!c.handledAfterBoth) {
            EXPECT_EQ(policy.decide(pressed, desktop), Verdict::Decline);
        }
        clock.advanceMs(c.firstToSecondMs);
        policy.userActed();
        if (c.handledAfterBoth) {
            EXPECT_EQ(policy.decide(pressed, desktop), Verdict::Decline);
        }
        EXPECT_EQ(policy.decide(pressed, desktop), Verdict::Decline);
        EXPECT_EQ(handed, c.handedOver);
    }
}

// Two presses on one link are one act when their own times, as the display stamped them, are
// within the double-click time, however far apart or close together the program handled
// them; the display's times wrap around. Presses without a time of their own are judged by
// when they were handled.
TEST(PageNavigationPolicy, ADoubleClickIsJudgedByThePressesOwnTimes) {
    const PageNavigationPolicy::Request pressed{Decision::Navigation, Type::LinkClicked, true,
                                                "https://x.example/a"};
    using Stamp = std::optional<std::uint32_t>;
    const struct {
        const char* name;
        Stamp firstAt, secondAt;  // the presses' own times
        int handledApartMs;       // the program handles the second this long after the first
        std::size_t handedOver;
        unsigned doubleClickMs = 400;
    } cases[] = {
        {"a second apart, handled at once", 5000, 6000, 10, 2},
        {"a double click whose second press is handled late", 5000, 5100, 700, 1},
        {"a slow double click within a long double-click time", 5000, 6000, 1700, 1, 1500},
        {"a double click as the display's clock wraps around", 0xFFFFFFC0u, 36, 700, 1},
        {"a second apart as the display's clock wraps around", 0xFFFFFE00u, 488, 10, 2},
        {"presses without times, handled apart", std::nullopt, std::nullopt, 700, 2},
        {"presses without times, handled close", std::nullopt, std::nullopt, 100, 1},
        {"a key, then a press on its link, handled close", std::nullopt, 5100, 100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClock clock;
        PageNavigationPolicy policy(clock);
        policy.setDoubleClickMs(c.doubleClickMs);
        showThePage(policy);
        std::size_t handed = 0;
        const auto desktop = [&](const std::string&) {
            ++handed;
            return true;
        };
        policy.userActed(c.firstAt);
        EXPECT_EQ(policy.decide(pressed, desktop), Verdict::Decline);
        clock.advanceMs(c.handledApartMs);
        policy.userActed(c.secondAt);
        EXPECT_EQ(policy.decide(pressed, desktop), Verdict::Decline);
        EXPECT_EQ(handed, c.handedOver);
    }
}

// Once the page has put its main frame on its frame text, no frame of it loads frame text
// until the viewer's next own load.
TEST(PageNavigationPolicy, FrameTextIsKeptOutOnceTheMainFrameShowedIt) {
    const PageNavigationPolicy::Request frameText{Decision::Navigation, Type::Other, false,
                                                  "about:srcdoc"};
    PageNavigationPolicy policy;
    policy.startOwnLoad(kPage);
    EXPECT_EQ(policy.decide(frameText, nullptr), Verdict::Allow);
    policy.keepFrameTextOut();
    EXPECT_EQ(policy.decide(frameText, nullptr), Verdict::Refuse);
    EXPECT_TRUE(policy.pageRefused());
    policy.startOwnLoad(kPage);
    EXPECT_EQ(policy.decide(frameText, nullptr), Verdict::Allow);
}

// A page navigates by itself a limited number of times between the user's acts, in any of
// its frames and whatever it tries; the next navigation marks it as moving without end.
// The user's acts and the viewer's own loads give it its moves again.
TEST(PageNavigationPolicy, NavigationsOfThePageAreBoundedBetweenActs) {
    const struct {
        const char* name;
        PageNavigationPolicy::Request request;
        Verdict verdict;
    } kinds[] = {
        {"move within the page",
         {Decision::Navigation, Type::Other, false, kPage + "#x"},
         Verdict::Allow},
        {"move within a web frame",
         {Decision::Navigation, Type::Other, false, "http://x.example/f#x"},
         Verdict::Refuse},
        {"move within a frame of its own text",
         {Decision::Navigation, Type::Other, false, "about:srcdoc#x"},
         Verdict::Refuse},
        {"web frame",
         {Decision::Navigation, Type::Other, false, "http://x.example/f"},
         Verdict::Refuse},
        {"web link clicked by script",
         {Decision::Navigation, Type::LinkClicked, false, "https://x.example/"},
         Verdict::Refuse},
        {"web link clicked by script with the gesture of an act spent",
         {Decision::Navigation, Type::LinkClicked, true, "https://x.example/"},
         Verdict::Refuse},
        {"frame of its own text",
         {Decision::Navigation, Type::Other, false, "about:srcdoc"},
         Verdict::Allow},
        {"local file",
         {Decision::Navigation, Type::Other, false, "file:///etc/passwd"},
         Verdict::Refuse},
        {"reload", {Decision::Navigation, Type::Reload, false, kPage}, Verdict::Refuse},
        {"window opened by script",
         {Decision::NewWindow, Type::Other, false, "https://x.example/"},
         Verdict::Refuse},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        PageNavigationPolicy policy;
        showThePage(policy);
        const auto moveAll = [&] {
            for (unsigned i = 0; i < PageNavigationPolicy::kMovesBetweenActs; ++i)
                ASSERT_EQ(policy.decide(k.request, nullptr), k.verdict) << i;
        };
        moveAll();
        EXPECT_FALSE(policy.movesWithoutEnd());
        EXPECT_EQ(policy.decide(k.request, nullptr), Verdict::Refuse);
        EXPECT_TRUE(policy.movesWithoutEnd());
        EXPECT_TRUE(policy.pageRefused());
        policy.startOwnLoad(kPage);
        EXPECT_FALSE(policy.movesWithoutEnd());
        policy.decide({Decision::Navigation, Type::Other, false, kPage}, nullptr);
        moveAll();
        policy.userActed();  // spent on a link of its own
        policy.decide({Decision::Navigation, Type::LinkClicked, true, kPage + "#act"}, nullptr);
        moveAll();
        policy.userScrolled();
        moveAll();
        EXPECT_FALSE(policy.movesWithoutEnd());
        EXPECT_EQ(policy.decide(k.request, nullptr), Verdict::Refuse);
        EXPECT_TRUE(policy.movesWithoutEnd());
    }

    // One bound for all of them together.
    PageNavigationPolicy policy;
    showThePage(policy);
    for (unsigned i = 0; i < PageNavigationPolicy::kMovesBetweenActs; ++i) {
        const auto& k = kinds[i % std::size(kinds)];
        ASSERT_EQ(policy.decide(k.request, nullptr), k.verdict) << i;
    }
    EXPECT_EQ(policy.decide(kinds[0].request, nullptr), Verdict::Refuse);
    EXPECT_TRUE(policy.movesWithoutEnd());
}

// The bound in figures, so that a changed bound shows: the page's 100th move by itself
// passes, its 101st does not.
TEST(PageNavigationPolicy, APageMovesByItself100TimesBetweenActs) {
    const struct {
        unsigned moves;
        Verdict last;
        bool endsThePage;
    } cases[] = {{100, Verdict::Allow, false}, {101, Verdict::Refuse, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moves);
        PageNavigationPolicy policy;
        showThePage(policy);
        Verdict last = Verdict::Decline;
        for (unsigned i = 0; i < c.moves; ++i)
            last = policy.decide({Decision::Navigation, Type::Other, false, kPage + "#x"}, nullptr);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(policy.movesWithoutEnd(), c.endsThePage);
    }
}

}  // namespace
}  // namespace tsd
