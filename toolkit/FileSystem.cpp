#include "toolkit/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <string>

namespace tsd {

namespace {
constexpr std::string_view kWorkPrefix = ".tsd-";

// Whether the process that named a work file still runs. A name without a process id
// (not ours, or from an older build) has no owner.
bool ownerRuns(std::string_view name) {
    if (!name.starts_with(kWorkPrefix))
        return false;
    name.remove_prefix(kWorkPrefix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end == name.data() || pid <= 0)
        return false;
    return pid == getpid() || kill(pid, 0) == 0 || errno == EPERM;
}
}  // namespace

std::optional<std::chrono::system_clock::time_point> FileSystem::creationTime(
    const std::filesystem::path& path) {
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0) {
        return std::nullopt;
    }
    const auto& ts = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    return std::chrono::system_clock::time_point(std::chrono::seconds(ts.tv_sec) +
                                                 std::chrono::nanoseconds(ts.tv_nsec));
}

bool FileSystem::ensurePrivateFolder(const std::filesystem::path& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 0077) != 0 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

bool FileSystem::ensureEmptyFile(const std::filesystem::path& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno != EEXIST)
        return false;
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

std::filesystem::path FileSystem::workFileName(const std::filesystem::path& folder,
                                               std::string_view suffix) {
    static std::atomic<unsigned> counter{0};
    return folder / (std::string(kWorkPrefix) + std::to_string(getpid()) + "-" +
                     std::to_string(counter++) + std::string(suffix));
}

void FileSystem::removeLeftoverWorkFiles(const std::filesystem::path& folder,
                                         std::initializer_list<std::string_view> suffixes) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with('.'))
            continue;
        bool workFile = false;
        for (const auto suffix : suffixes)
            workFile |= name.size() > suffix.size() && name.ends_with(suffix);
        std::error_code statError;
        if (!workFile || !it->is_regular_file(statError) || it->is_symlink(statError) ||
            ownerRuns(name)) {
            continue;
        }
        std::error_code removeError;
        std::filesystem::remove(it->path(), removeError);
    }
}

}  // namespace tsd
