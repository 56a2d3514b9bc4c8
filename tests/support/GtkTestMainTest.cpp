#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace tsd {
namespace {

namespace fs = std::filesystem;

// The shared main of the GUI test programs gives each run a home of its own, and removes
// it whichever way the run ends. Seen from outside: a program built with that main runs
// with a home and a temporary folder made here, and must leave both as they were.
struct TestMainHome : testing::Test {
    test::TempDir dir;
    const fs::path home = dir / "home";
    const fs::path temporary = dir / "temporary";

    void SetUp() override {
        fs::create_directories(home);
        fs::create_directories(temporary);
    }

    // The probe's environment: the home and the temporary folder made here.
    gchar** environment(bool display) const {
        gchar** environment = g_get_environ();
        environment = g_environ_setenv(environment, "HOME", home.c_str(), TRUE);
        environment = g_environ_setenv(environment, "TMPDIR", temporary.c_str(), TRUE);
        // Where these are not named, the user's folders are in the home.
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            environment = g_environ_unsetenv(environment, name);
        if (!display) {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
                environment = g_environ_unsetenv(environment, name);
        }
        return environment;
    }

    // The probe's wait status for its test `name`.
    int run(const std::string& name, bool display = true) {
        gchar** environment = this->environment(display);
        const std::string filter = "--gtest_filter=Probe." + name;
        const char* argv[] = {TSD_PROBE, filter.c_str(), "--gtest_also_run_disabled_tests",
                              nullptr};
        gint status = -1;
        GError* error = nullptr;
        gchar* out = nullptr;
        gchar* err = nullptr;
        const bool started =
            g_spawn_sync(nullptr, const_cast<gchar**>(argv), environment, G_SPAWN_DEFAULT, nullptr,
                         nullptr, &out, &err, &status, &error);
        EXPECT_TRUE(started) << (error ? error->message : "");
        if (error)
            g_error_free(error);
        output = std::string(out ? out : "") + (err ? err : "");
        g_free(out);
        g_free(err);
        g_strfreev(environment);
        return status;
    }

    static std::vector<std::string> left(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string output;
};

TEST_F(TestMainHome, ARunLeavesTheHomeAndTheTemporaryFolderAsTheyWere) {
    struct Case {
        const char* name;
        bool display;
        int exitStatus;
    };
    const Case cases[] = {
        {"a run to its end", true, 0},
        {"a run with no display to run on", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = run("WritesTheUsersFolders", c.display);
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), c.exitStatus) << output;
        EXPECT_EQ(left(home), std::vector<std::string>{});
        EXPECT_EQ(left(temporary), std::vector<std::string>{});
    }
}

// A run that crashes cannot clean up: the home it leaves goes with the next run.
TEST_F(TestMainHome, AHomeACrashLeftGoesWithTheNextRun) {
    const int crashed = run("DISABLED_EndsAtOnce");
    ASSERT_TRUE(WIFSIGNALED(crashed)) << output;
    ASSERT_EQ(left(temporary).size(), 1u);
    EXPECT_EQ(left(temporary)[0].rfind("tsd-test-home-", 0), 0u);

    const int status = run("WritesTheUsersFolders");
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(left(home), std::vector<std::string>{});
    EXPECT_EQ(left(temporary), std::vector<std::string>{});
}

// A probe that runs until its input ends, started with pipes to its input and from its
// output; ended, and its output read to the end, when it goes.
struct RunningProbe {
    explicit RunningProbe(gchar** environment) {
        const std::string filter = "--gtest_filter=Probe.DISABLED_RunsUntilItsInputEnds";
        const char* argv[] = {TSD_PROBE, filter.c_str(), "--gtest_also_run_disabled_tests",
                              nullptr};
        GError* error = nullptr;
        started = g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), environment,
                                           G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &process,
                                           &input, &output, nullptr, &error);
        if (error) {
            said = error->message;
            g_error_free(error);
        }
        g_strfreev(environment);
    }
    ~RunningProbe() { end(); }

    // Whether it says it runs within `limit`: its home is in use then.
    bool running(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (started && said.find("probe running\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{output, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
                !readSome())
                return false;
        }
        return started;
    }

    // Its wait status once its input has ended. Its output is read to the end: a pipe
    // closed on it would end it as it writes.
    int end() {
        if (!started)
            return status;
        started = false;
        close(input);
        while (readSome()) {
        }
        close(output);
        waitpid(process, &status, 0);
        return status;
    }

    bool readSome() {
        char chunk[512];
        const ssize_t n = read(output, chunk, sizeof chunk);
        if (n > 0)
            said.append(chunk, static_cast<std::size_t>(n));
        return n > 0;
    }

    bool started = false;
    GPid process = 0;
    int input = -1;
    int output = -1;
    int status = -1;
    std::string said;
};

