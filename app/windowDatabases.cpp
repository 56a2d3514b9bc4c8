#include "app/windowDatabases.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/separatormenuitem.h>

#include <system_error>
#include <vector>

#include "browser/windowMain.h"
#include "toolkit/ui/FrameLayout.h"
#include "toolkit/ui/LabelStyle.h"
#include "toolkit/ui/MessageBox.h"

namespace tsd {

namespace {
HttpOptions downloadOptions(HttpOptions options) {
    options.timeoutSeconds = DatabaseDownloadQueue::kTimeoutSeconds;
    return options;
}

// A database listed as stored here that no archive can bring back. A release that the
// catalogue gives no address is not one: the queue says that it has none.
bool storedHereOnly(const ReleaseRecord& record) {
    return record.url.empty() && record.location == ReleaseRecord::kLocal;
}
}  // namespace

windowDatabases::windowDatabases(const AppConfig& config)
    : catalogue_(config.bundleFolder(), config.catalogueUrl(), config.http),
      downloads_(catalogue_, downloadOptions(config.http)) {
    // What an earlier run left half-written when it was killed.
    downloads_.removeLeftovers();
    auto css = Gtk::CssProvider::create();
    css->load_from_data("* { background-color: #2596BE; }");
    get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    set_title("TessaronSuite Documentation Viewer");
    set_resizable(false);
    set_position(Gtk::WIN_POS_CENTER);

    layout_.put(ProgressWheel1, 324, 212, 16, 16);
    // The wheel is seen only while the list that covers it is hidden; it turns only then.
    listVersions.signal_hide().connect([this] { ProgressWheel1.start(); });
    listVersions.signal_show().connect([this] { ProgressWheel1.stop(); });

    layout_.put(listVersions, 20, 92, 624, 256);
    listVersions.SelectionChanged = [this] { listVersions_SelectionChanged(); };
    listVersions.DoublePressed = [this] { listVersions_DoublePressed(); };
    listVersions.ReturnReleased = [this] { listVersions_KeyUp(); };
    listVersions.ContextualClick = [this](double x, double y, const GdkEvent* trigger) {
        listVersions_ContextualClick(x, y, trigger);
    };

    Label1.set_text("Choose the TessaronSuite documentation database that you wish to view.");
    ui::LabelStyle{0, true, Color(0x000000), true, 0.5f}.applyTo(Label1);
    // Sizes are in the window's own units, as the rest of its design is.
    auto attributes = Label1.get_attributes();
    auto size = Pango::Attribute::create_attr_size_absolute(16 * PANGO_SCALE);
    attributes.insert(size);
    Label1.set_attributes(attributes);
    layout_.put(Label1, 20, 39, 624, 41);

    buttonContinue.BackgroundColor(Color(0x00B880));
    buttonContinue.TextColor(Color(0xFFFFFF));
    buttonContinue.Text("Continue");
    buttonContinue.BorderRadius(12);
    buttonContinue.TextFont("System");
    buttonContinue.set_sensitive(false);
    layout_.put(buttonContinue, 255, 360, 154, 32);
    buttonContinue.Pressed = [this] { buttonContinue_Pressed(); };
    buttonContinue.MouseEnter = [this] { buttonContinue_MouseEnter(); };
    buttonContinue.MouseExit = [this] { buttonContinue_MouseExit(); };

    add(layout_);
    layout_.show_all();
    listVersions.hide();  // shown once the catalogue has been read

    signal_realize().connect([this] { applyTitleButtons(); });

    downloads_.setEvents({
        [this](std::int64_t row, double percent) {
            if (row >= 0 && row <= listVersions.lastRowIndex()) {
                listVersions.setProgress(row, percent);
            }
        },
        [this](std::int64_t row) {
            if (row < 0 || row > listVersions.lastRowIndex())
                return;
            // What the archive really yielded decides, not that it was extracted.
            const bool stored = localFileExists(listVersions.rowTag(row).filename);
            storedInRun_ |= stored;
            listVersions.setCellText(row, 3,
                                     stored ? ReleaseRecord::kLocal : ReleaseRecord::kRemote);
            listVersions.setProgress(row, std::nullopt);
        },
        [this](std::int64_t row) {
            if (row >= 0 && row <= listVersions.lastRowIndex()) {
                listVersions.setProgress(row, std::nullopt);
            }
        },
        [this](const std::string& text) { ui::MessageBox::show(text, this); },
        [this] { onDownloadsEnded(true); },
        [this] { onDownloadsEnded(false); },
    });
}

windowDatabases::~windowDatabases() {
    firstDraw_.disconnect();
    reloadLater_.disconnect();
    reloadFallback_.disconnect();
}

void windowDatabases::on_show() {
    Gtk::ApplicationWindow::on_show();
    if (!opened_) {
        opened_ = true;
        setTitlebar();
        reloadWhenDrawn();
    }
}

void windowDatabases::reloadWhenDrawn() {
    // The catalogue request blocks the UI thread for up to its deadline: the window, with
    // its progress wheel, is on screen before it starts, not blank or missing meanwhile.
    reloadPending_ = true;
    firstDraw_ = signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>&) {
            firstDraw_.disconnect();
            // Idle callbacks run once the frame being painted has been finished.
            reloadLater_ = Glib::signal_idle().connect([this] {
                reloadNow();
                return false;
            });
            return false;
        },
        false);
    // A window that is never drawn (kept off screen) still gets its list.
    reloadFallback_ = Glib::signal_timeout().connect(
        [this] {
            reloadNow();
            return false;
        },
        1000);
}

