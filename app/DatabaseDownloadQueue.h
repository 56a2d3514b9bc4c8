#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ReleaseCatalogue.h"
#include "toolkit/HttpDownload.h"
#include "toolkit/HttpOptions.h"
#include "toolkit/WorkFile.h"

namespace tsd {

// Fetches release archives one after another into the local database folder, extracts
// each there and deletes it. Runs on the UI thread; tells its owner what happened through
// its events, one at a time, in the order things happen.
class DatabaseDownloadQueue {
  public:
    // One chosen release: its row in the catalogue list, its database file and archive.
    struct Entry {
        std::int64_t rowIndex = -1;
        std::string filename;
        std::string url;
    };

    struct Events {
        // The download of the row's archive has reached `percent` (0 to 100).
        std::function<void(std::int64_t row, double percent)> progress;
        // The row's archive has been extracted: its database is stored.
        std::function<void(std::int64_t row)> stored;
        // The row's archive arrived but could not be extracted: nothing was stored.
        std::function<void(std::int64_t row)> extractionFailed;
        // A message for the user; the queue goes on once it returns (a modal box).
        std::function<void(const std::string& text)> message;
        // The queue has run empty.
        std::function<void()> finished;
        // A download failed without an answer, or the local folder could not take it; the
        // queue keeps its entries and stops.
        std::function<void()> stalled;
    };

    static constexpr unsigned kTimeoutSeconds = 60;
    // Archives are fetched into hidden work files with this ending, beside the databases.
    static constexpr const char* kPartSuffix = ".download";

    DatabaseDownloadQueue(ReleaseCatalogue catalogue, HttpOptions options);
    ~DatabaseDownloadQueue();
    DatabaseDownloadQueue(const DatabaseDownloadQueue&) = delete;
    DatabaseDownloadQueue& operator=(const DatabaseDownloadQueue&) = delete;

    void setEvents(Events events) { events_ = std::move(events); }
    // Seconds without progress before a download fails.
    void setTimeoutSeconds(unsigned seconds) { options_.timeoutSeconds = seconds; }

    // Replaces the queue with `entries` and starts the first download. Refused (false)
    // while a download is running, and when `entries` is empty.
    bool start(std::vector<Entry> entries);
    // Ends the run at once: the running download is dropped, its work file removed and the
    // queue emptied; no event follows, also when called from within one of the events (a
    // message box's own loop).
    void cancel();
    // A download is under way (the queue has not run empty or stalled).
    bool running() const { return running_; }
    const std::deque<Entry>& entries() const { return urls; }
    // Removes the part-files and extraction files that a crash or a kill left in the local
    // database folder; those of a program that still runs stay.
    void removeLeftovers() const;

    // The archive's file name: the text after the last "/" of its address.
    static std::string archiveName(const std::string& url);

  private:
    void onFileReceived(unsigned status);
    void onReceivingProgress(std::int64_t received, std::int64_t total);
    void onFileError(const std::string& message, int errorNumber);
    // Starts the head entry, or ends the run when the queue is empty.
    void goOn();
    // Shows `text`; false when the run ended (or another began) while it was shown, so
    // that the caller stops there.
    bool say(const std::string& text);
    // Extracts the head entry's database from the received archive; false when it failed.
    bool extract(const Entry& head);

    ReleaseCatalogue catalogue_;
    HttpOptions options_;
    Events events_;
    std::deque<Entry> urls;  // the queue; the head is being downloaded
    std::unique_ptr<HttpDownload> downloader;
    WorkFile partFile_;
    bool running_ = false;
    // Counts the runs that start() began and cancel() ended: an event handler may do
    // either, and the code that raised the event must then go no further.
    std::uint64_t run_ = 0;
};

}  // namespace tsd
