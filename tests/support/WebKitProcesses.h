#pragma once

#include <vector>

#include "toolkit/ProcessMemoryWatch.h"

namespace tsd::test {

// This program's running WebKit processes, sandboxed ones included, measured now.
std::vector<ProcessMemoryWatch::Process> webKitProcesses();

// Ends (kills) `id` if it is still a running WebKit process of this program.
bool endWebKitProcess(int id);

}  // namespace tsd::test
