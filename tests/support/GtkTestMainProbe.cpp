#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

// Not part of the suite: GtkTestMainTest runs this program, built with the shared main of
// the GUI test programs, and looks at what it leaves behind.
namespace {

namespace fs = std::filesystem;

// What a program under test does: it writes into each of the user's folders.
TEST(Probe, WritesTheUsersFolders) {
    for (const char* folder : {g_get_home_dir(), g_get_user_config_dir(), g_get_user_data_dir(),
                               g_get_user_cache_dir(), g_get_user_state_dir(), g_get_tmp_dir()}) {
        const fs::path file = fs::path(folder) / "tsd-probe" / "written";
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "written";
        EXPECT_TRUE(fs::exists(file)) << file;
    }
}

// Runs, its home in use, until its input ends; says so once it runs.
TEST(Probe, DISABLED_RunsUntilItsInputEnds) {
    const fs::path file = fs::path(g_get_home_dir()) / "tsd-probe" / "written";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "written";
    std::printf("\nprobe running\n");
    std::fflush(stdout);
    char ignored = 0;
    while (read(STDIN_FILENO, &ignored, 1) > 0) {
    }
}

// Ends the program as a crash does: nothing of it runs afterwards.
TEST(Probe, DISABLED_EndsAtOnce) {
    std::raise(SIGKILL);
}

}  // namespace
