#include "updates/UpdaterWindow.h"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/cursor.h>
#include <gtkmm/cssprovider.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "app/AppVersion.h"
#include "app/Pictures.h"
#include "toolkit/Text.h"
#include "toolkit/ui/Graphics.h"
#include "toolkit/ui/LabelStyle.h"
#include "toolkit/ui/MessageBox.h"
#include "updates/PackageFolder.h"

namespace tsd {

namespace {
constexpr Color kBlue{0x2596BE};

std::string replaceFirst(std::string text, std::string_view placeholder, const std::string& value) {
    const auto at = Text::find(text, placeholder);
    if (at != std::string::npos)
        text.replace(at, placeholder.size(), value);
    return text;
}

// The package's name: everything after the address's last "/", query text included.
std::string lastSegment(const std::string& url) {
    const auto slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

// The package request: certificates checked, no redirects, 60 seconds without progress.
HttpOptions packageOptions(HttpOptions options) {
    options.timeoutSeconds = 60;
    options.followRedirects = false;
    return options;
}

bool fill(const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& widget, Color color) {
    const auto [r, g, b, a] = color.rgba();
    cr->set_source_rgba(r, g, b, a);
    cr->rectangle(0, 0, widget.get_allocated_width(), widget.get_allocated_height());
    cr->fill();
    return false;
}
}  // namespace

UpdaterWindow::UpdaterWindow(const std::string& newVersion, const std::string& changes,
                             const std::string& downloadURL, const std::string& appName,
                             Glib::RefPtr<Gdk::Pixbuf> logo,
                             std::optional<std::filesystem::path> downloadLocation,
                             bool useActualFilename, const AppConfig& config,
                             std::function<void(int)> quit)
    : DownloadSocket(packageOptions(config.http)), config_(config), quit_(std::move(quit)) {
    createControls();
    set_title(appName);

    const std::string running = std::to_string(AppVersion::MajorVersion) + "." +
                                std::to_string(AppVersion::MinorVersion) + "." +
                                std::to_string(AppVersion::BugVersion) + " (BUILD " +
                                std::to_string(AppVersion::NonReleaseVersion) + ")";
    labelCurrentVersion.set_text(replaceFirst(kYourVersion, "%version%", running));
    labelNewVersion.set_text(replaceFirst(kNewVersion, "%version%", newVersion));
    mDownloadURL = downloadURL;
    mLogo = std::move(logo);
    ChangesArea.get_buffer()->set_text(changes);
    mDownloadLocation = downloadLocation ? *downloadLocation : config_.temporary;
    UpdateLabel.set_text(replaceFirst(UpdateLabel.get_text(), "%AppName%", appName));
    DownloadLabel.set_text(replaceFirst(DownloadLabel.get_text(), "%AppName%", appName));
    downloadLabelText_ = DownloadLabel.get_text();
    mUseActualFilename = useActualFilename;
}

UpdaterWindow::~UpdaterWindow() {
    // Closed while a transfer runs: what arrived so far is no package.
    DownloadSocket.cancel();
    workFile_.discard();
    leavePackageFolder();
}

void UpdaterWindow::createControls() {
    set_default_size(600, 448);
    set_size_request(600, 448);
    set_resizable(false);
    set_deletable(false);
    set_position(Gtk::WIN_POS_CENTER);
    set_type_hint(Gdk::WINDOW_TYPE_HINT_NORMAL);
    set_app_paintable(true);
    signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>& cr) {
            return fill(cr, *this, Color(0xFFFFFF));
        },
        false);
    add(layout_);

