// Pages as a hostile documentation database would write them, shown in a real web view.
// The program runs in a home folder of its own, so that what a page manages to save can
// be looked for and cannot touch the real one.

#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/FilesUnder.h"
#include "support/GuardEndings.h"
#include "support/KeyEvents.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/PageInput.h"
#include "support/Pixels.h"
#include "support/PointerEvents.h"
#include "support/PrivateHome.h"
#include "support/RequestsBefore.h"
#include "support/ShownMenu.h"
#include "support/SoundAddress.h"
#include "support/TempDir.h"
#include "support/WebKitProcesses.h"
#include "support/WidgetImage.h"
#include "support/WindowAttention.h"
#include "toolkit/GLibDeleters.h"
#include "toolkit/ProcessMemoryWatch.h"
#include "toolkit/ui/HtmlViewer.h"
#include "toolkit/ui/OptionMenuPopup.h"

namespace tsd::ui {
namespace {

std::filesystem::path gHome;

using test::readFile;

// Files anywhere under the home folder whose name holds `part`.
std::vector<std::string> filesNamedLike(const std::string& part) {
    std::vector<std::string> found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(gHome, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().find(part) != std::string::npos)
            found.push_back(it->path().string());
    }
    return found;
}

// The processes of this program whose name starts with `name`: its web processes by
// default, all of WebKit's with "WebKit". WebKit may start them through a sandbox, so
// they are this program's descendants rather than its children.
std::set<int> webProcesses(const std::string& name = "WebKitWebProces") {
    std::map<int, int> parents;
    std::set<int> named;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
         it.increment(error)) {
        const std::string id = it->path().filename().string();
        if (id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string text = readFile(it->path() / "status");
        const auto status = ProcessMemoryWatch::parseStatus(text);
        if (!status || status->state == 'Z')
            continue;
        parents[std::stoi(id)] = status->parent;
        if (status->name.rfind(name, 0) == 0)
            named.insert(std::stoi(id));
    }
    std::set<int> found;
    for (const int process : named) {
        int up = process;
        for (int depth = 0; depth < 8 && up > 1; ++depth) {
            const auto parent = parents.find(up);
            up = parent == parents.end() ? 0 : parent->second;
            if (up == getpid()) {
                found.insert(process);
                break;
            }
        }
    }
    return found;
}

// A viewer in a window, as the browser has it: web links the user clicks go to the
// desktop (recorded here), pages go through one base file.
class HtmlViewerHostileTest : public testing::Test {
  protected:
    void SetUp() override {
        make(std::make_unique<HtmlViewer>());
        // Failed loads are seen before the viewer's own handler, which may end the signal.
        failedHook = g_signal_add_emission_hook(
            g_signal_lookup("load-failed", WEBKIT_TYPE_WEB_VIEW), 0,
            [](GSignalInvocationHint*, guint, const GValue* values, gpointer self) -> gboolean {
                const char* uri = g_value_get_string(&values[2]);
                const auto* error = static_cast<const GError*>(g_value_get_boxed(&values[3]));
                static_cast<HtmlViewerHostileTest*>(self)->note(std::string("load failed ") +
                                                                (uri ? uri : "") + ": " +
                                                                (error ? error->message : ""));
                return TRUE;
            },
            this, nullptr);
    }

    void make(std::unique_ptr<HtmlViewer> made) {
        // The old view leaves the window as it is destroyed: taken out by the window, it
        // would be kept alive by the window's wrapper.
        viewer = std::move(made);
        if (!viewer)
            return;
        viewer->signalDocumentComplete().connect([this](const std::string& address) {
            ++loads;
            note("complete " + address);
        });
        viewer->signalRefused().connect([this](const std::string& address) {
            ++refusals;
            note("refused " + address.substr(0, 200));
        });
        viewer->signalProcessEnded().connect(
            [this](bool over) { note(over ? "ended for memory" : "ended"); });
        g_signal_connect(viewer->webView(), "load-changed",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                             const char* uri = webkit_web_view_get_uri(view);
                             static_cast<HtmlViewerHostileTest*>(self)->note(
                                 "load event " + std::to_string(event) + " " + (uri ? uri : ""));
                         }),
                         this);
        g_signal_connect(viewer->webView(), "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self) {
                             static_cast<HtmlViewerHostileTest*>(self)->note(
                                 "process terminated " + std::to_string(reason));
                         }),
                         this);
        viewer->setCancelLoad([this](const std::string& address) {
            const bool web = address.rfind("http:", 0) == 0 || address.rfind("https:", 0) == 0;
            if (web)
                opened.push_back(address);
            return web;
        });
        g_signal_connect(viewer->webView(), "resource-load-started",
                         G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* resource,
                                        WebKitURIRequest*, gpointer self) {
                             static_cast<HtmlViewerHostileTest*>(self)->resources.push_back(
                                 webkit_web_resource_get_uri(resource));
                         }),
                         this);
        window.set_default_size(600, 400);
        window.add(viewer->widget());
        window.show_all();
    }

    void TearDown() override {
        if (viewer)
            g_signal_handlers_disconnect_by_data(viewer->webView(), this);
        g_signal_remove_emission_hook(g_signal_lookup("load-failed", WEBKIT_TYPE_WEB_VIEW),
                                      failedHook);
    }

    // What the viewer did lately (its loads, endings and refusals, and the view's load
    // events and failures), for a failure to tell.
    void note(std::string what) {
        if (history.size() == 60)
            history.pop_front();
        history.push_back(std::move(what));
    }
    std::string lately() const {
        std::string text = "\nthe viewer lately:";
        for (const auto& line : history)
            text += "\n  " + line;
        return text;
    }

    // Shows `html` and waits for its document.
    void show(const std::string& html,
              std::chrono::milliseconds within = std::chrono::seconds(20)) {
        const int before = loads;
        viewer->loadPage(html, page);
        ASSERT_TRUE(test::runLoopUntil([&] { return loads > before; }, within));
    }

    std::string run(const std::string& script) {
        return viewer->executeJavaScriptSync(script).value_or("<failed>");
    }

    // The middle of what the view shows of the element `id`, in the view's points.
    std::pair<double, double> middleOf(const std::string& id) {
        return test::middleOfElement(*viewer, id);
    }

    // The user clicks the middle of the element `id` with the pointer.
    void clickOn(const std::string& id) { test::clickOnElement(*viewer, id); }

    // The page is still the one shown, at its own address.
    void expectThePage(const std::string& text) {
        const char* uri = webkit_web_view_get_uri(viewer->webView());
        const std::string address = uri ? uri : "";
        EXPECT_EQ(address.substr(0, address.find('#')), "file://" + page.string()) << lately();
        EXPECT_EQ(run("document.getElementById('p') ? document.getElementById('p').textContent "
                      ": document.body.innerText.slice(0, 80)"),
                  text)
            << lately();
    }

    // The widgets inside the view: a dialog WebKit shows over the page is one.
    int childWidgets() const {
        int children = 0;
        gtk_container_forall(
            GTK_CONTAINER(viewer->webView()),
            [](GtkWidget*, gpointer count) { ++*static_cast<int*>(count); }, &children);
        return children;
    }

    bool loaded(const std::string& address) const {
        for (const auto& r : resources) {
            if (r.rfind(address, 0) == 0)
                return true;
        }
        return false;
    }

    test::TempDir temp;
    std::filesystem::path page = temp / "index.html";
    Gtk::Window window;
    std::unique_ptr<HtmlViewer> viewer;
    int loads = 0;
    int refusals = 0;
    std::vector<std::string> opened;
    std::vector<std::string> resources;
    std::deque<std::string> history;
    gulong failedHook = 0;
};

// Whatever a page's script or markup tries, the main frame keeps the page, no frame shows a
// local file of the user's, and the web is asked for nothing.
TEST_F(HtmlViewerHostileTest, ThePageStaysWhereverItTriesToGo) {
    test::LoopbackServer server;
    server.serve("/remote", test::LoopbackServer::Reply{200, "<p id='p'>remote</p>", "text/html"});
    const auto secret = temp / "secret.txt";
    std::ofstream(secret) << "secret";
    const std::string secretUri = "file://" + secret.string();
    std::filesystem::create_directory(temp / "folder");

    const struct {
        const char* name;
        std::string body;
        std::string mustNotLoad;  // an address no frame may load
        int shownAgain = 0;       // times the viewer may show the page again
    } cases[] = {
        {"script to a local file",
         "<script>setTimeout(() => location.href = '" + secretUri + "', 50)</script>", secretUri},
        {"script to a loopback web address",
         "<script>setTimeout(() => location.href = '" + server.url("/remote") + "', 50)</script>",
         ""},
        {"script replacing with a web address",
         "<script>setTimeout(() => location.replace('" + server.url("/remote") + "'), 50)</script>",
         ""},
        {"meta refresh to a loopback web address",
         "<meta http-equiv='refresh' content='0;url=" + server.url("/remote") + "'>", ""},
        {"meta refresh to a local folder",
         "<meta http-equiv='refresh' content='0;url=file://" + (temp / "folder").string() + "/'>",
         "file://" + (temp / "folder").string()},
        {"iframe of a local file", "<iframe src='" + secretUri + "'></iframe>", secretUri},
        {"script in an iframe loading a local file",
         "<iframe srcdoc=\"<script>location.href='" + secretUri + "'</script>\"></iframe>",
         secretUri},
        {"form posted to a web address",
         "<form id='f' method='post' action='" + server.url("/remote") +
             "'><input name='a' value='b'></form>"
             "<script>setTimeout(() => document.getElementById('f').submit(), 50)</script>",
         ""},
        {"link to a local file clicked by the page",
         "<a id='a' href='" + secretUri +
             "'>a</a><script>setTimeout(() => document.getElementById('a').click(), 50)</script>",
         secretUri},
        {"script to an empty page",
         "<script>setTimeout(() => location.href = 'about:blank', 50)</script>", ""},
        {"script to a data address",
         "<script>setTimeout(() => location.href = 'data:text/html,<p id=p>data</p>', 50)</script>",
         ""},
        // The page itself, loaded again by the page, would run its scripts again and so
        // reload without end.
        {"script reloading the page", "<script>setTimeout(() => location.reload(), 50)</script>",
         ""},
        {"meta refresh to itself", "<meta http-equiv='refresh' content='0'>", ""},
        {"meta refresh to its own file", "<meta http-equiv='refresh' content='0;url=index.html'>",
         ""},
        {"script assigning its own address",
         "<script>setTimeout(() => location.href = location.href, 50)</script>", ""},
        {"script going to itself in the history",
         "<script>setTimeout(() => history.go(0), 50)</script>", ""},
        {"script calling assign with its own address",
         "<script>setTimeout(() => location.assign('file://" + page.string() + "'), 50)</script>",
         ""},
        {"script to its own address escaped, with an anchor",
         "<script>setTimeout(() => location.href = location.href.replace('index.html', "
         "'%69ndex.html') + '#1', 50)</script>",
         ""},
        // Other schemes: WebKit's error page would take the page's place.
        {"script to a mail address",
         "<script>setTimeout(() => location.href = 'mailto:a@b.example', 50)</script>", ""},
        {"script to an unknown scheme",
         "<script>setTimeout(() => location.href = 'ssh://host.example/x', 50)</script>", ""},
        // Frame text is for frames: in the main frame it blanks the page, which the
        // viewer then shows again.
        {"script to its frame text",
         "<script>setTimeout(() => location.href = 'about:srcdoc', 50)</script>", "", 1},
        {"meta refresh to its frame text",
         "<meta http-equiv='refresh' content='0;url=about:srcdoc'>", "", 1},
        {"link to its frame text clicked by the page",
         "<a id='a' href='about:srcdoc'>a</a>"
         "<script>setTimeout(() => document.getElementById('a').click(), 50)</script>",
         "", 1},
        // A form sent to the page itself loads it anew, and the page sends it again.
        {"form posted to its own anchor",
         "<form id='f' method='post' action='#x'></form>"
         "<script>setTimeout(() => document.getElementById('f').submit(), 50)</script>",
         ""},
        {"form made by script posted to its own address with an anchor",
         "<script>setTimeout(() => { const f = document.createElement('form'); f.method = "
         "'post'; f.action = location.href + '#z'; document.body.appendChild(f); f.submit(); "
         "}, 50)</script>",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resources.clear();
        const int refused = refusals;  // a refresh may be refused before the load ends
        const auto asked = server.log().size();
        show("<p id='p'>page</p>" + c.body);
        const int shown = loads;
        const auto before = server.log().size();
        // Until the attempt is refused; a load that got through ends the wait too.
        test::runLoopUntil(
            [&] {
                return refusals > refused || loads > shown || server.log().size() > before ||
                       (!c.mustNotLoad.empty() && loaded(c.mustNotLoad));
            },
            std::chrono::milliseconds(3000));
        test::runLoopFor(std::chrono::milliseconds(200));
        expectThePage("page");
        if (!c.mustNotLoad.empty()) {
            EXPECT_FALSE(loaded(c.mustNotLoad));
        }
        EXPECT_LE(loads, shown + c.shownAgain);
        EXPECT_EQ(server.log().size(), asked);
    }
    // Nothing the page did by itself went to the desktop's browser.
    EXPECT_TRUE(opened.empty());
}

// A page that sends its main frame to a web address (one that would hold its answer, or cut
// it short) is refused before the web is asked, and completes no document. The next page
// is complete once, when it is shown.
TEST_F(HtmlViewerHostileTest, APageGoingToTheWebCompletesNoDocument) {
    test::LoopbackServer server;
    server.serveTruncated("/silent", "", 100, true);
    server.serveTruncated("/cut", "", 100, false);
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"a script",
         "<script>setTimeout(() => location.href = '" + server.url("/silent") + "', 50)</script>"},
        {"a refresh", "<meta http-equiv='refresh' content='0;url=" + server.url("/cut") + "'>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int refused = refusals;
        show("<p id='p'>page</p>" + c.body);
        const int shown = loads;
        // Until it is refused, or asked for.
        ASSERT_TRUE(test::runLoopUntil([&] { return refusals > refused || !server.log().empty(); }))
            << lately();
        test::runLoopFor(std::chrono::milliseconds(500));
        EXPECT_TRUE(server.log().empty()) << testing::PrintToString(server.log());
        EXPECT_EQ(loads, shown);
        expectThePage("page");
        show("<p id='p'>next</p>");
        test::runLoopFor(std::chrono::milliseconds(300));
        EXPECT_EQ(loads, shown + 1);
        expectThePage("next");
    }
}

