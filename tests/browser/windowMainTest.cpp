#include "browser/windowMain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "app/App.h"
#include "app/DocFixture.h"
#include "support/MainLoop.h"
#include "support/Screenshot.h"
#include "support/Pixels.h"
#include "support/TempDir.h"
#include "support/WidgetImage.h"

namespace tsd {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Frame {
    int left, top, width, height;
    bool operator==(const Frame&) const = default;
};

void PrintTo(const Frame& f, std::ostream* os) {
    *os << "(" << f.left << ", " << f.top << ", " << f.width << ", " << f.height << ")";
}

// A control's frame in window coordinates, as it is laid out now.
Frame placed(windowMain& window, Gtk::Widget& control) {
    const auto origin = window.layout().get_allocation();
    const auto a = control.get_allocation();
    return {a.get_x() - origin.get_x(), a.get_y() - origin.get_y(), a.get_width(), a.get_height()};
}

// A panel control's frame in window coordinates: the page panel's place plus the control's
// place on its panel.
Frame onPanel(windowMain& window, Gtk::Widget& control) {
    const Frame pages = placed(window, window.pages);
    const auto panel = control.get_parent()->get_allocation();
    const auto a = control.get_allocation();
    return {pages.left + a.get_x() - panel.get_x(), pages.top + a.get_y() - panel.get_y(),
            a.get_width(), a.get_height()};
}

struct BrowserWindow : testing::Test {
    test::TempDir dir;

    fs::path smallDatabase(const std::string& name = "guide.sqlite") {
        const fs::path file = dir / name;
        test::writeDocDatabase(file, {{1, "Classes", std::nullopt, "", "<h1>Classes</h1>"},
                                      {2, "Button", 1, R"({"Overview": [], "Events": []})",
                                       "<h1 id=\"overview\">Button</h1><p>Pressed.</p>"},
                                      {3, "Guides", std::nullopt, "", ""}});
        return file;
    }

    std::unique_ptr<windowMain> show(const fs::path& file) {
        auto window = std::make_unique<windowMain>(file);
        window->show();
        EXPECT_TRUE(test::runLoopUntil([&] { return window->get_mapped(); }));
        return window;
    }
};

TEST_F(BrowserWindow, TitleIsTheFileNameUpToItsFirstDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"reference.sqlite", "TessaronSuite Documentation [reference]"},
        {"guide.2.sqlite", "TessaronSuite Documentation [guide]"},
        {"nodot", "TessaronSuite Documentation [nodot]"},
        {"Tips & <i>Tricks.sqlite", "TessaronSuite Documentation [Tips & <i>Tricks]"},
    };
    for (const auto& [file, title] : cases) {
        SCOPED_TRACE(file);
        windowMain window(dir / file);
        EXPECT_EQ(window.get_title(), title);
        // Shown as plain text: markup in a file name stays as typed.
        EXPECT_EQ(window.labelTitle.get_text(), title);
        EXPECT_EQ(window.labelTitle.get_label(), title);
        EXPECT_FALSE(window.labelTitle.get_use_markup());
    }
}

TEST_F(BrowserWindow, OpensAtTheMinimumWidthWithRightLockedControlsFollowing) {
    auto window = show(smallDatabase());
    ASSERT_TRUE(test::runLoopUntil([&] { return window->layout().get_allocated_width() == 950; }));
    // 64 points wider than designed.
    const std::pair<Gtk::Widget*, Frame> cases[] = {
        {&window->rectHeader, {233, 0, 717, 43}},
        {&window->labelTitle, {233, 0, 717, 20}},
        {&window->labelBreadcrumb, {233, 20, 717, 20}},
        {&window->buttonSettings, {916, 9, 24, 24}},
        {&window->listCategories, {0, 134, 234, window->layout().get_allocated_height() - 134}},
        {&window->pages, {234, 43, 717, window->layout().get_allocated_height() - 43}},
        {&window->canvasLogo, {0, 0, 234, 134}},
    };
    for (const auto& [control, frame] : cases) {
        SCOPED_TRACE(control->get_name());
        EXPECT_EQ(placed(*window, *control), frame);
    }
    // The menu bar, when there is one, sits above the designed content, which reaches down
    // to the window's bottom edge at the design height.
    const auto content = window->layout().get_allocation();
    EXPECT_EQ(content.get_y() + content.get_height(), window->get_allocated_height());
    EXPECT_EQ(content.get_height(), 676);
}

