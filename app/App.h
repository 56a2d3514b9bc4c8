#pragma once

#include <glibmm/datetime.h>
#include <gtkmm/application.h>

#include <memory>
#include <vector>

#include "app/AppConfig.h"
#include "app/AppVersion.h"
#include "app/MainMenuBar.h"
#include "app/TessaronSettings.h"
#include "app/windowDatabases.h"
#include "toolkit/GLibDeleters.h"

namespace tsd {

// The application object: one per process, reached through App::instance(). When the
// application opens it opens the settings store, runs a silent update check to its end and
// then shows the release catalogue window, which it creates once and keeps.
class App : public Gtk::Application {
  public:
    static constexpr std::int64_t MajorVersion = AppVersion::MajorVersion;
    static constexpr std::int64_t MinorVersion = AppVersion::MinorVersion;
    static constexpr std::int64_t BugVersion = AppVersion::BugVersion;
    static constexpr std::int64_t NonReleaseVersion = AppVersion::NonReleaseVersion;
    static constexpr std::int64_t StageCode = AppVersion::StageCode;
    static constexpr const char* Version = AppVersion::Version;
    static constexpr const char* kAppName = "TessaronSuite Documentation Viewer";

    // `config` names the server, the folders and the desktop services; tests make the
    // application non-unique so that it never meets another instance.
    static Glib::RefPtr<App> create(const AppConfig& config,
                                    Gio::ApplicationFlags flags = Gio::APPLICATION_FLAGS_NONE);
    ~App() override;

    // The application object; none before it is made and after it is gone.
    static App* instance();

    // The build moment, 2025-03-09 03:54:00 UTC, in the local time zone; a new value on
    // every call.
    static Glib::DateTime BuildDateTime();

    // The release catalogue window, made by the first showDatabaseWindow and kept.
    std::unique_ptr<windowDatabases> databaseWindow;
    // The settings store; none when it could not be opened.
    std::unique_ptr<TessaronSettings> settings;

    // Checks for a newer build silently; returns when the check, with any update window
    // it showed, has ended. Errors reach the caller.
    void checkForUpdates();

    const AppConfig& config() const { return config_; }
    MainMenuBar* menuBar() { return menuBar_.get(); }
    // Ends the program with `exitCode` once control is back in the main loop; nothing more
    // is shown after this.
    void quitWithExitCode(int exitCode);
    bool quitting() const { return quitting_; }
    int exitCode() const { return exitCode_; }
    // The application's windows on screen; a closed catalogue window is not counted.
    int windowCount() const;

    // Event handlers.
    void Opening();
    void Activated();
    bool CancelClosing();
    void Closing();
    bool FileNew();

  protected:
    App(const AppConfig& config, Gio::ApplicationFlags flags);
    void on_startup() override;
    void on_activate() override;
    void on_window_added(Gtk::Window* window) override;

  private:
    void showDatabaseWindow();
    bool FileQuit();
    void quitOnEndingSignals();
    void showError(const std::string& what, const std::string& detail);
    void onUncaughtError();
    void updateMenus();

    AppConfig config_;
    std::unique_ptr<MainMenuBar> menuBar_;
    sigc::connection uncaught_;
    // While the application runs, SIGTERM and SIGINT quit it as the quit item does.
    std::vector<std::unique_ptr<GSource, SourceDestroy>> endingSignals_;
    bool opened_ = false;
    bool quitting_ = false;
    int exitCode_ = 0;
};

}  // namespace tsd