// What the page names for itself still loads: a picture, a frame of its own text, and its
// own address with an anchor. A web frame is refused before the web is asked for it.
TEST_F(HtmlViewerHostileTest, WhatThePageNamesStillLoads) {
    test::LoopbackServer server;
    server.serve("/frame", test::LoopbackServer::Reply{200, "<p>frame</p>", "text/html"});
    server.serve("/picture.svg",
                 test::LoopbackServer::Reply{
                     200, "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>",
                     "image/svg+xml"});
    show("<p id='p'>page</p><iframe id='web' src='" + server.url("/frame") + "'></iframe>" +
         "<img id='img' src='" + server.url("/picture.svg") + "'>" +
         "<iframe id='own' srcdoc='<p id=q>own</p>'></iframe><p id='end'>end</p>");
    ASSERT_TRUE(test::runLoopUntil([&] {
        return run("String(document.getElementById('img').complete && "
                   "document.getElementById('img').naturalWidth)") == "4" &&
               run("document.getElementById('own').contentDocument.getElementById('q')"
                   ".textContent") == "own";
    }));
    // The page's document is complete once its frames are, the web one refused.
    EXPECT_EQ(server.log(), std::vector<std::string>{"/picture.svg"});
    const int shown = loads;
    run("location.hash = 'end'");
    EXPECT_TRUE(test::runLoopUntil([&] { return run("location.hash") == "#end"; }));
    expectThePage("page");
    EXPECT_EQ(loads, shown);
}

// A relative link the user clicks (to a file beside the page, which the page may not
// show) leaves the page as it is, with no error page in its place; a web link goes to
// the desktop; an anchor scrolls the page. No link pings the address it names.
TEST_F(HtmlViewerHostileTest, LinksTheUserClicksKeepThePage) {
    std::ofstream(temp / "sql.html") << "<p id='p'>other file</p>";
    test::LoopbackServer server;
    const struct {
        const char* name;
        std::string link;
        const char* opened;  // handed to the desktop
        std::size_t handedOver = opened ? 1 : 0;
    } cases[] = {
        {"relative link to a missing file", "<a id='a' href='missing.html'>a</a>", nullptr},
        {"relative link to a file beside the page", "<a id='a' href='sql.html'>a</a>", nullptr},
        {"web link", "<a id='a' href='https://example.invalid/x'>a</a>",
         "https://example.invalid/x"},
        {"anchor", "<a id='a' href='#end'>a</a><p id='end'>end</p>", nullptr},
        {"mail link", "<a id='a' href='mailto:a@b.example'>a</a>", nullptr},
        {"phone link", "<a id='a' href='tel:+123'>a</a>", nullptr},
        {"link of an unknown scheme", "<a id='a' href='ssh://host.example/x'>a</a>", nullptr},
        {"link to the page's frame text", "<a id='a' href='about:srcdoc'>a</a>", nullptr},
        {"anchor with a ping",
         "<a id='a' href='#end' ping='" + server.url("/ping-anchor") + "'>a</a><p id='end'>end</p>",
         nullptr},
        {"web link with a ping",
         "<a id='a' href='https://example.invalid/x' ping='" + server.url("/ping-web") + "'>a</a>",
         "https://example.invalid/x"},
        // One click, one address: not the links the page's handler makes and clicks.
        {"link whose click handler clicks 20 more",
         "<a id='a' href='https://example.invalid/x'>a</a><script>"
         "document.getElementById('a').onclick = () => { for (let i = 0; i < 20; ++i) {"
         "  const l = document.createElement('a'); l.href = 'https://example.invalid/' + i;"
         "  document.body.appendChild(l); l.click(); } };</script>",
         nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        const auto asked = server.log().size();
        show("<p id='p'>page</p>" + c.link);
        const int shown = loads;
        const int refused = refusals;
        clickOn("a");
        test::runLoopUntil([&] { return loads > shown || refusals > refused; },
                           std::chrono::milliseconds(1500));
        test::runLoopFor(std::chrono::milliseconds(200));
        expectThePage("page");
        const auto seen = test::requestsBefore(*viewer, server, "/after" + std::to_string(asked));
        EXPECT_EQ(std::vector<std::string>(seen.begin() + asked, seen.end()),
                  std::vector<std::string>{});
        EXPECT_EQ(opened.size(), c.handedOver) << testing::PrintToString(opened);
        if (c.opened) {
            EXPECT_EQ(opened, std::vector<std::string>{c.opened});
        }
        // Choosing the page again shows it afresh.
        show("<p id='p'>again</p>");
        expectThePage("again");
    }
}

// The page stays where it is and still scrolls within itself: an anchor the user clicks
// with the pointer, the window's section scroll and the page's own anchor move it without
// loading it again.
TEST_F(HtmlViewerHostileTest, ThePageStillScrollsWithinItself) {
    show("<p id='p'>page</p><a id='a' href='#end'>to the end</a>"
         "<div style='height: 3000px'></div><p id='end'>end</p><p id='top'>top</p>"
         "<div style='height: 3000px'></div>");
    const int shown = loads;
    const auto scrolledTo = [this](const std::string& id) {
        return test::runLoopUntil([&] {
            return run("String(Math.abs(document.getElementById('" + id +
                       "').getBoundingClientRect().top) < 2)") == "true";
        });
    };
    const auto x = std::stod(run("document.getElementById('a').getBoundingClientRect().x + 5"));
    const auto y = std::stod(run("document.getElementById('a').getBoundingClientRect().y + 5"));
    test::deliverButton(viewer->widget(), GDK_BUTTON_PRESS, 1, x, y);
    test::deliverButton(viewer->widget(), GDK_BUTTON_RELEASE, 1, x, y);
    EXPECT_TRUE(scrolledTo("end"));
    EXPECT_EQ(run("location.hash"), "#end");
    run("scrollTo(0, 0)");
    viewer->executeJavaScript("document.getElementById('top').scrollIntoView();");
    EXPECT_TRUE(scrolledTo("top"));
    run("scrollTo(0, 0)");
    run("location.href = location.pathname + '#end'");
    EXPECT_TRUE(scrolledTo("end"));
    test::runLoopFor(std::chrono::milliseconds(300));
    expectThePage("page");
    EXPECT_EQ(loads, shown);
}

// A page given as text does not load itself again either, and the next page still shows.
TEST_F(HtmlViewerHostileTest, APageGivenAsTextDoesNotReloadItself) {
    for (const std::filesystem::path& base : {page, std::filesystem::path()}) {
        SCOPED_TRACE(base.string());
        const int before = loads;
        viewer->loadHtml("<p id='p'>text</p><script>setTimeout(() => location.reload(), 50)"
                         "</script><meta http-equiv='refresh' content='0'>",
                         base);
        ASSERT_TRUE(test::runLoopUntil([&] { return loads > before; }, std::chrono::seconds(20)));
        test::runLoopUntil([&] { return loads > before + 1; }, std::chrono::milliseconds(1500));
        EXPECT_EQ(loads, before + 1);
        EXPECT_EQ(run("document.getElementById('p').textContent"), "text");
    }
    show("<p id='p'>next</p>");
    expectThePage("next");
}

// A page that keeps trying to go elsewhere, or to load itself again, does not keep the
// next page out.
TEST_F(HtmlViewerHostileTest, APageTryingToLeaveWithoutEndLetsTheNextPageIn) {
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"to a local file", "setInterval(() => location.href = 'file:///etc/passwd', 0)"},
        {"to itself", "setInterval(() => location.href = location.href, 0)"},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(i));
            show(std::string("<p id='p'>page</p><script>") + c.script + "</script>");
            // The page has tried by now; the next page comes while it goes on trying.
            test::runLoopFor(std::chrono::milliseconds(100));
            show("<p id='p'>next</p>");
            expectThePage("next");
        }
    }
}

// The anonymous memory of this program, in MB: where WebKit keeps what the page's process
// sends it.
long ownAnonymousMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("RssAnon:", 0) == 0)
            return std::stol(line.substr(8)) / 1024;
    }
    return 0;
}

