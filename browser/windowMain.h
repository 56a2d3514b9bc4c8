#pragma once

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <any>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/DocumentationObject.h"
#include "browser/DocumentationSearch.h"
#include "browser/HomeSearch.h"
#include "browser/SettingsMenu.h"
#include "components/TessaronMaterialIconsButton.h"
#include "components/TessaronSVG.h"
#include "toolkit/DeferredCall.h"
#include "toolkit/ui/DarkModeWatch.h"
#include "toolkit/ui/FrameLayout.h"
#include "toolkit/ui/HierarchicalListBox.h"
#include "toolkit/ui/HtmlViewer.h"
#include "toolkit/ui/PagePanel.h"
#include "toolkit/ui/Rectangle.h"

namespace tsd {

class DocumentationDatabase;
class TessaronAnimatorContainer;
class TessaronAnimatorControl;
class TessaronAnimatorKeyframe;

// The documentation browser: one window showing one documentation database. The tree of
// pages on the left, a header with the title, the breadcrumb and two buttons, and below
// it a stack of four panels: wait, home (instructions and search box), viewer and
// search results.
class windowMain : public Gtk::ApplicationWindow {
  public:
    // The panels of `pages`, by number.
    enum Panel : int { kWaitPanel = 0, kHomePanel = 1, kViewerPanel = 2, kResultsPanel = 3 };
    static constexpr int kMinimumWidth = 950;
    static constexpr int kMinimumHeight = 675;
    static constexpr int kMaximumWidth = 32000;
    static constexpr int kMaximumHeight = 32000;

    // The window for the database file `path`; it opens (reads its settings, makes its
    // page file and starts its reader) when it is first shown.
    explicit windowMain(std::filesystem::path path);
    ~windowMain() override;

    // Makes a browser window for `databaseFile` and shows it. The window lives on its own
    // and is destroyed once it has been closed; the caller keeps no reference.
    static windowMain* open(const std::filesystem::path& databaseFile);

    const std::filesystem::path& databaseFile() const { return path; }
    // The page base file; empty before the window has opened or when it could not be made.
    const std::filesystem::path& pageFile() const { return tempPath; }
    // The reader's announced failure, empty while none came.
    const std::string& loadFailure() const { return loadFailure_; }
    // True from the reader's Loaded on.
    bool isLoaded() const { return loaded_; }
    bool isClosed() const { return closed_; }

    // The dark rule: "Dark", or "Auto" while the desktop is dark.
    bool isDark() const;

    // Places the wait and home panel content on the page panel.
    void positionLabels();

    // Navigation (a target is a std::shared_ptr<DocumentationObject> or a panel number as
    // std::int64_t).
    void navigateTo(const std::any& target);
    void selectItem(const std::any& target);
    std::int64_t findItemIndex(const std::any& target);
    // The first row from `from` on whose tag is the target's page.
    std::int64_t findItemIndex(const std::any& target, std::int64_t from);
    std::string getBreadcrumb(const std::shared_ptr<DocumentationObject>& node);
    void onPanelSwitchKeyframe(const std::shared_ptr<TessaronAnimatorKeyframe>& keyframe);
    void selectParent(const std::shared_ptr<DocumentationObject>& page);
    void selectParent(std::int64_t row);

    // Controls, in the order they are made.
    ui::Rectangle rectHeader;
    Gtk::Label labelBreadcrumb;
    Gtk::Label labelTitle;
    TessaronMaterialIconsButton buttonSettings;
    TessaronMaterialIconsButton buttonPrint;
    ui::HierarchicalListBox listCategories{28};
    ui::PagePanel pages{4, 653, 633};
    Gtk::Label labelWait;
    ui::HtmlViewer viewer;
    Gtk::Label labelInstructions;
    Gtk::ProgressBar progressWait;
    HomeSearch HomeSearch1;
    ui::HierarchicalListBox listSearchResults{50};
    Gtk::DrawingArea canvasLogo;

    // The layout that places the controls below the menu bar.
    ui::FrameLayout& layout() { return layout_; }

    // State shared by the window's parts.
    bool ignoreSelection = false;

  protected:
    void on_show() override;
    void on_hide() override;

  private:
    // A control event's handler: the window's method of the same arguments.
    template <class Result, class... Args>
    auto handler(Result (windowMain::*method)(Args...)) {
        return [this, method](Args... args) -> Result {
            return (this->*method)(std::forward<Args>(args)...);
        };
    }

    // Window.
    void Opening();
    void Closing();
    bool Paint(const Cairo::RefPtr<Cairo::Context>& g);
    bool canvasLogo_Paint(const Cairo::RefPtr<Cairo::Context>& g);
    void pages_Opening();
    void makeControls();
    void makePageFile();
    void onDatabaseLoadFailed(DocumentationDatabase& sender, const std::string& message);
    void showWaitMessage(const std::string& message);
    void setPanelFrame(Gtk::Widget& control, int panel, int left, int top, int width, int height);
    Gdk::Rectangle panelFrame(Gtk::Widget& control, int panel);
    void registerEditCommands();
    void detachAnimators();

