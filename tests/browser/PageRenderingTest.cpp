#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/PageBuilder.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/PageInput.h"
#include "support/ShownMenu.h"
#include "support/TempDir.h"
#include "toolkit/ui/HtmlViewer.h"

namespace tsd {
namespace {

// Built pages shown in a real view, as the browser window shows them.
class PageRenderingTest : public testing::Test {
  protected:
    void SetUp() override {
        viewer.signalDocumentComplete().connect([this](const std::string&) { ++loads; });
        window.set_default_size(653, 400);
        window.add(viewer.widget());
        window.show_all();
    }

    void show(const std::string& body, const std::string& colorMode = "light",
              const std::string& searchText = "") {
        const int before = loads;
        viewer.loadPage(PageBuilder::standard().build(body, colorMode, searchText),
                        temp / "index.html");
        ASSERT_TRUE(test::runLoopUntil([&] { return loads > before; }));
    }

    std::string run(const std::string& script) {
        return viewer.executeJavaScriptSync(script).value_or("<failed>");
    }

    test::TempDir temp;
    ui::HtmlViewer viewer;
    Gtk::Window window;
    int loads = 0;
};

TEST_F(PageRenderingTest, TheStylesheetFollowsTheColourModeAndMarkIsThere) {
    const std::string bodyBackground = "getComputedStyle(document.body).backgroundColor";
    show("<p>text</p>", "light");
    EXPECT_EQ(run(bodyBackground), "rgb(255, 255, 255)");
    EXPECT_EQ(run("getComputedStyle(document.documentElement).getPropertyValue('--bs-blue')"),
              "#0d6efd");
    EXPECT_EQ(run("typeof Mark"), "function");

    show("<p>text</p>", "dark");
    EXPECT_EQ(run(bodyBackground), "rgb(33, 37, 41)");
    // The colour scheme script switches a shown page.
    viewer.executeJavaScript(PageBuilder::colorSchemeScript(false));
    EXPECT_TRUE(test::runLoopUntil([&] { return run(bodyBackground) == "rgb(255, 255, 255)"; }));
}

TEST_F(PageRenderingTest, SearchTermsAreHighlighted) {
    const std::string marked =
        "Array.from(document.querySelectorAll('.text-bg-warning'), e => e.textContent)"
        ".join('|')";
    struct Case {
        const char* body;
        const char* searchText;
        const char* marked;
    } cases[] = {
        {"<p>grid and row</p>", "grid, row", "grid|row"},
        {"<p>nothing here</p>", "grid", ""},
        // A term that tries to end the script is only text to look for.
        {"<p>&lt;/script&gt;&lt;b&gt;</p><p id='after'>after</p>", "</script><b>", "</script><b>"},
        {"<p>it's \"quoted\"</p>", "it's,\"quoted\"", "it's|\"quoted\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.searchText);
        show(c.body, "light", c.searchText);
        test::runLoopFor(std::chrono::milliseconds(250));  // the page highlights after 100 ms
        EXPECT_EQ(run(marked), c.marked);
        EXPECT_EQ(run("document.querySelectorAll('b').length"), "0");
    }
}

TEST_F(PageRenderingTest, ScrollScriptsReachTheirElement) {
    const std::string ids[] = {"section-2", "it's </script> \xE2\x80\xA8 here"};
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        show(
            "<div style='height:3000px'></div><h2 id='target'>Section</h2>"
            "<div style='height:3000px'></div>");
        // The id is set from a script so that the page text itself stays ordinary.
        run("document.getElementById('target').id = " + std::string("\"") +
            PageBuilder::scriptStringContent(id) + "\"; 0");
        ASSERT_EQ(run("window.scrollY"), "0");
        viewer.executeJavaScript(PageBuilder::scrollToElementScript(id));
        EXPECT_TRUE(test::runLoopUntil([&] { return run("window.scrollY") != "0"; }));
        viewer.executeJavaScript(PageBuilder::backToTopScript());
        EXPECT_TRUE(test::runLoopUntil([&] { return run("window.scrollY") == "0"; }));
    }
}

// A page body is a document: of the scripts in a built page only the program's own run (the
// header's mark.js and the highlighting), whatever the body holds or pretends; it shows no
// frame or plugin. Its pictures, also from data addresses, and its styles show as before, and
// the scripts the browser sends to the page still run.
TEST_F(PageRenderingTest, OnlyTheProgramsOwnScriptsRun) {
    // Each would put "ran" into the title, or into the element "out", if its script ran.
    const std::string toTitle = "document.title = 'ran'";
    test::LoopbackServer server;
    server.serve("/frame", test::LoopbackServer::Reply{
                               200,
                               "<script>setInterval(() => parent.postMessage('ran', '*'), 20)"
                               "</script>",
                               "text/html"});
    const std::string svg =
        "data:image/svg+xml;utf8,<svg xmlns=%22http://www.w3.org/2000/svg%22 width=%224%22 "
        "height=%224%22><script>parent.document.title = %22ran%22</script></svg>";
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"inline script", "<script>" + toTitle + "</script>"},
        {"event handler attribute", "<img src='missing.png' onerror=\"" + toTitle + "\">"},
        {"script address", "<a id='a' href=\"javascript:" + toTitle + "\">a</a>"},
        {"script in an inline picture", "<svg><script>" + toTitle + "</script></svg>"},
        {"a frame of the page's own text",
         "<iframe srcdoc=\"<script>parent." + toTitle + "</script>\"></iframe>"},
        {"a frame of a data address",
         "<iframe src=\"data:text/html,<script>setInterval(() => parent.postMessage('ran', "
         "'*'), 20)</script>\"></iframe>"},
        {"a web frame", "<iframe src='" + server.url("/frame") + "'></iframe>"},
        {"a web plugin", "<object type='text/html' data='" + server.url("/frame") + "'></object>"},
        {"a plugin of a data address",
         "<object data=\"data:text/html,<script>setInterval(() => parent.postMessage('ran', "
         "'*'), 20)</script>\"></object>"},
        {"a picture of a data address as a frame", "<iframe src='" + svg + "'></iframe>"},
        {"a policy of its own after a closing head",
         "</head><meta http-equiv='Content-Security-Policy' content=\"script-src "
         "'unsafe-inline'\"><script>" +
             toTitle + "</script>"},
        {"placeholders", "%header% %contentSecurityPolicy% <script>" + toTitle + "</script>"},
        {"a copy of the highlighting script's element with other terms",
         PageBuilder::highlightScript("x") + "<script>" + toTitle + "</script>"},
    };
    for (const bool searching : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (searching ? ", searching" : ""));
            show("<p id='p'>page body</p>" + c.body, "light", searching ? "page" : "");
            // Messages from frames would arrive here; the program's own script is let in, and
            // the user (here the program) follows a link of the page.
            run("window.addEventListener('message', (e) => document.title = e.data);"
                "document.getElementById('a') && document.getElementById('a').click(); 0");
            test::runLoopFor(std::chrono::milliseconds(300));  // past the highlighting's 100 ms
            EXPECT_NE(run("document.title"), "ran");
            EXPECT_EQ(run("typeof Mark"), "function");
            EXPECT_EQ(run("document.querySelectorAll('.text-bg-warning').length"),
                      searching ? "1" : "0");
        }
    }
}

