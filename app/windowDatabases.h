#pragma once

#include <gtkmm/applicationwindow.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/spinner.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/AppConfig.h"
#include "app/DatabaseDownloadQueue.h"
#include "app/ReleaseCatalogue.h"
#include "app/ReleaseList.h"
#include "components/TessaronBadge.h"
#include "toolkit/ui/FrameLayout.h"

namespace tsd {

// The release catalogue window: every published documentation release beside the
// databases already stored, chosen, downloaded, extracted and opened in browser windows.
class windowDatabases : public Gtk::ApplicationWindow {
  public:
    explicit windowDatabases(const AppConfig& config);
    ~windowDatabases() override;

    // Fills the list from the catalogue and the local database folder.
    void reloadDatabases();
    // The entry `name` of the local database folder (created when missing), or none.
    std::optional<std::filesystem::path> getLocalPath(const std::string& name) const;
    bool localFileExists(const std::string& name) const;

    // Opens a browser window for every selected stored row, in row order; at the first
    // selected row that is not stored, hands the selection to the download queue.
    void launchSelected();
    // Queues the selected rows whose databases are not stored and starts the downloads;
    // sets no pending launch. Refused while a launch walks or the queue runs.
    void downloadSelected();
    // Ends the downloads at once, as the application does when it ends: the running
    // download is dropped and its work file removed, and a launch opens nothing more.
    void cancelDownloads();

    // The row menu that the last contextual click opened (none before the first).
    Gtk::Menu* rowMenu() { return rowMenu_.get(); }
    DatabaseDownloadQueue& downloadQueue() { return downloads_; }
    // The pending launch: the row at which a launch waits for the downloads, or -1.
    std::int64_t pendingLaunch() const { return launchAfterDownload; }

    Gtk::Spinner ProgressWheel1;
    ReleaseList listVersions;
    Gtk::Label Label1;
    TessaronBadge buttonContinue;

  protected:
    void on_show() override;
    bool on_delete_event(GdkEventAny* event) override;

  private:
    void setTitlebar() {}
    // Runs reloadDatabases once the window has been drawn, the first time it is shown.
    void reloadWhenDrawn();
    void reloadNow();
    // The window manager shows a close button only, and none while downloading.
    void applyTitleButtons();
    // Opens the stored selected rows; at the first selected row that is not stored, hands
    // the selection to the queue when `downloadMissing` (a new launch), else passes it over
    // (the launch resumed after the downloads). Answers the first selected row that was not
    // stored, or -1. Refused while the window is busy.
    std::int64_t launchRows(bool downloadMissing);
    std::int64_t walkRows(bool downloadMissing);
    // Queues the selected rows that are not stored and starts the queue; a launch waiting
    // for the downloads becomes pending at `launchRow` only once the queue has started.
    // Answers whether it started.
    bool startDownloads(std::optional<std::int64_t> launchRow);
    // The window takes no input of its own while a launch walks or the queue runs.
    bool busy() const { return launching_ || downloads_.running(); }
    // A database that was listed as stored here alone is gone, or is no longer a file:
    // says so, naming it, and reads the list anew. `name` is taken by value, since reading
    // the list anew drops the row it came from.
    void databaseGone(std::string name);
    void listVersions_SelectionChanged();
    void listVersions_DoublePressed();
    void listVersions_KeyUp();
    void listVersions_ContextualClick(double x, double y, const GdkEvent* trigger);
    void rowMenu_Chosen(const std::string& item, std::int64_t row, const std::string& name);
    void buttonContinue_Pressed();
    void buttonContinue_MouseEnter();
    void buttonContinue_MouseExit();
    // The list and Continue refuse input; the list's keyboard focus is noted.
    void holdInput();
    // The list and Continue take input again, and the list gets back its focus.
    void releaseInput(bool continueEnabled);
    // Downloading: besides the list and Continue, the window cannot be closed.
    void setBusy(bool busy);
    void onDownloadsEnded(bool finished);

    ReleaseCatalogue catalogue_;
    DatabaseDownloadQueue downloads_;
    std::int64_t launchAfterDownload = -1;
    // The database files that the current launch has opened.
    std::set<std::filesystem::path> launched_;
    // An archive was extracted since the queue was last filled.
    bool storedInRun_ = false;
    // A launch is opening its windows. Opening one may run a nested main loop, which
    // would otherwise hand the window input in the middle of the walk.
    bool launching_ = false;
    // The launch under way was ended with the downloads: it opens no further window.
    bool launchStopped_ = false;
    // The list had the keyboard focus when it last stopped taking input.
    bool refocus_ = false;
    bool opened_ = false;
    bool reloadPending_ = false;
    sigc::connection firstDraw_;
    sigc::connection reloadLater_;
    sigc::connection reloadFallback_;
    ui::FrameLayout layout_{664, 412};
    std::unique_ptr<Gtk::Menu> rowMenu_;
};

}  // namespace tsd
