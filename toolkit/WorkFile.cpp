#include "toolkit/WorkFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "toolkit/FileDescriptor.h"
#include "toolkit/FileSystem.h"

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

// The process that named a work file ".tsd-<pid>-<n><suffix>", exactly as the constructor
// names them; none for any other name, which is not ours to remove.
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

// Wall-clock time as file times are kept, since the epoch.
using WallTime = std::chrono::nanoseconds;

WallTime toWallTime(const timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// When process `pid` started, on the wall clock; none when /proc does not tell (it is gone,
// or hidden from this user). The kernel gives the start in clock ticks since boot (field 22
// of /proc/<pid>/stat, on the clock that counts suspended time too): it is moved onto the
// wall clock by the two clocks' difference now, to the nanosecond, rather than by the boot
// time /proc/stat gives in whole seconds. The time /proc/<pid> itself shows is no start
// time: its entry is made when first looked at, which may be long after the start.
std::optional<WallTime> processStart(pid_t pid) {
    const FileDescriptor file(
        ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    // The line is a few hundred bytes; the start time comes well within this.
    std::array<char, 4096> buffer{};
    std::size_t size = 0;
    while (size < buffer.size()) {
        const ssize_t n = ::read(file.get(), buffer.data() + size, buffer.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    std::string_view text(buffer.data(), size);
    // Field 2, the command's name in parentheses, may itself hold spaces and parentheses:
    // the fields are counted from the last ')'.
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(nameEnd + 1);
    const auto skipSpaces = [&] {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
    };
    for (int field = 3; field < 22; ++field) {
        skipSpaces();
        const auto end = text.find(' ');
        if (end == std::string_view::npos)
            return std::nullopt;
        text.remove_prefix(end);
    }
    skipSpaces();
    unsigned long long ticks = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ticks);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    const long perSecond = sysconf(_SC_CLK_TCK);
    timespec wall{}, sinceBoot{};
    if (perSecond <= 0 || clock_gettime(CLOCK_REALTIME, &wall) != 0 ||
        clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0) {
        return std::nullopt;
    }
    const auto hz = static_cast<unsigned long long>(perSecond);
    // No process started after now; a larger number would also overflow below.
    if (ticks / hz > static_cast<unsigned long long>(sinceBoot.tv_sec))
        return std::nullopt;
    const WallTime startSinceBoot = std::chrono::seconds(ticks / hz) +
                                    std::chrono::nanoseconds((ticks % hz) * 1'000'000'000ULL / hz);
    return toWallTime(wall) - toWallTime(sinceBoot) + startSinceBoot;
}

// Slack for the tick's length, the file time's granularity and small steps of the wall
// clock (which file times follow) between the write and now: a process that took the id
// within a minute of the last write is taken for the writer, so a left-over may stay a
// little longer, but a live work file is never removed for a clock set forward a little.
constexpr WallTime kStartSlack = std::chrono::minutes(1);

// Whether process `pid` may still write the work file whose status is `file`: it runs,
// and it started before the file was last written. A process that started later only
// took the id of the one that wrote it (ids are reused), which ended without removing it.
// Kept whenever that cannot be told.
bool mayStillWrite(pid_t pid, const struct stat& file) {
    if (kill(pid, 0) != 0 && errno != EPERM)
        return false;
    const auto started = processStart(pid);
    return !started || *started <= toWallTime(file.st_mtim) + kStartSlack;
}
}  // namespace

WorkFile::WorkFile(const std::filesystem::path& folder, std::string_view suffix) {
    static std::atomic<unsigned> counter{0};
    path_ = folder / (std::string(kWorkPrefix) + std::to_string(getpid()) + "-" +
                      std::to_string(counter++) + std::string(suffix));
    remove(path_);
}

WorkFile::~WorkFile() {
    discard();
}

WorkFile::WorkFile(WorkFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

WorkFile& WorkFile::operator=(WorkFile&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void WorkFile::discard() {
    if (path_.empty())
        return;
    remove(path_);
    path_.clear();
}

int WorkFile::putInPlace(const std::filesystem::path& target) {
    const int error = FileSystem::putInPlace(path_, target);
    if (error == 0)
        path_.clear();
    return error;
}

void WorkFile::removeLeftovers(const std::filesystem::path& folder,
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
        // Examined without following a link: a link or a folder is not a work file.
        struct stat st {};
        if (!owner || ::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            mayStillWrite(*owner, st)) {
            continue;
        }
        remove(it->path());
    }
}

void WorkFile::remove(const std::filesystem::path& path) {
    // unlink never takes a folder, and takes a link itself rather than what it names.
    ::unlink(path.c_str());
}

}  // namespace tsd