TEST_F(BrowserWindow, PositionLabelsCentresTheWaitAndHomeContent) {
    auto window = show(smallDatabase());
    ASSERT_TRUE(test::runLoopUntil([&] { return window->isLoaded(); }));
    // At the designed frame of the page panel the figures are exact.
    window->layout().setFrame(window->pages, 234, 43, 653, 633);
    window->positionLabels();
    ASSERT_TRUE(test::runLoopUntil([&] { return window->pages.get_allocated_width() == 653; }));
    window->pages.SelectedPanelIndex(windowMain::kWaitPanel);
    ASSERT_TRUE(test::runLoopUntil([&] { return onPanel(*window, window->labelWait).top == 321; }));
    EXPECT_EQ(onPanel(*window, window->labelWait), (Frame{234, 321, 653, 38}));
    EXPECT_EQ(onPanel(*window, window->progressWait), (Frame{394, 379, 333, 20}));
    window->pages.SelectedPanelIndex(windowMain::kHomePanel);
    ASSERT_TRUE(test::runLoopUntil(
        [&] { return onPanel(*window, window->labelInstructions).left == 254; }));
    EXPECT_EQ(onPanel(*window, window->labelInstructions), (Frame{254, 303, 613, 53}));
    EXPECT_EQ(onPanel(*window, window->HomeSearch1), (Frame{235, 356, 650, 60}));

    // Resized, the content stays on the panel's vertical centre line.
    window->layout().setFrame(window->pages, 234, 43, 653, 633);
    window->resize(1200, 820);
    ASSERT_TRUE(test::runLoopUntil([&] { return window->layout().currentWidth() == 1200; }));
    test::runLoopFor(50ms);
    const auto pages = placed(*window, window->pages);
    EXPECT_EQ(pages.width, 653 + 1200 - 950);
    const double c = pages.top + pages.height / 2.0;
    const auto instructions = onPanel(*window, window->labelInstructions);
    EXPECT_EQ(instructions.left, pages.left + 20);
    EXPECT_EQ(instructions.width, pages.width - 40);
    EXPECT_EQ(instructions.top, static_cast<int>(std::trunc(c - (53 + 60) / 2.0)));
    const auto box = onPanel(*window, window->HomeSearch1);
    EXPECT_EQ(box.left, static_cast<int>(std::trunc(pages.left + (pages.width - 650) / 2.0)));
    EXPECT_EQ(box.top, instructions.top + 53);
    window->pages.SelectedPanelIndex(windowMain::kWaitPanel);
    ASSERT_TRUE(test::runLoopUntil(
        [&] { return onPanel(*window, window->labelWait).width == pages.width; }));
    EXPECT_EQ(onPanel(*window, window->labelWait).top, static_cast<int>(std::trunc(c - 38)));

    // Once the search has moved the box into the header, resizing leaves it there; the
    // instructions are still placed as if it were below them.
    window->pages.panel(windowMain::kHomePanel).remove(window->HomeSearch1);
    window->layout().put(window->HomeSearch1, 233, 40, 717, 60);
    window->HomeSearch1.isFullWidth(true);
    window->resize(1100, 760);
    ASSERT_TRUE(test::runLoopUntil([&] { return window->layout().currentWidth() == 1100; }));
    test::runLoopFor(50ms);
    EXPECT_EQ(window->layout().frame(window->HomeSearch1).get_y(), 40);
    const auto resized = placed(*window, window->pages);
    window->pages.SelectedPanelIndex(windowMain::kHomePanel);
    ASSERT_TRUE(test::runLoopUntil(
        [&] { return onPanel(*window, window->labelInstructions).width == resized.width - 40; }));
    EXPECT_EQ(onPanel(*window, window->labelInstructions).top,
              static_cast<int>(std::trunc(resized.top + resized.height / 2.0 - (53 + 60) / 2.0)));
}

