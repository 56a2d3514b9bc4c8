#include "toolkit/ProcessMemoryWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <limits>
#include <memory>
#include <string>

namespace tsd {

namespace {
// The kernel cuts a process's name to 15 characters: "WebKitWebProcess" reads so.
constexpr std::string_view kWebProcessName = "WebKitWebProces";
// A stat or statm line is far shorter; a children list of this size holds thousands.
constexpr std::size_t kLineBytes = 1024;
constexpr std::size_t kChildrenBytes = 64 * 1024;
// The fastest a page takes memory, in bytes a millisecond: twice what one busy script
// manages on a fast machine (some 3 GB a second).
constexpr unsigned long long kFastestBytesPerMs = 6ULL * 1024 * 1024 * 1024 / 1000;
constexpr std::chrono::milliseconds kSoonest(50);
constexpr std::chrono::milliseconds kLatest(1000);

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\t';
}

struct Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

// At most `limit` bytes of `path`; none when it cannot be opened or read. `complete`
// tells whether the file ended within them.
std::optional<std::string> readFile(const std::string& path, std::size_t limit,
                                    bool* complete = nullptr) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        return std::nullopt;
    std::string text(limit, '\0');
    std::size_t done = 0;
    while (done < limit) {
        const ssize_t n = ::read(file.fd, text.data() + done, limit - done);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    if (complete)
        *complete = done < limit;
    text.resize(done);
    return text;
}

std::string procPath(int process, const char* file) {
    return "/proc/" + std::to_string(process) + "/" + file;
}

std::optional<ProcessMemoryWatch::StatLine> statusOf(int process, std::string& text) {
    auto read = readFile(procPath(process, "stat"), kLineBytes);
    if (!read)
        return std::nullopt;
    text = std::move(*read);
    return ProcessMemoryWatch::parseStatus(text);
}

std::optional<int> parseId(std::string_view token) {
    int value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size() || value <= 0)
        return std::nullopt;
    return value;
}

struct DirClose {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The entries of a /proc folder that are numbers: processes or threads.
std::vector<int> numberedEntries(const std::string& folder) {
    std::vector<int> ids;
    std::unique_ptr<DIR, DirClose> dir(::opendir(folder.c_str()));
    if (!dir)
        return ids;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (const auto id = parseId(entry->d_name))
            ids.push_back(*id);
    }
    return ids;
}

// This program's children: through each thread's list of the children it started, or,
// where the kernel keeps no such lists, by the parent of every process.
std::vector<int> children() {
    const int self = ::getpid();
    const std::string tasks = "/proc/" + std::to_string(self) + "/task";
    std::vector<int> found;
    bool listed = false;
    for (const int task : numberedEntries(tasks)) {
        bool complete = false;
        const auto text =
            readFile(tasks + "/" + std::to_string(task) + "/children", kChildrenBytes, &complete);
        if (!text)
            continue;
        listed = true;
        const auto ids = ProcessMemoryWatch::parseChildren(*text, complete);
        found.insert(found.end(), ids.begin(), ids.end());
    }
    if (listed)
        return found;
    std::string text;
    for (const int process : numberedEntries("/proc")) {
        const auto status = statusOf(process, text);
        if (status && status->parent == self)
            found.push_back(process);
    }
    return found;
}

// Sends SIGKILL to `process` if it is still a running web process of ours. Through a
// descriptor of the process where the kernel has them, so that the check and the
// signal are sure to concern the same process even should its id be reused meanwhile.
bool endWebProcess(int process) {
    const auto stillOurs = [process] {
        std::string text;
        const auto status = statusOf(process, text);
        return status && ProcessMemoryWatch::isRunningWebProcessOf(*status, ::getpid());
    };
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    const Descriptor handle(static_cast<int>(::syscall(SYS_pidfd_open, process, 0)));
    if (handle.fd >= 0) {
        return stillOurs() &&
               ::syscall(SYS_pidfd_send_signal, handle.fd, SIGKILL, nullptr, 0) == 0;
    }
    if (errno != ENOSYS)
        return false;  // gone already
#endif
    return stillOurs() && ::kill(process, SIGKILL) == 0;
}
}  // namespace

