#include "support/PrivateHome.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace tsd::test {

namespace {

namespace fs = std::filesystem;

// In every home; locked by the home's program until it ends, however it ends.
constexpr const char* kLockName = ".in-use";

// The home that exit() removes: the process's own, made here and never freed, so that it
// is still there whenever the handler runs.
struct Leaving {
    pid_t process = 0;
    fs::path home;
};
Leaving* gLeaving = nullptr;

void removeAtExit() {
    // A child that forked and exits keeps its parent's home.
    if (gLeaving && gLeaving->process == getpid() && !gLeaving->home.empty()) {
        std::error_code ignored;
        fs::remove_all(gLeaving->home, ignored);
    }
}

// A name PrivateHome gives: "tsd-<what>-home-" and six characters.
bool isHomeName(const std::string& name) {
    const std::string ending = "-home-";
    return name.size() > 4 + ending.size() + 6 && name.compare(0, 4, "tsd-") == 0 &&
           name.compare(name.size() - 6 - ending.size(), ending.size(), ending) == 0;
}

// Removes the homes left in `folder` by programs that have ended without removing them:
// only folders of this user with a home's name and lock, whose lock can be taken.
void removeAbandonedHomes(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const fs::path home = entry.path();
        if (!isHomeName(home.filename().string()))
            continue;
        struct stat about {};
        if (lstat(home.c_str(), &about) != 0 || !S_ISDIR(about.st_mode) ||
            about.st_uid != geteuid())
            continue;
        const int lock = open((home / kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0)
            continue;
        if (flock(lock, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            fs::remove_all(home, ignored);
        }
        close(lock);
    }
}

}  // namespace

PrivateHome::PrivateHome(const std::string& prefix) {
    const fs::path temporary = fs::temp_directory_path();
    removeAbandonedHomes(temporary);
    std::string folder = (temporary / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(folder.data()))
        throw std::runtime_error("no private home folder could be made");
    path_ = folder;
    if (!gLeaving) {
        gLeaving = new Leaving;
        std::atexit(removeAtExit);
    }
    *gLeaving = {getpid(), path_};
    // Locked before it takes its name, so that no home is ever seen with its lock free
    // while its program runs.
    const fs::path unnamed = path_ / ".in-use-new";
    lock_ = open(unnamed.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_ < 0 || flock(lock_, LOCK_EX) != 0 ||
        rename(unnamed.c_str(), (path_ / kLockName).c_str()) != 0)
        throw std::runtime_error("the private home folder could not be locked");

    fs::create_directories(path_ / ".config");
    fs::create_directories(path_ / "tmp");
    setenv("HOME", path_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path_ / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (path_ / ".local" / "share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (path_ / ".cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (path_ / ".local" / "state").c_str(), 1);
    setenv("TMPDIR", (path_ / "tmp").c_str(), 1);
}

PrivateHome::~PrivateHome() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    if (gLeaving && gLeaving->home == path_)
        gLeaving->home.clear();
    if (lock_ >= 0)
        close(lock_);
}

}  // namespace tsd::test
