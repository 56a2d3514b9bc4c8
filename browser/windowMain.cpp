#include "browser/windowMain.h"

#include <giomm/application.h>
#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>

#include <cmath>
#include <system_error>

#include "app/App.h"
#include "app/DocumentationDatabase.h"
#include "app/MainMenuBar.h"
#include "app/Pictures.h"
#include "browser/CategoryTree.h"
#include "browser/CategoryTreeView.h"
#include "browser/ColorMode.h"
#include "browser/Navigation.h"
#include "browser/NearestDisplay.h"
#include "browser/PageBuilder.h"
#include "browser/SearchResultRow.h"
#include "browser/SectionRow.h"
#include "browser/WindowFrameRecord.h"
#include "components/TessaronAnimatorContainer.h"
#include "components/TessaronAnimatorControl.h"
#include "components/TessaronAnimatorFrameTarget.h"
#include "components/TessaronAnimatorKeyframe.h"
#include "components/TessaronColors.h"
#include "components/TessaronFontAwesome.h"
#include "components/TessaronSVG.h"
#include "toolkit/FileSystem.h"
#include "toolkit/Text.h"
#include "toolkit/ui/DesktopDisplay.h"
#include "toolkit/ui/Graphics.h"
#include "toolkit/ui/LabelStyle.h"
#include "toolkit/ui/MessageBox.h"
#include "toolkit/ui/ModalLoop.h"
#include "updates/windowAbout.h"

namespace tsd {

namespace {

using L = ui::FrameLayout;
constexpr unsigned kLeftTop = L::LockLeft | L::LockTop;
constexpr unsigned kLeftTopRight = L::LockLeft | L::LockTop | L::LockRight;
constexpr unsigned kTopRight = L::LockTop | L::LockRight;

// The page panel's designed frame; panel content is placed relative to it.
constexpr int kPagesLeft = 234;
constexpr int kPagesTop = 43;

TessaronSettings* settingsStore() {
    App* app = App::instance();
    return app ? app->settings.get() : nullptr;
}

AppConfig currentConfig() {
    App* app = App::instance();
    return app ? app->config() : AppConfig::builtIn();
}

// The database's name as the title shows it: the file name up to its first ".".
std::string titleFor(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    return "TessaronSuite Documentation [" + name.substr(0, name.find('.')) + "]";
}

void style(Gtk::Label& label, double size, bool multiLine, Color color) {
    ui::LabelStyle style;
    style.size = size;
    style.bold = true;
    style.multiLine = multiLine;
    style.color = color;
    style.applyTo(label);
}

}  // namespace

windowMain::windowMain(std::filesystem::path path) : path(std::move(path)) {
    set_title("Untitled");
    set_resizable(true);
    set_position(Gtk::WIN_POS_CENTER);
    layout_.setMinimumSize(kMinimumWidth, kMinimumHeight);
    // The window paints its own background below the controls.
    layout_.signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>& g) { return Paint(g); }, false);
    makeControls();
    add(layout_);
    layout_.show_all();
    buttonPrint.hide();
    Opening();
}

windowMain::~windowMain() {
    Closing();
}

windowMain* windowMain::open(const std::filesystem::path& databaseFile) {
    auto* window = new windowMain(databaseFile);
    // Destroyed from the main loop once closed, never inside its own hide handling.
    window->signal_hide().connect(
        [window] { Glib::signal_idle().connect_once([window] { delete window; }); });
    if (auto app = Glib::RefPtr<Gtk::Application>::cast_dynamic(Gio::Application::get_default())) {
        app->add_window(*window);
        // Quitting ends the main loop with the window still open: it closes then, so that
        // its page folder goes as it does when the window is closed.
        app->signal_shutdown().connect(sigc::mem_fun(*window, &windowMain::Closing));
    }
    window->show();
    return window;
}

