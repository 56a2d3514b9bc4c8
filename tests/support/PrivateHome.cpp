#include "support/PrivateHome.h"

#include <cstdlib>
#include <stdexcept>

namespace tsd::test {

PrivateHome::PrivateHome(const std::string& prefix) {
    std::string folder = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(folder.data()))
        throw std::runtime_error("no private home folder could be made");
    path_ = folder;
    std::filesystem::create_directories(path_ / ".config");
    std::filesystem::create_directories(path_ / "tmp");
    setenv("HOME", path_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path_ / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (path_ / ".local" / "share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (path_ / ".cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (path_ / ".local" / "state").c_str(), 1);
    setenv("TMPDIR", (path_ / "tmp").c_str(), 1);
}

PrivateHome::~PrivateHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tsd::test
