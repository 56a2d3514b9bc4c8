#include <glibmm/base64.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "LoadedWindowFixture.h"
#include "browser/PageBuilder.h"
#include "support/KeyEvents.h"
#include "support/PointerEvents.h"

namespace tsd {
namespace {

// A browser window of the application on a small database; web addresses it hands to
// the desktop are recorded.
class windowMainPageTest : public test::LoadedWindowFixture {
  protected:
    void SetUp() override {
        // A section title that tries to end the scroll script and its page's script element.
        const std::string tall = "<div style='height:3000px'></div>";
        open("guide.sqlite", {{1, "Guide", std::nullopt, R"({"Don't </script> stop": []})",
                               "<h1>Guide</h1><p>it's here</p>" + tall +
                                   "<h2 id=\"don't-&lt;/script&gt;-stop\">Section</h2>" + tall}});
    }
};

TEST_F(windowMainPageTest, WebLinksOpenInTheDesktopBrowserAndThePageStays) {
    // The viewer comes forward with a page of the tree, then shows the links.
    window->listCategories.SelectedRowIndex(row("Guide"));
    ASSERT_TRUE(test::runLoopUntil([this] { return loads == 1; }));
    test::runLoopFor(std::chrono::milliseconds(600));  // the page panel unfolds
    window->viewer.loadPage(
        "<a id='web' href='https://example.invalid/page'>web</a> "
        "<a id='plain' href='HTTP://example.invalid/'>plain</a> "
        "<a id='local' href='#end'>local</a><p id='end'>end</p>",
        window->pageFile());
    ASSERT_TRUE(test::runLoopUntil([this] { return loads == 2; }));
    const auto click = [this](const std::string& id) {
        const std::string box = "document.getElementById('" + id + "').getBoundingClientRect()";
        const double x = std::stod(run(box + ".x + " + box + ".width / 2"));
        const double y = std::stod(run(box + ".y + " + box + ".height / 2"));
        test::deliverButton(window->viewer.widget(), GDK_BUTTON_PRESS, 1, x, y);
        test::deliverButton(window->viewer.widget(), GDK_BUTTON_RELEASE, 1, x, y);
    };

    click("web");
    click("plain");
    ASSERT_TRUE(test::runLoopUntil([this] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.invalid/page",
                                                "http://example.invalid/"}));