// Each control is made, coloured, given its design and then its handlers, in this order.
void windowMain::makeControls() {
    rectHeader.set_name("rectHeader");
    rectHeader.FillColor(Color(0xEEEEEE));
    rectHeader.BorderColor(Color(0x000000));
    rectHeader.BorderThickness(0);
    rectHeader.CornerSize(0);
    layout_.put(rectHeader, 233, 0, 653, 43, kLeftTopRight);

    labelBreadcrumb.set_name("labelBreadcrumb");
    labelBreadcrumb.set_use_markup(false);
    style(labelBreadcrumb, 10, false, Color(0x222222));
    labelBreadcrumb.set_text("Home");
    layout_.put(labelBreadcrumb, 233, 20, 653, 20, kLeftTopRight);

    labelTitle.set_name("labelTitle");
    labelTitle.set_use_markup(false);
    style(labelTitle, 0, false, Color(0x000001));
    labelTitle.set_text("Untitled");
    layout_.put(labelTitle, 233, 0, 653, 20, kLeftTopRight);

    for (auto* button : {&buttonSettings, &buttonPrint}) {
        button->BackgroundColor(Color(0x3489DB));
        button->BackgroundColorHover(Color(0x56A3E9));
        button->IconName(button == &buttonSettings ? "settings" : "printer");
        button->IconCategory(TessaronMaterialIcons::IconCategories::Action);
        button->IconType(TessaronMaterialIcons::IconTypes::Filled);
        button->BorderRadius(8);
        button->Padding(8);
        button->Default(false);
        button->Cancel(false);
        button->set_can_focus(true);
    }
    buttonSettings.set_name("buttonSettings");
    layout_.put(buttonSettings, 852, 9, 24, 24, kTopRight);
    buttonSettings.Opening = [this] { buttonSettings_Opening(buttonSettings); };
    buttonSettings.Pressed = [this] { buttonSettings_Pressed(buttonSettings); };

    buttonPrint.set_name("buttonPrint");
    layout_.put(buttonPrint, 824, 9, 24, 24, kTopRight);
    buttonPrint.Opening = [this] { buttonPrint_Opening(buttonPrint); };
    buttonPrint.Pressed = [this] { buttonPrint_Pressed(buttonPrint); };

    listCategories.set_name("listCategories");
    layout_.put(listCategories, 0, 134, 234, 542, L::LockLeft | L::LockTop | L::LockBottom);
    listCategories.RowExpanded = handler(&windowMain::listCategories_RowExpanded);
    listCategories.SelectionChanged = handler(&windowMain::listCategories_SelectionChanged);
    listCategories.PaintCellBackground = handler(&windowMain::listCategories_PaintCellBackground);
    listCategories.PaintCellText = handler(&windowMain::listCategories_PaintCellText);
    listCategories.PaintDisclosureWidget =
        handler(&windowMain::listCategories_PaintDisclosureWidget);
    listCategories.KeyDown = handler(&windowMain::listCategories_KeyDown);

    pages.set_name("pages");
    pages.set_can_focus(false);
    layout_.put(pages, kPagesLeft, kPagesTop, 653, 633, L::LockAll);
    pages.signal_realize().connect([this] { pages_Opening(); });

    labelWait.set_name("labelWait");
    labelWait.set_use_markup(false);
    style(labelWait, 18, false, Color(0x000001));
    labelWait.set_text("Loading Data...Please Wait");
    setPanelFrame(labelWait, kWaitPanel, 254, 195, 327, 38);

    viewer.widget().set_name("viewer");
    setPanelFrame(viewer.widget(), kViewerPanel, 234, 43, 653, 625);
    pages.panel(kViewerPanel).setLocks(viewer.widget(), L::LockAll);
    registerEditCommands();
    documentComplete_ = viewer.signalDocumentComplete().connect(
        [this](const std::string& address) { viewer_DocumentComplete(address); });
    viewer.setCancelLoad([this](const std::string& address) { return viewer_CancelLoad(address); });
    // The page's process is gone (it crashed, or took more memory than a page may): where
    // the page was in front, the wait panel says so until a page is chosen, and there is
    // nothing to print; the home panel or the results stay as they are. Nothing is shown
    // any more and no row is chosen, so that choosing the same row again loads it afresh.
    processEnded_ = viewer.signalProcessEnded().connect([this](bool overMemoryLimit) {
        if (pages.SelectedPanelIndex() == kViewerPanel) {
            showWaitMessage(
                overMemoryLimit
                    ? "The page could not be shown: it needs too much memory."
                    : "The page could not be shown.");
            pages.SelectedPanelIndex(kWaitPanel);
            buttonPrint.hide();
        }
        lastSelected.reset();
        listCategories.SelectedRowIndex(-1);
    });

    labelInstructions.set_name("labelInstructions");
    labelInstructions.set_use_markup(false);
    style(labelInstructions, 18, true, Color(0x000001));
    labelInstructions.set_text("Select an item from the Table of Contents on the left.");
    setPanelFrame(labelInstructions, kHomePanel, 234, 237, 367, 53);

    progressWait.set_name("progressWait");
    progressWait.set_fraction(0);
    setPanelFrame(progressWait, kWaitPanel, 534, 245, 333, 20);
    // Indeterminate: it runs until the wait panel goes.
    waitPulse_ = Glib::signal_timeout().connect(
        [this] {
            progressWait.pulse();
            return true;
        },
        100);

    HomeSearch1.set_name("HomeSearch1");
    setPanelFrame(HomeSearch1, kHomePanel, 234, 309, 650, 60);
    HomeSearch1.SearchText("");
    HomeSearch1.isFullWidth(false);
    HomeSearch1.isChanged = false;
    HomeSearch1.EnterPressed = handler(&windowMain::HomeSearch1_EnterPressed);
    HomeSearch1.TextChanged = handler(&windowMain::HomeSearch1_TextChanged);

    listSearchResults.set_name("listSearchResults");
    listSearchResults.HasBorder(true);
    setPanelFrame(listSearchResults, kResultsPanel, 234, 43, 653, 625);
    pages.panel(kResultsPanel).setLocks(listSearchResults, L::LockAll);
    listSearchResults.PaintCellBackground =
        handler(&windowMain::listSearchResults_PaintCellBackground);
    listSearchResults.PaintCellText = handler(&windowMain::listSearchResults_PaintCellText);
    listSearchResults.SelectionChanged = handler(&windowMain::listSearchResults_SelectionChanged);

    canvasLogo.set_name("canvasLogo");
    canvasLogo.set_can_focus(false);
    layout_.put(canvasLogo, 0, 0, 234, 134, kLeftTop);
    canvasLogo.signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>& g) { return canvasLogo_Paint(g); });

    // The frame events.
    layout_.signal_size_allocate().connect(
        [this, last = std::make_shared<std::pair<int, int>>(0, 0)](Gtk::Allocation& allocation) {
            const std::pair size{allocation.get_width(), allocation.get_height()};
            if (size != *last) {
                *last = size;
                window_Resized();
            }
        });
    signal_configure_event().connect(
        [this, last = std::make_shared<std::pair<int, int>>(-1, -1)](GdkEventConfigure* event) {
            const std::pair position{event->x, event->y};
            if (position != *last) {
                *last = position;
                window_Moved();
            }
            return false;
        },
        false);
    signal_window_state_event().connect([this](GdkEventWindowState* event) {
        const auto changed = event->changed_mask;
        const auto state = event->new_window_state;
        if ((changed & GDK_WINDOW_STATE_MAXIMIZED) && (state & GDK_WINDOW_STATE_MAXIMIZED))
            window_Maximized();
        else if ((changed & GDK_WINDOW_STATE_ICONIFIED) && (state & GDK_WINDOW_STATE_ICONIFIED))
            window_Minimized();
        else if ((changed & GDK_WINDOW_STATE_ICONIFIED) && (state & GDK_WINDOW_STATE_MAXIMIZED))
            // Back from the task bar still maximised: not a restore to the normal size.
            window_Maximized();
        else if (changed & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_ICONIFIED))
            window_Restored();
        return false;
    });
}

