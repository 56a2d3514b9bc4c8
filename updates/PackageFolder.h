#pragma once

#include <filesystem>
#include <optional>

namespace tsd {

// The folder that receives a downloaded update package. The package is opened once it has
// arrived, so it is saved only where no other user can put or swap a file.
class PackageFolder {
  public:
    // The suffix of the work file a package is written to before it takes its name.
    static constexpr const char* kWorkSuffix = ".part";

    // The folder to save in: `wanted` when it is, or can be made, a private folder of this
    // user; otherwise (a folder of someone else, a link, a file in its place) a new private
    // folder made in `temporary`, named after `wanted` with a random ending. `wanted` being
    // `temporary` itself is used as it is when private and never has its mode changed.
    // Work files that a crashed or killed run left in the folder are removed. None when no
    // private folder can be had.
    static std::optional<std::filesystem::path> prepare(const std::filesystem::path& wanted,
                                                        const std::filesystem::path& temporary);

    // True when `path` is a real folder of this user that nobody else can write to (not a
    // link to one).
    static bool isPrivate(const std::filesystem::path& path);
};

}  // namespace tsd
