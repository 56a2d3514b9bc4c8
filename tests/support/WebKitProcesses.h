#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "toolkit/ProcessMemoryWatch.h"

namespace tsd::test {

// This program's running WebKit processes, measured now: its children's and their
// children's, sandboxed ones included.
std::vector<ProcessMemoryWatch::Process> webKitProcesses();

// Whether `id` has a file whose path holds `part` mapped into its memory: a library it
// loaded, say.
bool mapsFile(int id, std::string_view part);

// Ends (kills) `id` if it is still a running WebKit process of this program.
bool endWebKitProcess(int id);

// How a page's memory grew while it was watched: the most memory of its own, in MB, that a
// WebKit process of the kind watched was seen with, how long after the watch began one
// was first seen beyond the limit, and how long until one seen beyond half the limit was
// gone (a process ended just past the limit may never be seen beyond it) or its ending
// was heard.
struct Growth {
    unsigned long long peakMb = 0;
    std::optional<std::chrono::milliseconds> overLimitAfter;
    std::optional<std::chrono::milliseconds> endedAfter;
};

// Runs the main loop, measuring this program's WebKit processes of `kind` at every turn,
// until `ended` answers true, or `within` has passed, or one holds more than `giveUpMb`
// (so that a page nothing ends is not let take the machine's memory).
Growth watchGrowth(ProcessMemoryWatch::Kind kind, unsigned long long limitMb,
                   const std::function<bool()>& ended, std::chrono::milliseconds within,
                   unsigned long long giveUpMb);

}  // namespace tsd::test