// Panel content is designed in window coordinates; a panel measures from its own corner.
void windowMain::setPanelFrame(Gtk::Widget& control, int panel, int left, int top, int width,
                               int height) {
    auto& layout = pages.panel(panel);
    if (layout.contains(control))
        layout.setFrame(control, left - kPagesLeft, top - kPagesTop, width, height);
    else
        layout.put(control, left - kPagesLeft, top - kPagesTop, width, height, kLeftTop);
}

Gdk::Rectangle windowMain::panelFrame(Gtk::Widget& control, int panel) {
    Gdk::Rectangle frame = pages.panel(panel).frame(control);
    const Gdk::Rectangle origin = layout_.frame(pages);
    frame.set_x(frame.get_x() + origin.get_x());
    frame.set_y(frame.get_y() + origin.get_y());
    return frame;
}

// The viewer answers the Edit menu with the web view's own commands.
void windowMain::registerEditCommands() {
    using Command = void (ui::HtmlViewer::*)();
    static constexpr std::pair<const char*, Command> kCommands[] = {
        {"EditClear", &ui::HtmlViewer::clear},
        {"EditCopy", &ui::HtmlViewer::copy},
        {"EditCut", &ui::HtmlViewer::cut},
        {"EditPaste", &ui::HtmlViewer::paste},
        {"EditSelectAll", &ui::HtmlViewer::selectAll},
    };
    for (const auto& [item, command] : kCommands) {
        MainMenuBar::registerControl(viewer.widget(), item,
                                     [this, command = command] { (viewer.*command)(); });
    }
}

void windowMain::Opening() {
    if (opened_)
        return;
    opened_ = true;
    // 1. Colour mode; a store that cannot answer leaves the default.
    colorMode = "Auto";
    if (auto* settings = settingsStore()) {
        try {
            colorMode = settings->Lookup("colorMode", "Auto");
        } catch (const std::exception&) {
        }
    }
    updateColorMode();
    // 2. Saved frame.
    restoreFrame();
    // 3. Title; the database's name is plain text, never markup.
    set_title(titleFor(path));
    labelTitle.set_text(get_title());
    // 4.
    positionLabels();
    // 5.
    makePageFile();
    // 6. Reader.
    ddb = DocumentationDatabase::create(path);
    ddb->Loaded = [this](DocumentationDatabase& sender) { onDatabaseLoaded(sender); };
    ddb->LoadFailed = [this](DocumentationDatabase& sender, const std::string& message) {
        onDatabaseLoadFailed(sender, message);
    };
    ddb->Start();
    // 7. Pictures are loaded now so that painting only draws them. Icons the renderer
    // cannot draw yet (not started, busy or reloading) come whenever it is ready again.
    iconsReady_ = TessaronSVG::WhenReady([this] { loadIcons(); });
    loadIcons();
    logo_ = Pictures::long_();
}

// Every window loads its pages against a base file of its own, in a fresh private folder
// below the pages folder: two windows never write over each other's page, and a link
// planted in the shared temporary folder is never followed.
void windowMain::makePageFile() {
    const AppConfig config = currentConfig();
    if (config.temporary.empty() || config.pagesIdentifier.empty())
        return;
    // The windows' folders go into one folder of the user's; where its name is taken (another
    // user's folder on a shared machine, a link, a file), each window's folder stands beside
    // it under a name of its own.
    const std::filesystem::path base = config.temporary / config.pagesIdentifier;
    std::string folder = FileSystem::ensurePrivateFolder(base) ? (base / "window-XXXXXX").string()
                                                               : base.string() + "-XXXXXX";
    if (!g_mkdtemp_full(folder.data(), 0700))
        return;
    pageFolder_ = folder;
    const std::filesystem::path file = pageFolder_ / "index.html";
    if (FileSystem::ensureEmptyFile(file))
        tempPath = file;
}

void windowMain::onDatabaseLoadFailed(DocumentationDatabase&, const std::string& message) {
    loadFailure_ = message;
    showWaitMessage(message);
}

// The wait panel says why it will wait no longer.
void windowMain::showWaitMessage(const std::string& message) {
    waitPulse_.disconnect();
    progressWait.hide();
    labelWait.set_line_wrap(true);
    labelWait.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    labelWait.set_single_line_mode(false);
    labelWait.set_ellipsize(Pango::ELLIPSIZE_NONE);
    labelWait.set_text(message);
    const Gdk::Rectangle frame = panelFrame(labelWait, kWaitPanel);
    setPanelFrame(labelWait, kWaitPanel, frame.get_x(), frame.get_y(), frame.get_width(), 120);
    positionLabels();
}

void windowMain::on_show() {
    // Keys go to the tree first, the head of the tab order. Left to itself, GTK would give
    // them to the first control from the top, the settings button above the tree.
    if (!get_focus())
        listCategories.grab_focus();
    Gtk::ApplicationWindow::on_show();
}

void windowMain::on_hide() {
    Closing();
    Gtk::ApplicationWindow::on_hide();
}

// Nothing reaches the window after this: the reader, the animators, the deferred calls
// and the timers are all let go or cancelled.
void windowMain::Closing() {
    if (closed_)
        return;
    closed_ = true;
    *alive_ = false;
    if (ddb) {
        ddb->Loaded = nullptr;
        ddb->LoadFailed = nullptr;
        ddb->Close();
        ddb.reset();
    }
    waitPulse_.disconnect();
    documentComplete_.disconnect();
    processEnded_.disconnect();
    searchRefresh_.cancel();
    iconsReady_.disconnect();
    detachAnimators();
    if (!pageFolder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(pageFolder_, ignored);
    }
}

