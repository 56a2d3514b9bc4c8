#include "toolkit/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "toolkit/FileDescriptor.h"

namespace tsd {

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

bool FileSystem::createPrivateFolderIfFree(const std::filesystem::path& path) {
    // The mode is narrowed by the umask, never widened.
    return mkdir(path.c_str(), 0700) == 0;
}

bool FileSystem::ensurePrivateFolder(const std::filesystem::path& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // Examined and narrowed through the descriptor: a check by name and a chmod by name
    // would follow a link put there between the two. O_NOFOLLOW refuses a link at the
    // name itself, O_DIRECTORY a file.
    const FileDescriptor folder(
        ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return false;
    struct stat st {};
    if (fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 0077) != 0 && fchmod(folder.get(), 0700) != 0)
        return false;
    // Callers go on by name: the name must still hold the folder that was checked.
    struct stat now {};
    return lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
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

int FileSystem::putInPlace(const std::filesystem::path& work, const std::filesystem::path& target) {
    // fsync needs no write access: opening the file for reading flushes what any other
    // descriptor wrote to it.
    auto syncPath = [](const std::filesystem::path& path, int flags) {
        const int fd = ::open(path.c_str(), flags | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return errno;
        const int result = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        return result;
    };
    if (const int e = syncPath(work, 0); e != 0)
        return e;
    if (::rename(work.c_str(), target.c_str()) != 0)
        return errno;
    // The file is in place: a folder that cannot be flushed (some file systems refuse
    // fsync on folders) leaves it no worse than before, so that is not reported.
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    syncPath(folder, O_DIRECTORY);
    return 0;
}

}  // namespace tsd
