#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tsd {

// One row of the release catalogue: a published release, or a database found only in
// the local database folder.
struct ReleaseRecord {
    std::string name;
    std::string number;
    std::string date;
    std::string location;  // "Location is Local" or "Location is Remote"
    std::string filename;  // the database file's name in the local database folder
    std::string url;       // the release's ZIP archive; empty for a local-only database
    std::optional<std::int64_t> rowIndex;  // set when the row is queued for download

    static constexpr const char* kLocal = "Location is Local";
    static constexpr const char* kRemote = "Location is Remote";

    // The texts of the list's four columns.
    std::array<std::string, 4> columnTexts() const {
        return {name, number.empty() ? std::string() : "Release " + number, "On " + date, location};
    }
};

}  // namespace tsd
