#pragma once

#include <filesystem>
#include <vector>

namespace tsd {

// Reading ZIP archives (libzip).
class ZipArchive {
  public:
    // Extracts every entry of `archive` into `folder` and answers the paths written.
    //
    // All entries are checked before anything is written: an entry whose name is absolute,
    // has a ".." segment, or that is a link or a special file refuses the whole archive.
    // Files are written under hidden temporary names in their own folders and renamed into
    // place only when every one of them is complete, so a failure leaves no file behind and
    // a file of the same name that is open elsewhere is replaced, never rewritten.
    //
    // Raises IOException with a message naming what failed.
    static std::vector<std::filesystem::path> extractAll(const std::filesystem::path& archive,
                                                         const std::filesystem::path& folder);
};

}  // namespace tsd