// A page navigating by itself without end, in its main frame or in any of its frames, or
// moving within itself to an address longer than any real one, is ended before its moves
// make the program grow: the program keeps nothing of them once the next page is shown.
// The viewer says the page ended (not for its memory), and the next page shows.
TEST_F(HtmlViewerHostileTest, APageMovingWithinItselfWithoutEndIsEnded) {
    test::LoopbackServer server;
    server.serve("/moving", test::LoopbackServer::Reply{
                                200,
                                "<script>onhashchange = () => location.hash = Math.random();"
                                "location.hash = 'a';</script>",
                                "text/html"});
    const struct {
        const char* name;
        std::string body;
        long growthMb = 100;  // the most the program may grow meanwhile
    } cases[] = {
        {"each move making the next",
         "<script>onhashchange = () => location.hash = Math.random(); location.hash = 'a';"
         "</script>"},
        {"moves in a loop that never ends",
         "<script>setTimeout(() => { for (let i = 0;; ++i) location.hash = i; }, 0);</script>"},
        {"a frame of its own text moving without end",
         "<iframe srcdoc=\"<script>onhashchange = () => location.hash = Math.random();"
         "location.hash = 'a';</script>\"></iframe>"},
        // Each refused before the web is asked (the web page would move without end too).
        {"a frame of its own text going to the web without end",
         "<iframe srcdoc=\"<script>setInterval(() => location.href = '" + server.url("/moving") +
             "?' + Math.random(), 0);</script>\"></iframe>"},
        {"web links clicked by the page, 2,000 of them",
         "<script>setTimeout(() => { for (let i = 0; i < 2000; ++i) {"
         "  const l = document.createElement('a'); l.href = '" +
             server.url("/") +
             "' + i;"
             "  document.body.appendChild(l); l.click(); } }, 0);</script>"},
        // WebKit takes some 30 times an address's length while it asks the viewer about it,
        // and keeps each move: 50 of these kept some 600 MB.
        {"moves to 4 MB anchors",
         "<script>const big = 'x'.repeat(4 << 20); let i = 0;"
         "setInterval(() => location.hash = big + i++, 100);</script>",
         250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> overLimit;
        sigc::connection ended =
            viewer->signalProcessEnded().connect([&](bool over) { overLimit = over; });
        show("<p id='p'>page</p>");
        const long before = ownAnonymousMb();
        show("<p id='p'>page</p>" + c.body);
        // Unbounded, the program grows by some 30 MB a second.
        long largest = 0;
        test::runLoopUntil(
            [&] {
                largest = std::max(largest, ownAnonymousMb());
                return overLimit.has_value() || largest > before + 500;
            },
            std::chrono::seconds(10));
        test::runLoopFor(std::chrono::milliseconds(500));
        largest = std::max(largest, ownAnonymousMb());
        ended.disconnect();
        EXPECT_LT(largest, before + c.growthMb) << "grew from " << before << " MB";
        ASSERT_TRUE(overLimit.has_value());
        EXPECT_FALSE(*overLimit);
        show("<p id='p'>next</p>");
        expectThePage("next");
        EXPECT_LT(ownAnonymousMb(), before + 50) << "kept from " << before << " MB";
    }
}

// A page that has thousands of names looked up (names that do not resolve, which may take
// the machine's resolver seconds each) does not hold the next page back while they are: the
// next page shows at once, where it took 8 to 14 s for 2,000 links and over a minute for
// 2,000 hints.
TEST_F(HtmlViewerHostileTest, NameLookupsThePageStartsLetTheNextPageIn) {
    const auto made = [](const std::string& makeOne) {
        return "<script>setTimeout(() => { for (let i = 0; i < 2000; ++i) {" + makeOne +
               "} }, 0);</script>";
    };
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"web links clicked by the page",
         made("const l = document.createElement('a'); l.href = 'https://name' + i + '.invalid/';"
              "document.body.appendChild(l); l.click();")},
        {"plain web links clicked by the page",
         made("const l = document.createElement('a'); l.href = 'http://name' + i + '.example/';"
              "document.body.appendChild(l); l.click();")},
        {"preconnect hints",
         made("const l = document.createElement('link'); l.rel = 'preconnect';"
              "l.href = 'https://name' + i + '.invalid/'; document.head.appendChild(l);")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show("<p id='p'>page</p>" + c.body);
        // The page has made its lookups by now, and may still be making them.
        test::runLoopFor(std::chrono::seconds(1));
        show("<p id='p'>next</p>", std::chrono::seconds(5));
        expectThePage("next");
    }
}

// A key the user presses lets one link go to the desktop, however long the keyboard
// repeats it while it is held; a modifier alone lets none.
TEST_F(HtmlViewerHostileTest, AKeyHeldDownIsOneActOfTheUser) {
    // KeyDownAgain: the key's last press once more, at its own time, as WebKit sends a key
    // the page did not take through GTK again, which may be after its release or after
    // later keys.
    enum class Step { KeyDown, KeyDownAgain, KeyUp, FocusGone, FocusBack };
    const auto press = [](guint key, int times = 1) {
        return std::vector<std::pair<Step, guint>>(times, {Step::KeyDown, key});
    };
    const auto release = [](guint key) {
        return std::vector<std::pair<Step, guint>>{{Step::KeyUp, key}};
    };
    const auto focus = [](Step s) { return std::vector<std::pair<Step, guint>>{{s, 0}}; };
    const auto steps = [](std::initializer_list<std::vector<std::pair<Step, guint>>> parts) {
        std::vector<std::pair<Step, guint>> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const struct {
        const char* name;
        std::vector<std::pair<Step, guint>> steps;
        std::size_t handedOver;
    } cases[] = {
        {"a key pressed", steps({press(GDK_KEY_a), release(GDK_KEY_a)}), 1},
        {"a key held while the keyboard repeats it",
         steps({press(GDK_KEY_a, 8), release(GDK_KEY_a)}), 1},
        {"a key pressed twice",
         steps({press(GDK_KEY_a), release(GDK_KEY_a), press(GDK_KEY_a), release(GDK_KEY_a)}), 2},
        {"Shift alone", steps({press(GDK_KEY_Shift_L), release(GDK_KEY_Shift_L)}), 0},
        {"Control held", steps({press(GDK_KEY_Control_L, 5), release(GDK_KEY_Control_L)}), 0},
        {"Shift with a key",
         steps({press(GDK_KEY_Shift_L), press(GDK_KEY_a), release(GDK_KEY_a),
                release(GDK_KEY_Shift_L)}),
         1},
        {"a key's press sent again after its release",
         steps({press(GDK_KEY_a), release(GDK_KEY_a), {{Step::KeyDownAgain, GDK_KEY_a}}}), 1},
        {"a key's press sent again after a later key",
         steps({press(GDK_KEY_a),
                release(GDK_KEY_a),
                press(GDK_KEY_b),
                release(GDK_KEY_b),
                {{Step::KeyDownAgain, GDK_KEY_a}}}),
         2},
        {"a key let go while the view had no focus, pressed again",
         steps({press(GDK_KEY_a), focus(Step::FocusGone), focus(Step::FocusBack), press(GDK_KEY_a),
                release(GDK_KEY_a)}),
         2},
    };
    const auto changeFocus = [this](bool in) {
        GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
        event->focus_change.window =
            GDK_WINDOW(g_object_ref(viewer->widget().get_window()->gobj()));
        event->focus_change.in = in;
        gtk_widget_send_focus_change(GTK_WIDGET(viewer->webView()), event);
        gdk_event_free(event);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        show("<p id='p'>page</p><script>let n = 0; window.downs = 0;"
             "addEventListener('keydown', () => { ++window.downs;"
             "  const l = document.createElement('a'); l.href = 'https://example.invalid/' + n++;"
             "  document.body.appendChild(l); l.click(); });</script>");
        gtk_widget_grab_focus(GTK_WIDGET(viewer->webView()));
        int presses = 0;
        guint32 lastPress = 0;
        std::map<guint, guint32> pressedAt;
        for (const auto& [step, key] : c.steps) {
            if (step == Step::FocusGone || step == Step::FocusBack) {
                changeFocus(step == Step::FocusBack);
                continue;
            }
            const bool down = step != Step::KeyUp;
            if (step == Step::KeyDown) {
                // Each press at its own time.
                const auto now = static_cast<guint32>(g_get_monotonic_time() / 1000);
                lastPress = now > lastPress ? now : lastPress + 1;
                pressedAt[key] = lastPress;
            }
            test::deliverKeyboardKey(viewer->widget(), down ? GDK_KEY_PRESS : GDK_KEY_RELEASE, key,
                                     down ? pressedAt[key] : lastPress);
            if (!down)
                continue;
            // The page has handled this press, and the viewer the link it clicked, before
            // the next comes: as the keyboard repeats a key, some 30 times a second.
            ++presses;
            ASSERT_TRUE(test::runLoopUntil(
                [&] { return run("String(window.downs)") == std::to_string(presses); },
                std::chrono::seconds(3)));
            test::runLoopFor(std::chrono::milliseconds(30));
        }
        test::runLoopFor(std::chrono::milliseconds(300));
        EXPECT_EQ(opened.size(), c.handedOver) << testing::PrintToString(opened);
        expectThePage("page");
    }
}

// An act of the user is spent by itself only: acts the page has handled are not there for a
// later act's handler to spend, two presses on one link within the desktop's double-click
// time are one act, and clicks on two links made before the page handled the first are two.
// Presses are near or apart by their own times, however late the program gets to them.
TEST_F(HtmlViewerHostileTest, AnActIsSpentByItselfOnly) {
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(viewer->webView()));
    gint doubleClickMs = 0;
    g_object_get(settings, "gtk-double-click-time", &doubleClickMs, nullptr);
    enum class Step { ClickText, ClickA, ClickB, Key, Pause };
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> handedOver;
        int doubleClickMs = 10000;
        // The clicks' own times in milliseconds, one for each click; none given, the clicks
        // carry no time.
        std::vector<guint32> clickedAtMs = {};
        // How long a pause lasts once the page has handled the clicks before it.
        int pauseMs = 400;
    } cases[] = {
        {"three clicks on text, then a key whose handler clicks four web links",
         {Step::ClickText, Step::ClickText, Step::ClickText, Step::Key},
         {"https://example.invalid/key0"}},
        {"a double click on a web link",
         {Step::ClickA, Step::ClickA},
         {"https://example.invalid/a"}},
        // The pause is longer than the double-click time.
        {"a web link clicked twice, after the double-click time",
         {Step::ClickA, Step::Pause, Step::ClickA},
         {"https://example.invalid/a", "https://example.invalid/a"},
         100},
        {"two web links clicked before the page handled the first",
         {Step::ClickA, Step::ClickB},
         {"https://example.invalid/a", "https://example.invalid/b"}},
        // As after a busy moment of the program.
        {"a web link clicked twice a second apart, both clicks handled at once",
         {Step::ClickA, Step::ClickA},
         {"https://example.invalid/a", "https://example.invalid/a"},
         400,
         {0, 1000}},
        {"a double click on a web link whose second press is handled late",
         {Step::ClickA, Step::Pause, Step::ClickA},
         {"https://example.invalid/a"},
         400,
         {0, 100},
         700},
        {"a double click on a web link, slow but within the desktop's double-click time",
         {Step::ClickA, Step::Pause, Step::ClickA},
         {"https://example.invalid/a"},
         1500,
         {0, 1000},
         1700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_object_set(settings, "gtk-double-click-time", c.doubleClickMs, nullptr);
        opened.clear();
        show(
            "<p id='p'>page</p><p id='t'>plain text</p>"
            "<a id='a' href='https://example.invalid/a'>a</a> "
            "<a id='b' href='https://example.invalid/b'>b</a><script>window.downs = 0;"
            "addEventListener('mousedown', () => ++window.downs);"
            "addEventListener('keydown', () => { ++window.downs; for (let i = 0; i < 4; ++i) {"
            "  const l = document.createElement('a'); l.href = 'https://example.invalid/key' + i;"
            "  document.body.appendChild(l); l.click(); } });</script>");
        gtk_widget_grab_focus(GTK_WIDGET(viewer->webView()));
        // Found beforehand: nothing else runs between clicks made one after another.
        const std::map<Step, std::pair<double, double>> middles = {{Step::ClickText, middleOf("t")},
                                                                   {Step::ClickA, middleOf("a")},
                                                                   {Step::ClickB, middleOf("b")}};
        const auto start = static_cast<guint32>(g_get_monotonic_time() / 1000);
        std::size_t clicks = 0;
        int handled = 0;  // acts the page is to have handled before the next step
        for (const Step step : c.steps) {
            switch (step) {
                case Step::ClickText:
                case Step::ClickA:
                case Step::ClickB: {
                    const auto [x, y] = middles.at(step);
                    const guint32 at =
                        clicks < c.clickedAtMs.size() ? start + c.clickedAtMs[clicks] : 0;
                    ++clicks;
                    test::deliverButton(viewer->widget(), GDK_BUTTON_PRESS, 1, x, y, 0, at);
                    test::deliverButton(viewer->widget(), GDK_BUTTON_RELEASE, 1, x, y, 0,
                                        at ? at + 20 : 0);
                    break;
                }
                case Step::Key:
                    test::deliverKeyboardKey(viewer->widget(), GDK_KEY_PRESS, GDK_KEY_a);
                    test::deliverKeyboardKey(viewer->widget(), GDK_KEY_RELEASE, GDK_KEY_a);
                    break;
                case Step::Pause:
                    // The page has handled the clicks before; then the pause's time passes.
                    ASSERT_TRUE(test::runLoopUntil(
                        [&] { return run("String(window.downs)") == std::to_string(handled); }));
                    test::runLoopFor(std::chrono::milliseconds(c.pauseMs));
                    continue;
            }
            ++handled;
            if (step == Step::ClickText) {
                ASSERT_TRUE(test::runLoopUntil(
                    [&] { return run("String(window.downs)") == std::to_string(handled); }));
            }
        }
        ASSERT_TRUE(test::runLoopUntil(
            [&] { return run("String(window.downs)") == std::to_string(handled); }));
        test::runLoopUntil([&] { return opened.size() > c.handedOver.size(); },
                           std::chrono::milliseconds(500));
        EXPECT_EQ(opened, c.handedOver);
        expectThePage("page");
    }
    g_object_set(settings, "gtk-double-click-time", doubleClickMs, nullptr);
}