TEST_F(PageRenderingTest, PicturesAndStylesOfABodyStillShow) {
    show(
        "<img id='data' src=\"data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' "
        "width='4' height='4'/>\"><img id='base64' src='data:image/svg+xml;base64," +
        std::string("PHN2ZyB4bWxucz0naHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmcnIHdpZHRoPSc2JyBoZWlnaHQ9Jz"
                    "YnLz4=") +
        "'><p id='styled' style='color: rgb(1, 2, 3)'>styled</p><style>#p2 { color: rgb(4, 5, 6) "
        "}</style><p id='p2'>p2</p>");
    EXPECT_TRUE(test::runLoopUntil([&] {
        return run("document.getElementById('data').naturalWidth + ',' + "
                   "document.getElementById('base64').naturalWidth") == "4,6";
    }));
    EXPECT_EQ(run("getComputedStyle(document.getElementById('styled')).color"), "rgb(1, 2, 3)");
    EXPECT_EQ(run("getComputedStyle(document.getElementById('p2')).color"), "rgb(4, 5, 6)");
}

// A select's list in a built page, opened and chosen from with the user's own keys and pointer
// (no script of the page runs): each entry shows the start of its first line and of its
// tooltip however long they are, in a menu no larger than the display, and the entry chosen
// becomes the select's value.
TEST_F(PageRenderingTest, ASelectsListShowsTheStartOfItsEntriesAndTakesTheChoice) {
    const std::string wide(3000, 'W');
    std::string words;
    for (int i = 0; i < 300000; ++i)
        words += "many words ";
    const struct {
        const char* name;
        std::string select;  // a select of id 'a'
        bool byKeyboard;     // opened by Space, the list having the focus since the page loaded
        std::vector<guint> keys;  // what chooses; none: a click on the first entry
        const char* value;        // the select's value after
    } cases[] = {
        {"an entry of 3,000 wide letters",
         "<select id='a'><option value='s'>short</option><option value='w'>" + wide +
             "</option></select>",
         false,
         {GDK_KEY_End, GDK_KEY_Return},
         "w"},
        {"a group label of 4,000 letters",
         "<select id='a'><optgroup label='" + std::string(4000, 'G') +
             "'><option value='1'>one</option><option value='2'>two</option></optgroup></select>",
         false,
         {GDK_KEY_End, GDK_KEY_Return},
         "2"},
        {"an entry whose title is 3 MB of words",
         "<select id='a'><option value='1' title='" + words +
             "'>one</option><option value='2'>two</option><option value='3'>three</option>"
             "</select>",
         false,
         {GDK_KEY_End, GDK_KEY_Return},
         "3"},
        {"an autofocused list opened from the keyboard",
         "<select id='a' autofocus><option value='1'>one</option><option value='w'>" + wide +
             "</option></select>",
         true,
         {GDK_KEY_Down, GDK_KEY_Return},
         "w"},
        {"an ordinary list, chosen with the pointer",
         "<select id='a'><option value='1'>one</option><option value='2' selected>two</option>"
         "</select>",
         false,
         {},
         "1"},
    };
    gdk_window_focus(window.get_window()->gobj(), GDK_CURRENT_TIME);
    ASSERT_TRUE(test::runLoopUntil([&] { return window.is_active(); }, std::chrono::seconds(30)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show("<p id='p'>page</p>" + c.select);
        viewer.widget().grab_focus();
        const auto menu = test::openSelect(viewer, "a", c.byKeyboard);
        ASSERT_TRUE(menu);
        const auto entries = menu.entries();
        for (const auto& entry : entries) {
            for (const std::string& text : {entry.label, entry.tooltip}) {
                EXPECT_LT(text.size(), 2000u) << text.substr(0, 100);
                EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 40);
            }
            EXPECT_LT(entry.label.size(), 500u) << entry.label.substr(0, 100);
            EXPECT_EQ(entry.label.find('\n'), std::string::npos);
        }
        const GdkRectangle frame = menu.frame();
        const GdkRectangle area = menu.workArea();
        EXPECT_LE(frame.width, area.width);
        EXPECT_LE(frame.height, area.height);
        if (c.keys.empty()) {
            test::ShownMenu::click(entries.front().item);
        }
        for (const guint key : c.keys)
            menu.press(key);
        EXPECT_TRUE(test::runLoopUntil([] { return !test::ShownMenu::find(); }));
        EXPECT_TRUE(test::runLoopUntil([&] {
            return run("document.getElementById('a').value") == c.value;
        })) << run("document.getElementById('a').value");
        EXPECT_EQ(run("document.getElementById('p').textContent"), "page");
    }
}

}  // namespace
}  // namespace tsd