    // The page's own address is left to the viewer.
    click("local");
    EXPECT_TRUE(test::runLoopUntil([this] { return run("location.hash") == "#end"; }));
    test::runLoopFor(std::chrono::milliseconds(200));
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(run("document.getElementById('web').textContent"), "web");
    EXPECT_EQ(loads, 2);
}

// A section id and search terms with quotes and "</script>" reach the page through its
// scripts as plain text: the section is scrolled to and the terms are highlighted.
TEST_F(windowMainPageTest, HostileSectionIdsAndSearchTermsStayInsideTheirScripts) {
    window->HomeSearch1.SearchText("it's,</script>");
    window->listCategories.RowExpandedAt(row("Guide"), true);
    window->listCategories.SelectedRowIndex(row("Don't </script> stop"));
    ASSERT_TRUE(test::runLoopUntil([&] {
        return loads > 0 && run("String(Math.round(document.getElementById("
                                "\"don't-</script>-stop\").getBoundingClientRect().top))") == "0";
    }));
    EXPECT_TRUE(test::runLoopUntil([&] {
        return run("Array.from(document.querySelectorAll('.text-bg-warning'), e => "
                   "e.textContent).join('|')") == "it's";
    }));
    EXPECT_EQ(run("document.querySelectorAll('script').length"), "2");
}

// A stored page whose body brings scripts of its own.
class windowMainScriptedPageTest : public test::LoadedWindowFixture {
  protected:
    void SetUp() override {
        open("scripted.sqlite", {{1, "Scripted", std::nullopt, "",
                                  "<p id='p'>grid text</p><script>document.title = 'ran';"
                                  "document.getElementById('p').textContent = 'changed';</script>"
                                  "<img src='missing.png' onerror=\"document.title = 'ran'\">"}});
    }
};

// Of the scripts in the page the browser builds, only its own run: the body's script and
// event handler do not, the highlighting does.
TEST_F(windowMainScriptedPageTest, OnlyTheBrowsersOwnScriptsRunInAStoredPage) {
    window->HomeSearch1.SearchText("grid");
    window->listCategories.SelectedRowIndex(row("Scripted"));
    ASSERT_TRUE(test::runLoopUntil([&] { return loads == 1; }));
    EXPECT_TRUE(test::runLoopUntil([&] {
        return run("Array.from(document.querySelectorAll('.text-bg-warning'), e => "
                   "e.textContent).join('|')") == "grid";
    }));
    EXPECT_EQ(run("document.getElementById('p').textContent"), "grid text");
    EXPECT_NE(run("document.title"), "ran");
}

// A page larger than the highlighting limit beside a small one.
class windowMainHugePageTest : public test::LoadedWindowFixture {
  protected:
    void SetUp() override {
        const std::string filler(PageBuilder::kMaxHighlightedBodyBytes, 'x');
        open("huge.sqlite",
             {{1, "Huge", std::nullopt, "", "<p>grid</p><div hidden>" + filler + "</div>"},
              {2, "Small", std::nullopt, "", "<p>grid small</p>"}});
    }
    std::string marked() {
        return run(
            "Array.from(document.querySelectorAll('.text-bg-warning'), e => "
            "e.textContent).join('|')");
    }
};

// The huge page is shown plain, and typing in the search box does not build it again; the
// small page is highlighted and follows the typing.
TEST_F(windowMainHugePageTest, AHugePageIsShownWithoutLiveHighlighting) {
    window->HomeSearch1.SearchText("grid");
    window->listCategories.SelectedRowIndex(row("Huge"));
    ASSERT_TRUE(test::runLoopUntil([&] { return loads == 1; }, std::chrono::seconds(30)));
    EXPECT_EQ(run("document.querySelectorAll('script').length"), "1");  // the header's only

    window->HomeSearch1.SearchText("grid,x");
    test::runLoopFor(std::chrono::milliseconds(2000));  // well past the refresh's 750 ms
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kViewerPanel);

    window->listCategories.SelectedRowIndex(row("Small"));
    ASSERT_TRUE(test::runLoopUntil([&] { return loads == 2; }));
    EXPECT_TRUE(test::runLoopUntil([&] { return marked() == "grid"; })) << marked();
    window->HomeSearch1.SearchText("small");
    ASSERT_TRUE(test::runLoopUntil([&] { return loads == 3; }));
    EXPECT_TRUE(test::runLoopUntil([&] { return marked() == "small"; })) << marked();
}

// Pictures as the sample database stores the manual's figures: SVG images at data:
// addresses, kept within the page's column.
class windowMainPictureTest : public test::LoadedWindowFixture {
  protected:
    static std::string picture(const std::string& id, int width, int height) {
        const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='" +
                                std::to_string(width) + "' height='" + std::to_string(height) +
                                "'><rect width='100%' height='100%' fill='teal'/></svg>";
        return "<div class=\"figure\"><div class=\"figure-contents\"><img id=\"" + id +
               "\" src=\"data:image/svg+xml;base64," + Glib::Base64::encode(svg) +
               "\" alt=\"\" class=\"img-fluid\" /></div></div>";
    }
    void SetUp() override {
        open("figures.sqlite", {{1, "Figures", std::nullopt, "",
                                 "<div class=\"p-3\"><h1>Figures</h1>" + picture("small", 40, 20) +
                                     picture("wide", 4000, 100) + "</div>"}});
    }
};

TEST_F(windowMainPictureTest, TheManualsFiguresShowWithinTheColumn) {
    window->listCategories.SelectedRowIndex(row("Figures"));
    ASSERT_TRUE(test::runLoopUntil([this] { return loads == 1; }));
    // The drawn width, once the picture has loaded; 0 for one that did not show.
    const auto width = [this](const std::string& id) {
        const std::string image = "document.getElementById('" + id + "')";
        const std::string shown = run(image + ".complete ? String(" + image +
                                      ".naturalWidth > 0 ? " + image + ".width : 0) : ''");
        return shown.empty() ? -1 : std::stoi(shown);
    };
    ASSERT_TRUE(test::runLoopUntil([&] { return width("small") >= 0 && width("wide") >= 0; }));
    EXPECT_EQ(width("small"), 40);  // not stretched
    EXPECT_GT(width("wide"), 0);
    EXPECT_LE(width("wide"), std::stoi(run("String(document.querySelector('.p-3').clientWidth)")));
}

