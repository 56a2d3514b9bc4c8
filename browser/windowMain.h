#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/applicationwindow.h>

#include <filesystem>
#include <memory>
#include <string>

namespace tsd {

class DocumentationDatabase;

// The documentation browser window of one database. It starts its own reader when it
// opens and closes the reader's connection when it closes.
class windowMain : public Gtk::ApplicationWindow {
  public:
    explicit windowMain(std::filesystem::path databaseFile);
    ~windowMain() override;

    // Makes a browser window for `databaseFile` and shows it. The window lives on its own
    // and is destroyed once it has been closed; the caller keeps no reference.
    static windowMain* open(const std::filesystem::path& databaseFile);

    const std::filesystem::path& databaseFile() const { return mDatabaseFile; }
    // What the window reports about its database.
    std::string statusText() const { return labelStatus.get_text(); }

  protected:
    void on_show() override;
    void on_hide() override;

  private:
    void onDatabaseLoaded(DocumentationDatabase& sender);
    void onDatabaseLoadFailed(DocumentationDatabase& sender, const std::string& message);
    void closeDatabase();

    std::filesystem::path mDatabaseFile;
    std::shared_ptr<DocumentationDatabase> database;
    Gtk::Box box{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label labelStatus;
};

}  // namespace tsd
