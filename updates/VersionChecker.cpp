/*
 * Fetches the update feed for the configured release stage and, for each entry whose build is
 * above the running one, runs the update window modally until it closes. A network or XML failure
 * ends the check with no window, showing the up-to-date message unless `silent`. Once a window
 * reports that the package was opened and quit was requested, the remaining entries are skipped.
 */
#include "updates/VersionChecker.h"

#include "app/AppVersion.h"
#include "toolkit/HttpClient.h"
#include "toolkit/RuntimeException.h"
#include "toolkit/ui/MessageBox.h"
#include "toolkit/ui/ModalLoop.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdaterWindow.h"

namespace tsd {

VersionChecker::VersionChecker(std::string appName, std::string serverAddress,
                               Glib::RefPtr<Gdk::Pixbuf> logo, const AppConfig& config,
                               std::function<void(int)> quit)
    : mAppName(std::move(appName)),
      mServerAddress(std::move(serverAddress)),
      mLogo(std::move(logo)),
      config_(config),
      quit_(std::move(quit)) {}

std::string VersionChecker::feedPath(int stageCode) {
    // Stage code 2 selects the beta feed; every other code, unknown ones included, selects the
    // main feed.
    return stageCode == 2 ? "/beta/applications.xml" : "/applications.xml";
}

void VersionChecker::showUpToDate() const {
    ui::MessageBox::show("You have the most recent version of " + mAppName + ".");
}

void VersionChecker::CheckForNewVersion(bool silent) {
    std::vector<UpdateFeed::Entry> entries;
    try {
        // Whatever the status, the body is the feed; an error page is simply not a feed.
        const auto response = HttpClient::get(mServerAddress + feedPath(stageCode), config_.http);
        entries = UpdateFeed::read(response.body, mAppName);
    } catch (const NetworkException&) {
        if (!silent)
            showUpToDate();
        return;
    } catch (const XMLException&) {
        if (!silent)
            showUpToDate();
        return;
    }

    for (const auto& entry : entries) {
        if (AppVersion::NonReleaseVersion < entry.build) {
            // The window lives only for this iteration, so each newer entry gets its own window,
            // shown one after another.
            UpdaterWindow window(entry.versionText(), entry.changes, entry.downloadURL, mAppName,
                                 mLogo, DownloadLocation, UseActualFilename, config_, quit_);
            ui::ModalLoop::run(window);
            if (window.quitRequested()) {
                // The package is open and the program is ending: offer nothing more.
                quitRequested_ = true;
                return;
            }
        } else if (!silent) {
            showUpToDate();
        }
    }
}

}  // namespace tsd