void windowDatabases::reloadNow() {
    if (!reloadPending_)
        return;
    reloadPending_ = false;
    firstDraw_.disconnect();
    reloadLater_.disconnect();
    reloadFallback_.disconnect();
    get_display()->flush();
    reloadDatabases();
}

void windowDatabases::applyTitleButtons() {
    if (auto window = get_window()) {
        window->set_functions(get_deletable() ? Gdk::FUNC_MOVE | Gdk::FUNC_CLOSE : Gdk::FUNC_MOVE);
    }
}

bool windowDatabases::on_delete_event(GdkEventAny* event) {
    // Closing would abandon the downloads under way, or leave a launch to start them in a
    // window no longer on screen.
    if (busy())
        return true;
    return Gtk::ApplicationWindow::on_delete_event(event);
}

std::optional<std::filesystem::path> windowDatabases::getLocalPath(const std::string& name) const {
    return catalogue_.getLocalPath(name);
}

bool windowDatabases::localFileExists(const std::string& name) const {
    return catalogue_.localFileExists(name);
}

void windowDatabases::reloadDatabases() {
    listVersions.removeAllRows();
    listVersions.hide();
    for (auto& record : catalogue_.load())
        listVersions.addRow(std::move(record));
    listVersions.show();
    listVersions.setFocus();
}

void windowDatabases::launchSelected() {
    launchRows(true);
}

std::int64_t windowDatabases::launchRows(bool downloadMissing) {
    if (busy() || listVersions.selectedRowCount() == 0)
        return -1;
    // Opening a browser window may run a nested main loop (its icons are rendered
    // synchronously): until the walk ends, the list and Continue take no input.
    launching_ = true;
    launchStopped_ = false;
    holdInput();
    struct EndOfLaunch {
        windowDatabases& window;
        ~EndOfLaunch() {
            window.launching_ = false;
            // The queue that the launch may have started keeps the window busy.
            if (!window.downloads_.running())
                window.releaseInput(window.listVersions.selectedRowCount() > 0);
        }
    } end{*this};
    return walkRows(downloadMissing);
}

std::int64_t windowDatabases::walkRows(bool downloadMissing) {
    if (downloadMissing)
        launched_.clear();
    // The rows to open are taken before the first window opens.
    struct Chosen {
        std::int64_t row;
        std::string filename;
        bool storedHereOnly;
    };
    std::vector<Chosen> chosen;
    for (std::int64_t i = 0; i <= listVersions.lastRowIndex(); ++i) {
        if (listVersions.rowSelected(i)) {
            const ReleaseRecord& record = listVersions.rowTag(i);
            chosen.push_back({i, record.filename, storedHereOnly(record)});
        }
    }
    std::int64_t missing = -1;
    for (const Chosen& row : chosen) {
        // The application ended while the last window opened.
        if (launchStopped_)
            return -1;
        if (!localFileExists(row.filename)) {
            if (row.storedHereOnly) {
                databaseGone(row.filename);
                return -1;
            }
            if (missing < 0)
                missing = row.row;
            // After the downloads a row that is still missing failed: it was reported.
            if (!downloadMissing)
                continue;
            startDownloads(row.row);
            return missing;
        }
        const auto file = getLocalPath(row.filename);
        // Resumed after the downloads, the launch opens what it has not opened yet.
        if (file && (launched_.insert(*file).second || downloadMissing))
            windowMain::open(*file);
    }
    return missing;
}

void windowDatabases::databaseGone(std::string name) {
    // The launch that chose the row ends here: the list it chose from is read anew. A
    // launch left pending stays so, as after a failed download: it runs once an archive
    // has been stored.
    const auto file = getLocalPath(name);
    std::error_code ec;
    const bool vanished = !file || !std::filesystem::exists(*file, ec);
    ui::MessageBox::showError(vanished ? "The database " + name + " is missing."
                                       : "The file " + name + " is not a database.",
                              this);
    reloadDatabases();
}

void windowDatabases::downloadSelected() {
    if (!busy())
        startDownloads(std::nullopt);
}