void windowMain::detachAnimators() {
    if (panelAnimator) {
        panelAnimator->Detach();
        panelAnimator.reset();
    }
    if (searchAnimator) {
        searchAnimator->Detach();
        searchAnimator.reset();
    }
}

// Painters ask at every paint: the desktop's answer comes from the watch's cache, never
// from a bus call.
bool windowMain::isDark() const {
    return ColorMode::isDark(colorMode, darkMode_.isDark());
}

bool windowMain::Paint(const Cairo::RefPtr<Cairo::Context>& g) {
    ui::Graphics::setColor(g, isDark() ? Color(0x121212) : Color(0xFFFFFF));
    ui::Graphics::fillRectangle(g, 0, 0, layout_.get_allocated_width(),
                                layout_.get_allocated_height());
    return false;
}

bool windowMain::canvasLogo_Paint(const Cairo::RefPtr<Cairo::Context>& g) {
    const double W = canvasLogo.get_allocated_width();
    const double H = canvasLogo.get_allocated_height();
    ui::Graphics::setColor(g, Color(0x2596BE));
    ui::Graphics::fillRectangle(g, 0, 0, W, H);
    // A 1-point line at row y covers that row: cairo centres it half a point below.
    g->set_line_width(1);
    ui::Graphics::setColor(g, Color::rgb(0, 0, 0, 200));
    g->move_to(0, H - 2 + 0.5);
    g->line_to(W, H - 2 + 0.5);
    g->stroke();
    ui::Graphics::setColor(g, Color::rgb(255, 255, 255, 200));
    g->move_to(0, H - 1 + 0.5);
    g->line_to(W, H - 1 + 0.5);
    g->stroke();
    if (!logo_)
        return true;
    ui::Graphics::drawPictureFitted(g, logo_, W, H, 20);
    return true;
}

void windowMain::pages_Opening() {
    // Measured as the panels measure their frames: a panel not yet laid out still has its
    // design size, also when the window opened on a larger stored frame, and the lists
    // grow with it from there.
    const int height = pages.panel(kViewerPanel).currentHeight();
    const Gdk::Rectangle viewerFrame = panelFrame(viewer.widget(), kViewerPanel);
    setPanelFrame(viewer.widget(), kViewerPanel, viewerFrame.get_x(), viewerFrame.get_y(),
                  viewerFrame.get_width(), height);
    const Gdk::Rectangle resultsFrame = panelFrame(listSearchResults, kResultsPanel);
    setPanelFrame(listSearchResults, kResultsPanel, resultsFrame.get_x(), resultsFrame.get_y(),
                  resultsFrame.get_width(), pages.panel(kResultsPanel).currentHeight());
}

void windowMain::positionLabels() {
    const Gdk::Rectangle frame = layout_.frame(pages);
    const double L = frame.get_x(), T = frame.get_y(), W = frame.get_width(),
                 H = frame.get_height();
    const double c = T + H / 2;
    const auto cut = [](double value) { return static_cast<int>(std::trunc(value)); };

    const Gdk::Rectangle wait = panelFrame(labelWait, kWaitPanel);
    setPanelFrame(labelWait, kWaitPanel, cut(L), cut(c - wait.get_height()), cut(W),
                  wait.get_height());

    const Gdk::Rectangle bar = panelFrame(progressWait, kWaitPanel);
    setPanelFrame(progressWait, kWaitPanel, cut(L + (W - bar.get_width()) / 2),
                  cut(c + bar.get_height()), bar.get_width(), bar.get_height());

    // Where the box is now: on the home panel, or in the header once a search moved it.
    const Gdk::Rectangle box = layout_.contains(HomeSearch1) ? layout_.frame(HomeSearch1)
                                                             : panelFrame(HomeSearch1, kHomePanel);
    const Gdk::Rectangle instructions = panelFrame(labelInstructions, kHomePanel);
    const int instructionsTop = cut(c - (instructions.get_height() + box.get_height()) / 2.0);
    setPanelFrame(labelInstructions, kHomePanel, cut(L + 20), instructionsTop, cut(W - 40),
                  instructions.get_height());

    // Once the search has moved the box into the header it stays where it was put.
    if (!HomeSearch1.isFullWidth() && pages.panel(kHomePanel).contains(HomeSearch1)) {
        setPanelFrame(
            HomeSearch1, kHomePanel, std::max(cut(L), cut(L + (W - box.get_width()) / 2.0)),
            instructionsTop + instructions.get_height(), box.get_width(), box.get_height());
    }
}

// Window frame

void windowMain::window_Maximized() {
    isMaximized = true;
    isMinimized = false;
    updateBounds();
}

void windowMain::window_Minimized() {
    isMinimized = true;
}

void windowMain::window_Moved() {
    updateBounds();
}

void windowMain::window_Resized() {
    positionLabels();
    updateBounds();
}

void windowMain::window_Restored() {
    isMaximized = false;
    isMinimized = false;
    updateBounds();
}

namespace {
WindowFrameRecord::SizeLimits frameLimits() {
    return {windowMain::kMinimumWidth, windowMain::kMinimumHeight, windowMain::kMaximumWidth,
            windowMain::kMaximumHeight};
}
}  // namespace

