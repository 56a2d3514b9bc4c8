#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/window.h>

#include <fstream>
#include <memory>
#include <vector>

#include "support/FileBytes.h"
#include "support/MainLoop.h"
#include "support/PointerEvents.h"
#include "support/TempDir.h"
#include "toolkit/DeferredCall.h"
#include "toolkit/ui/HtmlViewer.h"

namespace tsd::ui {
namespace {

using test::readFile;

// Cancels every print dialog on screen; answers the windows they were shown over.
std::vector<GtkWindow*> cancelPrintDialogs() {
    std::vector<GtkWindow*> parents;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, g_type_from_name("GtkPrintUnixDialog")) &&
            gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            parents.push_back(gtk_window_get_transient_for(GTK_WINDOW(w->data)));
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
        }
    }
    g_list_free(windows);
    return parents;
}

// A viewer shown in a window, as the browser has it.
class HtmlViewerPageTest : public testing::Test {
  protected:
    void SetUp() override {
        viewer.signalDocumentComplete().connect([this](const std::string& uri) {
            loadedUri = uri;
            ++loads;
        });
        window.set_default_size(600, 400);
        window.add(viewer.widget());
        window.show_all();
    }

    // Loads `html` through the base file and waits for the document.
    void load(const std::string& html, const std::filesystem::path& base) {
        const int before = loads;
        viewer.loadPage(html, base);
        ASSERT_TRUE(test::runLoopUntil([&] { return loads > before; }));
    }

    std::string run(const std::string& script) {
        return viewer.executeJavaScriptSync(script).value_or("<failed>");
    }

    // The user clicks the middle of the element `id` with the pointer.
    void clickOn(const std::string& id) {
        const std::string box = "document.getElementById('" + id + "').getBoundingClientRect()";
        const double x = std::stod(run(box + ".x + " + box + ".width / 2"));
        const double y = std::stod(run(box + ".y + " + box + ".height / 2"));
        test::deliverButton(viewer.widget(), GDK_BUTTON_PRESS, 1, x, y);
        test::deliverButton(viewer.widget(), GDK_BUTTON_RELEASE, 1, x, y);
    }

    test::TempDir temp;
    HtmlViewer viewer;
    Gtk::Window window;
    std::string loadedUri;
    int loads = 0;
};

TEST_F(HtmlViewerPageTest, PagesGoThroughTheBaseFile) {
    const auto base = temp / "index.html";
    load("<p id='p'>first</p>", base);
    EXPECT_EQ(loadedUri, "file://" + base.string());
    EXPECT_EQ(readFile(base), "<p id='p'>first</p>");
    EXPECT_EQ(run("document.getElementById('p').textContent"), "first");

    // The same address again shows the new bytes, not a remembered page.
    load("<p id='p'>second</p>", base);
    EXPECT_EQ(run("document.getElementById('p').textContent"), "second");

    // A link planted at the base file is replaced, never written through.
    const auto victim = temp / "victim.txt";
    std::ofstream(victim) << "keep";
    std::filesystem::remove(base);
    std::filesystem::create_symlink(victim, base);
    load("<p id='p'>third</p>", base);
    EXPECT_EQ(readFile(victim), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(base));
    EXPECT_EQ(run("document.getElementById('p').textContent"), "third");

    // A base file that cannot be written still shows the page.
    load("<p id='p'>fourth</p>", temp / "missing-folder" / "index.html");
    EXPECT_EQ(run("document.getElementById('p').textContent"), "fourth");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 2);
}

TEST_F(HtmlViewerPageTest, FollowedLinksAskTheHook) {
    std::vector<std::string> asked;
    viewer.setCancelLoad([&](const std::string& address) {
        asked.push_back(address);
        return address.rfind("https:", 0) == 0;
    });
    load(
        "<a id='web' href='https://example.invalid/a'>web</a> "
        "<a id='blank' target='_blank' href='https://example.invalid/b'>new window</a> "
        "<a id='local' href='#end'>local</a><p id='end'>end</p>",
        temp / "index.html");
    EXPECT_TRUE(asked.empty()) << "a load from code is not asked about";

    struct Case {
        const char* link;
        std::string address;
    } cases[] = {
        {"web", "https://example.invalid/a"},
        {"blank", "https://example.invalid/b"},
        {"local", "file://" + (temp / "index.html").string() + "#end"},
    };
    for (const auto& c : cases) {
        asked.clear();
        clickOn(c.link);
        ASSERT_TRUE(test::runLoopUntil([&] { return !asked.empty(); })) << c.link;
        EXPECT_EQ(asked, std::vector<std::string>{c.address});
    }
    // A page's own script clicking a link is no user following it: it is not asked about,
    // so a page cannot send the desktop's browser anywhere by itself.
    // The cancelled links left the page where it was; the one let through went on.
    test::runLoopFor(std::chrono::milliseconds(300));
    EXPECT_EQ(run("location.hash"), "#end");
    EXPECT_EQ(run("document.getElementById('web').textContent"), "web");
    EXPECT_EQ(loads, 1);

    // A page's own script clicking a link is no user following it: it is not asked about,
    // so a page cannot send the desktop's browser anywhere by itself.
    asked.clear();
    load(
        "<a id='now' href='https://example.invalid/c'>web</a>"
        "<a id='later' href='https://example.invalid/d'>web</a>"
        "<script>document.getElementById('now').click();"
        "setTimeout(() => document.getElementById('later').click(), 100)</script>",
        temp / "index.html");
    test::runLoopFor(std::chrono::milliseconds(600));
    EXPECT_TRUE(asked.empty());
}

