#include "app/DatabaseDownloadQueue.h"

#include <algorithm>
#include <system_error>

#include "toolkit/RuntimeException.h"
#include "toolkit/ZipArchive.h"

namespace tsd {

namespace {
const char* const kSupport = "Please open a support ticket or try again later.";
}

DatabaseDownloadQueue::DatabaseDownloadQueue(ReleaseCatalogue catalogue, HttpOptions options)
    : catalogue_(std::move(catalogue)), options_(std::move(options)) {}

DatabaseDownloadQueue::~DatabaseDownloadQueue() {
    cancel();
}

void DatabaseDownloadQueue::cancel() {
    ++run_;
    downloader.reset();
    partFile_.discard();
    urls.clear();
    running_ = false;
}

std::string DatabaseDownloadQueue::archiveName(const std::string& url) {
    const auto slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

bool DatabaseDownloadQueue::start(std::vector<Entry> entries) {
    if (running_ || entries.empty())
        return false;
    urls.assign(entries.begin(), entries.end());
    running_ = true;
    ++run_;
    goOn();
    return true;
}

bool DatabaseDownloadQueue::say(const std::string& text) {
    const auto run = run_;
    if (events_.message)
        events_.message(text);
    return run == run_;
}

void DatabaseDownloadQueue::removeLeftovers() const {
    WorkFile::removeLeftovers(catalogue_.localFolder(), {kPartSuffix, ZipArchive::kWorkSuffix});
}

void DatabaseDownloadQueue::goOn() {
    while (!urls.empty()) {
        const Entry& head = urls.front();
        if (head.url.empty()) {
            // A release that the catalogue gives no address has no archive to name.
            const std::string name = head.filename;
            urls.pop_front();
            if (!say("The database " + name + " has no download address.\n\n" + kSupport))
                return;
            continue;
        }
        // The archive goes to a hidden work file beside the databases, never over one of
        // them, and under a short name whatever the database is called.
        std::filesystem::path folder;
        try {
            folder = catalogue_.requireLocalFolder();
        } catch (const IOException& e) {
            onFileError(e.what(), e.errorNumber());
            return;
        }
        partFile_ = WorkFile(folder, kPartSuffix);
        downloader = std::make_unique<HttpDownload>(options_);
        downloader->setEvents({
            [this](std::int64_t received, std::int64_t total) {
                onReceivingProgress(received, total);
            },
            [this](unsigned status) { onFileReceived(status); },
            [this](const std::string& message, int errorNumber) {
                onFileError(message, errorNumber);
            },
        });
        downloader->start(head.url, partFile_.path());
        return;
    }
    running_ = false;
    if (events_.finished)
        events_.finished();
}

void DatabaseDownloadQueue::onReceivingProgress(std::int64_t received, std::int64_t total) {
    if (urls.empty())
        return;
    // An answer without a known length shows an empty bar until it is complete.
    const double percent =
        total > 0 ? std::clamp(double(received) / double(total) * 100.0, 0.0, 100.0) : 0.0;
    if (events_.progress)
        events_.progress(urls.front().rowIndex, percent);
}

void DatabaseDownloadQueue::onFileReceived(unsigned status) {
    if (urls.empty())
        return;
    const Entry head = urls.front();
    urls.pop_front();
    const std::string name = archiveName(head.url);
    const auto run = run_;
    if (status == 200) {
        const bool extracted = extract(head);
        partFile_.discard();
        if (extracted) {
            if (events_.stored)
                events_.stored(head.rowIndex);
        } else if (say("Failed to extract file " + name + ".\n\n" + kSupport) &&
                   events_.extractionFailed) {
            events_.extractionFailed(head.rowIndex);
        }
    } else {
        partFile_.discard();
        say("Failed to download file " + name + ".\n\n" + kSupport);
    }
    // A handler that ended the run (the application quitting) or began another has the
    // last word.
    if (run != run_)
        return;
    goOn();
}

bool DatabaseDownloadQueue::extract(const Entry& head) {
    // Only the row's own database is taken from the archive: whatever else it holds could
    // overwrite another release.
    const auto target = catalogue_.getLocalPath(head.filename);
    if (!target)
        return false;
    try {
        ZipArchive::extractFile(partFile_.path(), head.filename, *target);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void DatabaseDownloadQueue::onFileError(const std::string& message, int errorNumber) {
    partFile_.discard();
    running_ = false;
    if (!say("Unable to retrieve database\n\n" + message + " (" + std::to_string(errorNumber) +
             ")")) {
        return;
    }
    if (events_.stalled)
        events_.stalled();
}

}  // namespace tsd
