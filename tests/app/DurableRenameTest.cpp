// This program defines fsync and rename itself, so that every call the project's code
// makes is recorded in order and then handed on to the C library: the only honest way to
// see that a file's bytes are flushed before its name appears.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "ZipFixture.h"
#include "support/TempDir.h"
#include "toolkit/FileSystem.h"
#include "toolkit/RuntimeException.h"
#include "toolkit/ZipArchive.h"

namespace {
namespace fs = std::filesystem;

// The interposed fsync and rename below append to this list and the tests take it back, so the
// mutex serializes every append and every take, whichever thread makes the call.
std::mutex eventsMutex;
std::vector<std::string> events;

void record(std::string event) {
    std::lock_guard lock(eventsMutex);
    events.push_back(std::move(event));
}

std::vector<std::string> takeEvents() {
    std::lock_guard lock(eventsMutex);
    // std::exchange returns everything recorded so far and leaves the list empty, so each check
    // sees only the calls made since the previous take.
    return std::exchange(events, {});
}

std::string pathOf(int fd) {
    std::error_code ec;
    // Reads the /proc/self/fd link to learn which path the descriptor was opened on; on failure
    // the error code is set, an empty path comes back, and the event reads just "sync ".
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}
}  // namespace

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    // RTLD_NEXT finds the next definition after this program, the C library's, and the static
    // looks it up once; the event is recorded before the real call, so a failing call still shows.
    static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    record("sync " + pathOf(fd));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    // Both names are recorded exactly as the caller passed them, so expectations must build the
    // same path strings that were handed to the code under test.
    record("rename " + std::string(from) + " -> " + to);
    return real(from, to);
}

namespace tsd {
namespace {

TEST(DurableRename, BytesAreFlushedBeforeTheNameAndTheFolderAfter) {
    test::TempDir dir;
    // canonical resolves any link in the temporary folder's path, so it matches the resolved path
    // that /proc reports for a descriptor.
    const fs::path folder = fs::canonical(dir.path());
    std::ofstream(folder / ".work") << "whole";
    // Drops any events from the setup, leaving only those made by putInPlace.
    takeEvents();
    ASSERT_EQ(FileSystem::putInPlace(folder / ".work", folder / "suite.sqlite"), 0);
    // The work file's bytes are flushed, then the file gets its final name, then the folder is
    // flushed so that the new directory entry is durable too.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{
                                "sync " + (folder / ".work").string(),
                                "rename " + (folder / ".work").string() + " -> " +
                                    (folder / "suite.sqlite").string(),
                                "sync " + folder.string(),
                            }));
    EXPECT_FALSE(fs::exists(folder / ".work"));
}

TEST(DurableRename, AFailedStepIsReportedAndLeavesTheWorkFile) {
    test::TempDir dir;
    const fs::path folder = fs::canonical(dir.path());
    std::ofstream(folder / ".work") << "whole";
    // The link points at the real work file, so the link case fails because of the link itself and
    // not because of a missing target.
    fs::create_symlink(folder / ".work", folder / ".link");
    const struct {
        const char* what;
        fs::path work;
        fs::path target;
        int error;
    } cases[] = {
        {"no work file", folder / ".missing", folder / "a.sqlite", ENOENT},
        {"work file is a link", folder / ".link", folder / "a.sqlite", ELOOP},
        {"target folder missing", folder / ".work", folder / "gone" / "a.sqlite", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // putInPlace reports failure as an errno value instead of throwing; ELOOP for a link to an
        // existing file shows it will not follow a link at the work name.
        EXPECT_EQ(FileSystem::putInPlace(c.work, c.target), c.error);
        EXPECT_FALSE(fs::exists(c.target));
    }
    // After all three failures the real work file is still present: even the missing target folder
    // leaves it where it was.
    EXPECT_TRUE(fs::exists(folder / ".work"));
}

TEST(DurableRename, AnExtractedDatabaseIsOnDiskBeforeItHasItsName) {
    test::TempDir dir;
    const fs::path folder = fs::canonical(dir.path());
    test::writeZip(folder / "suite.zip", {{"suite.sqlite", "SQLite format 3"}});
    takeEvents();
    ZipArchive::extractFile(folder / "suite.zip", "suite.sqlite", folder / "suite.sqlite");

    const auto seen = takeEvents();
    const auto renamed = std::find_if(seen.begin(), seen.end(), [](const std::string& e) {
        return e.starts_with("rename ");
    });
    ASSERT_NE(renamed, seen.end());
    // extractFile chooses its own work name, so it is cut from between "rename " (7 characters)
    // and " -> ".
    const std::string work = renamed->substr(7, renamed->find(" -> ") - 7);
    EXPECT_EQ(*renamed, "rename " + work + " -> " + (folder / "suite.sqlite").string());
    // Searching only the range before the rename proves the flush came first; the next check
    // searches only the events after it.
    EXPECT_NE(std::find(seen.begin(), renamed, "sync " + work), renamed)
        << "the work file was not flushed before the rename";
    EXPECT_NE(std::find(renamed, seen.end(), "sync " + folder.string()), seen.end())
        << "the folder was not flushed after the rename";
}

}  // namespace
}  // namespace tsd
