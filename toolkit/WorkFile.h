#pragma once

#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace tsd {

// A hidden file that a transfer or an extraction writes before the result takes its real
// name. Whatever does not put it in place removes it: when it is discarded, replaced by
// another, or let go. This is the one way a work file goes, also when a crashed or killed
// run left it behind.
class WorkFile {
  public:
    // None: nothing to remove.
    WorkFile() = default;
    // A fresh name in `folder` ending in `suffix`. It stays short whatever the result is
    // called, and carries the process id so that removeLeftovers can tell a live work file
    // from a left-over. A file already at that name (a left-over of an earlier process with
    // the same id, or one planted while the folder was open to others) is removed: writing
    // into it would keep its owner, who could change the result before it is used.
    WorkFile(const std::filesystem::path& folder, std::string_view suffix);
    ~WorkFile();
    WorkFile(WorkFile&& other) noexcept;
    // Removes this work file first.
    WorkFile& operator=(WorkFile&& other) noexcept;
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    // The file's path; empty for none.
    const std::filesystem::path& path() const { return path_; }
    bool empty() const { return path_.empty(); }

    // Removes the file, if there is one, and forgets its name.
    void discard();
    // Gives the finished file the name `target` so that it survives a power cut (see
    // FileSystem::putInPlace); it is then no longer a work file. Answers 0, or the error
    // number of the step that failed, the work file then staying as it is.
    int putInPlace(const std::filesystem::path& target);

    // Removes the work files with one of `suffixes` in `folder` whose process no longer
    // writes them: those a crash or a kill left. A file counts as live only while the
    // process of its id runs and started before the file was last written; a process that
    // started later took the id of one that ended. Any other name (a user's file), a link
    // and a folder are left alone.
    static void removeLeftovers(const std::filesystem::path& folder,
                                std::initializer_list<std::string_view> suffixes);

  private:
    static void remove(const std::filesystem::path& path);

    std::filesystem::path path_;
};

}  // namespace tsd
