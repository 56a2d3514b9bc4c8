#include "support/WebKitProcesses.h"

#include <unistd.h>

#include <set>
#include <string>
#include <utility>

#include "support/FileBytes.h"
#include "support/MainLoop.h"

namespace tsd::test {

namespace {
// The processes this program started, and theirs, to this depth: WebKit's sandbox puts
// two between the program and a page's process.
constexpr int kDepth = 4;
}  // namespace

// Found by a walk of the test's own, down every branch rather than only through the
// sandboxes the guard looks into, so that a test sees a process the guard overlooks.
std::vector<ProcessMemoryWatch::Process> webKitProcesses() {
    std::vector<ProcessMemoryWatch::Process> found;
    std::vector<std::pair<int, int>> next{{::getpid(), 0}};
    for (std::size_t at = 0; at < next.size() && next.size() < 4096; ++at) {
        const auto [process, depth] = next[at];
        if (depth > 0) {
            const std::string text = readFile("/proc/" + std::to_string(process) + "/status");
            const auto status = ProcessMemoryWatch::parseStatus(text);
            if (!status)
                continue;
            const auto kind = ProcessMemoryWatch::kindOfName(status->name);
            if (kind && status->state != 'Z' && status->state != 'X')
                found.push_back({process, *kind, status->ownBytes});
        }
        if (depth == kDepth)
            continue;
        const std::string id = std::to_string(process);
        for (const int child : ProcessMemoryWatch::parseChildren(
                 readFile("/proc/" + id + "/task/" + id + "/children")))
            next.emplace_back(child, depth + 1);
    }
    return found;
}

bool mapsFile(int id, std::string_view part) {
    return readFile("/proc/" + std::to_string(id) + "/maps").find(part) != std::string::npos;
}

bool endWebKitProcess(int id) {
    return ProcessMemoryWatch::Handle(id).end();
}

Growth watchGrowth(ProcessMemoryWatch::Kind kind, unsigned long long limitMb,
                   const std::function<bool()>& ended, std::chrono::milliseconds within,
                   unsigned long long giveUpMb) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const auto since = [&] { return duration_cast<milliseconds>(steady_clock::now() - start); };
    Growth growth;
    std::set<int> large;  // processes seen beyond half the limit, until they are gone
    bool oneEnded = false;
    runLoopUntil(
        [&] {
            std::set<int> now;
            for (const auto& process : webKitProcesses()) {
                if (process.kind != kind)
                    continue;
                now.insert(process.id);
                const unsigned long long mb = process.ownBytes >> 20;
                growth.peakMb = std::max(growth.peakMb, mb);
                if (mb > limitMb && !growth.overLimitAfter)
                    growth.overLimitAfter = since();
                if (mb > limitMb / 2)
                    large.insert(process.id);
            }
            for (auto it = large.begin(); it != large.end();) {
                if (now.count(*it)) {
                    ++it;
                    continue;
                }
                it = large.erase(it);
                if (!oneEnded) {
                    oneEnded = true;
                    growth.endedAfter = since();
                }
            }
            // Its ending may be heard before its process is seen gone.
            const bool heard = ended && ended();
            if (heard && !oneEnded) {
                oneEnded = true;
                growth.endedAfter = since();
            }
            return heard || growth.peakMb > giveUpMb;
        },
        within);
    return growth;
}

}  // namespace tsd::test