// Ends the web processes this program started, as a crash or the kernel would.
int killWebProcesses() {
    int killed = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        long parent = 0;
        if (!(stat >> pid >> name >> state >> parent) || parent != getpid() ||
            name.rfind("(WebKitWebProces", 0) != 0) {
            continue;
        }
        if (::kill(std::stoi(pid), SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

// When the page's process dies, the wait panel says the page could not be shown; choosing
// the same row again, still or no longer highlighted, shows the page in a fresh process.
TEST_F(windowMainPageTest, APageWhoseProcessDiedSaysSoAndShowsAgain) {
    auto& tree = window->listCategories;
    tree.SelectedRowIndex(row("Guide"));
    ASSERT_TRUE(test::runLoopUntil([&] { return loads > 0; }));
    ASSERT_EQ(window->pages.SelectedPanelIndex(), windowMain::kViewerPanel);

    ASSERT_GT(killWebProcesses(), 0);
    ASSERT_TRUE(test::runLoopUntil(
        [&] { return window->pages.SelectedPanelIndex() == windowMain::kWaitPanel; }));
    EXPECT_EQ(window->labelWait.get_text(), "The page could not be shown.");
    EXPECT_FALSE(window->buttonPrint.get_visible());

    const int before = loads;
    tree.SelectedRowIndex(row("Guide"));  // what a click on the row does
    ASSERT_TRUE(test::runLoopUntil([&] { return loads > before; }));
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kViewerPanel);
    EXPECT_TRUE(window->buttonPrint.get_visible());
    EXPECT_EQ(run("document.querySelector('h1').textContent"), "Guide");
    EXPECT_EQ(tree.SelectedRowIndex(), row("Guide"));
}

// A process that dies behind the results leaves them in front; the page it showed, chosen
// again in the tree, comes back in a fresh process.
TEST_F(windowMainPageTest, APageWhoseProcessDiedBehindTheResultsShowsAgain) {
    auto& tree = window->listCategories;
    tree.SelectedRowIndex(row("Guide"));
    ASSERT_TRUE(test::runLoopUntil([&] { return loads > 0; }));
    auto& field = window->HomeSearch1.fieldSearch;
    field.grab_focus();
    field.set_text("guide");
    test::typeKey(field, GDK_KEY_Return);
    ASSERT_TRUE(test::runLoopUntil(
        [&] { return window->pages.SelectedPanelIndex() == windowMain::kResultsPanel; }));

    bool ended = false;
    window->viewer.signalProcessEnded().connect([&](bool) { ended = true; });
    ASSERT_GT(killWebProcesses(), 0);
    ASSERT_TRUE(test::runLoopUntil([&] { return ended; }));
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kResultsPanel);

    const int before = loads;
    tree.SelectedRowIndex(row("Guide"));
    ASSERT_TRUE(test::runLoopUntil([&] { return loads > before; }));
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kViewerPanel);
    EXPECT_EQ(run("document.querySelector('h1').textContent"), "Guide");
}

// Once the window is closing, the page's process ending no longer reaches it: the page
// and the tree stay as they were.
TEST_F(windowMainPageTest, AProcessEndingAfterClosingLeavesTheWindowAlone) {
    auto& tree = window->listCategories;
    tree.SelectedRowIndex(row("Guide"));
    ASSERT_TRUE(test::runLoopUntil([&] { return loads > 0; }));
    window->hide();  // closing
    bool ended = false;
    window->viewer.signalProcessEnded().connect([&](bool) { ended = true; });
    ASSERT_GT(killWebProcesses(), 0);
    ASSERT_TRUE(test::runLoopUntil([&] { return ended; }));
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kViewerPanel);
    EXPECT_EQ(tree.SelectedRowIndex(), row("Guide"));
}

}  // namespace
}  // namespace tsd
