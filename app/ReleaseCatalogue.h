#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/ReleaseMap.h"
#include "app/ReleaseRecord.h"
#include "toolkit/HttpOptions.h"

namespace tsd {

// The releases on offer: the maker's published catalogue beside the databases already
// stored in the local database folder ("versions" in the application's own folder).
// Runs on the UI thread; the catalogue request blocks it (within its deadline).
//
// A stored database is a regular file (links followed): a folder or a special file under
// a release's name is not one, and does not make the release local.
class ReleaseCatalogue {
  public:
    static constexpr const char* kCataloguePath = "/updater/docsviewer/databases/releases.json";

    // One reading of the local database folder. A reload reads the folder once and asks
    // this, however many releases the catalogue names.
    class LocalListing {
      public:
        struct Entry {
            std::filesystem::path path;
            std::string name;
            bool regular = false;  // a regular file, links followed
        };
        explicit LocalListing(std::vector<Entry> entries);
        // Whether a stored database file of this name is there (names compared ignoring case).
        bool holds(const std::string& name) const;
        // In name order.
        const std::vector<Entry>& entries() const { return entries_; }

      private:
        std::vector<Entry> entries_;
        std::unordered_set<std::string> stored_;  // folded names of the regular files
    };

    // `bundleFolder` is the application-data folder named by the bundle identifier;
    // `catalogueUrl` the full address of the catalogue document.
    ReleaseCatalogue(std::filesystem::path bundleFolder, std::string catalogueUrl,
                     HttpOptions options = {});

    // Every release and every local-only database, in catalogue order then folder order.
    // Never fails for want of a network or a good catalogue: the local databases remain.
    std::vector<ReleaseRecord> load() const;

    // The entry `name` of the local database folder, creating missing folders; none when
    // the folder cannot be made or `name` is not a plain file name. A stored file whose
    // name differs only in case is that entry.
    std::optional<std::filesystem::path> getLocalPath(const std::string& name) const;
    // Whether the database `name` is stored: a regular file at getLocalPath(name).
    bool localFileExists(const std::string& name) const;
    // The local database folder, created when missing; raises IOException naming the
    // cause when it cannot be.
    std::filesystem::path requireLocalFolder() const;

    // A name that stays inside the folder: not empty, no "/", not "." or "..".
    static bool isPlainFileName(const std::string& name);

    // The steps of load(), apart for tests.
    LocalListing listLocalFolder() const;
    void walkCatalogue(const std::string& body, const LocalListing& local, ReleaseMap& map) const;
    void scanLocalFolder(const LocalListing& local, ReleaseMap& map) const;

    std::filesystem::path localFolder() const { return bundleFolder_ / "versions"; }

  private:
    std::optional<std::filesystem::path> formLocalFolder() const;

    std::filesystem::path bundleFolder_;
    std::string catalogueUrl_;
    HttpOptions options_;
};

}  // namespace tsd