// A record that cannot be read, or is damaged, is passed over: the window keeps its design
// frame.
void windowMain::restoreFrame() {
    auto* settings = settingsStore();
    if (!settings)
        return;
    std::optional<WindowFrameRecord> record;
    try {
        if (!settings->HasKey(WindowFrameRecord::kKey))
            return;
        if (const auto text = settings->Value(WindowFrameRecord::kKey))
            record = WindowFrameRecord::parse(*text);
    } catch (const std::exception&) {
        return;
    }
    if (!record)
        return;
    move(static_cast<int>(record->left), static_cast<int>(record->top));
    resize(static_cast<int>(record->openingWidth(frameLimits())),
           static_cast<int>(record->openingHeight(frameLimits())));
    moveToNearestDisplay();
    if (record->maximized)
        maximize();
}

// A store that refuses the write loses only this one record: the next move or resize
// writes the frame again.
void windowMain::updateBounds() {
    auto* settings = settingsStore();
    if (!settings || closed_)
        return;
    int left = 0, top = 0, width = 0, height = 0;
    get_position(left, top);
    get_size(width, height);
    const auto record = WindowFrameRecord::capture(left, top, width, height, isMaximized,
                                                   isMinimized, frameLimits());
    try {
        settings->Value(WindowFrameRecord::kKey, record.toJSON());
    } catch (const std::exception&) {
    }
}

void windowMain::moveToNearestDisplay() {
    int width = 0, height = 0;
    get_size(width, height);
    const auto placed = NearestDisplay::place(ui::DesktopDisplay::frameBounds(*this), width, height,
                                              ui::DesktopDisplay::availableAreas());
    if (placed)
        ui::DesktopDisplay::setFrameBounds(*this, *placed);
}

// Colour mode

void windowMain::updateColorMode() {
    colorMode = ColorMode::kAuto;
    if (auto* settings = settingsStore()) {
        try {
            colorMode = settings->Lookup(ColorMode::kKey, ColorMode::kAuto);
        } catch (const std::exception&) {
        }
    }
    const bool dark = isDark();
    ui::LabelStyle::setTextColor(labelBreadcrumb, Color(dark ? 0xEEEEEE : 0x222222));
    for (auto* label : {&labelInstructions, &labelTitle, &labelWait})
        ui::LabelStyle::setTextColor(*label, Color(dark ? 0xFFFFFE : 0x000001));
    rectHeader.FillColor(Color(dark ? 0x333333 : 0xEEEEEE));
    // The painters apply the rule again when they paint.
    queue_draw();
    listCategories.queue_draw();
    listSearchResults.queue_draw();
    viewer.executeJavaScript(PageBuilder::colorSchemeScript(dark));
    // The page's own background (Bootstrap's body colour) wherever the page has not drawn.
    viewer.setBackgroundColor(Color(dark ? 0x212529 : 0xFFFFFF));
}

namespace {
void styleHeaderButton(TessaronMaterialIconsButton& button, const char* icon) {
    button.BackgroundColor(Color(0x2596BE));
    button.BackgroundColorHover(
        TessaronColors::Lighten(button.BackgroundColor().value_or(Color(0x2596BE)), 25));
    button.IconType(TessaronMaterialIcons::IconTypes::Filled);
    button.IconCategory(TessaronMaterialIcons::IconCategories::Action);
    button.IconName(icon);
}
}  // namespace

void windowMain::buttonSettings_Opening(TessaronMaterialIconsButton& sender) {
    styleHeaderButton(sender, "settings");
}

void windowMain::buttonPrint_Opening(TessaronMaterialIconsButton& sender) {
    styleHeaderButton(sender, "print");
}

void windowMain::buttonSettings_Pressed(TessaronMaterialIconsButton& sender) {
    settingsMenu_.Chosen = [this](const std::string& caption, const std::string& tag) {
        settingsMenu_Chosen(caption, tag);
    };
    settingsMenu_.popup(sender, colorMode);
}

void windowMain::settingsMenu_Chosen(const std::string& caption, const std::string& tag) {
    if (closed_)
        return;
    if (caption == SettingsMenu::kAbout) {
        windowAbout about(currentConfig());
        ui::ModalLoop::run(about, this);
    } else if (caption == SettingsMenu::kCheckForUpdates) {
        if (App* app = App::instance()) {
            try {
                app->checkForUpdates();
            } catch (const std::exception& e) {
                ui::MessageBox::showError(std::string("The update check failed: ") + e.what(),
                                          this);
            }
        }
    } else if (caption == SettingsMenu::kWebSite) {
        if (const AppConfig config = currentConfig(); config.openUri)
            config.openUri(SettingsMenu::kWebSiteAddress);
    } else if (tag == SettingsMenu::kModeTag) {
        try {
            auto* settings = settingsStore();
            if (!settings)
                throw DatabaseException("The settings are not available.");
            settings->Value(ColorMode::kKey, caption);
        } catch (const std::exception& e) {
            ui::MessageBox::showError(
                std::string("The colour mode could not be saved: ") + e.what(), this);
            return;
        }
        updateColorMode();
    }
}

// Category tree

void windowMain::onDatabaseLoaded(DocumentationDatabase& sender) {
    loaded_ = true;
    waitPulse_.disconnect();
    CategoryTreeView::fill(listCategories, sender.Items);
    pages.SelectedPanelIndex(kHomePanel);
}

void windowMain::listCategories_RowExpanded(ui::HierarchicalListBox& sender, std::int64_t row) {
    CategoryTreeView::expand(sender, row);
}

void windowMain::listCategories_SelectionChanged(ui::HierarchicalListBox& sender) {
    if (ignoreSelection)
        return;
    const std::int64_t row = sender.SelectedRowIndex();
    if (row < 0)
        return;
    // A copy: what follows may change the rows.
    const std::any tag = sender.RowTagAt(row);
    if (const auto* section = std::any_cast<SectionRow>(&tag)) {
        const auto page = section->parentRef.lock();
        if (!page)
            return;
        scrollTarget = section->id;
        selectParent(page);
        viewer.executeJavaScript(PageBuilder::scrollToElementScript(section->id));
        return;
    }
    navigateTo(tag);
}

