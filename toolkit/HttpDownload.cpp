#include "toolkit/HttpDownload.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "toolkit/FileDescriptor.h"
#include "toolkit/HttpSession.h"

namespace tsd {

struct HttpDownload::State {
    explicit State(const HttpOptions& options) : session(options), maxBytes(options.maxBodyBytes) {}
    ~State() {
        if (stream)
            g_object_unref(stream);
        if (cancellable)
            g_object_unref(cancellable);
    }

    HttpSession session;
    std::unique_ptr<SoupMessage, void (*)(void*)> message{nullptr, g_object_unref};
    GCancellable* cancellable = g_cancellable_new();
    GInputStream* stream = nullptr;
    FileDescriptor file;
    Events events;
    bool active = true;
    unsigned status = 0;
    std::int64_t received = 0;
    std::int64_t total = -1;
    // The body was compressed on the way: the announced length counts compressed bytes.
    bool encoded = false;
    std::uint64_t maxBytes;

    void fail(const std::string& message, int errorNumber = 0) {
        if (!active)
            return;
        active = false;
        // The owner removes the file; an open descriptor would keep its space taken.
        file.close();
        g_cancellable_cancel(cancellable);
        auto handler = events.failed;
        if (handler)
            handler(message, errorNumber);
    }
};

namespace {
using StatePtr = std::shared_ptr<HttpDownload::State>;

std::string tooLarge(std::uint64_t limit) {
    return "The file is larger than the " + std::to_string(limit) + " bytes allowed.";
}

// Async callbacks get their own reference, so the state outlives a download object that
// is destroyed from inside an event handler.
gpointer box(const StatePtr& state) {
    return new StatePtr(state);
}
StatePtr unbox(gpointer data) {
    auto* boxed = static_cast<StatePtr*>(data);
    StatePtr state = *boxed;
    delete boxed;
    return state;
}

// Reports `error` (taking it) as the download's failure.
void failWith(const StatePtr& state, GError* error, const char* fallback) {
    const std::string message = error && error->message ? error->message : fallback;
    const int code = error ? error->code : 0;
    if (error)
        g_error_free(error);
    state->fail(message, code);
}

void readNext(const StatePtr& state);

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
    StatePtr state = unbox(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!state->active) {
        if (bytes)
            g_bytes_unref(bytes);
        g_clear_error(&error);
        return;
    }
    if (!bytes) {
        failWith(state, error, "The download was interrupted.");
        return;
    }
    gsize size = 0;
    const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size == 0) {
        g_bytes_unref(bytes);
        // A compressed body's length is checked by the connection, which fails a short one.
        if (!state->encoded && state->total >= 0 && state->received < state->total) {
            state->fail("The download ended before it was complete.");
            return;
        }
        // Written data can still be lost at close (a full disk, a network file system).
        if (const int error = state->file.close(); error != 0) {
            state->fail("The downloaded file could not be written: " +
                            std::string(std::strerror(error)) + ".",
                        error);
            return;
        }
        state->active = false;
        auto handler = state->events.finished;
        if (handler)
            handler(state->status);
        return;
    }
    if (static_cast<std::uint64_t>(state->received) + size > state->maxBytes) {
        g_bytes_unref(bytes);
        state->fail(tooLarge(state->maxBytes), G_IO_ERROR_MESSAGE_TOO_LARGE);
        return;
    }
    gsize written = 0;
    while (written < size) {
        ssize_t n = ::write(state->file.get(), chunk + written, size - written);
        if (n < 0) {
            const int error = errno;
            g_bytes_unref(bytes);
            state->fail("The downloaded file could not be written: " +
                            std::string(std::strerror(error)) + ".",
                        error);
            return;
        }
        written += static_cast<gsize>(n);
    }
    g_bytes_unref(bytes);
    state->received += static_cast<std::int64_t>(size);
    auto handler = state->events.progress;
    if (handler)
        handler(state->received, state->total);
    if (state->active)
        readNext(state);
}

void readNext(const StatePtr& state) {
    g_input_stream_read_bytes_async(state->stream, 64 * 1024, G_PRIORITY_DEFAULT,
                                    state->cancellable, onRead, box(state));
}

void onSent(GObject* source, GAsyncResult* result, gpointer data) {
    StatePtr state = unbox(data);
    GError* error = nullptr;
    GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!state->active) {
        if (stream)
            g_object_unref(stream);
        g_clear_error(&error);
        return;
    }
    if (!stream) {
        failWith(state, error, "The server could not be reached.");
        return;
    }
    state->stream = stream;
    SoupMessage* msg = state->message.get();
    state->status = soup_message_get_status(msg);
    SoupMessageHeaders* headers = soup_message_get_response_headers(msg);
    const char* coding = soup_message_headers_get_list(headers, "Content-Encoding");
    state->encoded = coding && g_ascii_strcasecmp(coding, "identity") != 0;
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
        state->total = soup_message_headers_get_content_length(headers);
        if (static_cast<std::uint64_t>(state->total) > state->maxBytes) {
            state->fail(tooLarge(state->maxBytes), G_IO_ERROR_MESSAGE_TOO_LARGE);
            return;
        }
    }
    readNext(state);
}
}  // namespace

HttpDownload::HttpDownload(HttpOptions options) : options_(std::move(options)) {}

HttpDownload::~HttpDownload() {
    cancel();
}

void HttpDownload::setEvents(Events events) {
    events_ = std::move(events);
    if (state_)
        state_->events = events_;
}

namespace {
// Reports a failure from the main loop, never from inside start(), like every other event.
void failLater(const StatePtr& state, std::string message, int errorNumber = 0) {
    struct Pending {
        StatePtr state;
        std::string message;
        int errorNumber;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            pending->state->fail(pending->message, pending->errorNumber);
            return G_SOURCE_REMOVE;
        },
        new Pending{state, std::move(message), errorNumber},
        [](gpointer data) { delete static_cast<Pending*>(data); });
}
}  // namespace

void HttpDownload::start(const std::string& url, const std::filesystem::path& destination) {
    cancel();
    auto state = std::make_shared<State>(options_);
    state->events = events_;
    state_ = state;
    try {
        state->message = state->session.newGet(url);
    } catch (const std::exception& e) {
        failLater(state, e.what());
        return;
    }
    // Only a file this call creates receives the body: one already at the name may be held
    // open by whoever put it there, who could then change the body after it is checked.
    // O_EXCL also never follows a link at the name.
    state->file = FileDescriptor(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!state->file.valid()) {
        // Name the folder: the part-file's own name means nothing to the user.
        const int error = errno;
        failLater(state,
                  "A file could not be created in the folder " +
                      destination.parent_path().string() + ": " + std::strerror(error) + ".",
                  error);
        return;
    }
    soup_session_send_async(state->session.get(), state->message.get(), G_PRIORITY_DEFAULT,
                            state->cancellable, onSent, box(state));
}

void HttpDownload::cancel() {
    if (!state_)
        return;
    state_->active = false;
    state_->events = {};
    g_cancellable_cancel(state_->cancellable);
    state_.reset();
}

bool HttpDownload::running() const {
    return state_ && state_->active;
}

}  // namespace tsd