bool windowDatabases::startDownloads(std::optional<std::int64_t> launchRow) {
    if (listVersions.selectedRowCount() == 0 || downloads_.running())
        return false;
    std::vector<DatabaseDownloadQueue::Entry> entries;
    for (std::int64_t i = 0; i <= listVersions.lastRowIndex(); ++i) {
        if (!listVersions.rowSelected(i))
            continue;
        ReleaseRecord& record = listVersions.rowTag(i);
        if (localFileExists(record.filename))
            continue;
        // A database found only in the folder has no archive to fetch it again from.
        if (storedHereOnly(record)) {
            databaseGone(record.filename);
            return false;
        }
        record.rowIndex = i;
        entries.push_back({i, record.filename, record.url});
    }
    if (entries.empty())
        return false;
    // Set before the queue starts: a queue with nothing to fetch ends within start().
    if (launchRow)
        launchAfterDownload = *launchRow;
    setBusy(true);
    storedInRun_ = false;
    downloads_.start(std::move(entries));
    return true;
}

void windowDatabases::cancelDownloads() {
    launchStopped_ = launching_;
    launchAfterDownload = -1;
    downloads_.cancel();
    setBusy(false);
}

void windowDatabases::holdInput() {
    // An insensitive list loses the keyboard focus.
    refocus_ |= listVersions.hasFocus();
    listVersions.set_sensitive(false);
    buttonContinue.set_sensitive(false);
}

void windowDatabases::releaseInput(bool continueEnabled) {
    listVersions.set_sensitive(true);
    buttonContinue.set_sensitive(continueEnabled);
    if (refocus_) {
        refocus_ = false;
        listVersions.setFocus();
    }
}

void windowDatabases::setBusy(bool busy) {
    if (busy) {
        holdInput();
    } else {
        releaseInput(true);
    }
    set_deletable(!busy);
    applyTitleButtons();  // GTK resets the window manager's buttons with set_deletable
}

void windowDatabases::onDownloadsEnded(bool finished) {
    setBusy(false);
    if (launchAfterDownload < 0)
        return;
    // A pending launch waits for an archive to be extracted, also across a stalled
    // download, which may be resumed; it then runs again over the selection as it now is,
    // from the first row. A run that has finished reported every row it could not store:
    // the launch that waited for it is over.
    if (!storedInRun_) {
        if (finished)
            launchAfterDownload = -1;
        return;
    }
    launchAfterDownload = -1;
    const std::int64_t missing = launchRows(false);
    // After a stall the rows the queue did not reach still wait; after a finished run
    // they failed and were reported.
    if (!finished)
        launchAfterDownload = missing;
}

void windowDatabases::listVersions_SelectionChanged() {
    buttonContinue.set_sensitive(!busy() && listVersions.selectedRowCount() > 0);
}

void windowDatabases::listVersions_DoublePressed() {
    const auto row = listVersions.selectedRowIndex();
    if (row >= 0 && row <= listVersions.lastRowIndex())
        launchSelected();
}

void windowDatabases::listVersions_KeyUp() {
    const auto row = listVersions.selectedRowIndex();
    if (row >= 0 && row <= listVersions.lastRowIndex())
        launchSelected();
}

void windowDatabases::listVersions_ContextualClick(double x, double y, const GdkEvent* trigger) {
    if (busy())
        return;
    const std::int64_t row = listVersions.rowFromXY(x, y);
    if (row < 0 || row > listVersions.lastRowIndex())
        return;
    listVersions.setSelectedRowIndex(row);
    const std::string name = listVersions.rowTag(row).filename;
    const bool stored = localFileExists(name);

    rowMenu_ = std::make_unique<Gtk::Menu>();
    auto* first = Gtk::manage(new Gtk::MenuItem(stored ? "View" : "Download"));
    auto* remove = Gtk::manage(new Gtk::MenuItem("Delete"));
    remove->set_sensitive(stored);
    for (auto* item : {first, remove}) {
        const std::string text = item->get_label();
        item->signal_activate().connect(
            [this, text, row, name] { rowMenu_Chosen(text, row, name); });
    }
    rowMenu_->append(*first);
    rowMenu_->append(*Gtk::manage(new Gtk::SeparatorMenuItem()));
    rowMenu_->append(*remove);
    rowMenu_->show_all();
    rowMenu_->attach_to_widget(*this);
    rowMenu_->popup_at_pointer(trigger);
}

void windowDatabases::rowMenu_Chosen(const std::string& item, std::int64_t row,
                                     const std::string& name) {
    // One launch, download or delete at a time.
    if (busy())
        return;
    if (item == "View") {
        launchSelected();
    } else if (item == "Download") {
        downloadSelected();
    } else if (item == "Delete") {
        const auto file = getLocalPath(name);
        std::error_code ec;
        if (!file || !std::filesystem::is_regular_file(*file, ec))
            return;
        if (!std::filesystem::remove(*file, ec)) {
            ui::MessageBox::showError(
                "The database " + name + " could not be deleted: " + ec.message() + ".", this);
            return;
        }
        reloadDatabases();
        if (row <= listVersions.lastRowIndex())
            listVersions.setSelectedRowIndex(row);
    }
}

void windowDatabases::buttonContinue_Pressed() {
    launchSelected();
}

void windowDatabases::buttonContinue_MouseEnter() {
    if (auto window = buttonContinue.get_window()) {
        window->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
    }
}

void windowDatabases::buttonContinue_MouseExit() {
    if (auto window = buttonContinue.get_window())
        window->set_cursor();
}

}  // namespace tsd