bool windowMain::listCategories_KeyDown(ui::HierarchicalListBox& sender, const std::string& key) {
    const std::int64_t row = sender.SelectedRowIndex();
    std::optional<CategoryTree::SelectedRow> selected;
    if (row >= 0) {
        const auto page = CategoryTreeView::pageAt(sender, row);
        selected =
            CategoryTree::SelectedRow{row, sender.LastRowIndex(), sender.RowExpandableAt(row),
                                      sender.RowExpandedAt(row), page && !page->Content.empty()};
    }
    const CategoryTree::KeyRule rule = CategoryTree::keyRule(key, selected);
    using Action = CategoryTree::KeyAction;
    switch (rule.action) {
        case Action::None:
            break;
        case Action::Collapse:
            sender.RowExpandedAt(row, false);
            break;
        case Action::Expand:
            sender.RowExpandedAt(row, true);
            break;
        case Action::SelectParent:
            selectParent(row);
            break;
        case Action::SelectPrevious:
            sender.SelectedRowIndex(row - 1);
            break;
        case Action::SelectNext:
            sender.SelectedRowIndex(row + 1);
            break;
        case Action::FocusViewer:
            viewer.widget().grab_focus();
            break;
    }
    return rule.handled;
}

bool windowMain::listCategories_PaintCellBackground(ui::HierarchicalListBox& sender,
                                                    ui::CellGraphics& g, std::int64_t row,
                                                    std::int64_t) {
    return CategoryTreeView::paintCellBackground(sender, g, row, isDark());
}

// Draws only the icons made beforehand (loadIcons): a paint never renders.
bool windowMain::listCategories_PaintCellText(ui::HierarchicalListBox& sender, ui::CellGraphics& g,
                                              std::int64_t row, std::int64_t column, double x,
                                              double y) {
    return CategoryTreeView::paintCellText(
        sender, g, row, column, x, y, isDark(),
        {iconFolderLight, iconFolderDark, iconItemLight, iconItemDark});
}

bool windowMain::listCategories_PaintDisclosureWidget(ui::HierarchicalListBox& sender,
                                                      ui::CellGraphics& g, std::int64_t row,
                                                      double& x, double& y, double& width,
                                                      double& height) {
    return CategoryTreeView::paintDisclosureWidget(sender, g, row, x, y, width, height, isDark());
}

// Renders the icons still missing and repaints the tree when one came. Before the SVG
// renderer is ready nothing comes back; its readiness (iconsReady_) calls this again.
void windowMain::loadIcons() {
    Cairo::RefPtr<Cairo::ImageSurface>* fields[] = {&iconFolderLight, &iconFolderDark,
                                                    &iconItemLight, &iconItemDark};
    static_assert(std::size(fields) == CategoryTree::kIcons.size());
    bool missing = false, rendered = false;
    // Each render runs the main loop while it waits, so the window may be gone after it.
    const std::weak_ptr<bool> stillHere = alive_;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (*fields[i])
            continue;
        const auto& icon = CategoryTree::kIcons[i];
        auto picture = TessaronFontAwesome::Render(TessaronFontAwesome::IconTypes::Solid, icon.name,
                                                   icon.color, 24, 24);
        if (const auto open = stillHere.lock(); !open || !*open)
            return;
        *fields[i] = picture;
        if (picture)
            rendered = true;
        else
            missing = true;
    }
    if (rendered)
        listCategories.queue_draw();
    if (missing)
        TessaronSVG::Initialize();  // starts the renderer when nobody has
}

// Page rendering

void windowMain::loadContent(const std::string& content) {
    // For "Auto" the dark rule gives the desktop's answer; the other modes name their value.
    const std::string colorModeValue = PageBuilder::colorModeValue(colorMode, isDark());
    viewer.loadPage(
        PageBuilder::standard().build(content, colorModeValue, HomeSearch1.SearchText()), tempPath);
    pages.SelectedPanelIndex(kViewerPanel);
}

void windowMain::viewer_DocumentComplete(const std::string&) {
    if (!scrollTarget.empty())
        viewer.executeJavaScript(PageBuilder::scrollToElementScript(scrollTarget));
    scrollTarget.clear();
}

// A web link opens in the desktop's browser instead of replacing the page, which offline
// would leave only an error page in its place.
bool windowMain::viewer_CancelLoad(const std::string& address) {
    if (!PageBuilder::opensInBrowser(address))
        return false;
    if (const AppConfig config = currentConfig(); config.openUri)
        config.openUri(address);
    return true;
}

void windowMain::buttonPrint_Pressed(TessaronMaterialIconsButton&) {
    viewer.print(true);
}

// Navigation

