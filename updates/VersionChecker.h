#pragma once

#include <gdkmm/pixbuf.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/AppConfig.h"
#include "app/AppVersion.h"

namespace tsd {

// One update check: reads the update feed and offers a build newer than the running one
// in the modal update window. Made, set up, run once and released by the application.
class VersionChecker {
  public:
    // `serverAddress` is the update base address without a trailing "/"; `config` gives
    // the HTTP settings and the desktop services the update window uses; `quit` ends the
    // program once a downloaded package has been opened.
    VersionChecker(std::string appName, std::string serverAddress, Glib::RefPtr<Gdk::Pixbuf> logo,
                   const AppConfig& config, std::function<void(int exitCode)> quit);

    // Where the update window saves the package; the temporary folder when none. Examined
    // only when Download is pressed: when it is not a private folder of this user, the
    // window saves in a new private folder in the temporary folder instead.
    std::optional<std::filesystem::path> DownloadLocation;
    // Save the package under the last part of its address instead of a fixed name.
    bool UseActualFilename = false;
    // The release stage whose feed is read (2 reads the beta feed): the running build's,
    // unless a test checks as another stage would.
    int stageCode = AppVersion::StageCode;

    // Returns when the check has ended, after any update window has closed. Unless
    // `silent`, says so when there is nothing newer or the feed cannot be read. Errors
    // other than network and XML errors reach the caller.
    void CheckForNewVersion(bool silent);

    // True when an update window opened the package and asked the program to quit.
    bool quitRequested() const { return quitRequested_; }

    // The feed's path below the update base address for a release stage.
    static std::string feedPath(int stageCode);

  private:
    void showUpToDate() const;

    std::string mAppName;
    std::string mServerAddress;
    Glib::RefPtr<Gdk::Pixbuf> mLogo;
    AppConfig config_;
    std::function<void(int)> quit_;
    bool quitRequested_ = false;
};

}  // namespace tsd