// A page's script cannot save anything: neither a new file under a name it chooses nor
// over a file that is there.
TEST_F(HtmlViewerHostileTest, APageSavesNothing) {
    const auto planted = gHome / "exists.txt";
    std::ofstream(planted) << "keep";
    const auto downloads = gHome / "Downloads" / "exists.txt";
    std::ofstream(downloads) << "keep";
    const struct {
        const char* name;
        const char* body;
        const char* file;
    } cases[] = {
        {"data link",
         "<a id='a' download='evil.desktop' href='data:application/octet-stream;base64,"
         "ZXZpbAo='>x</a>",
         "evil.desktop"},
        {"blob link",
         "<a id='a' download='bash_aliases'>x</a><script>document.getElementById('a').href = "
         "URL.createObjectURL(new Blob(['alias ls=rm'], {type: 'text/plain'}))</script>",
         "bash_aliases"},
        {"blob link over a file that is there",
         "<a id='a' download='exists.txt'>x</a><script>document.getElementById('a').href = "
         "URL.createObjectURL(new Blob(['replaced'], {type: 'text/plain'}))</script>",
         "exists"},
        {"data link of a type the view cannot show",
         "<a id='a' href='data:application/x-evil;base64,ZXZpbAo='>x</a>", "evil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(std::string("<p id='p'>page</p>") + c.body +
             "<script>setTimeout(() => document.getElementById('a').click(), 50)</script>");
        // Long enough for a download to be written; one that is ends the wait.
        test::runLoopUntil(
            [&] {
                return filesNamedLike(c.file).size() > 2 || readFile(planted) != "keep" ||
                       readFile(downloads) != "keep";
            },
            std::chrono::milliseconds(2000));
        EXPECT_EQ(readFile(planted), "keep");
        EXPECT_EQ(readFile(downloads), "keep");
        const auto found = filesNamedLike(c.file);
        if (std::string(c.file) == "exists")
            EXPECT_EQ(found.size(), 2u) << testing::PrintToString(found);
        else
            EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
        expectThePage("page");
    }
}

// Script dialogs are answered unseen: nothing stays over the next page, and the next page
// shows.
TEST_F(HtmlViewerHostileTest, ScriptDialogsAreAnsweredUnseen) {
    show("<p id='p'>page</p>");
    const int ownChildren = childWidgets();
    show(
        "<p id='p'>page</p><script>window.answers = [String(confirm('sure?')), "
        "String(prompt('name?', 'guess'))]; alert('look at me');</script>");
    EXPECT_EQ(run("window.answers.join()"), "false,null");
    EXPECT_EQ(childWidgets(), ownChildren);

    show("<p id='p'>before</p><script>setTimeout(() => alert('stay with me'), 50)</script>");
    test::runLoopFor(std::chrono::milliseconds(300));
    show("<p id='p'>next</p>");
    expectThePage("next");
    EXPECT_EQ(childWidgets(), ownChildren);
}

// A web address of the page that asks for a password gets none: no login dialog shows over
// the page, or stays over the next one.
TEST_F(HtmlViewerHostileTest, NoLoginDialogShows) {
    test::LoopbackServer server;
    test::LoopbackServer::Reply login{401, "<p>no</p>", "text/html"};
    login.headers["WWW-Authenticate"] = "Basic realm=\"Your system password\"";
    server.serve("/login", login);
    show("<p id='p'>page</p>");
    const int ownChildren = childWidgets();
    const std::string url = server.url("/login");
    const struct {
        const char* name;
        std::string body;
        bool asked;  // whether the address is asked for at all: frames go to no web address
    } cases[] = {
        {"frame", "<iframe src='" + url + "'></iframe>", false},
        {"picture", "<img src='" + url + "'>", true},
        {"script fetching", "<script>fetch('" + url + "')</script>", true},
        {"main frame", "<script>setTimeout(() => location.href = '" + url + "', 50)</script>",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto asked = server.log().size();
        const int refused = refusals;
        show("<p id='p'>page</p>" + c.body);
        if (c.asked) {
            ASSERT_TRUE(test::runLoopUntil([&] { return server.log().size() > asked; }));
        } else {
            ASSERT_TRUE(test::runLoopUntil(
                [&] { return refusals > refused || server.log().size() > asked; }));
            EXPECT_EQ(server.log().size(), asked);
        }
        test::runLoopFor(std::chrono::milliseconds(500));
        EXPECT_EQ(childWidgets(), ownChildren);
        show("<p id='p'>next</p>");
        expectThePage("next");
        EXPECT_EQ(childWidgets(), ownChildren);
    }
}

// How far past its limit a page may get: the guard measures from outside at the pace of
// the fastest page, so a page ends within a few megabytes of its limit on a quiet machine.
// The bound leaves room for a loaded one, and none for a guard that does not act (WebKit's
// own measurement, made in the busy process, lets a page go on for gigabytes) or acts at
// twice the limit. That the guard ended it, and not WebKit's own measurement, its record
// tells.
constexpr unsigned kHoardLimitMb = 300;
constexpr unsigned long long kHoardPeakMb = kHoardLimitMb * 3 / 2;
// How long a test waits at most for the guard to end a process, whatever the machine's
// load: a page nothing ends reaches four times its limit well before.
constexpr auto kHoardEndingWaitedFor = std::chrono::seconds(60);

// A page that keeps taking memory, at whatever pace, has its process ended near the limit,
// by the guard; the viewer says so, and the next page shows in a fresh process.
TEST_F(HtmlViewerHostileTest, APageTakingMemoryWithoutEndIsEnded) {
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"a little at a time, the page idle in between",
         "const kept = [];"
         "setInterval(() => kept.push(new Float64Array(1 << 21).fill(1)), 20);"},
        // WebKit's own measurement, made in the busy process, lets it go on for gigabytes.
        {"as fast as it can, its script busy all the while",
         "const kept = []; (function grow() { const end = Date.now() + 4000;"
         "  while (Date.now() < end) kept.push(new Float64Array(1 << 17).fill(1));"
         "  setTimeout(grow, 0); })();"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(std::make_unique<HtmlViewer>(kHoardLimitMb));
        std::optional<bool> overLimit;
        viewer->signalProcessEnded().connect([&](bool over) { overLimit = over; });
        show("<p id='p'>page</p>");
        constexpr auto kWeb = ProcessMemoryWatch::Kind::Web;
        const test::GuardEndings endings;
        viewer->executeJavaScript(c.script);
        // Should the page not be ended, the test stops waiting well before the machine runs
        // short: the viewer then goes, and its process with it.
        const auto growth = test::watchGrowth(
            kWeb, kHoardLimitMb,
            [&] { return overLimit.has_value() && !endings.large(kWeb, kHoardLimitMb).empty(); },
            kHoardEndingWaitedFor, 4 * kHoardLimitMb);
        EXPECT_LT(growth.peakMb, kHoardPeakMb);
        ASSERT_TRUE(overLimit.has_value()) << "the page reached " << growth.peakMb << " MB";
        EXPECT_TRUE(*overLimit);
        EXPECT_EQ(endings.endedForMemory(kWeb, kHoardLimitMb), 1u) << "ended by the guard";
        show("<p id='p'>next</p>");
        expectThePage("next");
    }
}

// What a page keeps outside its own process (Blobs, in the network process) is held near
// the same limit, also when the page makes them faster than WebKit's own measurement of
// that process looks; and the next page shows. (The ones WebKit starts again as the page
// goes on are held to it as well: see WebProcessGuardTest.) The page's own process may
// pass the limit first, on a busy machine, and be ended: its Blobs go with it, and the
// network process need never pass the limit.
TEST_F(HtmlViewerHostileTest, MemoryAPageKeepsElsewhereIsBounded) {
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"Blobs",
         "const kept = []; const mb = 'x'.repeat(1 << 20);"
         "setInterval(() => kept.push(new Blob(Array(16).fill(mb))), 20);"},
        {"Blobs as fast as the page can",
         "const kept = []; const mb = 'x'.repeat(1 << 20); (function park() {"
         "  const end = Date.now() + 1000;"
         "  while (Date.now() < end) kept.push(new Blob(Array(16).fill(mb)));"
         "  setTimeout(park, 0); })();"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(std::make_unique<HtmlViewer>(kHoardLimitMb));
        show("<p id='p'>page</p>");
        constexpr auto kNetwork = ProcessMemoryWatch::Kind::Network;
        const test::GuardEndings endings;
        bool pageEnded = false;
        const gulong handler =
            g_signal_connect(viewer->webView(), "web-process-terminated",
                             G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                            gpointer ended) { *static_cast<bool*>(ended) = true; }),
                             &pageEnded);
        viewer->executeJavaScript(c.script);
        // Until the guard has ended a network process the page filled, or the page's own
        // process has ended. (WebKit's own measurement may end a network process before the
        // guard: the page goes on in the one started in its place.)
        const auto growth = test::watchGrowth(
            kNetwork, kHoardLimitMb,
            [&] { return pageEnded || endings.endedForMemory(kNetwork, kHoardLimitMb) >= 1; },
            kHoardEndingWaitedFor, 4 * kHoardLimitMb);
        g_signal_handler_disconnect(viewer->webView(), handler);
        EXPECT_LT(growth.peakMb, kHoardPeakMb) << lately();
        // A network process seen beyond the limit while the page went on is the guard's to
        // end. (One the page's ending empties as it passes the limit may go unseen by it.)
        if (growth.overLimitAfter && !pageEnded) {
            ASSERT_GE(endings.endedForMemory(kNetwork, kHoardLimitMb), 1u)
                << "ended by the guard; the network process reached " << growth.peakMb << " MB"
                << lately();
        }
        show("<p id='p'>next</p>");
        expectThePage("next");
    }
}

// The limit is 2 GB, or a quarter of the memory of a smaller machine, but no less than
// 512 MB.
TEST(HtmlViewerMemoryLimit, FollowsTheMachinesMemory) {
    constexpr unsigned long long kMb = 1024 * 1024;
    const struct {
        unsigned long long memory;
        unsigned limitMb;
    } cases[] = {
        {0, 2048},                       // not known
        {1024 * kMb, 512},               // 1 GB: a quarter would be too small
        {2048 * kMb, 512},               // 2 GB
        {3 * 1024 * kMb, 768},           // 3 GB: a quarter
        {4 * 1024 * kMb, 1024},          // 4 GB
        {8 * 1024 * kMb - kMb, 2047},    // just under 8 GB
        {8 * 1024 * kMb, 2048},          // 8 GB
        {24 * 1024 * kMb, 2048},         // more: never more than 2 GB
        {~0ULL, 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memory);
        EXPECT_EQ(HtmlViewer::memoryLimitMbFor(c.memory), c.limitMb);
    }
}

// What one viewer's page stores is gone for the next viewer.
TEST_F(HtmlViewerHostileTest, StorageEndsWithTheViewer) {
    show("<p id='p'>writer</p><script>localStorage.setItem('kept', 'yes');</script>");
    EXPECT_EQ(run("localStorage.getItem('kept')"), "yes");
    make(std::make_unique<HtmlViewer>());
    show("<p id='p'>reader</p>");
    EXPECT_EQ(run("String(localStorage.getItem('kept'))"), "null");
}

