#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/HttpOptions.h"

namespace tsd {

// An asynchronous GET whose body is written to a file. Events arrive on the thread that
// called start() (the UI thread), from its main loop. After cancel() or destruction no
// event is delivered. The time-out counts seconds without progress, not the whole
// transfer; the body may not exceed the options' maxBodyBytes.
class HttpDownload {
  public:
    struct Events {
        // Bytes written so far and the announced length (-1 when unknown).
        std::function<void(std::int64_t received, std::int64_t total)> progress;
        // The whole body has been written to the file; any HTTP status.
        std::function<void(unsigned status)> finished;
        // No complete answer: connection, certificate, time-out, a body cut short or too
        // large, or the file could not be created or written. The number is the failing
        // layer's error code (errno for the file; 0 when it has none). The file is closed
        // before this is raised.
        std::function<void(const std::string& message, int errorNumber)> failed;
    };

    explicit HttpDownload(HttpOptions options = {});
    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    void setEvents(Events events);
    // Starts the transfer; a running one is cancelled first. The file is created new:
    // anything already at its name (a file, a link) fails the download with EEXIST and is
    // left as it is, so the caller hands a fresh name (see WorkFile).
    void start(const std::string& url, const std::filesystem::path& destination);
    void cancel();
    bool running() const;

    struct State;

  private:
    HttpOptions options_;
    Events events_;
    std::shared_ptr<State> state_;
};

}  // namespace tsd
