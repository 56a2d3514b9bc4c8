// Builds the release list from a large catalogue beside a full local folder, as a reload
// does after its request: 10,000 releases, every tenth of them stored, each stored file
// under a name that differs in case from the catalogue's.
//
//   bench_release_catalogue [RELEASES] [STORED_EVERY]
// prints: releases=N stored=S rows=R reload_ms=X

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/ReleaseCatalogue.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const int releases = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int storedEvery = argc > 2 ? std::atoi(argv[2]) : 10;
    const fs::path root = fs::temp_directory_path() / ("tsd-bench-" + std::to_string(getpid()));
    const fs::path versions = root / "bundle" / "versions";
    fs::create_directories(versions);

    std::string body = "[{\"name\": \"Suite\", \"versions\": [";
    int stored = 0;
    for (int i = 0; i < releases; ++i) {
        const std::string name = "release-" + std::to_string(i) + ".sqlite";
        body += (i ? "," : "") + std::string("{\"number\": \"") + std::to_string(i) +
                "\", \"date\": \"2024-01-01\", \"filename\": \"" + name +
                "\", \"url\": \"https://example.invalid/" + std::to_string(i) + ".zip\"}";
        if (storedEvery > 0 && i % storedEvery == 0) {
            std::ofstream(versions / ("Release-" + std::to_string(i) + ".sqlite")) << "x";
            ++stored;
        }
    }
    body += "]}]";

    tsd::ReleaseCatalogue catalogue(root / "bundle", "https://example.invalid/releases.json");
    const auto started = std::chrono::steady_clock::now();
    tsd::ReleaseMap map;
    const auto listing = catalogue.listLocalFolder();
    catalogue.walkCatalogue(body, listing, map);
    catalogue.scanLocalFolder(listing, map);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    std::printf("releases=%d stored=%d rows=%zu reload_ms=%.1f\n", releases, stored,
                map.records().size(), ms);
    fs::remove_all(root);
    return 0;
}