TEST_F(HtmlViewerPageTest, EditingCommandsActOnThePage) {
    load("<div id='e' contenteditable='true'>hello</div>", temp / "index.html");
    viewer.widget().grab_focus();
    run("document.getElementById('e').focus()");
    const auto text = [this] { return run("document.getElementById('e').textContent"); };
    const auto selection = [this] { return run("window.getSelection().toString()"); };
    auto clipboard = Gtk::Clipboard::get();
    clipboard->set_text("");

    viewer.selectAll();
    ASSERT_TRUE(test::runLoopUntil([&] { return selection() == "hello"; }));
    viewer.copy();
    ASSERT_TRUE(test::runLoopUntil([&] { return clipboard->wait_for_text() == "hello"; }));
    viewer.cut();
    ASSERT_TRUE(test::runLoopUntil([&] { return text().empty(); }));
    viewer.paste();
    ASSERT_TRUE(test::runLoopUntil([&] { return text() == "hello"; }));
    viewer.selectAll();
    ASSERT_TRUE(test::runLoopUntil([&] { return selection() == "hello"; }));
    viewer.clear();
    ASSERT_TRUE(test::runLoopUntil([&] { return text().empty(); }));
}

TEST_F(HtmlViewerPageTest, PrintingAsksWithTheDialogOverTheWindow) {
    load("<p>print me</p>", temp / "index.html");
    GtkWindow* dialogParent = nullptr;
    bool dialogSeen = false;
    // The dialog runs its own loop; answer it from there.
    std::function<void()> answer = [&] {
        for (GtkWindow* parent : cancelPrintDialogs()) {
            dialogSeen = true;
            dialogParent = parent;
        }
        if (!dialogSeen)
            DeferredCall::post(50, answer);
    };
    DeferredCall::post(50, answer);
    EXPECT_FALSE(viewer.print(true));
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(dialogParent, window.gobj());
}

// A page whose script never ends holds its web process; the pages asked for after it still
// show, in a fresh process.
TEST_F(HtmlViewerPageTest, APageAfterAPageThatHangsStillShows) {
    const auto base = temp / "index.html";
    const struct {
        const char* name;
        const char* hanging;
    } cases[] = {
        {"while loading", "<p>busy</p><script>for (;;) {}</script>"},
        {"after loading",
         "<p id='p'>busy</p><script>setTimeout(() => { for (;;) {} }, 50)</script>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load("<p id='p'>before</p>", base);
        viewer.loadPage(c.hanging, base);
        test::runLoopFor(std::chrono::milliseconds(500));
        const int before = loads;
        viewer.loadPage("<p id='p'>after</p>", base);
        ASSERT_TRUE(test::runLoopUntil(
            [&] {
                return loads > before &&
                       viewer.executeJavaScriptSync("document.getElementById('p').textContent",
                                                    std::chrono::milliseconds(200)) == "after";
            },
            std::chrono::seconds(20)));
    }
}

// Only the print button prints: a page's own print() would put a modal dialog over the
// window on every visit, or without end from a timer.
TEST_F(HtmlViewerPageTest, APageCannotOpenThePrintDialog) {
    int dialogs = 0;
    bool watching = true;
    std::function<void()> watch = [&] {
        dialogs += static_cast<int>(cancelPrintDialogs().size());
        if (watching)
            DeferredCall::post(50, watch);
    };
    DeferredCall::post(50, watch);
    load("<p id='p'>page</p><script>print(); setTimeout(() => window.print(), 100)</script>",
         temp / "index.html");
    test::runLoopFor(std::chrono::milliseconds(1000));
    EXPECT_EQ(run("document.getElementById('p').textContent"), "page");
    EXPECT_EQ(dialogs, 0);
    watching = false;
    test::runLoopFor(std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace tsd::ui
