/*
 * Tests the folder and file helpers on real files in temporary directories, taking lstat before
 * and after each call to show that a refused call leaves the path's mode and inode as they were.
 * ensurePrivateFolder must accept only a folder the effective user owns and leave it at mode 0700.
 * createPrivateFolderIfFree must act only on a free name, ensureEmptyFile must not write through a
 * link, and creationTime must give a recent time for a new file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "toolkit/FileSystem.h"

using tsd::FileSystem;
namespace fs = std::filesystem;

// The answer is true only for a real folder of this user, then private to them; a link at
// the name is never followed, and whatever is refused stays as it was, as does what a link
// names.
TEST(FileSystem, APrivateFolderIsEnsuredOnlyInARealFolderOfThisUser) {
    // One row for each kind of thing at the name; `ensured` is the answer expected from
    // ensurePrivateFolder.
    const struct {
        const char* name;
        // Puts something at `at`, `elsewhere` being a folder of ours open to everyone.
        std::function<void(const fs::path& at, const fs::path& elsewhere)> arrange;
        bool anotherUser;  // hands the folder to another user: only root can
        bool ensured;
    } cases[] = {
        {"missing", [](const fs::path&, const fs::path&) {}, false, true},
        {"ours, private", [](const fs::path& at, const fs::path&) { fs::create_directory(at); },
         false, true},
        {"ours, open to everyone",
         [](const fs::path& at, const fs::path&) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms::all);
         },
         false, true},
        {"ours, open to its group",
         [](const fs::path& at, const fs::path&) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec);
         },
         false, true},
        {"a link to a folder of ours",
         [](const fs::path& at, const fs::path& elsewhere) {
             fs::create_directory_symlink(elsewhere, at);
         },
         false, false},
        {"a dangling link",
         [](const fs::path& at, const fs::path& elsewhere) {
             fs::create_directory_symlink(elsewhere / "gone", at);
         },
         false, false},
        {"a file", [](const fs::path& at, const fs::path&) { std::ofstream(at) << "x"; }, false,
         false},
        {"another user's folder, open to everyone",
         [](const fs::path& at, const fs::path&) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms::all);
         },
         true, false},
    };
    std::vector<std::string> needRoot;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tsd::test::TempDir dir;
        const auto at = dir / "Downloads";
        const auto elsewhere = dir / "elsewhere";
        // Open to everyone, so a link pointing here would pass on its mode if it were followed;
        // the checks at the end show it keeps that mode and stays empty.
        fs::create_directory(elsewhere);
        fs::permissions(elsewhere, fs::perms::all);
        c.arrange(at, elsewhere);
        // Any id other than the effective user's. chown to it succeeds only with root rights;
        // otherwise the row is set aside and reported by the skip below.
        const uid_t another = geteuid() == 54321 ? 54322 : 54321;
        if (c.anotherUser && chown(at.c_str(), another, another) != 0) {
            needRoot.push_back(c.name);
            continue;
        }
        struct stat before {};
        // Whether something held the name, taken without following a link.
        const bool wasThere = lstat(at.c_str(), &before) == 0;
        EXPECT_EQ(FileSystem::ensurePrivateFolder(at), c.ensured);
        struct stat after {};
        ASSERT_EQ(lstat(at.c_str(), &after), 0);
        if (c.ensured) {
            EXPECT_TRUE(S_ISDIR(after.st_mode));
            EXPECT_EQ(after.st_uid, geteuid());
            EXPECT_EQ(after.st_mode & 0777, 0700u);
            // An existing folder is fixed in place, not replaced, so its inode stays the same; for
            // example, the mode-777 folder keeps its inode and ends at 0700.
            if (wasThere) {
                EXPECT_EQ(after.st_ino, before.st_ino);
            }
            // A second call on the folder, now private, must also succeed.
            EXPECT_TRUE(FileSystem::ensurePrivateFolder(at));  // again: still fine
        } else {
            // Refusals happen only where something stood, and they leave its mode and inode as
            // they were.
            ASSERT_TRUE(wasThere);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        EXPECT_EQ(fs::status(elsewhere).permissions(), fs::perms::all);
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
    // Reported only after every other row ran, so their failures still count.
    if (!needRoot.empty()) {
        GTEST_SKIP() << "rows that need a folder of another user, which only root can make, "
                        "did not run: "
                     << testing::PrintToString(needRoot);
    }
}

// Made only where nothing holds the name; whatever holds it stays as it was.
TEST(FileSystem, APrivateFolderIsCreatedOnlyWhereTheNameIsFree) {
    tsd::test::TempDir dir;
    // A free name gets a folder with mode 0700.
    ASSERT_TRUE(FileSystem::createPrivateFolderIfFree(dir / "Downloads"));
    struct stat st {};
    ASSERT_EQ(lstat((dir / "Downloads").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "link");
    fs::create_directory_symlink(dir / "gone", dir / "dangling");
    std::ofstream(dir / "file") << "x";
    // Every name that is already held is refused, including the private folder just made and the
    // open one.
    for (const char* name : {"Downloads", "open", "link", "dangling", "file"}) {
        SCOPED_TRACE(name);
        struct stat before {};
        ASSERT_EQ(lstat((dir / name).c_str(), &before), 0);
        EXPECT_FALSE(FileSystem::createPrivateFolderIfFree(dir / name));
        struct stat after {};
        ASSERT_EQ(lstat((dir / name).c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    // The dangling link's target was not created, and nothing was put into the linked folder.
    EXPECT_FALSE(fs::exists(dir / "gone"));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    // A missing parent is not created, and the call answers false.
    EXPECT_FALSE(FileSystem::createPrivateFolderIfFree(dir / "missing" / "Downloads"));
}

TEST(FileSystem, EmptyFileIsMadeWithoutFollowingALink) {
    tsd::test::TempDir dir;
    // Called twice on the same name: an existing regular file also counts as success.
    EXPECT_TRUE(FileSystem::ensureEmptyFile(dir / "page.html"));
    EXPECT_TRUE(fs::is_regular_file(dir / "page.html"));
    EXPECT_TRUE(FileSystem::ensureEmptyFile(dir / "page.html"));

    std::ofstream(dir / "target") << "keep me";
    fs::create_symlink(dir / "target", dir / "link.html");
    // Refused at a link, and the target's text is still in place afterwards.
    EXPECT_FALSE(FileSystem::ensureEmptyFile(dir / "link.html"));
    std::ifstream in(dir / "target");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

TEST(FileSystem, CreationTimeOfANewFileIsNow) {
    tsd::test::TempDir dir;
    std::ofstream(dir / "a.sqlite") << "x";
    auto created = FileSystem::creationTime(dir / "a.sqlite");
    ASSERT_TRUE(created.has_value());
    const auto age = std::chrono::system_clock::now() - *created;
    // Compared as an absolute value, so a file stamp slightly ahead of the system clock also
    // passes; a missing file gives no time.
    EXPECT_LT(std::chrono::abs(age), std::chrono::minutes(5));
    EXPECT_FALSE(FileSystem::creationTime(dir / "missing").has_value());
}
