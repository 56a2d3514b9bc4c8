#pragma once

#include <chrono>
#include <cstdint>

namespace tsd {

// The version data of this build, read by the update check and the About window.
struct AppVersion {
    static constexpr int MajorVersion = 1;
    static constexpr int MinorVersion = 0;
    static constexpr int BugVersion = 1;
    static constexpr int NonReleaseVersion = 15;  // the build number the update check compares
    static constexpr int StageCode = 3;           // final release; 2 would read the beta feed
    static constexpr const char* Version = "1.0.0";

    // The moment this build was made: 2025-03-09 03:54:00 UTC.
    static constexpr std::int64_t kBuildSeconds = 1741492440;
    static std::chrono::system_clock::time_point BuildDateTime() {
        return std::chrono::system_clock::time_point(std::chrono::seconds(kBuildSeconds));
    }
};

}  // namespace tsd
