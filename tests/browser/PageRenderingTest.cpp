#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "browser/PageBuilder.h"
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

}  // namespace
}  // namespace tsd
