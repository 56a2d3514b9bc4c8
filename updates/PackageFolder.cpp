#include "updates/PackageFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/FileSystem.h"
#include "toolkit/WorkFile.h"

namespace tsd {

namespace {
std::optional<std::filesystem::path> makePrivateFolder(const std::filesystem::path& in,
                                                       const std::string& name) {
    const std::string pattern = (in / (name + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return std::nullopt;
    return std::filesystem::path(buffer.data());
}
}  // namespace

bool PackageFolder::isPrivate(const std::filesystem::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 0022) == 0;
}

std::optional<std::filesystem::path> PackageFolder::prepare(
    const std::filesystem::path& wanted, const std::filesystem::path& temporary) {
    std::optional<std::filesystem::path> folder;
    if (wanted == temporary) {
        // The temporary folder is shared on most systems: it is used only when it is ours
        // alone, and never made so.
        if (isPrivate(wanted))
            folder = wanted;
        else
            folder = makePrivateFolder(temporary, "Update");
    } else if (FileSystem::ensurePrivateFolder(wanted)) {
        folder = wanted;
    } else {
        // Someone else's folder, or a link or a file, holds the name: a package saved there
        // could be swapped before it is opened.
        folder = makePrivateFolder(temporary, wanted.filename().string());
    }
    if (folder)
        WorkFile::removeLeftovers(*folder, {kWorkSuffix});
    return folder;
}

}  // namespace tsd
