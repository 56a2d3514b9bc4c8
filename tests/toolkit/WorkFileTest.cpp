#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <optional>

#include "support/TempDir.h"
#include "toolkit/WorkFile.h"

using tsd::WorkFile;
namespace fs = std::filesystem;

namespace {
bool present(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}
}  // namespace

// Whatever does not put a work file in place removes it, and only it: a file at a fresh
// name goes before anything is written, a folder there is left alone.
TEST(WorkFile, IsRemovedUnlessPutInPlace) {
    tsd::test::TempDir dir;
    const struct {
        const char* how;
        std::function<void(WorkFile&)> end;
        bool kept;
    } ways[] = {
        {"discarded", [](WorkFile& w) { w.discard(); }, false},
        {"replaced", [&](WorkFile& w) { w = WorkFile(dir.path(), ".part"); }, false},
        {"let go", [](WorkFile& w) { WorkFile gone(std::move(w)); }, false},
        {"put in place", [&](WorkFile& w) { EXPECT_EQ(w.putInPlace(dir / "result"), 0); }, true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        fs::path name;
        {
            WorkFile work(dir.path(), ".part");
            name = work.path();
            std::ofstream(name) << "whole";
            way.end(work);
            EXPECT_NE(work.path(), name);
        }
        EXPECT_FALSE(present(name));
        EXPECT_EQ(present(dir / "result"), way.kept);
        fs::remove(dir / "result");
        for (const auto& entry : fs::directory_iterator(dir.path()))
            ADD_FAILURE() << "left: " << entry.path();
    }

    // The next names: a file put at one is gone before it is used, a folder stays.
    const std::string next = WorkFile(dir.path(), ".part").path().filename().string();
    const auto dash = next.rfind('-');
    const int number = std::stoi(next.substr(dash + 1));
    const auto named = [&](int n) {
        return dir / (next.substr(0, dash + 1) + std::to_string(n) + ".part");
    };
    std::ofstream(named(number + 1)) << "planted";
    fs::create_directory(named(number + 2));
    WorkFile overFile(dir.path(), ".part");
    ASSERT_EQ(overFile.path(), named(number + 1));
    EXPECT_FALSE(present(overFile.path()));
    {
        WorkFile overFolder(dir.path(), ".part");
        ASSERT_EQ(overFolder.path(), named(number + 2));
    }
    EXPECT_TRUE(fs::is_directory(named(number + 2)));
}

TEST(WorkFile, LeftoversAreRemovedAndLiveOnesKept) {
    tsd::test::TempDir dir;
    const std::string own = std::to_string(getpid());
    const WorkFile fresh(dir.path(), ".download");
    EXPECT_EQ(fresh.path().parent_path(), dir.path());
    EXPECT_NE(fresh.path(), WorkFile(dir.path(), ".download").path());
    std::ofstream(fresh.path()) << "x";

    // Long before this process (or any process running now) started.
    const time_t longAgo = 86400;
    const struct {
        std::string name;
        bool kept;
        std::optional<time_t> written = std::nullopt;  // none: just now
    } files[] = {
        {".tsd-999999999-0.download", false},  // its process is gone
        {".tsd-999999999-3.extracting", false},
        {".tsd-" + own + "-7.extracting", true},
        {".tsd-1-0.download", true},  // a process that runs
        // Its id is this process's, which started after the file was last written: the
        // process that wrote it ended, and the id went to another.
        {".tsd-" + own + "-999999.download", false, longAgo},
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
    for (const auto& f : files) {
        std::ofstream(dir / f.name) << "x";
        if (f.written) {
            const timespec times[2] = {{*f.written, 0}, {*f.written, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, (dir / f.name).c_str(), times, 0), 0) << f.name;
        }
    }
    fs::create_directory(dir / ".tsd-999999999-1.download");
    fs::create_symlink(dir / "suite.sqlite", dir / ".tsd-999999999-2.download");

    WorkFile::removeLeftovers(dir.path(), {".download", ".extracting"});
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(dir / f.name), f.kept) << f.name;
    EXPECT_TRUE(fs::exists(fresh.path()));
    EXPECT_TRUE(fs::is_directory(dir / ".tsd-999999999-1.download"));
    EXPECT_TRUE(fs::is_symlink(dir / ".tsd-999999999-2.download"));
}
