#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/TempDir.h"
#include "toolkit/FileSystem.h"

using tsd::FileSystem;
namespace fs = std::filesystem;

TEST(FileSystem, PrivateFolderIsMadeAndLinksAreRefused) {
    tsd::test::TempDir dir;
    const auto folder = dir / "Downloads";
    ASSERT_TRUE(FileSystem::ensurePrivateFolder(folder));
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(FileSystem::ensurePrivateFolder(folder));  // again: still fine

    // A loosened folder is tightened again.
    chmod(folder.c_str(), 0777);
    EXPECT_TRUE(FileSystem::ensurePrivateFolder(folder));
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone planted a link where our folder should be.
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "planted");
    EXPECT_FALSE(FileSystem::ensurePrivateFolder(dir / "planted"));
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(FileSystem::ensurePrivateFolder(dir / "file"));
}

// Made only where nothing holds the name; whatever holds it stays as it was.
TEST(FileSystem, APrivateFolderIsCreatedOnlyWhereTheNameIsFree) {
    tsd::test::TempDir dir;
    ASSERT_TRUE(FileSystem::createPrivateFolder(dir / "Downloads"));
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
    for (const char* name : {"Downloads", "open", "link", "dangling", "file"}) {
        SCOPED_TRACE(name);
        struct stat before {};
        ASSERT_EQ(lstat((dir / name).c_str(), &before), 0);
        EXPECT_FALSE(FileSystem::createPrivateFolder(dir / name));
        struct stat after {};
        ASSERT_EQ(lstat((dir / name).c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    EXPECT_FALSE(fs::exists(dir / "gone"));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_FALSE(FileSystem::createPrivateFolder(dir / "missing" / "Downloads"));
}

TEST(FileSystem, EmptyFileIsMadeWithoutFollowingALink) {
    tsd::test::TempDir dir;
    EXPECT_TRUE(FileSystem::ensureEmptyFile(dir / "page.html"));
    EXPECT_TRUE(fs::is_regular_file(dir / "page.html"));
    EXPECT_TRUE(FileSystem::ensureEmptyFile(dir / "page.html"));

    std::ofstream(dir / "target") << "keep me";
    fs::create_symlink(dir / "target", dir / "link.html");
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
    EXPECT_LT(std::chrono::abs(age), std::chrono::minutes(5));
    EXPECT_FALSE(FileSystem::creationTime(dir / "missing").has_value());
}
