#include "toolkit/ProcessMemoryWatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace tsd {

namespace {
// The kernel cuts a process's name to 15 characters: "WebKitWebProcess" reads so.
constexpr std::string_view kWebProcessName = "WebKitWebProces";
constexpr std::string_view kNetworkProcessName = "WebKitNetworkPr";
// A status file is some 1.5 kB; a children list of this size holds hundreds of ids.
constexpr std::size_t kStatusBytes = 8 * 1024;
constexpr std::size_t kChildrenBytes = 8 * 1024;
// The fastest a page takes memory, in bytes a millisecond: twice what one busy script
// manages on a fast machine (some 3 GB a second); and the rate assumed while no process
// grows, which has an ordinary page measured about once a second under the largest limit,
// and a page that starts to take memory at full speed ended within a limit or so of it.
constexpr unsigned long long kFastestBytesPerMs = 6ULL * 1024 * 1024 * 1024 / 1000;
constexpr unsigned long long kQuietBytesPerMs = 2ULL * 1024 * 1024 * 1024 / 1000;
constexpr std::chrono::milliseconds kSoonest(50);

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\t';
}

// At most `limit` bytes of `path`; none when it cannot be opened or read. `complete`
// tells whether the file ended within them.
std::optional<std::string> readFile(const std::string& path, std::size_t limit,
                                    bool* complete = nullptr) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    std::string text(limit, '\0');
    std::size_t done = 0;
    while (done < limit) {
        const ssize_t n = ::read(file.get(), text.data() + done, limit - done);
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

std::optional<int> parseId(std::string_view token) {
    int value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size() || value <= 0)
        return std::nullopt;
    return value;
}

// The number at the start of `text` after blanks, and the rest; none when there is none.
std::optional<unsigned long long> leadingNumber(std::string_view text, std::string_view* rest) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (error != std::errc())
        return std::nullopt;
    *rest = text.substr(static_cast<std::size_t>(end - text.data()));
    return value;
}

// A "<field>: <number> kB" value in bytes; none when it is not one.
std::optional<unsigned long long> kilobytes(std::string_view value) {
    std::string_view rest;
    const auto number = leadingNumber(value, &rest);
    if (!number || rest != " kB" || *number > std::numeric_limits<unsigned long long>::max() / 1024)
        return std::nullopt;
    return *number * 1024;
}

struct DirClose {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The entries of /proc that are numbers: processes. None when /proc cannot be read.
std::optional<std::vector<int>> allProcesses() {
    std::vector<int> ids;
    std::unique_ptr<DIR, DirClose> dir(::opendir("/proc"));
    if (!dir)
        return std::nullopt;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (const auto id = parseId(entry->d_name))
            ids.push_back(*id);
    }
    return ids;
}

struct Read {
    std::string text;
    std::optional<ProcessMemoryWatch::ProcessStatus> status;
};

Read statusOf(int process) {
    Read read;
    bool complete = false;
    if (auto text = readFile(procPath(process, "status"), kStatusBytes, &complete);
        text && complete) {
        read.text = std::move(*text);
        read.status = ProcessMemoryWatch::parseStatus(read.text);
    }
    return read;
}
}  // namespace

namespace {
// WebKit starts its processes through this where it sandboxes them: bwrap, and under it
// another bwrap that stands in for the sandbox's first process.
constexpr std::string_view kSandboxName = "bwrap";

std::optional<std::vector<int>> childrenOf(int process) {
    bool complete = false;
    const auto text = readFile(procPath(process, "task/") + std::to_string(process) + "/children",
                               kChildrenBytes, &complete);
    if (!text)
        return std::nullopt;
    return ProcessMemoryWatch::parseChildren(*text, complete);
}

bool isRunningSandbox(int process) {
    const auto read = statusOf(process);
    return read.status && read.status->name == kSandboxName && read.status->state != 'Z' &&
           read.status->state != 'X';
}

// Whether `parent` is this program, or a sandbox it started, through at most
// kSandboxDepth sandboxes.
bool isThisProgramOrItsSandbox(int parent) {
    const int self = ::getpid();
    for (int depth = 0; depth <= ProcessMemoryWatch::kSandboxDepth; ++depth) {
        if (parent == self)
            return true;
        const auto read = statusOf(parent);
        if (!read.status || read.status->name != kSandboxName || read.status->state == 'Z' ||
            read.status->state == 'X')
            return false;
        parent = read.status->parent;
    }
    return false;
}
}  // namespace

std::optional<std::vector<int>> ProcessMemoryWatch::candidatesUnder(int self,
                                                                    const ChildrenOf& childrenOf,
                                                                    const IsSandbox& isSandbox) {
    const auto top = childrenOf(self);
    if (!top)
        return std::nullopt;
    // Breadth first, from a list rather than by recursion: the depth and the number of
    // processes looked at are the walk's own, whatever the tree.
    std::vector<int> found;
    std::vector<std::pair<int, int>> sandboxes;  // a sandbox and how deep it is
    const auto take = [&](int process, int depth) {
        if (found.size() + sandboxes.size() >= kMostProcesses)
            return;
        if (depth < kSandboxDepth && isSandbox(process))
            sandboxes.emplace_back(process, depth + 1);
        else
            found.push_back(process);
    };
    for (const int child : *top)
        take(child, 0);
    for (std::size_t next = 0; next < sandboxes.size(); ++next) {
        const auto [sandbox, depth] = sandboxes[next];
        if (const auto inside = childrenOf(sandbox)) {
            for (const int child : *inside)
                take(child, depth);
        }
    }
    return found;
}