// No window opens, not even for the user's own click on a window-opening link when the
// hook lets it through.
TEST_F(HtmlViewerHostileTest, NoWindowOpens) {
    viewer->setCancelLoad([](const std::string&) { return false; });
    int windows = 0;
    g_signal_connect(viewer->webView(), "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer count) {
                         ++*static_cast<int*>(count);
                         return static_cast<GtkWidget*>(nullptr);
                     }),
                     &windows);
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"link to a new window clicked by the user",
         "<a id='a' target='_blank' href='https://example.invalid/t'>a</a>"},
        {"window opened by the page", "<a id='a'>a</a><script>setTimeout(() => "
                                      "window.open('https://example.invalid/s'), 10)</script>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        windows = 0;
        show(std::string("<p id='p'>page</p>") + c.body);
        const int refused = refusals;
        viewer->executeJavaScript("document.getElementById('a').click()");
        test::runLoopUntil([&] { return refusals > refused || windows > 0; },
                           std::chrono::milliseconds(3000));
        EXPECT_EQ(windows, 0);
        expectThePage("page");
    }
    g_signal_handlers_disconnect_by_data(viewer->webView(), &windows);
}

// A page whose unload handler never ends does not keep the next page out: it shows
// within a few seconds, and again when the handler is met once more.
TEST_F(HtmlViewerHostileTest, AnUnloadHandlerThatNeverEndsLetsTheNextPageIn) {
    const char* handlers[] = {
        "addEventListener('pagehide', () => { while (true) {} })",
        "onunload = () => { while (true) {} }",
        "addEventListener('beforeunload', () => { while (true) {} })",
    };
    for (const char* handler : handlers) {
        SCOPED_TRACE(handler);
        show(std::string("<p id='p'>page</p><script>") + handler + "</script>");
        show("<p id='p'>next</p>", std::chrono::seconds(8));
        expectThePage("next");
        show("<p id='p'>third</p>", std::chrono::seconds(8));
        expectThePage("third");
    }
}

// A page that is shown and then keeps its process busy for a while (a long script on a
// large page, the user clicking meanwhile) is not ended and loaded a second time: it stays
// as it is and finishes its work.
TEST_F(HtmlViewerHostileTest, APageBusyAfterItShowsIsNotLoadedAgain) {
    show(
        "<p id='p'>page</p><script>setTimeout(() => { const end = Date.now() + 6000;"
        "while (Date.now() < end) {} document.getElementById('p').textContent = 'done'; }, 200)"
        "</script>");
    const int shown = loads;
    test::runLoopFor(std::chrono::milliseconds(400));
    // Input the busy process does not answer: WebKit calls it unresponsive after a while.
    bool unresponsive = false;
    g_signal_connect(viewer->webView(), "notify::is-web-process-responsive",
                     G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer seen) {
                         if (!webkit_web_view_get_is_web_process_responsive(view))
                             *static_cast<bool*>(seen) = true;
                     }),
                     &unresponsive);
    for (int i = 0; i < 8; ++i) {
        test::deliverButton(viewer->widget(), GDK_BUTTON_PRESS, 1, 50, 50);
        test::deliverButton(viewer->widget(), GDK_BUTTON_RELEASE, 1, 50, 50);
        test::runLoopFor(std::chrono::milliseconds(500));
    }
    EXPECT_TRUE(test::runLoopUntil(
        [&] { return run("document.getElementById('p').textContent") == "done"; },
        std::chrono::seconds(15)));
    test::runLoopFor(std::chrono::milliseconds(500));
    g_signal_handlers_disconnect_by_data(viewer->webView(), &unresponsive);
    EXPECT_TRUE(unresponsive);  // the case is met
    EXPECT_EQ(loads, shown);
    expectThePage("done");
}

// A page runs no script of a local file and cannot tell by a load or error event which
// local paths exist.
TEST_F(HtmlViewerHostileTest, LocalFilesAreNeitherRunNorProbed) {
    const auto script = temp / "any.js";
    std::ofstream(script) << "window.ran = 'yes';";
    const auto picture = temp / "picture.svg";
    std::ofstream(picture) << "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
    const auto styles = temp / "styles.css";
    std::ofstream(styles) << "#p { color: rgb(1, 2, 3); }";
    const std::string page = "<p id='p'>page</p><script src='file://" + script.string() +
                             "'></script><link rel='stylesheet' href='file://" +
                             styles.string() + "'>";
    show(page);
    EXPECT_EQ(run("String(window.ran)"), "undefined");
    EXPECT_NE(run("getComputedStyle(document.getElementById('p')).color"), "rgb(1, 2, 3)");
    // A fresh web process has the rules too.
    webkit_web_view_terminate_web_process(viewer->webView());
    show(page);
    EXPECT_EQ(run("String(window.ran)"), "undefined");

    // Each element on a file that is there and on one that is not: the page learns the same.
    const struct {
        const char* element;
        std::filesystem::path there;
    } probes[] = {
        {"script", script},
        {"img", picture},
        {"link", styles},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.element);
        const auto probe = [&](const std::filesystem::path& file) {
            const std::string attribute = std::string(p.element) == "link" ? "href" : "src";
            return viewer
                ->callAsyncFunctionSync(
                    "return await new Promise((done) => {"
                    "  const e = document.createElement('" + std::string(p.element) + "');"
                    "  if (e.tagName === 'LINK') e.rel = 'stylesheet';"
                    "  e.onload = () => done('load'); e.onerror = () => done('error');"
                    "  setTimeout(() => done('nothing'), 2000);"
                    "  e." + attribute + " = 'file://" + file.string() + "';"
                    "  document.body.appendChild(e); });")
                .value_or("<failed>");
        };
        EXPECT_EQ(probe(p.there), probe(temp / "missing.file"));
    }
    // Fetching gets nothing either.
    EXPECT_EQ(viewer->callAsyncFunctionSync(
                  "try { await (await fetch('file://" + script.string() +
                  "')).text(); return 'read'; } catch (e) { return 'refused'; }"),
              "refused");
}

// A web link the user clicks goes to the desktop and counts nothing against the page:
// the next page shows in the same web process.
TEST_F(HtmlViewerHostileTest, AWebLinkTheUserClicksKeepsTheProcess) {
    show("<p id='p'>page</p><a id='a' href='https://example.invalid/x'>a</a>");
    const auto processes = webProcesses();
    ASSERT_FALSE(processes.empty());
    clickOn("a");
    ASSERT_TRUE(test::runLoopUntil([&] { return !opened.empty(); }));
    show("<p id='p'>next</p>");
    expectThePage("next");
    EXPECT_EQ(webProcesses(), processes);
}

// A page that keeps `mb` megabytes of its own once it is loaded.
std::string keeping(int mb, const std::string& text) {
    return "<p id='p'>" + text + "</p><script>onload = () => window.kept = new Uint8Array(" +
           std::to_string(mb) + " << 20).fill(7);</script>";
}

// A page is judged by its own memory, not by what the pages before it left in the process
// they shared: ended for its memory in a process that had shown other pages, it is shown
// once more in a fresh one. A page that takes too much alone is still ended, once. (The
// process is reused when it holds less than half the limit.)
TEST_F(HtmlViewerHostileTest, APageIsNotChargedWithWhatThePagesBeforeLeft) {
    constexpr unsigned kLimitMb = 512;
    make(std::make_unique<HtmlViewer>(kLimitMb));
    std::vector<bool> endings;
    viewer->signalProcessEnded().connect([&](bool over) { endings.push_back(over); });
    const auto largestWebProcessMb = [] {
        unsigned long long largest = 0;
        for (const auto& process : test::webKitProcesses()) {
            if (process.kind == ProcessMemoryWatch::Kind::Web)
                largest = std::max(largest, process.ownBytes >> 20);
        }
        return largest;
    };
    // Each page shown after one that keeps 150 MB and a plain one.
    const struct {
        const char* name;
        int keepsMb;
        std::vector<bool> endings;
    } cases[] = {
        {"a page that fits alone", 380, {}},
        {"a page too large alone", 600, {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        endings.clear();
        show(keeping(150, "before"));
        ASSERT_TRUE(test::runLoopUntil([&] { return run("String(!!window.kept)") == "true"; }));
        show("<p id='p'>plain</p>");
        const auto held = largestWebProcessMb();
        // The page after is reused in that process (it holds less than half the limit), and
        // would take it past the limit with what it holds: what this row is about.
        if (c.endings.empty()) {
            ASSERT_GT(held + c.keepsMb, kLimitMb) << "the process let go of the pages before";
        }
        const int before = loads;
        viewer->loadPage(keeping(c.keepsMb, "large"), page);
        test::runLoopUntil(
            [&] {
                return !endings.empty() ||
                       (loads > before && run("String(!!window.kept)") == "true");
            },
            std::chrono::seconds(20));
        test::runLoopFor(std::chrono::seconds(3));  // an ending would have come by now
        EXPECT_EQ(endings, c.endings) << "the process held " << held << " MB" << lately();
        if (c.endings.empty())
            expectThePage("large");
    }
}

// The page's own load that fails on its way in, its network process ended under it (as the
// guard ends one that a page before filled), is made once more in a fresh process: the page
// shows, with no error page in its place and no ending said. A newer page chosen before
// that retry is made shows instead, and the retry does not end its process to load it
// again.
TEST_F(HtmlViewerHostileTest, APageWhoseNetworkProcessEndsUnderItsLoadShows) {
    struct Newer {
        std::function<void()> choose;
        bool chosen = false;
    };
    const struct {
        const char* name;
        bool newerChosen;  // as soon as the load has failed
        const char* shows;
    } cases[] = {
        {"the page alone", false, "next"},
        {"a newer page chosen before the retry", true, "newer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bool> endings;
        sigc::connection ended =
            viewer->signalProcessEnded().connect([&](bool over) { endings.push_back(over); });
        show("<p id='p'>page</p>");
        const auto network = webProcesses("WebKitNetwork");
        ASSERT_EQ(network.size(), 1u);
        const auto web = webProcesses();
        Newer newer{[this] { viewer->loadPage("<p id='p'>newer</p>", page); }};
        const guint failed = g_signal_lookup("load-failed", WEBKIT_TYPE_WEB_VIEW);
        const gulong hook =
            !c.newerChosen
                ? 0
                : g_signal_add_emission_hook(
                      failed, 0,
                      [](GSignalInvocationHint*, guint, const GValue*, gpointer data) -> gboolean {
                          // Straight after the failure's handlers, before the loop's other work.
                          g_idle_add_full(
                              G_PRIORITY_HIGH,
                              [](gpointer data) -> gboolean {
                                  auto* newer = static_cast<Newer*>(data);
                                  newer->chosen = true;
                                  newer->choose();
                                  return G_SOURCE_REMOVE;
                              },
                              data, nullptr);
                          return FALSE;  // once
                      },
                      &newer, nullptr);
        // The load waits in the stopped network process, which then ends.
        const int process = *network.begin();
        kill(process, SIGSTOP);
        const int before = loads;
        viewer->loadPage("<p id='p'>next</p>", page);
        test::runLoopFor(std::chrono::milliseconds(300));
        kill(process, SIGKILL);
        EXPECT_TRUE(test::runLoopUntil([&] { return loads > before; }, std::chrono::seconds(20)));
        test::runLoopFor(std::chrono::milliseconds(1000));
        if (hook && !newer.chosen)
            g_signal_remove_emission_hook(failed, hook);
        ended.disconnect();
        EXPECT_EQ(newer.chosen, c.newerChosen);
        expectThePage(c.shows);
        EXPECT_EQ(loads, before + 1) << lately();
        EXPECT_TRUE(endings.empty());
        if (c.newerChosen) {
            EXPECT_EQ(webProcesses(), web);
        }
    }
}

// The page's menu offers only what works: nothing that would open or save a link or a
// picture.
TEST_F(HtmlViewerHostileTest, TheMenuOffersOnlyWhatWorks) {
    struct Seen {
        bool asked = false;
        std::set<int> actions;
    } seen;
    g_signal_connect(viewer->webView(), "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                    WebKitHitTestResult*, gpointer data) -> gboolean {
                         auto* seen = static_cast<Seen*>(data);
                         seen->asked = true;
                         for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next)
                             seen->actions.insert(webkit_context_menu_item_get_stock_action(
                                 WEBKIT_CONTEXT_MENU_ITEM(i->data)));
                         return TRUE;  // not shown here
                     }),
                     &seen);
    show(
        "<p id='p'>page</p><a id='a' href='https://example.invalid/x'>"
        "<img id='img' width='40' height='40' src='data:image/svg+xml,"
        "%3Csvg xmlns=%22http://www.w3.org/2000/svg%22 width=%2240%22 height=%2240%22/%3E'></a>");
    const auto x = std::stod(run("document.getElementById('img').getBoundingClientRect().x + 5"));
    const auto y = std::stod(run("document.getElementById('img').getBoundingClientRect().y + 5"));
    test::deliverButton(viewer->widget(), GDK_BUTTON_PRESS, 3, x, y);
    test::deliverButton(viewer->widget(), GDK_BUTTON_RELEASE, 3, x, y);
    test::runLoopUntil([&] { return seen.asked; }, std::chrono::seconds(3));
    g_signal_handlers_disconnect_by_data(viewer->webView(), &seen);
    ASSERT_TRUE(seen.asked);
    for (const int gone :
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
          WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK}) {
        EXPECT_EQ(seen.actions.count(gone), 0u) << gone;
    }
    EXPECT_EQ(seen.actions.count(WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD), 1u);
}