TEST_F(BrowserWindow, HomePanelOnceLoaded) {
    auto window = show(smallDatabase());
    ASSERT_TRUE(test::runLoopUntil([&] { return window->isLoaded(); }));
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kHomePanel);
    EXPECT_TRUE(window->loadFailure().empty());
    // The home panel's content is laid out once it shows.
    ASSERT_TRUE(
        test::runLoopUntil([&] { return window->HomeSearch1.get_allocated_width() == 650; }));
    EXPECT_TRUE(window->labelInstructions.get_mapped());
    test::screenshot(*window, "home-panel");
}

// A new window's keys go to the tree, the first control of its tab order, not to the
// settings button above it; the load that fills the tree and shows the home panel leaves
// the focus there. (The window's own focus: whether the desktop makes the window active
// is not the window's to say.)
TEST_F(BrowserWindow, ANewWindowHasTheFocusInTheTree) {
    auto window = show(smallDatabase());
    Gtk::Widget& tree = window->listCategories.canvas();
    EXPECT_EQ(window->get_focus(), &tree);
    ASSERT_TRUE(test::runLoopUntil([&] { return window->isLoaded(); }));
    ASSERT_TRUE(test::runLoopUntil([&] { return window->labelInstructions.get_mapped(); }));
    EXPECT_EQ(window->get_focus(), &tree);
    EXPECT_TRUE(tree.is_focus());
}

// The logo band is blue with a dark and a light line at its foot and the logo centred on
// it; the window's background is white while the desktop is light.
TEST_F(BrowserWindow, PaintsTheLogoBandAndTheBackground) {
    auto window = show(smallDatabase());
    ASSERT_TRUE(test::runLoopUntil([&] { return window->isLoaded(); }));
    // The load switches the panel and fills the tree: drawn once that is laid out.
    const auto surface = test::drawnImage(window->layout());
    const Color band(0x2596BE);
    EXPECT_EQ(test::colorAt(surface, 5, 5), band);
    EXPECT_EQ(test::colorAt(surface, 5, 131), band);
    // Black and white at alpha 200 of 255 over the band: a little darker, a little lighter.
    const auto dark = test::pixelAt(surface, 5, 132);
    const auto light = test::pixelAt(surface, 5, 133);
    EXPECT_LT(dark.red + dark.green + dark.blue, 0x25u + 0x96u + 0xBEu);
    EXPECT_GT(light.red + light.green + light.blue, 0x25u + 0x96u + 0xBEu);
    // The logo covers the band's centre, not its margins.
    EXPECT_NE(test::colorAt(surface, 117, 67), band);
    EXPECT_EQ(test::colorAt(surface, 117, 15), band);
    // Nothing on the home panel's lower part but the window's own background.
    EXPECT_EQ(test::colorAt(surface, 600, 640), Color(0xFFFFFF));
}

TEST_F(BrowserWindow, FailedLoadShowsTheReadersMessageOnTheWaitPanel) {
    const fs::path file = dir / "broken.sqlite";
    std::ofstream(file) << "this is not a database";
    auto window = show(file);
    ASSERT_TRUE(test::runLoopUntil([&] { return !window->loadFailure().empty(); }));
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kWaitPanel);
    EXPECT_EQ(window->labelWait.get_text(), window->loadFailure());
    EXPECT_NE(window->loadFailure().find("broken.sqlite"), std::string::npos);
    EXPECT_FALSE(window->progressWait.get_visible());
    test::screenshot(*window, "failed-load");
}

