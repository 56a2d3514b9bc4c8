#include "browser/windowMain.h"

#include <giomm/application.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>

#include <functional>

#include "app/DocumentationDatabase.h"

namespace tsd {

namespace {
std::size_t countPages(const DocumentationNodes& nodes) {
    std::size_t count = nodes.size();
    for (const auto& node : nodes) {
        if (node)
            count += countPages(node->Children);
    }
    return count;
}

// The database's name as the title shows it: the file name up to its first ".".
std::string titleFor(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    return name.substr(0, name.find('.'));
}
}  // namespace

windowMain::windowMain(std::filesystem::path databaseFile)
    : mDatabaseFile(std::move(databaseFile)) {
    set_default_size(900, 600);
    labelStatus.set_text("Loading…");
    labelStatus.set_line_wrap(true);
    labelStatus.set_margin_start(24);
    labelStatus.set_margin_end(24);
    box.pack_start(labelStatus, Gtk::PACK_EXPAND_WIDGET);
    add(box);
    box.show_all();
}

windowMain::~windowMain() {
    closeDatabase();
}

windowMain* windowMain::open(const std::filesystem::path& databaseFile) {
    auto* window = new windowMain(databaseFile);
    // Destroyed from the main loop once closed, never inside its own hide handling.
    window->signal_hide().connect(
        [window] { Glib::signal_idle().connect_once([window] { delete window; }); });
    if (auto app = Glib::RefPtr<Gtk::Application>::cast_dynamic(Gio::Application::get_default())) {
        app->add_window(*window);
    }
    window->show();
    return window;
}

void windowMain::on_show() {
    set_title(titleFor(mDatabaseFile));
    if (!database) {
        database = DocumentationDatabase::create(mDatabaseFile);
        database->Loaded = [this](DocumentationDatabase& sender) { onDatabaseLoaded(sender); };
        database->LoadFailed = [this](DocumentationDatabase& sender, const std::string& message) {
            onDatabaseLoadFailed(sender, message);
        };
        database->Start();
    }
    Gtk::ApplicationWindow::on_show();
}

void windowMain::on_hide() {
    closeDatabase();
    Gtk::ApplicationWindow::on_hide();
}

void windowMain::closeDatabase() {
    if (!database)
        return;
    database->Loaded = nullptr;
    database->LoadFailed = nullptr;
    database->Close();
}

void windowMain::onDatabaseLoaded(DocumentationDatabase& sender) {
    const std::size_t pages = countPages(sender.Items);
    labelStatus.set_text(std::to_string(pages) + (pages == 1 ? " page" : " pages"));
}

void windowMain::onDatabaseLoadFailed(DocumentationDatabase&, const std::string& message) {
    labelStatus.set_text(message);
}

}  // namespace tsd
