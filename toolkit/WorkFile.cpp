#include "toolkit/WorkFile.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <utility>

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

bool processRuns(pid_t pid) {
    return pid == getpid() || kill(pid, 0) == 0 || errno == EPERM;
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
        std::error_code statError;
        if (!owner || processRuns(*owner) || it->is_symlink(statError) ||
            !it->is_regular_file(statError)) {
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
