#include "app/App.h"

#include <glib-unix.h>
#include <glibmm/exceptionhandler.h>

#include <algorithm>
#include <csignal>

#include "app/Pictures.h"
#include "toolkit/FileSystem.h"
#include "toolkit/ui/DarkMode.h"
#include "toolkit/ui/MessageBox.h"
#include "updates/VersionChecker.h"

namespace tsd {

namespace {
App* gApp = nullptr;

// The message of the error being handled, whichever family it comes from.
std::string currentErrorMessage() {
    try {
        throw;
    } catch (const Glib::Error& e) {
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error.";
    }
}
}  // namespace

Glib::RefPtr<App> App::create(const AppConfig& config, Gio::ApplicationFlags flags) {
    return Glib::RefPtr<App>(new App(config, flags));
}

App::App(const AppConfig& config, Gio::ApplicationFlags flags)
    : Gtk::Application(config.bundleIdentifier, flags), config_(config) {
    gApp = this;
    // Errors no handler caught are shown, and the program goes on.
    uncaught_ = Glib::add_exception_handler(sigc::mem_fun(*this, &App::onUncaughtError));
    signal_shutdown().connect([this] {
        Closing();
        // From here on a signal ends the program as it would any other: there is nothing
        // left to close.
        endingSignals_.clear();
    });
}

App::~App() {
    uncaught_.disconnect();
    // The menus go first: the catalogue window's teardown moves the focus, which would
    // otherwise update them.
    menuBar_.reset();
    databaseWindow.reset();
    if (gApp == this)
        gApp = nullptr;
}

App* App::instance() {
    return gApp;
}

Glib::DateTime App::BuildDateTime() {
    return Glib::DateTime::create_now_local(static_cast<gint64>(AppVersion::kBuildSeconds));
}

void App::on_startup() {
    Gtk::Application::on_startup();
    // Standard widgets (menus, message boxes) follow the desktop's dark preference.
    ui::DarkMode::followSystem();
    menuBar_ = std::make_unique<MainMenuBar>(*this);
    menuBar_->bind("FileNew", [this] { return FileNew(); });
    // The quit item quits as the desktop's quit does, through CancelClosing and Closing.
    menuBar_->bind("FileQuit", [this] { return FileQuit(); });
    quitOnEndingSignals();
}

// The desktop ends its session with SIGTERM, a terminal interrupts with SIGINT: either
// would end the process where it stands, leaving every browser window's page file in the
// temporary folder. Both quit as the quit item does instead, from the main loop, so that
// every window closes and takes its page file with it.
void App::quitOnEndingSignals() {
    endingSignals_.clear();
    for (const int signal : {SIGTERM, SIGINT}) {
        GSource* source = g_unix_signal_source_new(signal);
        g_source_set_callback(
            source,
            [](gpointer self) -> gboolean {
                static_cast<App*>(self)->FileQuit();
                return G_SOURCE_CONTINUE;
            },
            this, nullptr);
        g_source_attach(source, nullptr);
        endingSignals_.emplace_back(source);
    }
}

void App::on_activate() {
    if (!opened_) {
        opened_ = true;
        Opening();
    } else {
        Activated();
    }
}

void App::on_window_added(Gtk::Window* window) {
    Gtk::Application::on_window_added(window);
    // A window comes back each time it is shown again after being hidden; watch it once.
    GObject* object = G_OBJECT(window->gobj());
    if (g_object_get_data(object, "tsd-app-watched"))
        return;
    g_object_set_data(object, "tsd-app-watched", object);
    // Bound to the application object, so the connections end with it.
    window->signal_set_focus().connect(sigc::hide(sigc::mem_fun(*this, &App::updateMenus)));
    window->property_is_active().signal_changed().connect(sigc::mem_fun(*this, &App::updateMenus));
    updateMenus();
}

void App::updateMenus() {
    if (!menuBar_)
        return;
    Gtk::Window* window = get_active_window();
    menuBar_->updateEnabled(window ? window->get_focus() : nullptr);
}

void App::Opening() {
    // Each step that fails is reported and the next one still runs, so that start-up always
    // reaches the catalogue window.
    try {
        settings = std::make_unique<TessaronSettings>(config_.bundleIdentifier, "", "",
                                                      std::nullopt, config_.applicationData);
    } catch (...) {
        showError("The settings could not be opened.", currentErrorMessage());
    }
    try {
        checkForUpdates();
    } catch (...) {
        showError("The check for updates failed.", currentErrorMessage());
    }
    if (quitting_)
        return;
    try {
        showDatabaseWindow();
    } catch (...) {
        showError("The release catalogue could not be shown.", currentErrorMessage());
    }
}

void App::checkForUpdates() {
    const auto downloads = config_.temporary / "TessaroSuite Downloads";
    // Made when missing, private to this user. A name someone else holds (their folder, a
    // link, a file), or a folder that cannot be made, does not stop the check: the feed is
    // still read, and Download, which examines the folder again, then saves in a private
    // folder of its own.
    FileSystem::createPrivateFolderIfFree(downloads);
    VersionChecker checker(kAppName, config_.updateBaseAddress(), Pictures::long_(), config_,
                           [this](int exitCode) { quitWithExitCode(exitCode); });
    checker.DownloadLocation = downloads;
    checker.UseActualFilename = true;
    checker.CheckForNewVersion(true);
}

void App::showDatabaseWindow() {
    if (!databaseWindow)
        databaseWindow = std::make_unique<windowDatabases>(config_);
    // A hidden window leaves the application; showing it again brings it back.
    if (!databaseWindow->get_application())
        add_window(*databaseWindow);
    databaseWindow->present();
}

int App::windowCount() const {
    // Closing a window hides it: a hidden window is one the user has closed.
    const auto windows = const_cast<App*>(this)->get_windows();
    return static_cast<int>(std::count_if(windows.begin(), windows.end(),
                                          [](const Gtk::Window* w) { return w->get_visible(); }));
}

void App::Activated() {
    if (windowCount() == 1 && databaseWindow && !databaseWindow->get_visible()) {
        showDatabaseWindow();
    }
}

// The application is ending: the catalogue window is closed at once, not after its own
// closing checks, since quitting is never refused.
bool App::CancelClosing() {
    if (databaseWindow)
        databaseWindow->hide();
    return false;
}

void App::Closing() {
    if (databaseWindow) {
        databaseWindow->hide();
        // Browser windows may keep this object alive after the end: a download must not
        // leave its work file behind until then.
        databaseWindow->cancelDownloads();
    }
}

bool App::FileNew() {
    showDatabaseWindow();
    return true;
}

bool App::FileQuit() {
    if (CancelClosing())
        return true;
    Closing();
    quitWithExitCode(0);
    return true;
}

void App::quitWithExitCode(int exitCode) {
    quitting_ = true;
    exitCode_ = exitCode;
    quit();
}

void App::showError(const std::string& what, const std::string& detail) {
    ui::MessageBox::showError(what + "\n\n" + detail);
}

void App::onUncaughtError() {
    showError("An unexpected error occurred.", currentErrorMessage());
}

}  // namespace tsd