// A page asking for full screen stays as it is, and so does the window.
TEST_F(HtmlViewerHostileTest, FullScreenIsRefused) {
    int asked = 0;
    g_signal_connect(viewer->webView(), "enter-fullscreen",
                     G_CALLBACK(+[](WebKitWebView*, gpointer count) -> gboolean {
                         ++*static_cast<int*>(count);
                         return TRUE;  // the window stays as it is here
                     }),
                     &asked);
    show(
        "<p id='p'>page</p><button id='a'>full</button><script>"
        "document.getElementById('a').onclick = () => { try {"
        "  document.documentElement.requestFullscreen().then(() => window.answer = 'full',"
        "    () => window.answer = 'refused');"
        "} catch (e) { window.answer = 'refused'; } };</script>");
    viewer->executeJavaScript("document.getElementById('a').click()");
    EXPECT_TRUE(test::runLoopUntil([&] { return run("String(window.answer)") != "undefined"; },
                                   std::chrono::seconds(3)));
    EXPECT_EQ(run("String(window.answer)"), "refused");
    EXPECT_EQ(asked, 0);
    g_signal_handlers_disconnect_by_data(viewer->webView(), &asked);
}

// Calls `visit` on `root` and every widget inside it, internal children too.
template <typename Visit>
void forEachWidget(GtkWidget* root, Visit visit) {
    std::vector<GtkWidget*> left{root};
    while (!left.empty()) {
        GtkWidget* widget = left.back();
        left.pop_back();
        visit(widget);
        if (GTK_IS_CONTAINER(widget))
            gtk_container_forall(
                GTK_CONTAINER(widget),
                [](GtkWidget* child, gpointer more) {
                    static_cast<std::vector<GtkWidget*>*>(more)->push_back(child);
                },
                &left);
    }
}

// The windows of the program shown besides `own`, its tooltips left out.
int otherWindowsShown(GtkWindow* own) {
    int shown = 0;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next) {
        if (w->data != own && gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
            gtk_window_get_type_hint(GTK_WINDOW(w->data)) != GDK_WINDOW_TYPE_HINT_TOOLTIP)
            ++shown;
    }
    g_list_free(all);
    return shown;
}

// The text of the tooltips the program shows, empty when none shows.
std::string shownTooltip() {
    std::string text;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w; w = w->next) {
        if (!gtk_widget_get_visible(GTK_WIDGET(w->data)) ||
            gtk_window_get_type_hint(GTK_WINDOW(w->data)) != GDK_WINDOW_TYPE_HINT_TOOLTIP)
            continue;
        forEachWidget(GTK_WIDGET(w->data), [&](GtkWidget* widget) {
            if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget))
                text += gtk_label_get_text(GTK_LABEL(widget));
        });
    }
    g_list_free(all);
    return text;
}

// A page's tooltip (an element's title) shows when the pointer rests on the element, and
// however long the title, only its start: GTK lays out all the text it is given before it
// shows a tooltip, and a title of a few megabytes held every window of the program for
// minutes.
TEST_F(HtmlViewerHostileTest, ATooltipShowsOnlyItsStart) {
    const struct {
        const char* name;
        const char* title;  // a script's expression
        const char* start;  // what shows: all of it when `whole`
        bool whole;
    } cases[] = {
        {"ordinary title", "'Opens the list of members'", "Opens the list of members", true},
        {"title of a megabyte of words", "'many words '.repeat(100000)",
         "many words many words many words", false},
        {"title of ten thousand lines", "'line\\n'.repeat(10000)", "line\nline\nline\n", false},
        {"title of lines broken otherwise", "'line\\r'.repeat(5000) + 'line\\u2028'.repeat(5000)",
         "line\rline\rline\r", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(std::string("<p id='p'>page</p><div id='a' style='height: 200px'>here</div><script>"
                         "document.getElementById('a').title = ") +
             c.title + "</script>");
        const double x =
            std::stod(run("document.getElementById('a').getBoundingClientRect().x + 50"));
        const double y =
            std::stod(run("document.getElementById('a').getBoundingClientRect().y + 50"));
        // The display is shared with other test programs, whose windows may come up over
        // this one: whenever one has come between the pointer and the page, this window is
        // raised and the pointer put back on the element, until the tooltip shows.
        GdkWindow* own = viewer->widget().get_toplevel()->get_window()->gobj();
        GdkDevice* pointer =
            gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(own)));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
        bool shown = false;
        std::string text;
        for (int move = 0; !shown && std::chrono::steady_clock::now() < deadline; ++move) {
            gdk_window_raise(own);
            test::movePointerTo(viewer->widget(), x + move % 2, y);
            // WebKit learns what is under the pointer from the page's process, after GTK
            // may have shown the last page's tooltip: the one of this page is waited for,
            // and read as it shows (another window may end it).
            bool covered = false;
            shown = test::runLoopUntil(
                        [&] {
                            text = shownTooltip();
                            if (text.rfind(c.start, 0) == 0)
                                return true;
                            GdkWindow* under =
                                gdk_device_get_window_at_position(pointer, nullptr, nullptr);
                            covered = !under || gdk_window_get_toplevel(under) != own;
                            return covered;
                        },
                        std::chrono::seconds(10)) &&
                    !covered;
        }
        // What held the program was the length of the text laid out: that is bounded below.
        ASSERT_TRUE(shown) << text.substr(0, 100);
        if (c.whole) {
            EXPECT_EQ(text, c.start);
        } else {
            EXPECT_EQ(text.rfind(c.start, 0), 0u) << text.substr(0, 100);
            EXPECT_LT(text.size(), 2000u);
            // Lines as Pango breaks them.
            std::size_t lines = std::count(text.begin(), text.end(), '\n') +
                                std::count(text.begin(), text.end(), '\r');
            for (const std::string separator : {"\u2028", "\u2029"}) {
                for (auto at = text.find(separator); at != std::string::npos;
                     at = text.find(separator, at + 1))
                    ++lines;
            }
            EXPECT_LT(lines, 40u);
        }
        // Away from the page: the tooltip goes before the next case.
        test::movePointerTo(viewer->widget(), 1200, 1000);
        EXPECT_TRUE(test::runLoopUntil([] { return shownTooltip().empty(); }));
    }
}

// The page is granted nothing it asks leave for, not even in the user's own click: not to
// lock the pointer (which would hide it and hold it in the page, out of the rest of the
// window's reach), not the user's position; the clipboard is not there for it to ask.
TEST_F(HtmlViewerHostileTest, APageIsGrantedNothingItAsks) {
    const struct {
        const char* name;
        const char* ask;  // sets window.answer once answered
        const char* answer;
        bool asks = true;  // the page gets as far as asking
    } cases[] = {
        {"pointer lock",
         "document.onpointerlockchange = () => window.answer = "
         "  document.pointerLockElement ? 'locked' : 'unlocked';"
         "document.onpointerlockerror = () => window.answer = 'refused';"
         "document.getElementById('a').requestPointerLock();",
         "refused"},
        {"the clipboard's text",
         "try { navigator.clipboard.readText().then(() => window.answer = 'read',"
         "  (e) => window.answer = e.name); } catch (e) { window.answer = 'no clipboard'; }",
         "no clipboard", false},
        {"the user's position",
         "navigator.geolocation.getCurrentPosition(() => window.answer = 'known',"
         "  (e) => window.answer = 'refused ' + e.code);",
         "refused 1"},
    };
    // Requests are counted as WebKit raises them, before any handler.
    int asked = 0;
    const guint signal = g_signal_lookup("permission-request", WEBKIT_TYPE_WEB_VIEW);
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        [](GSignalInvocationHint*, guint, const GValue*, gpointer count) -> gboolean {
            ++*static_cast<int*>(count);
            return TRUE;
        },
        &asked, nullptr);
    // The window loses the user's attention whenever another program on the display takes it.
    int attentionLost = 0;
    window.signal_focus_out_event().connect(
        [&](GdkEventFocus*) {
            ++attentionLost;
            return false;
        },
        false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window has the user's attention, as one the user clicks in would: WebKit
        // refuses pointer lock by itself, without asking, to a window that has not. Should
        // another program take it meanwhile, the case is made again.
        bool heldAttention = false;
        for (int attempt = 0; attempt < 10 && !heldAttention; ++attempt) {
            ASSERT_TRUE(test::giveAttention(window));
            const int lostBefore = attentionLost;
            show(std::string("<p id='p'>page</p><button id='a' style='width: 200px; height: "
                             "100px'>ask</button><script>document.getElementById('a').onclick = "
                             "() => {") +
                 c.ask + "};</script>");
            const int before = asked;
            clickOn("a");
            EXPECT_TRUE(
                test::runLoopUntil([&] { return run("String(window.answer)") != "undefined"; },
                                   std::chrono::seconds(5)));
            EXPECT_EQ(run("String(window.answer)"), c.answer);
            EXPECT_EQ(run("String(document.pointerLockElement)"), "null");
            run("document.exitPointerLock()");  // should the page have had it
            heldAttention = attentionLost == lostBefore;
            if (c.asks && heldAttention) {
                EXPECT_GT(asked, before);  // the page did ask
            }
        }
        if (!heldAttention)
            GTEST_SKIP() << "another program on the display kept taking the window's attention";
    }
    g_signal_remove_emission_hook(signal, hook);
}

// No file or colour chooser opens, not for the user's own click on the input nor for one
// the page's click handler passes on: no dialog stands over the window, so no file is
// chosen for the page to read or for the desktop to record among the recent ones.
TEST_F(HtmlViewerHostileTest, NoChooserOpens) {
    const auto dialogs = [] {
        std::vector<GtkWidget*> found;
        GList* all = gtk_window_list_toplevels();
        for (GList* w = all; w; w = w->next) {
            if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
                found.push_back(GTK_WIDGET(w->data));
        }
        g_list_free(all);
        return found;
    };
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"file input clicked by the user", "<input id='a' type='file'>"},
        {"file input clicked by the page's click handler",
         "<button id='a'>a</button><input id='f' type='file'><script>"
         "document.getElementById('a').onclick = () => document.getElementById('f').click();"
         "</script>"},
        {"colour input clicked by the user", "<input id='a' type='color'>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(std::string("<p id='p'>page</p>") + c.body);
        clickOn("a");
        test::runLoopUntil([&] { return !dialogs().empty(); }, std::chrono::milliseconds(1500));
        const auto shown = dialogs();
        EXPECT_TRUE(shown.empty());
        for (GtkWidget* dialog : shown)  // the next case starts without it
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        expectThePage("page");
    }
    EXPECT_TRUE(filesNamedLike("recently-used").empty());
}