std::vector<ProcessMemoryWatch::Process> ProcessMemoryWatch::webProcesses() const {
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const unsigned long long pageBytes = pageSize > 0 ? static_cast<unsigned long long>(pageSize)
                                                       : 4096;
    std::vector<Process> found;
    std::string text;
    for (const int process : children()) {
        const auto status = statusOf(process, text);
        if (!status || !isRunningWebProcessOf(*status, ::getpid()))
            continue;
        bool complete = false;
        const auto statm = readFile(procPath(process, "statm"), kLineBytes, &complete);
        const auto pages = statm && complete ? parseResidentPages(*statm) : std::nullopt;
        if (!pages)
            continue;
        const unsigned long long most = std::numeric_limits<unsigned long long>::max();
        found.push_back({process, *pages > most / pageBytes ? most : *pages * pageBytes});
    }
    return found;
}

ProcessMemoryWatch::Ended ProcessMemoryWatch::endOverLimit() const {
    Ended result;
    const auto processes = webProcesses();
    const auto over = overLimit(processes, limitBytes_);
    result.overLimit = static_cast<int>(over.size());
    for (const auto& process : processes) {
        if (process.residentBytes <= limitBytes_)
            result.largestLeftBytes = std::max(result.largestLeftBytes, process.residentBytes);
    }
    for (const int process : over) {
        if (endWebProcess(process))
            ++result.ended;
    }
    return result;
}

std::vector<int> ProcessMemoryWatch::overLimit(const std::vector<Process>& processes,
                                               unsigned long long limitBytes) {
    std::vector<int> over;
    for (const auto& process : processes) {
        if (process.residentBytes > limitBytes)
            over.push_back(process.id);
    }
    return over;
}

std::chrono::milliseconds ProcessMemoryWatch::nextMeasurement(unsigned long long largestBytes,
                                                              unsigned long long limitBytes) {
    const unsigned long long room = largestBytes < limitBytes ? limitBytes - largestBytes : 0;
    const unsigned long long ms = room / kFastestBytesPerMs;
    return ms >= static_cast<unsigned long long>(kLatest.count())
               ? kLatest
               : std::max(kSoonest, std::chrono::milliseconds(static_cast<long long>(ms)));
}

std::vector<int> ProcessMemoryWatch::parseChildren(std::string_view text, bool complete) {
    std::vector<int> ids;
    std::size_t at = 0;
    while (at < text.size()) {
        if (isSpace(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !isSpace(text[end]))
            ++end;
        const bool cutOff = !complete && end == text.size();
        if (const auto id = parseId(text.substr(at, end - at)); id && !cutOff)
            ids.push_back(*id);
        at = end;
    }
    return ids;
}

std::optional<ProcessMemoryWatch::StatLine> ProcessMemoryWatch::parseStatus(std::string_view text) {
    // "<id> (<name>) <state> <parent> ...": the name may itself hold spaces and
    // parentheses, so it ends at the last ')'.
    const auto open = text.find(" (");
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2 ||
        !parseId(text.substr(0, open)))
        return std::nullopt;
    StatLine status;
    status.name = text.substr(open + 2, close - open - 2);
    const std::string_view rest = text.substr(close + 1);
    if (rest.size() < 4 || rest[0] != ' ' || isSpace(rest[1]) || rest[2] != ' ')
        return std::nullopt;
    status.state = rest[1];
    const std::string_view parent = rest.substr(3, rest.find(' ', 3) - 3);
    const auto [end, error] =
        std::from_chars(parent.data(), parent.data() + parent.size(), status.parent);
    if (error != std::errc() || end != parent.data() + parent.size() || status.parent < 0)
        return std::nullopt;
    return status;
}

std::optional<unsigned long long> ProcessMemoryWatch::parseResidentPages(std::string_view text) {
    // "<size> <resident> <shared> <text> <lib> <data> <dirty>", in pages.
    unsigned long long numbers[2] = {};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (auto& number : numbers) {
        const auto [next, error] = std::from_chars(at, end, number);
        if (error != std::errc() || (next != end && !isSpace(*next)))
            return std::nullopt;
        at = next == end ? next : next + 1;
    }
    return numbers[1];
}

bool ProcessMemoryWatch::isWebProcessName(std::string_view name) {
    return name.substr(0, kWebProcessName.size()) == kWebProcessName;
}

bool ProcessMemoryWatch::isRunningWebProcessOf(const StatLine& status, int parent) {
    return status.parent == parent && status.state != 'Z' && status.state != 'X' &&
           isWebProcessName(status.name);
}

}  // namespace tsd
