#include "app/DocumentationDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "app/DocumentationTreeBuilder.h"
#include "toolkit/DeferredCall.h"
#include "toolkit/RuntimeException.h"

namespace tsd {

std::shared_ptr<DocumentationDatabase> DocumentationDatabase::create(
    std::optional<std::filesystem::path> file) {
    return std::shared_ptr<DocumentationDatabase>(new DocumentationDatabase(std::move(file)));
}

void DocumentationDatabase::Start() {
    if (started_)
        return;
    started_ = true;
    // The thread holds the reader until it has announced its result.
    std::thread([self = shared_from_this()] { self->Run(); }).detach();
}

namespace {
// Refuses anything but a regular file before SQLite opens it: opening a named pipe for
// reading blocks until a writer appears, and a folder only fails later with "disk I/O
// error". The probe itself opens without blocking.
void requireRegularFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            throw IOException("the file does not exist.", error);
        throw IOException(std::string("the file cannot be opened (") + std::strerror(error) + ").",
                          error);
    }
    struct stat info {};
    const int rc = ::fstat(fd, &info);
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        throw IOException(
            std::string("the file cannot be examined (") + std::strerror(error) + ").", error);
    if (S_ISDIR(info.st_mode))
        throw IOException("it is a folder, not a database file.");
    if (!S_ISREG(info.st_mode))
        throw IOException("it is not a regular file.");
}

// A view computes its rows when read, and a file of a few bytes can make that computation
// endless: the pages must be stored in a table.
void requireStoredPages(SQLiteDatabase& db) {
    auto kind = db.prepare(
        "SELECT type FROM sqlite_schema WHERE name = 'objects' COLLATE NOCASE AND type = 'view'");
    if (kind.step())
        throw DatabaseException("its pages are computed by a view, not stored in a table.");
}
}  // namespace

void DocumentationDatabase::Run() {
    if (!Path || stop_)
        return;
    std::string failure;
    DocumentationNodes items;
    try {
        // Opened outside the lock: Close must never wait for a slow or hung file system.
        requireRegularFile(*Path);
        SQLiteDatabase opened(*Path, SQLiteDatabase::Mode::ReadOnly);
        {
            std::lock_guard lock(dbMutex_);
            if (closeRequested_)
                return;  // `opened` closes here; nobody is waiting for an answer
            db = std::move(opened);
            reading_ = true;
        }
        requireStoredPages(db);
        DocumentationTreeBuilder builder(db, &stop_);
        items = builder.build();
    } catch (const std::exception& e) {
        failure = e.what();
        if (failure.empty())
            failure = "unknown error";
    }
    bool closed;
    {
        std::lock_guard lock(dbMutex_);
        reading_ = false;
        closed = closeRequested_;
        if (closed)
            db.close();
    }
    if (closed)
        return;  // the owner has let go; nobody is waiting for an answer
    if (!failure.empty()) {
        auto self = shared_from_this();
        DeferredCall::post(1, [self, failure] { self->raiseLoadFailed(failure); });
        return;
    }
    // Items is handed over whole: the UI thread reads it only after Loaded.
    Items = std::move(items);
    DeferredCall::post(1, [self = shared_from_this()] { self->raiseLoaded(); });
}

void DocumentationDatabase::Close() {
    std::lock_guard lock(dbMutex_);
    closeRequested_ = true;
    stop_ = true;
    if (reading_) {
        db.interrupt();  // the reader closes the connection when it stops
    } else {
        db.close();
    }
}

bool DocumentationDatabase::isConnected() const {
    std::lock_guard lock(dbMutex_);
    return db.isOpen();
}

SQLiteStatement DocumentationDatabase::GetChildren(std::int64_t id) {
    return DocumentationTreeBuilder::childrenQuery(db, id);
}

void DocumentationDatabase::raiseLoaded() {
    if (stop_)
        return;
    auto handler = Loaded;
    if (handler)
        handler(*this);
}

void DocumentationDatabase::raiseLoadFailed(const std::string& message) {
    if (stop_)
        return;
    auto handler = LoadFailed;
    const std::string name = Path ? Path->filename().string() : std::string();
    if (handler)
        handler(*this, "The documentation database \"" + name + "\" could not be read: " + message);
}

}  // namespace tsd
