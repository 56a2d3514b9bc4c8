#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/AppConfig.h"
#include "components/TessaronBadge.h"
#include "toolkit/HttpDownload.h"
#include "toolkit/WorkFile.h"
#include "toolkit/ui/FrameLayout.h"

namespace tsd {

// Offers a newer build: the running and the offered version, the change list, and
// Download / Cancel. Download fetches the package into a work file of the download folder
// and, once it has fully arrived with status 200, gives it the package's name, opens it
// with the desktop's handler and quits the program with exit code 0. Whatever else ends
// the transfer removes the work file: the folder never holds a partial package or an
// error page under the package's name, and a whole package kept there from before stays
// as it was. Shown modally by the update check.
class UpdaterWindow : public Gtk::Window {
  public:
    static constexpr const char* kCancel = "Cancel";
    static constexpr const char* kDownload = "Download";
    static constexpr const char* kDownloadError = "Error locating download file.";
    static constexpr const char* kNewVersion = "New Version: %version%";
    static constexpr const char* kQuitUpdate =
        "%AppName% will quit and open the update package when the download is complete.";
    static constexpr const char* kUpdateMessage = "There is an update available";
    static constexpr const char* kYourVersion = "Your Version: %version%";
    static constexpr const char* kRetrieveError = "Unable to retrieve new version.";

    // `config` gives the temporary folder, the HTTP settings and the desktop's file
    // opener; `quit` ends the program with an exit code.
    UpdaterWindow(const std::string& newVersion, const std::string& changes,
                  const std::string& downloadURL, const std::string& appName,
                  Glib::RefPtr<Gdk::Pixbuf> logo,
                  std::optional<std::filesystem::path> downloadLocation, bool useActualFilename,
                  const AppConfig& config, std::function<void(int exitCode)> quit);
    ~UpdaterWindow() override;

    bool canceled = false;
    std::int64_t CurrentMapVersion = 0;

    // True once the package has been opened and the program asked to quit.
    bool quitRequested() const { return quitRequested_; }
    // The page shown on the right: 0 the change list, 1 the download progress.
    int pagePanelValue() const;
    // Where the package is saved once Download was pressed: in the download folder, or in
    // a private folder of this user when that one is not.
    const std::filesystem::path& packageFile() const { return target_; }

    Gtk::DrawingArea Rectangle1;
    Gtk::Label labelCurrentVersion;
    Gtk::Label labelNewVersion;
    HttpDownload DownloadSocket;
    Gtk::Label UpdateLabel;
    Gtk::ProgressBar DownloadProgress;
    Gtk::Label DownloadLabel;
    Gtk::TextView ChangesArea;

  protected:
    void on_realize() override;

  private:
    void createControls();
    bool canvasTop_Paint(const Cairo::RefPtr<Cairo::Context>& cr);
    bool canvasLogo_Paint(const Cairo::RefPtr<Cairo::Context>& cr);
    bool window_KeyDown(GdkEventKey* event);
    void setPointer(TessaronBadge& badge, const char* cursor);
    void DownloadSocket_ReceivingProgressed(std::int64_t bytesReceived, std::int64_t totalBytes);
    void DownloadSocket_FileReceived(unsigned status);
    void DownloadSocket_Error();

    void beginDownload();
    void doCancel();
    void failDownload();
    void leavePackageFolder();
    bool LaunchInstaller(const std::filesystem::path& file);

    ui::FrameLayout layout_{600, 448};
    Gtk::DrawingArea canvasTop;
    TessaronBadge buttonDownload;
    TessaronBadge buttonCancel;
    Gtk::DrawingArea canvasLogo;
    Gtk::Stack PagePanel1;
    ui::FrameLayout panelChanges_{365, 448};
    ui::FrameLayout panelProgress_{365, 448};
    Gtk::ScrolledWindow changesScroller_;

    bool isConnected = false;
    std::filesystem::path mDownloadLocation;
    std::string mDownloadURL;
    Glib::RefPtr<Gdk::Pixbuf> mLogo;
    bool mUseActualFilename = false;

    AppConfig config_;
    std::function<void(int)> quit_;
    // The download label's text while a transfer runs, with the application's name.
    std::string downloadLabelText_;
    std::filesystem::path packageFolder_;
    WorkFile workFile_;
    std::filesystem::path target_;
    bool quitRequested_ = false;
};

}  // namespace tsd
