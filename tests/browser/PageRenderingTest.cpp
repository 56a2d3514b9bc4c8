#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "browser/PageBuilder.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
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

}  // namespace
}  // namespace tsd