    layout_.put(Rectangle1, 235, 0, 365, 448);
    Rectangle1.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
        return fill(cr, Rectangle1, Color(0xFFFFFE));
    });

    layout_.put(canvasTop, 0, 0, 235, 448);
    canvasTop.signal_draw().connect(sigc::mem_fun(*this, &UpdaterWindow::canvasTop_Paint));

    const ui::LabelStyle versionStyle{0, false, Color(0x333333)};
    layout_.put(labelCurrentVersion, 11, 154, 212, 20);
    labelCurrentVersion.set_text(kYourVersion);
    versionStyle.applyTo(labelCurrentVersion);
    layout_.put(labelNewVersion, 11, 177, 212, 20);
    labelNewVersion.set_text(kNewVersion);
    versionStyle.applyTo(labelNewVersion);

    const auto setUpBadge = [this](TessaronBadge& badge, Color background, const char* text) {
        badge.BackgroundColor(background);
        badge.Text(text);
        badge.TextColor(Color(0xFFFFFF));
        badge.BorderRadius(12);
        badge.TextPadding(4);
        badge.TextFont("System");
        badge.Bold(false);
        badge.Italic(false);
        badge.Underline(false);
        badge.IsButton(false);
        badge.IsPill(false);
        badge.set_can_focus(false);
        badge.MouseEnter = [this, &badge] { setPointer(badge, "pointer"); };
        badge.MouseExit = [this, &badge] { setPointer(badge, "default"); };
    };
    layout_.put(buttonDownload, 41, 350, 154, 32);
    setUpBadge(buttonDownload, Color(0x006BBF), kDownload);
    buttonDownload.Pressed = [this] { beginDownload(); };
    layout_.put(buttonCancel, 41, 394, 154, 34);
    setUpBadge(buttonCancel, Color(0x666666), kCancel);
    buttonCancel.Pressed = [this] { doCancel(); };

    // Return and Escape stand for the default and cancel buttons.
    signal_key_press_event().connect(sigc::mem_fun(*this, &UpdaterWindow::window_KeyDown), false);
    // The window has no close button; a close request from the desktop is a Cancel.
    signal_delete_event().connect([this](GdkEventAny*) {
        doCancel();
        return true;
    });

    layout_.put(canvasLogo, 0, 0, 235, 102);
    canvasLogo.signal_draw().connect(sigc::mem_fun(*this, &UpdaterWindow::canvasLogo_Paint));

    layout_.put(UpdateLabel, 0, 114, 234, 38);
    UpdateLabel.set_text(kUpdateMessage);
    ui::LabelStyle{0, true, Color(0x000001), true}.applyTo(UpdateLabel);

    // The page panel reaches past the window's edge in its design; only the visible part
    // is laid out.
    layout_.put(PagePanel1, 235, 0, 365, 448);
    PagePanel1.add(panelChanges_, "0");
    PagePanel1.add(panelProgress_, "1");
    PagePanel1.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);

    panelProgress_.put(DownloadProgress, 20, 223, 327, 20);
    DownloadProgress.set_fraction(0);
    panelProgress_.put(DownloadLabel, 20, 180, 327, 55);
    DownloadLabel.set_text(kQuitUpdate);
    ui::LabelStyle{0, false, Color(0x000001), true, 0.0f}.applyTo(DownloadLabel);

    panelChanges_.put(changesScroller_, 0, 0, 365, 448);
    changesScroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    changesScroller_.set_shadow_type(Gtk::SHADOW_IN);
    changesScroller_.add(ChangesArea);
    ChangesArea.set_editable(false);
    ChangesArea.set_cursor_visible(false);
    ChangesArea.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
    ChangesArea.set_left_margin(6);
    ChangesArea.set_right_margin(6);
    ChangesArea.set_top_margin(6);
    auto css = Gtk::CssProvider::create();
    css->load_from_data("textview, textview text { background-color: #FFFFFE; color: #000001; }");
    ChangesArea.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    layout_.show_all();
    PagePanel1.set_visible_child(panelChanges_);
}

void UpdaterWindow::on_realize() {
    Gtk::Window::on_realize();
    // Title bar without close, minimise or maximise buttons.
    get_window()->set_functions(Gdk::FUNC_MOVE);
    // The cancel badge takes its final colour when it opens with the window.
    buttonCancel.BackgroundColor(Color(0xDC3545));
}

int UpdaterWindow::pagePanelValue() const {
    return PagePanel1.get_visible_child_name() == "1" ? 1 : 0;
}

bool UpdaterWindow::canvasTop_Paint(const Cairo::RefPtr<Cairo::Context>& cr) {
    return fill(cr, canvasTop, kBlue);
}

bool UpdaterWindow::canvasLogo_Paint(const Cairo::RefPtr<Cairo::Context>& cr) {
    const auto picture = Pictures::long_();
    if (!picture)
        return false;
    const double W = canvasLogo.get_allocated_width();
    const double H = canvasLogo.get_allocated_height();
    ui::Graphics::drawPictureFitted(cr, picture, W, H, 20);
    return false;
}

bool UpdaterWindow::window_KeyDown(GdkEventKey* event) {
    switch (event->keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            beginDownload();
            return true;
        case GDK_KEY_Escape:
            doCancel();
            return true;
        default:
            return false;
    }
}

void UpdaterWindow::setPointer(TessaronBadge& badge, const char* cursor) {
    if (auto window = badge.get_window()) {
        window->set_cursor(Gdk::Cursor::create(badge.get_display(), cursor));
    }
}

