#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace tsd::test {

// The paths of everything under `folder`, its subfolders' contents included, but not what
// lies under `leftOut` (a folder under it).
inline std::set<std::string> filesUnder(const std::filesystem::path& folder,
                                        const std::filesystem::path& leftOut = {}) {
    std::set<std::string> found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!leftOut.empty() && it->path() == leftOut) {
            it.disable_recursion_pending();
            continue;
        }
        found.insert(it->path().string());
    }
    return found;
}

}  // namespace tsd::test
