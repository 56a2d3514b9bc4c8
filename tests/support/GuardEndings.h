#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <vector>

#include "toolkit/ProcessMemoryWatch.h"
#include "toolkit/ui/WebProcessGuard.h"

namespace tsd::test {

// What the program's web process guard records of the processes it stops watching from
// now on: which it ended for their memory, and which ended otherwise (WebKit's own memory
// limit among them).
class GuardEndings {
  public:
    using Ending = ui::WebProcessGuard::Ending;

    GuardEndings() {
        for (const auto& ending : ui::WebProcessGuard::endings())
            before_.insert(ending.process);
    }

    std::vector<Ending> since() const {
        std::vector<Ending> found;
        for (const auto& ending : ui::WebProcessGuard::endings()) {
            if (!before_.count(ending.process))
                found.push_back(ending);
        }
        return found;
    }

    // The processes of `kind` held to `limitMb` that were last measured beyond half of it:
    // the ones a test filled, however they ended.
    std::vector<Ending> large(ProcessMemoryWatch::Kind kind, unsigned long long limitMb) const {
        auto found = since();
        std::erase_if(found, [&](const Ending& e) {
            return e.kind != kind || e.limitBytes != (limitMb << 20) || e.bytes <= (limitMb << 19);
        });
        return found;
    }

    // How many of those the guard ended for taking more than the limit.
    std::size_t endedForMemory(ProcessMemoryWatch::Kind kind, unsigned long long limitMb) const {
        const auto found = large(kind, limitMb);
        return static_cast<std::size_t>(
            std::count_if(found.begin(), found.end(), [](const Ending& e) { return e.overLimit; }));
    }

    bool recorded(int process) const {
        const auto found = since();
        return std::any_of(found.begin(), found.end(),
                           [&](const Ending& e) { return e.process == process; });
    }

  private:
    std::set<int> before_;
};

}  // namespace tsd::test
