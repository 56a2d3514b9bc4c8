#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/ReleaseMap.h"
#include "app/ReleaseRecord.h"
#include "toolkit/HttpOptions.h"

namespace tsd {

// The releases on offer: the maker's published catalogue beside the databases already
// stored in the local database folder ("versions" in the application's own folder).
// Runs on the UI thread; the catalogue request blocks it (with a bounded time-out).
class ReleaseCatalogue {
  public:
    static constexpr const char* kCataloguePath = "/updater/docsviewer/databases/releases.json";

    // `bundleFolder` is the application-data folder named by the bundle identifier;
    // `catalogueUrl` the full address of the catalogue document.
    ReleaseCatalogue(std::filesystem::path bundleFolder, std::string catalogueUrl,
                     HttpOptions options = {});

    // Every release and every local-only database, in catalogue order then folder order.
    // Never fails for want of a network or a good catalogue: the local databases remain.
    std::vector<ReleaseRecord> load() const;

    // The entry `name` of the local database folder, creating missing folders; none when
    // the folder cannot be made or `name` is not a plain file name.
    std::optional<std::filesystem::path> getLocalPath(const std::string& name) const;
    bool localFileExists(const std::string& name) const;

    // A name that stays inside the folder: not empty, no "/", not "." or "..".
    static bool isPlainFileName(const std::string& name);

    // The steps of load(), apart for tests.
    void walkCatalogue(const std::string& body, ReleaseMap& map) const;
    void scanLocalFolder(ReleaseMap& map) const;

    std::filesystem::path localFolder() const { return bundleFolder_ / "versions"; }

  private:
    std::optional<std::filesystem::path> formLocalFolder() const;

    std::filesystem::path bundleFolder_;
    std::string catalogueUrl_;
    HttpOptions options_;
};

}  // namespace tsd