// A home stays for as long as its run goes on, whatever run starts meanwhile.
TEST_F(TestMainHome, AHomeInUseStaysWhileAnotherRunStarts) {
    RunningProbe running(environment(true));
    ASSERT_TRUE(running.running()) << running.said;
    const std::vector<std::string> inUse = left(temporary);
    ASSERT_EQ(inUse.size(), 1u);

    const int status = run("WritesTheUsersFolders");
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(left(temporary), inUse);
    EXPECT_TRUE(fs::exists(temporary / inUse[0] / "tsd-probe" / "written"));

    const int ended = running.end();
    ASSERT_TRUE(WIFEXITED(ended)) << running.said;
    EXPECT_EQ(WEXITSTATUS(ended), 0) << running.said;
    EXPECT_EQ(left(temporary), std::vector<std::string>{});
}

// What the next run removes of the temporary folder is only the homes of this user's that
// their runs left (their lock free): not what a name, a link or a lock elsewhere only makes
// look like one, nor one still being made (its lock not yet in place).
TEST_F(TestMainHome, OnlyHomesTheirRunsLeftGo) {
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    // A home as a run that ended leaves it: its lock free, and what the run wrote.
    const auto leftBehind = [](const fs::path& home) {
        fs::create_directories(home);
        std::ofstream(home / ".in-use");
        std::ofstream(home / "written") << "written";
    };
    const struct {
        const char* name;
        const char* entry;                          // in the temporary folder
        std::function<bool(const fs::path&)> make;  // false where it cannot be made here
        bool stays;
    } cases[] = {
        {"a home its run left", "tsd-left-home-aaaaaa",
         [&](const fs::path& entry) {
             leftBehind(entry);
             return true;
         },
         false},
        {"a home being made, its lock not yet in place", "tsd-new-home-aaaaaa",
         [](const fs::path& entry) {
             fs::create_directories(entry);
             std::ofstream(entry / "written") << "written";
             return true;
         },
         true},
        {"a home whose lock is a link", "tsd-linked-lock-home-aaaaaa",
         [&](const fs::path& entry) {
             fs::create_directories(entry);
             std::ofstream(elsewhere / "lock");
             fs::create_symlink(elsewhere / "lock", entry / ".in-use");
             std::ofstream(entry / "written") << "written";
             return true;
         },
         true},
        {"a link with a home's name, to a home left", "tsd-link-home-aaaaaa",
         [&](const fs::path& entry) {
             leftBehind(elsewhere / "home");
             fs::create_directory_symlink(elsewhere / "home", entry);
             return true;
         },
         true},
        {"a folder whose name is no home's", "tsd-notes-aaaaaa",
         [&](const fs::path& entry) {
             leftBehind(entry);
             return true;
         },
         true},
        // Only root can hand a folder to another user.
        {"another user's home", "tsd-theirs-home-aaaaaa",
         [&](const fs::path& entry) {
             leftBehind(entry);
             return geteuid() == 0 && chown(entry.c_str(), 65534, 65534) == 0;
         },
         true},
    };
    std::vector<std::string> needRoot;
    for (const auto& c : cases) {
        if (!c.make(temporary / c.entry))
            needRoot.push_back(c.name);
    }
    const int status = run("WritesTheUsersFolders");
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path entry = temporary / c.entry;
        if (!c.stays) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(entry)));
        } else if (std::find(needRoot.begin(), needRoot.end(), c.name) == needRoot.end()) {
            // As it was, what it holds (or leads to) included.
            EXPECT_TRUE(fs::exists(fs::symlink_status(entry)));
            EXPECT_TRUE(fs::exists(entry / "written"));
        }
    }
    if (!needRoot.empty())
        GTEST_SKIP() << "rows that need root did not run: " << testing::PrintToString(needRoot);
}

}  // namespace
}  // namespace tsd
