#include "support/WebKitProcesses.h"

namespace tsd::test {

std::vector<ProcessMemoryWatch::Process> webKitProcesses() {
    std::vector<ProcessMemoryWatch::Process> found;
    for (const int id : ProcessMemoryWatch::candidates().value_or(std::vector<int>())) {
        if (const auto process = ProcessMemoryWatch::measure(id))
            found.push_back(*process);
    }
    return found;
}

bool endWebKitProcess(int id) {
    return ProcessMemoryWatch::Handle(id).end();
}

}  // namespace tsd::test