void UpdaterWindow::beginDownload() {
    // One transfer at a time; a finished package is not fetched twice.
    if (DownloadSocket.running() || quitRequested_)
        return;
    PagePanel1.set_visible_child(panelProgress_);
    // A new attempt after an error page starts with the plain message and an empty bar.
    DownloadLabel.set_text(downloadLabelText_);
    DownloadProgress.set_fraction(0);

    const std::string name =
        mUseActualFilename ? lastSegment(mDownloadURL) : "WindowsInstaller.exe";
    // The package is only taken from a server that proves who it is.
    const bool secure = Text::startsWith(mDownloadURL, "https://");
    // A name with a leading dot would be hidden in the folder and could be taken for a
    // work file that a killed run left, which the next download removes.
    if (!secure || name.empty() || name.front() == '.') {
        failDownload();
        return;
    }
    // The folder is needed only now: the offer is made whatever its state. A retry looks
    // again, since while the window stayed open the folder may have gone (a clean-up of the
    // temporary folder) and something else may hold its name.
    if (packageFolder_.empty() || !PackageFolder::isPrivate(packageFolder_)) {
        workFile_.discard();
        leavePackageFolder();
        const auto folder = PackageFolder::prepare(mDownloadLocation, config_.temporary);
        if (!folder) {
            failDownload();
            return;
        }
        packageFolder_ = *folder;
    }
    target_ = packageFolder_ / name;
    // A file someone put at the work file's name while the folder was open to others is
    // removed first: the transfer would write into it, and it would become the package,
    // still theirs to change.
    workFile_ = WorkFile(packageFolder_, PackageFolder::kWorkSuffix);

    DownloadSocket.setEvents({
        [this](std::int64_t received, std::int64_t total) {
            DownloadSocket_ReceivingProgressed(received, total);
        },
        [this](unsigned status) { DownloadSocket_FileReceived(status); },
        [this](const std::string&, int) { DownloadSocket_Error(); },
    });
    DownloadSocket.start(mDownloadURL, workFile_.path());
}

void UpdaterWindow::DownloadSocket_ReceivingProgressed(std::int64_t bytesReceived,
                                                       std::int64_t totalBytes) {
    isConnected = true;
    double value = 0;
    if (totalBytes > 0)
        value = static_cast<double>(bytesReceived) / totalBytes * 100;
    DownloadProgress.set_fraction(std::clamp(value, 0.0, 100.0) / 100);
}

void UpdaterWindow::DownloadSocket_FileReceived(unsigned status) {
    if (canceled || status != 200) {
        // An error page or a redirect is no package: nothing is kept of it.
        workFile_.discard();
        if (!canceled)
            DownloadLabel.set_text(kDownloadError);
        return;
    }
    // Only now does the package take its name, replacing one kept from before.
    if (const int error = workFile_.putInPlace(target_); error != 0) {
        workFile_.discard();
        ui::MessageBox::showError("The update package could not be saved as " + target_.string() +
                                      ": " + std::strerror(error) + ".",
                                  this);
        canceled = true;
        hide();
        return;
    }
    if (LaunchInstaller(target_)) {
        quitRequested_ = true;
        if (quit_)
            quit_(0);
        hide();
    }
}

void UpdaterWindow::DownloadSocket_Error() {
    // No complete package arrived (no connection, a refused certificate, a time-out or a
    // body cut short): nothing to open, and nothing kept.
    workFile_.discard();
    if (canceled)
        return;
    failDownload();
}

void UpdaterWindow::failDownload() {
    ui::MessageBox::showError(kRetrieveError, this);
    canceled = true;
    hide();
}

bool UpdaterWindow::LaunchInstaller(const std::filesystem::path& file) {
    if (config_.openFile && config_.openFile(file))
        return true;
    ui::MessageBox::showError("The update package \"" + file.filename().string() +
                                  "\" could not be opened. It was saved in " +
                                  file.parent_path().string() + ".",
                              this);
    return false;
}

void UpdaterWindow::doCancel() {
    // Stop the transfer whether or not it has reported progress yet, so nothing arrives
    // and opens after the window has gone.
    canceled = true;
    DownloadSocket.cancel();
    workFile_.discard();
    hide();
}

void UpdaterWindow::leavePackageFolder() {
    // A private folder made for this window alone goes when nothing was kept in it (rmdir
    // takes only an empty folder); the shared download folder stays for the next check.
    if (!packageFolder_.empty() && packageFolder_ != mDownloadLocation)
        ::rmdir(packageFolder_.c_str());
    packageFolder_.clear();
}

}  // namespace tsd
