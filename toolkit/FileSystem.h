#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace tsd {

// File operations the standard library lacks.
class FileSystem {
  public:
    // When the file was created (birth time), falling back to its last change where the
    // file system records no birth time. None when the file cannot be examined.
    static std::optional<std::chrono::system_clock::time_point> creationTime(
        const std::filesystem::path& path);

    // Creates `path` as a new folder only this user can enter, and only when nothing holds
    // its name. Answers false when it was not made: the name is taken (whatever holds it,
    // this user's own folder included, is left as it is, a link is not followed), or the
    // folder cannot be created there.
    static bool createPrivateFolderIfFree(const std::filesystem::path& path);

    // Makes sure `path` is a real folder (not a link) owned by this user and private to
    // them, creating it with mode 0700 when missing and narrowing an existing one of theirs.
    // Answers false when that cannot be made true: a planted link or someone else's folder
    // in a shared place is refused, and so is a folder this user may not read. The folder
    // is examined and narrowed through one descriptor, so a link put at its name meanwhile
    // is never followed; true means the name still holds the folder that was made private.
    static bool ensurePrivateFolder(const std::filesystem::path& path);

    // Creates `path` as a new empty file unless a regular file of ours is already there.
    // Never follows a link at `path`. Answers false when the file cannot be made safely.
    static bool ensureEmptyFile(const std::filesystem::path& path);

    // Gives the finished file `work` the name `target` in the same folder so that it
    // survives a power cut: its bytes reach the disk before the rename, and the folder's
    // new entry after it. Otherwise the name can outlive the bytes, and the user finds an
    // empty or truncated file where a whole one was shown. Answers 0, or the error number
    // of the step that failed (`work` is then still there, under its own name).
    static int putInPlace(const std::filesystem::path& work, const std::filesystem::path& target);
};

}  // namespace tsd
