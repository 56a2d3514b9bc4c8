/*
 * Performs a blocking GET that returns the status and whole body, bounded by a hard deadline and a
 * body-size limit. get() builds the message through HttpSession and starts a Deadline whose
 * watcher thread cancels the shared GCancellable once the time runs out. The body is then read in
 * 16 KiB chunks until end of stream. Every send or read failure goes through the fail lambda,
 * which reports a time-out instead when the deadline fired.
 */
#include "toolkit/HttpClient.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "toolkit/GLibDeleters.h"
#include "toolkit/HttpSession.h"
#include "toolkit/RuntimeException.h"

namespace tsd {

namespace {
// Cancels a request when its deadline passes. libsoup's own time-out restarts with every
// byte, so a server that trickles would otherwise hold the caller for as long as it likes.
class Deadline {
  public:
    Deadline(GCancellable* cancellable, std::chrono::seconds limit)
        : watcher_([this, cancellable, limit] {
              // The predicate makes the wait end at once if the destructor already set done_, so a
              // finished request is never cancelled.
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
                  expired_ = true;
                  g_cancellable_cancel(cancellable);
              }
          }) {}
    // Joining here means get() never returns or throws while the watcher may still cancel. The
    // Deadline is declared after the cancellable, so it is joined before the cancellable is
    // released.
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        watcher_.join();
    }
    bool expired() {
        std::lock_guard lock(mutex_);
        return expired_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool expired_ = false;
    std::thread watcher_;  // last: it starts once the state above exists
};

std::string tooLarge(std::uint64_t limit) {
    return "The answer is larger than the " + std::to_string(limit) + " bytes allowed.";
}
}  // namespace

HttpResponse HttpClient::get(const std::string& url, const HttpOptions& options) {
    HttpSession session(options);
    auto msg = session.newGet(url);
    // With the default options, 1 << 30 is capped to kMaxBodyBytes: 4 << 20 = 4194304 bytes.
    const std::uint64_t limit = std::min(options.maxBodyBytes, kMaxBodyBytes);
    const unsigned seconds =
        options.deadlineSeconds == 0 ? HttpOptions{}.deadlineSeconds : options.deadlineSeconds;
    std::unique_ptr<GCancellable, ObjectUnref> cancellable(g_cancellable_new());
    Deadline deadline(cancellable.get(), std::chrono::seconds(seconds));

    // Raises the request's error, or the deadline's when it was the deadline that cut it.
    auto fail = [&](GError* error, const char* fallback) {
        std::string message = error && error->message ? error->message : fallback;
        int code = error ? error->code : 0;
        g_clear_error(&error);
        // A deadline shows up as a plain cancellation error, so its message and code are replaced.
        if (deadline.expired()) {
            message = "The server did not answer within " + std::to_string(seconds) + " seconds.";
            code = G_IO_ERROR_TIMED_OUT;
        }
        throw NetworkException(message, code);
    };

    GError* error = nullptr;
    std::unique_ptr<GInputStream, ObjectUnref> stream(
        soup_session_send(session.get(), msg.get(), cancellable.get(), &error));
    if (!stream)
        fail(error, "The request failed.");
    SoupMessageHeaders* headers = soup_message_get_response_headers(msg.get());
    // This only checks a declared Content-Length; a chunked body is checked as it is read.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)) > limit) {
        throw NetworkException(tooLarge(limit), G_IO_ERROR_MESSAGE_TOO_LARGE);
    }

    HttpResponse response{soup_message_get_status(msg.get()), {}};
    char buffer[16 * 1024];
    while (true) {
        const gssize n =
            g_input_stream_read(stream.get(), buffer, sizeof buffer, cancellable.get(), &error);
        if (n < 0)
            fail(error, "The answer could not be read.");
        if (n == 0)
            break;
        // Counted as it arrives: a declared length may be missing or false.
        if (response.body.size() + static_cast<std::uint64_t>(n) > limit)
            throw NetworkException(tooLarge(limit), G_IO_ERROR_MESSAGE_TOO_LARGE);
        response.body.append(buffer, static_cast<std::size_t>(n));
    }
    g_input_stream_close(stream.get(), nullptr, nullptr);
    return response;
}

}  // namespace tsd