TEST_F(BrowserWindow, TwoWindowsOnOneFileEachHaveTheirOwnPageFile) {
    const fs::path file = smallDatabase();
    auto first = show(file);
    auto second = show(file);
    ASSERT_TRUE(test::runLoopUntil([&] { return first->isLoaded() && second->isLoaded(); }));
    ASSERT_FALSE(first->pageFile().empty());
    ASSERT_FALSE(second->pageFile().empty());
    EXPECT_NE(first->pageFile(), second->pageFile());
    for (auto* window : {first.get(), second.get()}) {
        EXPECT_EQ(fs::file_size(window->pageFile()), 0u);
        EXPECT_FALSE(fs::is_symlink(window->pageFile().parent_path()));
        const auto permissions = fs::status(window->pageFile().parent_path()).permissions();
        EXPECT_EQ(permissions & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    }
    // Closing one leaves the other browsing, with its page file.
    const fs::path firstFolder = first->pageFile().parent_path();
    first->hide();
    EXPECT_FALSE(fs::exists(firstFolder));
    EXPECT_TRUE(fs::exists(second->pageFile()));
    EXPECT_TRUE(second->isLoaded());
    EXPECT_FALSE(second->isClosed());
}

// Whatever holds the name of the windows' shared folder (a file, a link, another user's
// folder on a shared machine), a window gets a page file in a private folder of its own,
// which goes with the window and leaves what held the name as it was.
TEST_F(BrowserWindow, APageFileWhateverHoldsTheSharedFoldersName) {
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> take;  // false when it could not be set up
        bool anotherUser;  // hands the folder to another user: only root can
    } cases[] = {
        {"a file", [](const fs::path& at) { return static_cast<bool>(std::ofstream(at) << "x"); },
         false},
        {"a dangling link",
         [this](const fs::path& at) {
             fs::create_symlink(dir / "nowhere", at);
             return true;
         },
         false},
        {"another user's folder",
         [](const fs::path& at) {
             fs::create_directory(at);
             return geteuid() == 0 && chown(at.c_str(), 65534, 65534) == 0;
         },
         true},
    };
    const fs::path file = smallDatabase();
    int row = 0;
    std::vector<std::string> needRoot;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig config;
        config.bundleIdentifier = "com.example.docs";
        config.pagesIdentifier = "com.example.docs.pages";
        config.applicationData = dir / "data";
        config.temporary = dir / ("tmp-" + std::to_string(++row));
        fs::create_directories(config.temporary);
        const fs::path shared = config.temporary / config.pagesIdentifier;
        if (!c.take(shared)) {
            ASSERT_TRUE(c.anotherUser) << "could not be set up";
            needRoot.push_back(c.name);
            continue;
        }
        const auto app = App::create(config, Gio::APPLICATION_NON_UNIQUE);
        auto window = show(file);
        ASSERT_TRUE(test::runLoopUntil([&] { return window->isLoaded(); }));
        ASSERT_FALSE(window->pageFile().empty());
        const fs::path folder = window->pageFile().parent_path();
        EXPECT_EQ(folder.parent_path(), config.temporary);
        EXPECT_FALSE(fs::is_symlink(folder));
        EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
        window->hide();
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_TRUE(fs::exists(fs::symlink_status(shared)));
    }
    if (!needRoot.empty()) {
        GTEST_SKIP() << "rows that need a folder of another user, which only root can make, "
                        "did not run: "
                     << testing::PrintToString(needRoot);
    }
}

// A chain of 150,000 pages, each the parent of the next, opened and closed through the
// window: closed while loading (nothing reaches the closed window, also once destroyed),
// and closed after loading.
TEST_F(BrowserWindow, DeepChainOpensAndClosesWithoutCrash) {
    std::vector<test::DocRow> rows;
    constexpr int kDepth = 150000;
    rows.reserve(kDepth);
    for (int i = 1; i <= kDepth; ++i)
        rows.push_back({i, "Page " + std::to_string(i),
                        i == 1 ? std::nullopt : std::optional<std::int64_t>(i - 1)});
    const fs::path file = dir / "chain.sqlite";
    test::writeDocDatabase(file, rows, {.indexOnParent = true});

    auto early = show(file);
    early->hide();
    EXPECT_TRUE(early->isClosed());
    EXPECT_TRUE(early->pageFile().empty() || !fs::exists(early->pageFile()));
    auto destroyed = show(file);
    destroyed->hide();
    destroyed.reset();

    // The wait panel stays until the long load has ended.
    auto window = show(file);
    EXPECT_FALSE(window->isLoaded());
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kWaitPanel);
    test::screenshot(*window, "wait-panel");
    ASSERT_TRUE(test::runLoopUntil([&] { return window->isLoaded(); }, 60s));
    EXPECT_EQ(window->pages.SelectedPanelIndex(), windowMain::kHomePanel);
    window->hide();
    window.reset();

    // The early window never hears of its reader.
    test::runLoopFor(200ms);
    EXPECT_FALSE(early->isLoaded());
    EXPECT_EQ(early->pages.SelectedPanelIndex(), windowMain::kWaitPanel);
}

}  // namespace
}  // namespace tsd
