#include "app/DocumentationDatabase.h"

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

void DocumentationDatabase::Run() {
    if (!path_)
        return;
    std::string failure;
    DocumentationNodes items;
    try {
        {
            std::lock_guard lock(dbMutex_);
            if (closeRequested_)
                return;
            db_ = SQLiteDatabase(*path_, SQLiteDatabase::Mode::ReadOnly);
            reading_ = true;
        }
        DocumentationTreeBuilder builder(db_, &stop_);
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
            db_.close();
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
        db_.interrupt();  // the reader closes the connection when it stops
    } else {
        db_.close();
    }
}

bool DocumentationDatabase::isConnected() const {
    std::lock_guard lock(dbMutex_);
    return db_.isOpen() && !closeRequested_;
}

SQLiteStatement DocumentationDatabase::GetChildren(std::int64_t id) {
    return DocumentationTreeBuilder::childrenQuery(db_, id);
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
    const std::string name = path_ ? path_->filename().string() : std::string();
    if (handler)
        handler(*this, "The documentation database \"" + name + "\" could not be read: " + message);
}

}  // namespace tsd
