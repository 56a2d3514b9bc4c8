#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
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

    // The probe's wait status for its test `name`.
    int run(const std::string& name, bool display = true) {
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

}  // namespace
}  // namespace tsd