    // Window frame.
    void window_Maximized();
    void window_Minimized();
    void window_Moved();
    void window_Resized();
    void window_Restored();
    void restoreFrame();
    void updateBounds();
    void moveToNearestDisplay();

    // Colour mode.
    void updateColorMode();
    void buttonSettings_Opening(TessaronMaterialIconsButton& sender);
    void buttonSettings_Pressed(TessaronMaterialIconsButton& sender);
    void buttonPrint_Opening(TessaronMaterialIconsButton& sender);
    void settingsMenu_Chosen(const std::string& caption, const std::string& tag);

    // Category tree.
    void onDatabaseLoaded(DocumentationDatabase& sender);
    void listCategories_RowExpanded(ui::HierarchicalListBox& sender, std::int64_t row);
    void listCategories_SelectionChanged(ui::HierarchicalListBox& sender);
    bool listCategories_KeyDown(ui::HierarchicalListBox& sender, const std::string& key);
    bool listCategories_PaintCellBackground(ui::HierarchicalListBox& sender, ui::CellGraphics& g,
                                            std::int64_t row, std::int64_t column);
    bool listCategories_PaintCellText(ui::HierarchicalListBox& sender, ui::CellGraphics& g,
                                      std::int64_t row, std::int64_t column, double x, double y);
    bool listCategories_PaintDisclosureWidget(ui::HierarchicalListBox& sender, ui::CellGraphics& g,
                                              std::int64_t row, double& x, double& y, double& width,
                                              double& height);
    void loadIcons();

    // Page rendering.
    void loadContent(const std::string& content);
    void viewer_DocumentComplete(const std::string& address);
    bool viewer_CancelLoad(const std::string& address);
    void buttonPrint_Pressed(TessaronMaterialIconsButton& sender);

    // Search.
    void HomeSearch1_EnterPressed(HomeSearch& sender);
    void HomeSearch1_TextChanged(HomeSearch& sender);
    void onSearchTextChanged();
    void onSearchAnimComplete(TessaronAnimatorContainer& sender);
    void executeSearch();
    void makePanelAnimator();
    // Brings the loaded page (lastSelected) in front, with its breadcrumb and print button.
    void showLoadedPage();
    bool listSearchResults_PaintCellBackground(ui::HierarchicalListBox& sender, ui::CellGraphics& g,
                                               std::int64_t row, std::int64_t column);
    bool listSearchResults_PaintCellText(ui::HierarchicalListBox& sender, ui::CellGraphics& g,
                                         std::int64_t row, std::int64_t column, double x, double y);
    void listSearchResults_SelectionChanged(ui::HierarchicalListBox& sender);

    // State.
    std::filesystem::path path;
    std::string colorMode;
    std::shared_ptr<DocumentationDatabase> ddb;
    std::filesystem::path tempPath;
    std::shared_ptr<DocumentationObject> lastSelected;
    std::string scrollTarget;
    bool fromSearch = false;
    bool toSearchPanel = false;
    bool isMaximized = false;
    bool isMinimized = false;
    Cairo::RefPtr<Cairo::ImageSurface> iconFolderDark;
    Cairo::RefPtr<Cairo::ImageSurface> iconFolderLight;
    Cairo::RefPtr<Cairo::ImageSurface> iconItemDark;
    Cairo::RefPtr<Cairo::ImageSurface> iconItemLight;
    std::shared_ptr<TessaronAnimatorControl> panelAnimator;
    std::shared_ptr<TessaronAnimatorContainer> searchAnimator;
    // The keyframe of the last navigation whose fold has not reached it yet.
    std::shared_ptr<TessaronAnimatorKeyframe> pendingKeyframe_;

    ui::FrameLayout layout_{886, 676};
    // The desktop's light or dark preference, kept current without asking at every paint.
    ui::DarkModeWatch darkMode_;
    Glib::RefPtr<Gdk::Pixbuf> logo_;    // loaded at opening, only drawn while painting
    std::filesystem::path pageFolder_;  // the window's own folder of tempPath
    std::string loadFailure_;
    bool opened_ = false;
    bool loaded_ = false;
    bool closed_ = false;
    sigc::connection waitPulse_;
    sigc::connection documentComplete_;
    sigc::connection processEnded_;
    DeferredCall searchRefresh_;
    TessaronSVG::ReadyListener iconsReady_;
    SettingsMenu settingsMenu_;
    // The loaded tree's texts folded for searching, made at the first search.
    std::unique_ptr<DocumentationSearch> search_;
    // Calls that reach the window later (renderer callbacks, deferred calls) hold only
    // this, and do nothing once the window has closed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tsd
