#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "toolkit/HttpOptions.h"

namespace tsd {

// Where the application finds its server, folders and desktop services. main() fills it
// with the built-in values; tests fill it with loopback addresses, temporary folders and
// recording hooks. The program itself reads no command line and no environment.
struct AppConfig {
    std::string updateServer;      // https://host, no trailing "/"
    std::string bundleIdentifier;  // names the application's data folder
    std::string pagesIdentifier;   // names the documentation pages' temporary folder
    std::filesystem::path applicationData;
    std::filesystem::path temporary;
    HttpOptions http;  // time-outs and, for tests, a trusted certificate authority

    // Desktop services; each answers false when it failed.
    std::function<bool(const std::string& uri)> openUri;
    std::function<bool(const std::filesystem::path& file)> openFile;

    static AppConfig builtIn();

    std::filesystem::path bundleFolder() const { return applicationData / bundleIdentifier; }
    std::string updateBaseAddress() const { return updateServer + "/updater/docsviewer"; }
    std::string catalogueUrl() const {
        return updateServer + "/updater/docsviewer/databases/releases.json";
    }
};

}  // namespace tsd