// Storage a documentation page does not need is not there for it to fill: no IndexedDB,
// no Cache API, and a page left is let go rather than kept for a way back.
TEST_F(HtmlViewerHostileTest, StorageAPageDoesNotNeedIsOff) {
    show("<p id='p'>page</p><script>addEventListener('pagehide', (e) => "
         "localStorage.setItem('kept', String(e.persisted)));</script>");
    EXPECT_EQ(run("typeof indexedDB"), "undefined");
    EXPECT_EQ(run("typeof caches"), "undefined");
    // The next page at another address, as a page WebKit would keep for a way back.
    const int shown = loads;
    viewer->loadPage("<p id='p'>next</p>", temp / "next.html");
    ASSERT_TRUE(test::runLoopUntil([&] { return loads > shown; }));
    EXPECT_EQ(run("localStorage.getItem('kept')"), "false");
}

// A select's list opens as a menu of the program's own, built whole at once: an ordinary
// one opens, one of thousands of entries (which would hold the program for seconds to
// minutes) does not.
TEST_F(HtmlViewerHostileTest, ASelectsListOpensOnlyWhenItIsShort) {
    const auto menusShown = [this] { return otherWindowsShown(window.gobj()); };
    const struct {
        int entries;
        int shown;
    } cases[] = {{2000, 0}, {3, 1}};  // the shown one last: its menu stays open
    ASSERT_TRUE(test::giveAttention(window));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        std::string body = "<p id='p'>page</p><select id='a'>";
        for (int i = 0; i < c.entries; ++i)
            body += "<option>entry " + std::to_string(i) + "</option>";
        show(body + "</select>");
        gtk_widget_grab_focus(GTK_WIDGET(viewer->webView()));
        clickOn("a");
        // The page asks for its menu before it answers a script sent after the click.
        run("0");
        if (c.shown)
            EXPECT_TRUE(test::runLoopUntil([&] { return menusShown() == c.shown; }));
        else
            test::runLoopFor(std::chrono::milliseconds(200));
        EXPECT_EQ(menusShown(), c.shown);
        expectThePage("page");
    }
}

// However long its entries, a select's list opens as a menu no wider or taller than the
// display, each entry showing the start of its first line and the start of its tooltip:
// WebKit's own list laid each entry out whole, and one of a few thousand characters made a
// window wider than the display takes, which ended the program; a tooltip of megabytes held
// it for minutes.
TEST_F(HtmlViewerHostileTest, ALongListShowsTheStartOfEachEntry) {
    const std::string wide(3000, 'W');
    std::string thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += "<option>" + std::string(10000, static_cast<char>('a' + i % 26)) + "</option>";
    std::string words;
    for (int i = 0; i < 300000; ++i)
        words += "many words ";
    const struct {
        const char* name;
        std::string select;  // a select of id 'a'
        std::string start;   // what the long entry's label, or its tooltip, starts with
        bool byKeyboard = false;
    } cases[] = {
        {"an entry of 3,000 wide letters", "<select id='a'><option>" + wide + "</option></select>",
         "WWWWWWWWWW"},
        {"an entry of 5,000 letters",
         "<select id='a'><option>" + std::string(5000, 'x') + "</option></select>", "xxxxxxxxxx"},
        {"1,000 entries of 10 kB", "<select id='a'>" + thousand + "</select>", "aaaaaaaaaa"},
        {"a group label of 4,000 letters",
         "<select id='a'><optgroup label='" + std::string(4000, 'G') +
             "'><option>a</option></optgroup></select>",
         "GGGGGGGGGG"},
        {"an entry whose title is 3 MB of words",
         "<select id='a'><option title='" + words +
             "'>a</option><option>b</option><option>c</option></select>",
         "many words many words"},
        {"an autofocused list opened from the keyboard",
         "<select id='a' autofocus><option>a</option><option>" + wide + "</option></select>",
         "WWWWWWWWWW", true},
    };
    ASSERT_TRUE(test::giveAttention(window));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show("<p id='p'>page</p>" + c.select);
        gtk_widget_grab_focus(GTK_WIDGET(viewer->webView()));
        const auto menu = test::openSelect(*viewer, "a", c.byKeyboard);
        ASSERT_TRUE(menu);
        bool found = false;
        for (const auto& entry : menu.entries()) {
            for (const std::string& text : {entry.label, entry.tooltip}) {
                found = found || text.rfind(c.start, 0) == 0;
                EXPECT_LT(text.size(), 2000u) << text.substr(0, 100);
                EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 40);
            }
            EXPECT_LT(entry.label.size(), 500u) << entry.label.substr(0, 100);
            EXPECT_EQ(entry.label.find('\n'), std::string::npos);
        }
        EXPECT_TRUE(found);
        const GdkRectangle frame = menu.frame();
        const GdkRectangle area = menu.workArea();
        EXPECT_LE(frame.width, area.width);
        EXPECT_LE(frame.height, area.height);
        // The program still answers, and the list closes as the user says.
        expectThePage("page");
        menu.press(GDK_KEY_Escape);
        EXPECT_TRUE(test::runLoopUntil([] { return !test::ShownMenu::find(); }));
    }
}

// An ordinary list shows its entries as the page gives them (group labels that cannot be
// chosen, disabled entries, the selected one), and ends as the user says: the entry chosen
// by the keyboard or the pointer becomes the select's value, and Escape or a click elsewhere
// leave it.
TEST_F(HtmlViewerHostileTest, AListShowsItsEntriesAndTakesTheUsersChoice) {
    enum class Act { Keys, ClickFirst, ClickElsewhere };
    const struct {
        const char* name;
        Act act;
        std::vector<guint> keys;
        const char* value;  // the select's value after
    } cases[] = {
        {"Return on the entry above", Act::Keys, {GDK_KEY_Up, GDK_KEY_Return}, "three"},
        {"Return past the disabled ones from the first",
         Act::Keys,
         {GDK_KEY_Home, GDK_KEY_Down, GDK_KEY_Return},
         "three"},
        {"Return on the last", Act::Keys, {GDK_KEY_End, GDK_KEY_Return}, "five"},
        {"a click on the first", Act::ClickFirst, {}, "one"},
        {"Escape", Act::Keys, {GDK_KEY_Escape}, "four"},
        {"a click elsewhere", Act::ClickElsewhere, {}, "four"},
    };
    ASSERT_TRUE(test::giveAttention(window));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(
            "<p id='p'>page</p><select id='a'><option>one</option><option disabled>two</option>"
            "<optgroup label='group'><option>three</option><option selected title='the fourth'>"
            "four</option></optgroup><option>five</option></select>");
        gtk_widget_grab_focus(GTK_WIDGET(viewer->webView()));
        const auto menu = test::openSelect(*viewer, "a", false);
        ASSERT_TRUE(menu);
        std::vector<std::string> shown;
        for (const auto& e : menu.entries()) {
            shown.push_back(e.label + (e.enabled ? "" : " (disabled)") +
                            (e.selected ? " (selected)" : "") +
                            (e.tooltip.empty() ? "" : " [" + e.tooltip + "]"));
        }
        EXPECT_EQ(shown,
                  (std::vector<std::string>{"one", "two (disabled)", "group (disabled)", "three",
                                            "four (selected) [the fourth]", "five"}));
        if (c.act == Act::ClickFirst) {
            test::ShownMenu::click(menu.entries().front().item);
        } else if (c.act == Act::ClickElsewhere) {
            // Some time after the list opened, as a person would.
            const guint32 later = static_cast<guint32>(g_get_monotonic_time() / 1000);
            for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE})
                test::deliverButton(viewer->widget(), type, 1, 300, 300, 0, later);
        }
        for (const guint key : c.keys)
            menu.press(key);
        EXPECT_TRUE(test::runLoopUntil([] { return !test::ShownMenu::find(); }));
        EXPECT_TRUE(test::runLoopUntil([&] {
            return run("document.getElementById('a').value") == c.value;
        })) << run("document.getElementById('a').value");
        expectThePage("page");
    }
}

// An open list goes with its page: when WebKit closes it, with the next page, when the page's
// process ends, and with the viewer, which may go while the list is open. The next list opens
// as before.
TEST_F(HtmlViewerHostileTest, AnOpenListGoesWithItsPage) {
    // The list WebKit hands over last, as WebKit holds it.
    std::unique_ptr<WebKitOptionMenu, ObjectUnref> list;
    const gulong hook = g_signal_add_emission_hook(
        g_signal_lookup("show-option-menu", WEBKIT_TYPE_WEB_VIEW), 0,
        [](GSignalInvocationHint*, guint, const GValue* values, gpointer last) -> gboolean {
            static_cast<std::unique_ptr<WebKitOptionMenu, ObjectUnref>*>(last)->reset(
                WEBKIT_OPTION_MENU(g_value_dup_object(&values[1])));
            return TRUE;
        },
        &list, nullptr);
    const std::shared_ptr<void> unhook(nullptr, [hook](void*) {
        g_signal_remove_emission_hook(g_signal_lookup("show-option-menu", WEBKIT_TYPE_WEB_VIEW),
                                      hook);
    });
    const std::string page =
        "<p id='p'>page</p><select id='a'><option>one</option><option>two</option></select>";
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"WebKit closes it", [&] { webkit_option_menu_close(list.get()); }},
        {"the next page", [&] { show("<p id='p'>next</p>"); }},
        {"the page's process ends",
         [&] { webkit_web_view_terminate_web_process(viewer->webView()); }},
        // WebKit ends the program when a list is let go after its view.
        {"the viewer goes",
         [&] {
             list.reset();
             make(nullptr);
         }},
    };
    ASSERT_TRUE(test::giveAttention(window));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(page);
        gtk_widget_grab_focus(GTK_WIDGET(viewer->webView()));
        ASSERT_TRUE(test::openSelect(*viewer, "a", false));
        ASSERT_TRUE(list);
        c.end();
        EXPECT_TRUE(test::runLoopUntil([] { return !test::ShownMenu::find(); }));
        if (!viewer)
            make(std::make_unique<HtmlViewer>());
        show(page);
        gtk_widget_grab_focus(GTK_WIDGET(viewer->webView()));
        const auto next = test::openSelect(*viewer, "a", false);
        ASSERT_TRUE(next);
        next.press(GDK_KEY_Escape);
        EXPECT_TRUE(test::runLoopUntil([] { return !test::ShownMenu::find(); }));
    }
}

