#pragma once

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/DocumentationDatabase.h"

namespace tsd::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Loads `file` through the reader on a main loop, as the browser window does; none (after
// printing why) on failure.
inline std::shared_ptr<DocumentationDatabase> load(const std::filesystem::path& file,
                                                   GMainLoop* loop) {
    std::string failure;
    auto reader = DocumentationDatabase::create(file);
    reader->Loaded = [&](DocumentationDatabase&) { g_main_loop_quit(loop); };
    reader->LoadFailed = [&](DocumentationDatabase&, const std::string& message) {
        failure = message;
        g_main_loop_quit(loop);
    };
    reader->Start();
    g_main_loop_run(loop);
    reader->Loaded = nullptr;
    reader->LoadFailed = nullptr;
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return nullptr;
    }
    return reader;
}

}  // namespace tsd::bench
