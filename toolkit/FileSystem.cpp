#include "toolkit/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>
#include <string>

namespace tsd {

namespace {
constexpr std::string_view kWorkPrefix = ".tsd-";

// Reads the digits at the start of `text` and drops them from `text`; none when there are
// none (an unsigned reading takes no sign) or when they start with a needless 0, which
// std::to_string never writes.
std::optional<unsigned long> takeNumber(std::string_view& text) {
    if (text.size() > 1 && text[0] == '0' && text[1] >= '0' && text[1] <= '9')
        return std::nullopt;
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// The process that named a work file ".tsd-<pid>-<n><suffix>", exactly as workFileName
// makes them; none for any other name, which is not ours to remove.
std::optional<pid_t> workFileOwner(std::string_view name, std::string_view suffix) {
    if (name.size() <= kWorkPrefix.size() + suffix.size() || !name.starts_with(kWorkPrefix) ||
        !name.ends_with(suffix)) {
        return std::nullopt;
    }
    name = name.substr(kWorkPrefix.size(), name.size() - kWorkPrefix.size() - suffix.size());
    const auto pid = takeNumber(name);
    if (!pid || *pid == 0 || *pid > static_cast<unsigned long>(std::numeric_limits<pid_t>::max()) ||
        !name.starts_with('-')) {
        return std::nullopt;
    }
    name.remove_prefix(1);
    if (!takeNumber(name) || !name.empty())
        return std::nullopt;
    return static_cast<pid_t>(*pid);
}

bool processRuns(pid_t pid) {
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
        std::optional<pid_t> owner;
        for (const auto suffix : suffixes) {
            if (!owner)
                owner = workFileOwner(name, suffix);
        }
        std::error_code statError;
        if (!owner || processRuns(*owner) || it->is_symlink(statError) ||
            !it->is_regular_file(statError)) {
            continue;
        }
        std::error_code removeError;
        std::filesystem::remove(it->path(), removeError);
    }
}

void FileSystem::discardWorkFile(std::filesystem::path& file) {
    if (file.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    file.clear();
}

int FileSystem::putInPlace(const std::filesystem::path& work,
                           const std::filesystem::path& target) {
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
