#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/DocumentationObject.h"
#include "toolkit/SQLiteDatabase.h"

namespace tsd {

// Reads one documentation database into a tree of pages on a background thread, then
// announces the result on the UI thread: Loaded with the whole tree in Items, or
// LoadFailed with a message. The database is opened read-only and never changed.
//
// Only a regular file is opened, so a named pipe or a folder fails at once instead of
// blocking. The owner may close the connection at any moment (Close), which never waits
// for the reader thread; a running load then ends without an announcement. Handlers run
// on the UI thread; detach them before the owner goes away.
class DocumentationDatabase : public std::enable_shared_from_this<DocumentationDatabase> {
  public:
    static std::shared_ptr<DocumentationDatabase> create(std::optional<std::filesystem::path> file);

    std::function<void(DocumentationDatabase& sender)> Loaded;
    std::function<void(DocumentationDatabase& sender, const std::string& message)> LoadFailed;

    // The top-level pages, in the order of the query. Read after Loaded.
    DocumentationNodes Items;

    // Starts the reader thread. A reader is started once.
    void Start();
    // Closes the reader's connection; ends a running load. Returns at once: a load still
    // opening or reading closes its own connection when it stops.
    void Close();
    // Whether the reader's connection is open (a load stopped by Close closes it soon).
    bool isConnected() const;

    // The rows of table objects whose parent is `id` (the top level for a negative id).
    // Reader thread, or any thread once the load has ended.
    SQLiteStatement GetChildren(std::int64_t id);

    const std::optional<std::filesystem::path>& path() const { return Path; }

  private:
    explicit DocumentationDatabase(std::optional<std::filesystem::path> file)
        : Path(std::move(file)) {}
    void Run();
    void raiseLoaded();
    void raiseLoadFailed(const std::string& message);

    std::optional<std::filesystem::path> Path;
    bool started_ = false;

    // The connection is shared by the reader thread and the owner's Close: it is only
    // ever closed by whichever side finishes last, so an interrupt never meets a closed
    // handle. The lock is never held while the file is opened or read.
    mutable std::mutex dbMutex_;
    SQLiteDatabase db;
    bool reading_ = false;
    bool closeRequested_ = false;
    std::atomic<bool> stop_{false};
};

}  // namespace tsd