std::optional<std::vector<int>> ProcessMemoryWatch::candidates(const std::set<int>& known) {
    const int self = ::getpid();
    // A process already known to be WebKit's is no sandbox: its status is not read twice.
    const auto isSandbox = [&](int process) {
        return !known.count(process) && isRunningSandbox(process);
    };
    if (const auto top = childrenOf(self)) {
        return candidatesUnder(
            self,
            [&](int process) { return process == self ? top : childrenOf(process); },
            isSandbox);
    }
    // Where the kernel keeps no list of a process's children: by the parent of every
    // process, read once.
    const auto all = allProcesses();
    if (!all)
        return std::nullopt;
    std::map<int, std::vector<int>> byParent;
    for (const int process : *all) {
        const auto read = statusOf(process);
        if (read.status)
            byParent[read.status->parent].push_back(process);
    }
    return candidatesUnder(
        self,
        [&](int process) -> std::optional<std::vector<int>> {
            const auto it = byParent.find(process);
            return it == byParent.end() ? std::vector<int>() : it->second;
        },
        isSandbox);
}

std::optional<ProcessMemoryWatch::Process> ProcessMemoryWatch::measure(int id) {
    const auto read = statusOf(id);
    if (!read.status || !isRunningWebKitProcessOf(*read.status, read.status->parent) ||
        !isThisProgramOrItsSandbox(read.status->parent))
        return std::nullopt;
    return Process{id, *kindOfName(read.status->name), read.status->ownBytes};
}

// Through a descriptor of the process where the kernel has them, so that the check and
// the signal are sure to concern the same process even should its id be reused
// meanwhile. Where one cannot be had or used for another reason than the process being
// gone (a filter forbidding the call, no descriptors left), by its id.
ProcessMemoryWatch::Handle::Handle(int id) : id_(id) {
#ifdef SYS_pidfd_open
    fd_ = FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, id, 0)));
#endif
}

bool ProcessMemoryWatch::Handle::ended() const {
    if (!fd_.valid())
        return !measure(id_);
    // A process descriptor reads as ready once its process has ended.
    pollfd ready{fd_.get(), POLLIN, 0};
    return ::poll(&ready, 1, 0) != 0;
}

bool ProcessMemoryWatch::Handle::end() const {
    if (ended() || !measure(id_))
        return false;
#ifdef SYS_pidfd_send_signal
    if (fd_.valid()) {
        if (::syscall(SYS_pidfd_send_signal, fd_.get(), SIGKILL, nullptr, 0) == 0)
            return true;
        if (errno == ESRCH)
            return false;  // ended meanwhile
        if (ended())
            return false;
    }
#endif
    return ::kill(id_, SIGKILL) == 0;
}

std::chrono::milliseconds ProcessMemoryWatch::nextMeasurement(unsigned long long largestBytes,
                                                              unsigned long long limitBytes,
                                                              bool growing) {
    const unsigned long long room = largestBytes < limitBytes ? limitBytes - largestBytes : 0;
    const unsigned long long ms = room / (growing ? kFastestBytesPerMs : kQuietBytesPerMs);
    return ms >= static_cast<unsigned long long>(kLatestMeasurement.count())
               ? kLatestMeasurement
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

std::optional<ProcessMemoryWatch::ProcessStatus> ProcessMemoryWatch::parseStatus(std::string_view text) {
    // "<Field>:\t<value>" a line. The name comes first and may itself hold any character
    // but a line end (the kernel escapes those), so it is taken whole.
    ProcessStatus status;
    bool name = false, state = false, parent = false;
    unsigned long long anonymous = 0, swapped = 0;
    while (!text.empty()) {
        const auto lineEnd = text.find('\n');
        const std::string_view line = text.substr(0, lineEnd);
        text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view field = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        if (field == "Name" && !name) {
            if (value.empty() || value[0] != '\t')
                return std::nullopt;
            status.name = value.substr(1);
            name = true;
        } else if (field == "State" && !state) {
            if (value.size() < 2 || value[0] != '\t' || isSpace(value[1]))
                return std::nullopt;
            status.state = value[1];
            state = true;
        } else if (field == "PPid" && !parent) {
            std::string_view rest;
            const auto number = leadingNumber(value, &rest);
            if (!number || !rest.empty() || *number > std::numeric_limits<int>::max())
                return std::nullopt;
            status.parent = static_cast<int>(*number);
            parent = true;
        } else if (field == "RssAnon" || field == "VmSwap") {
            const auto bytes = kilobytes(value);
            if (!bytes)
                return std::nullopt;
            (field == "RssAnon" ? anonymous : swapped) = *bytes;
        }
    }
    if (!name || !state || !parent)
        return std::nullopt;
    const unsigned long long most = std::numeric_limits<unsigned long long>::max();
    status.ownBytes = anonymous > most - swapped ? most : anonymous + swapped;
    return status;
}

std::optional<ProcessMemoryWatch::Kind> ProcessMemoryWatch::kindOfName(std::string_view name) {
    if (name.substr(0, kWebProcessName.size()) == kWebProcessName)
        return Kind::Web;
    if (name.substr(0, kNetworkProcessName.size()) == kNetworkProcessName)
        return Kind::Network;
    return std::nullopt;
}

bool ProcessMemoryWatch::isRunningWebKitProcessOf(const ProcessStatus& status, int parent) {
    return status.parent == parent && status.state != 'Z' && status.state != 'X' &&
           kindOfName(status.name).has_value();
}

}  // namespace tsd
