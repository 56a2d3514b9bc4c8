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

TEST(FileSystem, LeftoverWorkFilesAreRemovedAndLiveOnesKept) {
    tsd::test::TempDir dir;
    const std::string own = std::to_string(getpid());
    const auto fresh = FileSystem::workFileName(dir.path(), ".download");
    EXPECT_EQ(fresh.parent_path(), dir.path());
    EXPECT_NE(fresh, FileSystem::workFileName(dir.path(), ".download"));
    std::ofstream(fresh) << "x";

    const struct {
        std::string name;
        bool kept;
    } files[] = {
        {".tsd-999999999-0.download", false},  // its process is gone
        {".tsd-999999999-3.extracting", false},
        {".tsd-" + own + "-7.extracting", true},
        {".tsd-1-0.download", true},        // a process that runs
        {".tsd-999999999-0.sqlite", true},  // not a work file
        {"suite.download", true},           // not hidden
        {"suite.sqlite", true},
        // Names that only look like ours are a user's files.
        {".my notes.download", true},
        {".suite.sqlite.download", true},
        {".tsd-.download", true},
        {".tsd-999999999.download", true},
        {".tsd-999999999-.download", true},
        {".tsd--1-0.download", true},
        {".tsd-+999999999-0.download", true},
        {".tsd-0-0.download", true},
        {".tsd-0999999999-0.download", true},  // numbers are written without leading zeros
        {".tsd-999999999-00.download", true},
        {".tsd-999999999-01.download", true},
        {".tsd-99999999999999999999-0.download", true},
        {".tsd-999999999-0-copy.download", true},
        {".tsd-999999999-x.download", true},
        {".tsd-999999999-0.download.download", true},
        {".tsd-999999999-0 .download", true},
        {".TSD-999999999-0.download", true},
        {".tsd-999999999-0.DOWNLOAD", true},
    };
    for (const auto& f : files)
        std::ofstream(dir / f.name) << "x";
    fs::create_directory(dir / ".tsd-999999999-1.download");
    fs::create_symlink(dir / "suite.sqlite", dir / ".tsd-999999999-2.download");

    FileSystem::removeLeftoverWorkFiles(dir.path(), {".download", ".extracting"});
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(dir / f.name), f.kept) << f.name;
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::is_directory(dir / ".tsd-999999999-1.download"));
    EXPECT_TRUE(fs::is_symlink(dir / ".tsd-999999999-2.download"));
}