void windowMain::navigateTo(const std::any& target) {
    // Chosen again: back to the top, nothing reloaded. The page comes forward where the
    // results cover it, and a fold still under way no longer shows an earlier choice.
    if (Navigation::isShown(target, lastSelected) && !fromSearch) {
        if (lastSelected) {
            pendingKeyframe_.reset();
            showLoadedPage();
        }
        viewer.executeJavaScript(PageBuilder::backToTopScript());
        return;
    }
    selectItem(target);
    auto keyframe = std::make_shared<TessaronAnimatorKeyframe>("panelSwitch", 0);
    keyframe->Tag = target;
    if (Navigation::isShown(target, lastSelected)) {
        onPanelSwitchKeyframe(keyframe);
        return;
    }
    makePanelAnimator();
    // Folded to nothing, the content exchanged, grown back to the bottom of the window.
    const Gdk::Rectangle frame = layout_.frame(pages);
    // Once the search box sits in the header the panel's top is below it, also while the
    // first search still slides the panel down: the panel must not grow past the window.
    int top = frame.get_y();
    if (layout_.contains(HomeSearch1)) {
        const Gdk::Rectangle breadcrumb = layout_.frame(labelBreadcrumb);
        top =
            breadcrumb.get_y() + breadcrumb.get_height() + layout_.frame(HomeSearch1).get_height();
    }
    // Choices made while a fold runs queue their own keyframes behind it. Only the last
    // choice is shown: the earlier keyframes pass without effect, so they neither select
    // their rows again (which lost key presses) nor load pages nobody waits for.
    pendingKeyframe_ = keyframe;
    std::weak_ptr<bool> alive = alive_;
    panelAnimator->Resize(frame.get_width(), 0, 250, TessaronAnimator::Easings::SineOut)
        .AddKeyframe(keyframe)
        .Resize(frame.get_width(), layout_.currentHeight() - top, 250,
                TessaronAnimator::Easings::SineOut)
        .OnKeyframe([this, alive](const std::shared_ptr<TessaronAnimatorKeyframe>& reached) {
            if (!alive.lock() || reached != pendingKeyframe_)
                return;
            pendingKeyframe_.reset();
            onPanelSwitchKeyframe(reached);
        })
        .Play(true);
}

void windowMain::selectItem(const std::any& target) {
    ignoreSelection = true;
    // Cleared also when expanding a row fails.
    const std::shared_ptr<void> clear(nullptr, [this](void*) { ignoreSelection = false; });
    const auto node = Navigation::page(target);
    if (!node)
        return;
    // Each ancestor's children come after its own row, so each search starts there.
    std::int64_t from = 0;
    for (const auto& ancestor : Navigation::ancestors(node)) {
        const std::int64_t row = findItemIndex(ancestor, from);
        if (row < 0)
            continue;
        listCategories.RowExpandedAt(row, true);
        from = row;
    }
    const std::int64_t row = findItemIndex(node, from);
    if (row >= 0) {
        listCategories.SelectedRowIndex(row);
        listCategories.scrollToRow(row);
    }
}

std::int64_t windowMain::findItemIndex(const std::any& target) {
    return findItemIndex(target, 0);
}

std::int64_t windowMain::findItemIndex(const std::any& target, std::int64_t from) {
    const auto node = Navigation::page(target);
    if (!node)
        return -1;
    for (std::int64_t row = std::max<std::int64_t>(0, from); row <= listCategories.LastRowIndex();
         ++row) {
        if (Navigation::page(listCategories.RowTagAt(row)) == node)
            return row;
    }
    return -1;
}

std::string windowMain::getBreadcrumb(const std::shared_ptr<DocumentationObject>& node) {
    return Navigation::breadcrumb(node);
}

void windowMain::onPanelSwitchKeyframe(const std::shared_ptr<TessaronAnimatorKeyframe>& keyframe) {
    if (!keyframe || !keyframe->Tag.has_value())
        return;
    // A copy: what follows may replace the keyframe's tag.
    const std::any target = keyframe->Tag;
    if (const auto node = Navigation::page(target)) {
        selectItem(target);
        labelBreadcrumb.set_text(getBreadcrumb(node));
        if (Navigation::showsPage(*node)) {
            loadContent(node->Content);
            buttonPrint.show();
            pages.SelectedPanelIndex(kViewerPanel);
            toSearchPanel = false;
            lastSelected = node;
        } else {
            buttonPrint.hide();
            scrollTarget.clear();
            pages.SelectedPanelIndex(kHomePanel);
            lastSelected = nullptr;
        }
    } else if (const auto panel = Navigation::panel(target)) {
        labelBreadcrumb.set_text(Navigation::searchCaption(HomeSearch1.SearchText()));
        pages.SelectedPanelIndex(static_cast<int>(*panel));
        buttonPrint.hide();
    }
    if (toSearchPanel)
        executeSearch();
}

void windowMain::selectParent(const std::shared_ptr<DocumentationObject>& page) {
    if (!page)
        return;
    // The section's page is the last choice, also over a fold still under way.
    pendingKeyframe_.reset();
    if (page != lastSelected) {
        lastSelected = page;
        loadContent(page->Content);
    }
    // Loaded before, it may lie behind the results: it comes forward as it stands.
    showLoadedPage();
}

void windowMain::showLoadedPage() {
    pages.SelectedPanelIndex(kViewerPanel);
    labelBreadcrumb.set_text(getBreadcrumb(lastSelected));
    buttonPrint.show();
    toSearchPanel = false;
}

void windowMain::selectParent(std::int64_t row) {
    if (row < 0 || row > listCategories.LastRowIndex())
        return;
    const std::any& tag = listCategories.RowTagAt(row);
    std::shared_ptr<DocumentationObject> parent;
    if (const auto node = Navigation::page(tag))
        parent = node->ParentRef.lock();
    else if (const auto* section = std::any_cast<SectionRow>(&tag))
        parent = section->parentRef.lock();
    if (!parent)
        return;
    std::int64_t found = -1;
    for (std::int64_t above = row - 1; above >= 0; --above) {
        if (Navigation::page(listCategories.RowTagAt(above)) == parent) {
            found = above;
            break;
        }
    }
    // With nothing shown, the tree's handler folds to the parent even when its page is shown.
    lastSelected = nullptr;
    listCategories.SelectedRowIndex(found);
}

// Search

// The page panel's animator, shared by the panel switch and the first search.
void windowMain::makePanelAnimator() {
    if (!panelAnimator)
        panelAnimator = TessaronAnimatorControl::create(TessaronAnimatorFrameTarget::create(pages));
}

