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
    downloader_.reset();
    removePartFile();
}

std::string DatabaseDownloadQueue::archiveName(const std::string& url) {
    const auto slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

bool DatabaseDownloadQueue::start(std::vector<Entry> entries) {
    if (running_ || entries.empty())
        return false;
    urls_.assign(entries.begin(), entries.end());
    running_ = true;
    goOn();
    return true;
}

void DatabaseDownloadQueue::say(const std::string& text) {
    if (events_.message)
        events_.message(text);
}

void DatabaseDownloadQueue::removePartFile() {
    if (partFile_.empty())
        return;
    std::error_code ec;
    std::filesystem::remove(partFile_, ec);
    partFile_.clear();
}

void DatabaseDownloadQueue::goOn() {
    while (!urls_.empty()) {
        const Entry& head = urls_.front();
        // The archive goes to a hidden file beside the databases, never over one of them.
        auto part = catalogue_.getLocalPath("." + head.filename + ".download");
        if (!part || head.url.empty()) {
            const std::string name = archiveName(head.url);
            urls_.pop_front();
            say("Failed to download file " + name + ".\n\n" + kSupport);
            continue;
        }
        partFile_ = *part;
        downloader_ = std::make_unique<HttpDownload>(options_);
        downloader_->setEvents({
            [this](std::int64_t received, std::int64_t total) {
                onReceivingProgress(received, total);
            },
            [this](unsigned status) { onFileReceived(status); },
            [this](const std::string& message, int errorNumber) {
                onFileError(message, errorNumber);
            },
        });
        downloader_->start(head.url, partFile_);
        return;
    }
    running_ = false;
    if (events_.finished)
        events_.finished();
}

void DatabaseDownloadQueue::onReceivingProgress(std::int64_t received, std::int64_t total) {
    if (urls_.empty())
        return;
    // An answer without a known length shows an empty bar until it is complete.
    const double percent =
        total > 0 ? std::clamp(double(received) / double(total) * 100.0, 0.0, 100.0) : 0.0;
    if (events_.progress)
        events_.progress(urls_.front().rowIndex, percent);
}

void DatabaseDownloadQueue::onFileReceived(unsigned status) {
    if (urls_.empty())
        return;
    const Entry head = urls_.front();
    urls_.pop_front();
    const std::string name = archiveName(head.url);
    if (status == 200) {
        bool extracted = true;
        try {
            ZipArchive::extractAll(partFile_, partFile_.parent_path());
        } catch (const std::exception&) {
            extracted = false;
        }
        removePartFile();
        if (extracted) {
            if (events_.stored)
                events_.stored(head.rowIndex);
        } else {
            say("Failed to extract file " + name + ".\n\n" + kSupport);
            if (events_.extractionFailed)
                events_.extractionFailed(head.rowIndex);
        }
    } else {
        removePartFile();
        say("Failed to download file " + name + ".\n\n" + kSupport);
    }
    goOn();
}

void DatabaseDownloadQueue::onFileError(const std::string& message, int errorNumber) {
    removePartFile();
    running_ = false;
    say("Unable to retrieve database\n\n" + message + " (" + std::to_string(errorNumber) + ")");
    if (events_.stalled)
        events_.stalled();
}

}  // namespace tsd
