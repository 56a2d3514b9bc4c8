#include <gtest/gtest.h>

#include <memory>

#include "app/App.h"
#include "app/DocFixture.h"
#include "browser/windowMain.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

namespace tsd {
namespace {

// A browser window of the application on a small database; web addresses it hands to
// the desktop are recorded.
class windowMainPageTest : public testing::Test {
  protected:
    void SetUp() override {
        AppConfig config;
        config.bundleIdentifier = "com.tessaron.suitedocs.test";
        config.pagesIdentifier = "com.tessaron.suitedocs.test.pages";
        config.applicationData = data.path();
        config.temporary = temporary.path();
        config.openUri = [this](const std::string& uri) {
            opened.push_back(uri);
            return true;
        };
        app = App::create(config, Gio::APPLICATION_NON_UNIQUE);
        // A section title that tries to end the scroll script and its page's script element.
        const std::string tall = "<div style='height:3000px'></div>";
        test::writeDocDatabase(data / "guide.sqlite",
                               {{1, "Guide", std::nullopt, R"({"Don't </script> stop": []})",
                                 "<h1>Guide</h1><p>it's here</p>" + tall +
                                     "<h2 id=\"don't-&lt;/script&gt;-stop\">Section</h2>" + tall}});
        window = std::make_unique<windowMain>(data / "guide.sqlite");
        window->show();
        ASSERT_TRUE(test::runLoopUntil([this] { return window->isLoaded(); }));
        ASSERT_FALSE(window->pageFile().empty());
        window->viewer.signalDocumentComplete().connect([this](const std::string&) { ++loads; });
    }
    void TearDown() override {
        window->hide();
        window.reset();
    }

    std::int64_t row(const std::string& text) {
        auto& tree = window->listCategories;
        for (std::int64_t i = 0; i <= tree.LastRowIndex(); ++i) {
            if (tree.CellTextAt(i) == text)
                return i;
        }
        return -1;
    }
    std::string run(const std::string& script) {
        return window->viewer.executeJavaScriptSync(script).value_or("<failed>");
    }

    test::TempDir data;
    test::TempDir temporary;
    Glib::RefPtr<App> app;
    std::unique_ptr<windowMain> window;
    std::vector<std::string> opened;
    int loads = 0;
};

TEST_F(windowMainPageTest, WebLinksOpenInTheDesktopBrowserAndThePageStays) {
    window->viewer.loadPage(
        "<a id='web' href='https://example.invalid/page'>web</a>"
        "<a id='plain' href='HTTP://example.invalid/'>plain</a>"
        "<a id='local' href='#end'>local</a><p id='end'>end</p>",
        window->pageFile());
    ASSERT_TRUE(test::runLoopUntil([this] { return loads == 1; }));

    run("document.getElementById('web').click(); document.getElementById('plain').click(); 0");
    ASSERT_TRUE(test::runLoopUntil([this] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.invalid/page",
                                                "http://example.invalid/"}));

    // The page's own address is left to the viewer.
    run("document.getElementById('local').click(); 0");
    EXPECT_TRUE(test::runLoopUntil([this] { return run("location.hash") == "#end"; }));
    test::runLoopFor(std::chrono::milliseconds(200));
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(run("document.getElementById('web').textContent"), "web");
    EXPECT_EQ(loads, 1);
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

}  // namespace
}  // namespace tsd
