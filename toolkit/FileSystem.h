#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tsd {

// File operations the standard library lacks.
class FileSystem {
  public:
    // When the file was created (birth time), falling back to its last change where the
    // file system records no birth time. None when the file cannot be examined.
    static std::optional<std::chrono::system_clock::time_point> creationTime(
        const std::filesystem::path& path);

    // Makes sure `path` is a real folder (not a link) owned by this user and private to
    // them, creating it with mode 0700 when missing. Answers false when that cannot be
    // made true: a planted link or someone else's folder in a shared place is refused.
    static bool ensurePrivateFolder(const std::filesystem::path& path);

    // Creates `path` as a new empty file unless a regular file of ours is already there.
    // Never follows a link at `path`. Answers false when the file cannot be made safely.
    static bool ensureEmptyFile(const std::filesystem::path& path);

    // A fresh name for a hidden work file of this process in `folder`, ending in `suffix`.
    // It stays short whatever the file it stands for is called, and carries the process
    // id so that removeLeftoverWorkFiles can tell a live one from a left-over.
    static std::filesystem::path workFileName(const std::filesystem::path& folder,
                                              std::string_view suffix);
    // Removes the work files named by workFileName with one of `suffixes` whose process
    // no longer runs: those left by a crash or a kill. Any other name (a user's file), a
    // link and a folder are left alone.
    static void removeLeftoverWorkFiles(const std::filesystem::path& folder,
                                        std::initializer_list<std::string_view> suffixes);
    // Removes the work file that `file` names, if it names one, and forgets its name: a
    // transfer that did not end whole leaves nothing behind.
    static void discardWorkFile(std::filesystem::path& file);

    // Gives the finished file `work` the name `target` in the same folder so that it
    // survives a power cut: its bytes reach the disk before the rename, and the folder's
    // new entry after it. Otherwise the name can outlive the bytes, and the user finds an
    // empty or truncated file where a whole one was shown. Answers 0, or the error number
    // of the step that failed (`work` is then still there, under its own name).
    static int putInPlace(const std::filesystem::path& work, const std::filesystem::path& target);
};

}  // namespace tsd
