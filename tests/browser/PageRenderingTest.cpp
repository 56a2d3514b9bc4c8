#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/PageBuilder.h"
#include "support/FilesUnder.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/PageInput.h"
#include "support/Pixels.h"
#include "support/RequestsBefore.h"
#include "support/ShownMenu.h"
#include "support/SoundAddress.h"
#include "support/TempDir.h"
#include "support/WebKitProcesses.h"
#include "support/WidgetImage.h"
#include "support/WindowAttention.h"
#include "toolkit/ui/HtmlViewer.h"

namespace tsd {
namespace {

// Built pages shown in a real view, as the browser window shows them.
class PageRenderingTest : public testing::Test {
  protected:
    void SetUp() override {
        viewer.signalDocumentComplete().connect([this](const std::string&) { ++loads; });
        viewer.signalRefused().connect([this](const std::string&) { ++refusals; });
        // Web links the user follows go to the desktop, as the browser window sends them.
        viewer.setCancelLoad([this](const std::string& address) {
            if (!PageBuilder::opensInBrowser(address))
                return false;
            opened.push_back(address);
            return true;
        });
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
    int refusals = 0;
    std::vector<std::string> opened;  // by the desktop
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

// What the page's markup starts asks nothing of the web: a link the user follows, within
// the page or to the desktop (which still gets it, once), pings no address, and a refresh
// to a web address is refused before it is asked for.
TEST_F(PageRenderingTest, APageSendsNothingToTheWebByItself) {
    enum class Act { ClickLink, None };
    const struct {
        const char* name;
        const char* body;  // "{server}" stands for the web server's address
        Act act;
        std::vector<std::string> opened = {};  // paths of the server handed to the desktop
    } cases[] = {
        {"an anchor with a ping, clicked",
         "<a id='a' href='#end' ping='{server}/ping-anchor'>to the end</a><p id='end'>end</p>",
         Act::ClickLink},
        {"a web link with a ping, clicked",
         "<a id='a' href='{server}/web' ping='{server}/ping-web'>web</a>",
         Act::ClickLink,
         {"/web"}},
        {"a refresh to a web address", "<meta http-equiv='refresh' content='0;url={server}/x'>",
         Act::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoopbackServer server;
        std::string body = c.body;
        const std::string address = server.url("");
        for (auto at = body.find("{server}"); at != std::string::npos; at = body.find("{server}"))
            body.replace(at, 8, address);
        opened.clear();
        const int refused = refusals;
        show("<p id='p'>page</p>" + body);
        if (c.act == Act::ClickLink) {
            test::clickOnElement(viewer, "a");
            // Until the link is followed, in the page or by the desktop.
            ASSERT_TRUE(test::runLoopUntil(
                [&] { return !opened.empty() || run("location.hash") == "#end"; }));
        } else {
            ASSERT_TRUE(test::runLoopUntil([&] { return refusals > refused; }));
        }
        EXPECT_EQ(test::requestsBefore(viewer, server, "/after"), std::vector<std::string>{});
        std::vector<std::string> expected;
        for (const auto& path : c.opened)
            expected.push_back(server.url(path));
        EXPECT_EQ(opened, expected);
    }
}

// A page plays no sound and shows no video: one that starts its own has its process load
// no sound server's client, and writes nothing into the user's home.
TEST_F(PageRenderingTest, APageMakesNoSound) {
    const std::filesystem::path home = g_get_home_dir();
    // What the desktop's libraries keep for themselves, compiled shaders say, is left out.
    const std::filesystem::path caches = home / ".cache";
    const std::string sound = test::silentSoundAddress();
    const std::string cases[] = {
        "<audio id='m' autoplay loop src='" + sound + "'></audio>",
        "<video id='m' autoplay loop src='" + sound + "'></video>",
    };
    for (const auto& body : cases) {
        SCOPED_TRACE(body.substr(0, 30));
        // Each in a process of its own, after what a first page makes is made.
        webkit_web_view_terminate_web_process(viewer.webView());
        show("<p id='p'>page</p>");
        const auto before = test::filesUnder(home, caches);
        show("<p id='p'>page</p>" + body);
        // Until the element has had its chance: a media element has its first data, or has
        // failed; any other has none.
        EXPECT_TRUE(test::runLoopUntil([&] {
            return run("(m => typeof m.readyState != 'number' || m.readyState >= 2 || !!m.error)"
                       "(document.getElementById('m'))") == "true";
        }));
        for (const auto& process : test::webKitProcesses()) {
            if (process.kind == ProcessMemoryWatch::Kind::Web) {
                EXPECT_FALSE(test::mapsFile(process.id, "libpulse")) << process.id;
            }
        }
        EXPECT_EQ(test::filesUnder(home, caches), before);
    }
}

// No frame or plugin shows or takes room, whatever the page's styles ask: a frame of the
// page's own text over the whole page leaves the page's own colour, and an object or embed
// (an old database's figure, say) leaves no "blocked" label where it was.
TEST_F(PageRenderingTest, NoFrameOrPluginShowsOrTakesRoom) {
    const std::string whole =
        "position: fixed; top: 0; left: 0; width: 100%; height: 100%; border: 0";
    const std::string yellowFrame = "<iframe id='x' srcdoc=\"<body style='background: yellow'>\"";
    const struct {
        const char* name;
        std::string body;
        const char* element = "document.getElementById('x')";
    } cases[] = {
        {"a frame of the page's own text", yellowFrame + " style='" + whole + "'></iframe>"},
        {"one whose style is marked important",
         yellowFrame + " style='" + whole + "; display: block !important'></iframe>"},
        {"one whose style sheet is marked important",
         "<style>iframe { display: block !important; " + whole + " }</style>" + yellowFrame +
             "></iframe>"},
        {"one in a shadow tree",
         "<div id='host'><template shadowrootmode='open'>" + yellowFrame + " style='" + whole +
             "'></iframe></template></div>",
         "document.getElementById('host').shadowRoot.getElementById('x')"},
        {"an object of a picture",
         "<object id='x' style='" + whole +
             "' data=\"data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg' width='40' "
             "height='40'/>\"></object>"},
        {"an object of a plugin",
         "<object id='x' style='" + whole +
             "' type='application/x-shockwave-flash' data='figure.swf'></object>"},
        {"an embed", "<embed id='x' style='" + whole + "' src='figure.swf'>"},
    };
    const Color page(0xFFFFFF);
    const Color marker(0xFF0000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is complete once its frames are.
        show("<p id='p'>page</p>" + c.body);
        EXPECT_EQ(run("String(" + std::string(c.element) + ".getClientRects().length)"), "0");
        // A mark over everything in a corner: once it shows, what the page holds shows too.
        run("document.body.insertAdjacentHTML('beforeend', \"<div style='position: fixed; "
            "right: 0; bottom: 0; width: 20px; height: 20px; z-index: 2147483647; "
            "background: rgb(255, 0, 0)'></div>\"); 0");
        Cairo::RefPtr<Cairo::ImageSurface> image;
        ASSERT_TRUE(test::runLoopUntil([&] {
            image = test::drawnImage(viewer.widget());
            return test::colorAt(image, image->get_width() - 10, image->get_height() - 10) ==
                   marker;
        }));
        for (const auto& [x, y] : {std::pair{image->get_width() / 2, image->get_height() / 2},
                                   std::pair{image->get_width() / 4, image->get_height() * 3 / 4}})
            EXPECT_EQ(test::colorAt(image, x, y), page) << x << ", " << y;
    }
}

// The program's own scripts (the colour scheme, the scroll to a section and back to the
// top, the highlighting) reach what they are for, whatever the page's elements are called:
// a picture, form, embed, object or frame stands for the document's member of its name, a
// form's control for its form's, and any element for the window's of its id.
TEST_F(PageRenderingTest, TheProgramsScriptsWorkWhateverThePageCallsItsElements) {
    enum class Script { Dark, ToSection, BackToTop, Highlight };
    const std::string tall = "<div style='height: 3000px'></div>";
    const struct {
        const char* name;
        Script script;
        std::string body;
        const char* member = "";  // the name or id that stays on its element
    } cases[] = {
        {"a picture named documentElement", Script::Dark, "<img name='documentElement'>"},
        {"a form named documentElement", Script::Dark, "<form name='documentElement'></form>"},
        {"a picture named getElementById", Script::ToSection,
         "<img name='getElementById'>" + tall + "<h2 id='section'>Section</h2>" + tall},
        {"a form named getElementById", Script::ToSection,
         "<form name='getElementById'></form>" + tall + "<h2 id='section'>Section</h2>" + tall},
        {"a section that is a form with a field named scrollIntoView", Script::ToSection,
         tall + "<form id='section'><input name='scrollIntoView'></form>" + tall},
        {"a picture named getElementById", Script::BackToTop,
         "<img name='getElementById'>" + tall + tall},
        {"a form named getElementById", Script::BackToTop,
         "<form name='getElementById'></form>" + tall + tall},
        {"a picture named body", Script::Highlight, "<img name='body'><p>grid</p>", "body"},
        {"an element whose id is markInstance", Script::Highlight, "<p id='markInstance'>grid</p>",
         "markInstance"},
        {"a picture named createNodeIterator", Script::Highlight,
         "<img name='createNodeIterator'><p>grid</p>", "createNodeIterator"},
        {"a frame named createNodeIterator", Script::Highlight,
         "<iframe name='createNodeIterator'></iframe><p>grid</p>", "createNodeIterator"},
        {"a picture named createElement", Script::Highlight,
         "<img name='createElement'><p>grid</p>", "createElement"},
        {"an object whose id is createElement", Script::Highlight,
         "<object id='createElement'></object><p>grid</p>", "createElement"},
        {"text in a form with a field named matches", Script::Highlight,
         "<form><input name='matches'>grid</form>", "matches"},
        {"text in a form with a field whose id is replaceChild", Script::Highlight,
         "<form><input id='replaceChild'>grid</form>", "replaceChild"},
    };
    const std::string scrollY = "String(window.scrollY)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show("<p id='p'>page</p>" + c.body, "light", c.script == Script::Highlight ? "grid" : "");
        switch (c.script) {
            case Script::Dark:
                viewer.executeJavaScript(PageBuilder::colorSchemeScript(true));
                EXPECT_EQ(run("getComputedStyle(document.body).backgroundColor"),
                          "rgb(33, 37, 41)");
                break;
            case Script::ToSection:
                viewer.executeJavaScript(PageBuilder::scrollToElementScript("section"));
                EXPECT_TRUE(test::runLoopUntil([&] { return run(scrollY) != "0"; }));
                break;
            case Script::BackToTop:
                run("scrollTo({top: 2000, behavior: 'instant'}); 0");
                ASSERT_EQ(run(scrollY), "2000");
                viewer.executeJavaScript(PageBuilder::backToTopScript());
                EXPECT_TRUE(test::runLoopUntil([&] { return run(scrollY) == "0"; }));
                break;
            case Script::Highlight: {
                EXPECT_TRUE(test::runLoopUntil([&] {
                    return run("Array.from(Document.prototype.querySelectorAll.call(document, "
                               "'.text-bg-warning'), (e) => e.textContent).join('|')") == "grid";
                }));
                // The page is as it was, bar the marks.
                const std::string member = c.member;
                EXPECT_EQ(
                    run("String(Document.prototype.querySelectorAll.call(document, '[name=\"" +
                        member + "\"], [id=\"" + member + "\"]').length)"),
                    "1");
                break;
            }
        }
    }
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
    ASSERT_TRUE(test::giveAttention(window));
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

// Links the user follows, within the page or to the desktop, ping no address also where the
// viewer's rules, which keep pings in, could not be made (a file at their folder, and no
// temporary folder for them): the page's own policy lets nothing connect.
TEST(PageRenderingWithoutRules, ALinkPingsNothing) {
    // The first viewer of this program makes the rules; it finds no place for them.
    const std::filesystem::path cache =
        std::filesystem::path(g_get_user_cache_dir()) / "TessaronSuiteDocs";
    std::filesystem::create_directories(cache);
    std::ofstream(cache / "page-rules") << "not a folder";
    const std::filesystem::path temporary = g_get_tmp_dir();
    const std::filesystem::path away = temporary.string() + ".away";
    std::filesystem::rename(temporary, away);
    std::ofstream(temporary) << "not a folder";
    const std::shared_ptr<void> putBack(nullptr, [&](void*) {
        std::filesystem::remove(temporary);
        std::filesystem::rename(away, temporary);
    });

    test::LoopbackServer server;
    ui::HtmlViewer viewer;
    int loads = 0;
    viewer.signalDocumentComplete().connect([&](const std::string&) { ++loads; });
    std::vector<std::string> opened;  // by the desktop
    viewer.setCancelLoad([&](const std::string& address) {
        if (!PageBuilder::opensInBrowser(address))
            return false;
        opened.push_back(address);
        return true;
    });
    Gtk::Window window;
    window.set_default_size(653, 400);
    window.add(viewer.widget());
    window.show_all();
    const std::filesystem::path page = std::filesystem::path(g_get_home_dir()) / "index.html";
    viewer.loadPage(
        PageBuilder::standard().build(
            "<p id='p'>page</p><a id='a' href='#end' ping='" + server.url("/ping-anchor") +
                "'>to the end</a> <a id='w' href='" + server.url("/web") + "' ping='" +
                server.url("/ping-web") + "'>web</a><p id='end'>end</p>",
            "light", ""),
        page);
    ASSERT_TRUE(test::runLoopUntil([&] { return loads > 0; }, std::chrono::seconds(60)));
    const auto run = [&](const std::string& script) {
        return viewer.executeJavaScriptSync(script).value_or("<failed>");
    };
    // Shown away from local files, as without rules.
    EXPECT_EQ(run("location.protocol"), "about:");
    test::clickOnElement(viewer, "a");
    ASSERT_TRUE(test::runLoopUntil([&] { return run("location.hash") == "#end"; }));
    run("scrollTo(0, 0); 0");
    test::clickOnElement(viewer, "w");
    ASSERT_TRUE(test::runLoopUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{server.url("/web")});
    EXPECT_EQ(test::requestsBefore(viewer, server, "/after"), std::vector<std::string>{});
}

}  // namespace
}  // namespace tsd