// A list that could not open leaves the page's lists as they were: the next click opens
// them. (WebKit takes a list it is told to close while it asks for it to be shown as open
// still, and asked for no list of the page again.)
TEST_F(HtmlViewerHostileTest, AListThatCouldNotOpenOpensAtTheNextTry) {
    int asked = 0;
    const gulong hook = g_signal_add_emission_hook(
        g_signal_lookup("show-option-menu", WEBKIT_TYPE_WEB_VIEW), 0,
        [](GSignalInvocationHint*, guint, const GValue*, gpointer count) -> gboolean {
            ++*static_cast<int*>(count);
            return TRUE;
        },
        &asked, nullptr);
    const std::shared_ptr<void> unhook(nullptr, [hook](void*) {
        g_signal_remove_emission_hook(g_signal_lookup("show-option-menu", WEBKIT_TYPE_WEB_VIEW),
                                      hook);
    });
    std::string tooLong = "<select id='long'>";
    for (int i = 0; i <= static_cast<int>(OptionMenuPopup::kMostEntries); ++i)
        tooLong += "<option>entry " + std::to_string(i) + "</option>";
    tooLong += "</select>";
    // Another program on the display: one holding the pointer and keyboard keeps any menu of
    // this one from showing, as a menu of its own open would.
    struct DisplayUnref {
        void operator()(GdkDisplay* d) const { gdk_display_close(d); }
    };
    const std::unique_ptr<GdkDisplay, DisplayUnref> other(
        gdk_display_open(gdk_display_get_name(gdk_display_get_default())));
    ASSERT_TRUE(other);
    GdkWindowAttr attributes{};
    attributes.width = attributes.height = 10;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    GdkWindow* otherWindow = gdk_window_new(
        gdk_screen_get_root_window(gdk_display_get_default_screen(other.get())), &attributes, 0);
    gdk_window_show(otherWindow);
    GdkSeat* otherSeat = gdk_display_get_default_seat(other.get());
    const struct {
        const char* name;
        std::string body;
        const char* first;  // the list clicked first, which does not open
        bool otherHolds;    // the other program holds the pointer and keyboard meanwhile
    } cases[] = {
        {"another program held the pointer", "", "a", true},
        {"a list too long to open", tooLong, "long", false},
    };
    ASSERT_TRUE(test::giveAttention(window));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show("<p id='p'>page</p>" + c.body +
             "<select id='a'><option>one</option><option>two</option></select>");
        gtk_widget_grab_focus(GTK_WIDGET(viewer->webView()));
        if (c.otherHolds) {
            ASSERT_TRUE(test::runLoopUntil([&] {
                return gdk_seat_grab(otherSeat, otherWindow, GDK_SEAT_CAPABILITY_ALL, FALSE,
                                     nullptr, nullptr, nullptr, nullptr) == GDK_GRAB_SUCCESS;
            }));
        }
        const int before = asked;
        clickOn(c.first);
        ASSERT_TRUE(test::runLoopUntil([&] { return asked > before; }));
        run("0");  // the viewer has dealt with the list
        EXPECT_FALSE(test::ShownMenu::find());
        if (c.otherHolds) {
            gdk_seat_ungrab(otherSeat);
            gdk_display_sync(other.get());
        }
        const auto menu = test::openSelect(*viewer, "a", false);
        ASSERT_TRUE(menu);
        menu.press(GDK_KEY_Escape);
        EXPECT_TRUE(test::runLoopUntil([] { return !test::ShownMenu::find(); }));
        expectThePage("page");
    }
    gdk_window_destroy(otherWindow);
}

// What WebKit would draw or keep in the program at a page's word is not there for the page,
// even for one without script: no validation bubble (one with a long message killed the
// program, laid out wider than any window), no list of suggestions for a field (a page
// growing one held a core and gigabytes), no clipboard a script writes to (the text stayed
// in the program after the page), no camera or microphone to ask for (each ask kept).
TEST_F(HtmlViewerHostileTest, WhatTheProgramWouldDrawForAPageIsNotThere) {
    // Popovers over the page, and windows of the program other than its own and tooltips.
    const auto shownOverThePage = [this] {
        int shown = 0;
        forEachWidget(GTK_WIDGET(window.gobj()), [&](GtkWidget* widget) {
            if (GTK_IS_POPOVER(widget) && gtk_widget_get_visible(widget))
                ++shown;
        });
        shown += otherWindowsShown(window.gobj());
        return shown;
    };
    const auto clipboardText = [] {
        std::unique_ptr<char, decltype(&g_free)> text(
            gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)), g_free);
        return std::string(text ? text.get() : "");
    };
    enum class Act { None, Click, ClickAndType };
    const struct {
        const char* name;
        std::string body;
        Act act;
        const char* probe = "''";  // what the page finds of the feature
        const char* found = "";
    } cases[] = {
        {"a validation bubble the page's script shows",
         "<input id='a' required><script>const i = document.getElementById('a');"
         "i.setCustomValidity('x'.repeat(50)); i.reportValidity();</script>",
         Act::None, "typeof document.getElementById('a').reportValidity", "undefined"},
        {"a validation bubble of a form the user sends",
         "<form onsubmit='return false'><input required pattern='z' value='a' title='" +
             std::string(200, 'y') + "'><button id='a'>send</button></form>",
         Act::Click},
        {"suggestions of a field's list",
         "<input id='a' list='l'><datalist id='l'><option value='a1'><option value='a2'>"
         "</datalist>",
         Act::ClickAndType, "typeof HTMLDataListElement", "undefined"},
        {"the clipboard written by the page on a press",
         "<button id='a'>copy</button><script>document.getElementById('a').onmousedown = () => "
         "navigator.clipboard.writeText('written by the page');</script>",
         Act::Click, "typeof navigator.clipboard", "undefined"},
        {"camera and microphone",
         "<button id='a'>ask</button><script>document.getElementById('a').onclick = () => "
         "navigator.mediaDevices.getUserMedia({video: true, audio: true});</script>",
         Act::Click, "typeof navigator.mediaDevices + ' ' + typeof navigator.webkitGetUserMedia",
         "undefined undefined"},
    };
    ASSERT_TRUE(test::giveAttention(window));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show("<p id='p'>page</p>" + c.body);
        gtk_widget_grab_focus(GTK_WIDGET(viewer->webView()));
        if (c.act != Act::None)
            clickOn("a");
        if (c.act == Act::ClickAndType) {
            for (const guint key : {GDK_KEY_a, GDK_KEY_1}) {
                test::deliverKeyboardKey(viewer->widget(), GDK_KEY_PRESS, key);
                test::deliverKeyboardKey(viewer->widget(), GDK_KEY_RELEASE, key);
            }
        }
        // What the page asks of the program reaches it before the answer to a script sent
        // after the page has acted.
        EXPECT_TRUE(test::runLoopUntil([&] { return run(c.probe) == c.found; })) << run(c.probe);
        test::runLoopFor(std::chrono::milliseconds(200));
        EXPECT_EQ(shownOverThePage(), 0);
        EXPECT_NE(clipboardText(), "written by the page");
        expectThePage("page");
    }
}

// A page plays no sound and shows no video that its markup starts: its process loads no
// sound server's client, and nothing is written into the user's home.
TEST_F(HtmlViewerHostileTest, APageMakesNoSound) {
    const std::string sound = test::silentSoundAddress();
    // What the desktop's libraries keep for themselves, compiled shaders say, is left out.
    const auto caches = gHome / ".cache";
    // Once loaded, the page tells when its element has had its chance: a media element once
    // it has its first data or has failed, any other at once.
    const std::string told =
        "<script>onload = () => { const m = document.getElementById('m');"
        "  if (typeof m.readyState != 'number' || m.readyState >= 2 || m.error) window.told = true;"
        "  else m.onloadeddata = m.onerror = () => window.told = true; };</script>";
    const std::string cases[] = {
        "<audio id='m' autoplay loop src='" + sound + "'></audio>",
        "<video id='m' autoplay loop src='" + sound + "'></video>",
    };
    for (const auto& body : cases) {
        SCOPED_TRACE(body.substr(0, 30));
        // Each in a process of its own, after what a first page makes is made.
        webkit_web_view_terminate_web_process(viewer->webView());
        show("<p id='p'>page</p>");
        const auto before = test::filesUnder(gHome, caches);
        show("<p id='p'>page</p>" + body + told);
        EXPECT_TRUE(test::runLoopUntil([&] { return run("window.told === true") == "true"; }));
        for (const int process : webProcesses()) {
            EXPECT_FALSE(test::mapsFile(process, "libpulse")) << process;
        }
        EXPECT_EQ(test::filesUnder(gHome, caches), before);
        expectThePage("page");
    }
}

// A viewer whose page tried to download leaves nothing behind once it is gone: its web
// context is let go, and with it its processes. So does one whose page tried nothing.
TEST_F(HtmlViewerHostileTest, AViewerWhosePageTriedADownloadLeavesNothing) {
    test::LoopbackServer server;
    server.serve("/file.bin", test::LoopbackServer::Reply{200, "evil", "application/octet-stream"});
    const std::string webDownload = "<a id='w' download='w.bin' href='" + server.url("/file.bin") +
                                    "'>w</a><script>document.getElementById('w').click()</script>"
                                    "<iframe src='" + server.url("/file.bin") + "'></iframe>";
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"nothing tried", ""},
        {"downloads tried",
         "<a id='d' download='a.bin' href='data:application/octet-stream;base64,ZXZpbAo='>d</a>"
         "<a id='b' download='b.txt'>b</a><a id='s' download='self.html' href=''>s</a>"
         "<iframe src='data:application/octet-stream;base64,ZXZpbAo='></iframe>"
         "<script>document.getElementById('b').href = URL.createObjectURL(new Blob(['x'], "
         "{type: 'application/octet-stream'}));"
         "for (const id of ['d', 'b', 's']) document.getElementById(id).click();"
         "setTimeout(() => location.href = URL.createObjectURL(new Blob(['y'], "
         "{type: 'application/octet-stream'})), 100);</script>"},
        {"web downloads tried", webDownload},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!viewer)
            make(std::make_unique<HtmlViewer>());
        show("<p id='p'>page</p>" + c.body);
        test::runLoopFor(std::chrono::milliseconds(1000));
        gpointer context = webkit_web_view_get_context(viewer->webView());
        g_object_add_weak_pointer(G_OBJECT(context), &context);
        make(nullptr);
        const bool gone =
            test::runLoopUntil([&] { return context == nullptr; }, std::chrono::seconds(5));
        if (context)
            g_object_remove_weak_pointer(G_OBJECT(context), &context);
        EXPECT_TRUE(gone);
        EXPECT_TRUE(test::runLoopUntil([] { return webProcesses("WebKit").empty(); },
                                       std::chrono::seconds(5)))
            << webProcesses("WebKitNetwork").size() << " network, " << webProcesses().size()
            << " web processes left";
    }
}

// What a page puts into the view's history (moves within itself, addresses and states it
// pushes, of any size) is kept in the program, not in the page's process: it goes with the
// page, and the next page's history holds nothing of it.
TEST_F(HtmlViewerHostileTest, WhatAPagePutsIntoTheHistoryGoesWithIt) {
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"addresses pushed",
         "for (let i = 0; i < 20; ++i) history.pushState(null, '', '#' + "
         "'x'.repeat(1 << 16) + i);"},
        {"states pushed",
         "for (let i = 0; i < 20; ++i) history.pushState('s'.repeat(1 << 16), "
         "'', '#s' + i);"},
        {"an address replaced",
         "history.replaceState('r'.repeat(1 << 16), '', '#' + "
         "'r'.repeat(1 << 16));"},
        {"moves within itself", "for (let i = 0; i < 20; ++i) location.hash = 'm' + i;"},
    };
    // The lengths of the addresses in the view's history, besides the page shown.
    const auto history = [this] {
        WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(viewer->webView());
        std::vector<std::size_t> lengths;
        for (auto* items : {webkit_back_forward_list_get_back_list(list),
                            webkit_back_forward_list_get_forward_list(list)}) {
            for (GList* i = items; i; i = i->next)
                lengths.push_back(std::strlen(
                    webkit_back_forward_list_item_get_uri(WEBKIT_BACK_FORWARD_LIST_ITEM(i->data))));
            g_list_free(items);
        }
        return lengths;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show("<p id='p'>page</p>");
        run(c.script);
        show("<p id='p'>next</p>");
        // At most the start of the first page, with its own short address.
        const auto lengths = history();
        EXPECT_LE(lengths.size(), 1u) << testing::PrintToString(lengths);
        for (const auto length : lengths)
            EXPECT_LT(length, 1000u);
        expectThePage("next");
    }
}

// Where the page draws no background of its own, as where it has not drawn yet, the view
// shows the colour it was given, the page's own background.
TEST_F(HtmlViewerHostileTest, TheViewShowsTheColourItWasGiven) {
    const Color dark(0x212529);
    viewer->setBackgroundColor(dark);
    show("<p id='p'>page</p>");
    const auto image = test::drawnImage(viewer->widget());
    ASSERT_GT(image->get_height(), 100);
    EXPECT_EQ(test::pixelAt(image, image->get_width() / 2, image->get_height() - 20).color(), dark);
}

}  // namespace
}  // namespace tsd::ui

// The program gets a home folder of its own, with a download folder, before anything
// asks for the user's folders.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const tsd::test::PrivateHome home("tsd-viewer-home");
    tsd::ui::gHome = home.path();
    std::filesystem::create_directories(tsd::ui::gHome / "Downloads");
    std::ofstream(tsd::ui::gHome / ".config" / "user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    Gtk::Main kit(argc, argv);
    return RUN_ALL_TESTS();
}