void windowMain::HomeSearch1_EnterPressed(HomeSearch& sender) {
    searchRefresh_.cancel();
    if (Text::trim(sender.SearchText()).empty())
        return;
    toSearchPanel = false;

    // The box already sits in the header: search again when it makes a difference.
    if (layout_.contains(HomeSearch1)) {
        if (pages.SelectedPanelIndex() != kResultsPanel || HomeSearch1.isChanged) {
            toSearchPanel = true;
            navigateTo(std::int64_t{kResultsPanel});
        }
        HomeSearch1.isChanged = false;
        return;
    }

    // The first search moves the box out of the home panel into the header, below the
    // breadcrumb, and the page panel gives up the box's height.
    const Gdk::Rectangle box = panelFrame(HomeSearch1, kHomePanel);
    pages.panel(kHomePanel).remove(HomeSearch1);
    layout_.put(HomeSearch1, box.get_x(), box.get_y(), box.get_width(), box.get_height(), kLeftTop);
    const Gdk::Rectangle breadcrumb = layout_.frame(labelBreadcrumb);
    const int N = breadcrumb.get_y() + breadcrumb.get_height();
    const Gdk::Rectangle panel = layout_.frame(pages);
    // Down to the window's bottom edge: a fold under way makes the panel's own height
    // a passing value.
    const int panelHeight = layout_.currentHeight() - (N + box.get_height());

    if (TessaronColors::MacOS::IsReducedMotion()) {
        layout_.setFrame(HomeSearch1, breadcrumb.get_x(), N, breadcrumb.get_width(),
                         box.get_height());
        layout_.setLocks(HomeSearch1, kLeftTopRight);
        HomeSearch1.isFullWidth(true);
        HomeSearch1.SetFocus();
        layout_.setFrame(pages, panel.get_x(), N + box.get_height(), panel.get_width(),
                         panelHeight);
        if (HomeSearch1.isChanged)
            executeSearch();
    } else {
        constexpr auto kEasing = TessaronAnimator::Easings::SineOut;
        if (!searchAnimator)
            searchAnimator =
                TessaronAnimatorContainer::create(TessaronAnimatorFrameTarget::create(HomeSearch1));
        // The box slides up, then widens and slides left at once.
        std::weak_ptr<bool> alive = alive_;
        searchAnimator->Move(box.get_x(), N, 375, kEasing)
            .AddKeyframe(std::string(), 0)
            .Resize(breadcrumb.get_width(), box.get_height(), 375, kEasing)
            .Move(breadcrumb.get_x(), N, 375, kEasing)
            .OnComplete([this, alive](TessaronAnimatorContainer& animator) {
                if (const auto open = alive.lock(); open && *open)
                    onSearchAnimComplete(animator);
            })
            .Play(true);
        makePanelAnimator();
        panelAnimator->Move(panel.get_x(), N + box.get_height(), 750, kEasing)
            .Resize(panel.get_width(), panelHeight, 750, kEasing)
            .Play(true);
    }
    HomeSearch1.isChanged = false;
}

void windowMain::HomeSearch1_TextChanged(HomeSearch&) {
    searchRefresh_.cancel();
    if (pages.SelectedPanelIndex() != kViewerPanel)
        return;
    // A page too large to highlight would come back the same, at the cost of a whole load.
    if (lastSelected && !PageBuilder::highlights(lastSelected->Content))
        return;
    std::weak_ptr<bool> alive = alive_;
    searchRefresh_ = DeferredCall::schedule(750, [this, alive] {
        if (const auto open = alive.lock(); open && *open)
            onSearchTextChanged();
    });
}

// The shown page is built again, so that its highlights follow the search text.
void windowMain::onSearchTextChanged() {
    if (pages.SelectedPanelIndex() != kViewerPanel)
        return;
    fromSearch = true;
    navigateTo(lastSelected);
    fromSearch = false;
}

void windowMain::onSearchAnimComplete(TessaronAnimatorContainer&) {
    HomeSearch1.isFullWidth(true);
    layout_.setLocks(HomeSearch1, kLeftTopRight);
    HomeSearch1.SetFocus();
    executeSearch();
}

void windowMain::executeSearch() {
    listSearchResults.RemoveAllRows();
    if (ddb && !search_)
        search_ = std::make_unique<DocumentationSearch>(ddb->Items);
    if (search_) {
        for (auto& hit : search_->search(HomeSearch1.SearchText())) {
            listSearchResults.AddRow({});
            listSearchResults.RowTagAt(listSearchResults.LastAddedRowIndex(), std::move(hit.node));
        }
    }
    if (pages.SelectedPanelIndex() != kResultsPanel)
        pages.SelectedPanelIndex(kResultsPanel);
    // The results cover the page: no tree row stays chosen, for a click on a chosen row
    // chooses nothing, and the shown page's row must bring the page forward.
    listCategories.SelectedRowIndex(-1);
}

bool windowMain::listSearchResults_PaintCellBackground(ui::HierarchicalListBox& sender,
                                                       ui::CellGraphics& g, std::int64_t row,
                                                       std::int64_t) {
    SearchResultRow::paintBackground(g, row, sender.RowSelectedAt(row), isDark());
    return true;
}

bool windowMain::listSearchResults_PaintCellText(ui::HierarchicalListBox& sender,
                                                 ui::CellGraphics& g, std::int64_t row,
                                                 std::int64_t, double, double) {
    if (row < 0 || row > sender.LastRowIndex())
        return false;
    if (const auto* page =
            std::any_cast<std::shared_ptr<DocumentationObject>>(&sender.RowTagAt(row));
        page && *page) {
        SearchResultRow::paintText(g, **page, sender.RowSelectedAt(row), isDark());
    }
    return true;
}

void windowMain::listSearchResults_SelectionChanged(ui::HierarchicalListBox& sender) {
    listCategories.SelectedRowIndex(-1);
    const std::int64_t row = sender.SelectedRowIndex();
    if (row < 0)
        return;
    lastSelected.reset();
    navigateTo(sender.RowTagAt(row));
}

}  // namespace tsd
