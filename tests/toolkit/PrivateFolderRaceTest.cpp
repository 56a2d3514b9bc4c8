// This program defines lstat and fstat itself, so that the moment the project's code has
// examined a folder can be used to put a link at the folder's name, as someone sharing the
// folder's parent could: the only honest way to see that what was examined is what gets
// narrowed. Every other call is handed straight on to the C library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "support/TempDir.h"
#include "toolkit/FileSystem.h"

namespace {
namespace fs = std::filesystem;

// The name whose folder the next examination swaps for a link to `linkTo`; empty for none.
fs::path swapAt;
fs::path linkTo;
std::atomic<bool> armed{false};

void swapOnce() {
    if (!armed.exchange(false))
        return;
    fs::rename(swapAt, swapAt.string() + ".moved");
    fs::create_directory_symlink(linkTo, swapAt);
}
}  // namespace

extern "C" int lstat(const char* path, struct stat* st) {
    using Lstat = int (*)(const char*, struct stat*);
    static const auto real = reinterpret_cast<Lstat>(dlsym(RTLD_NEXT, "lstat"));
    const int result = real(path, st);
    swapOnce();
    return result;
}

extern "C" int fstat(int fd, struct stat* st) {
    using Fstat = int (*)(int, struct stat*);
    static const auto real = reinterpret_cast<Fstat>(dlsym(RTLD_NEXT, "fstat"));
    const int result = real(fd, st);
    swapOnce();
    return result;
}

namespace tsd {
namespace {

// A folder of ours left open to everyone, swapped for a link to another folder of ours
// right after it was examined: the folder that was examined is the one narrowed, the one
// the link names stays as it was, and the answer is no, since the name no longer holds a
// private folder.
TEST(PrivateFolderRace, ALinkPutAtTheNameAfterTheExaminationIsNotFollowed) {
    test::TempDir dir;
    swapAt = dir / "Downloads";
    linkTo = dir / "elsewhere";
    for (const auto& folder : {swapAt, linkTo}) {
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::all);
    }
    armed = true;
    EXPECT_FALSE(FileSystem::ensurePrivateFolder(swapAt));
    ASSERT_FALSE(armed) << "the folder was never examined";
    EXPECT_TRUE(fs::is_symlink(swapAt));
    EXPECT_EQ(fs::status(linkTo).permissions(), fs::perms::all);
    EXPECT_EQ(fs::status(swapAt.string() + ".moved").permissions(), fs::perms::owner_all);
}

}  // namespace
}  // namespace tsd
