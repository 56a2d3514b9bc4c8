#pragma once

#include <chrono>
#include <functional>

namespace tsd::test {

// Runs the default main context until `done` answers true or the time runs out.
// Answers whether `done` became true.
bool runLoopUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs the default main context for a while, handling whatever arrives.
void runLoopFor(std::chrono::milliseconds duration);

}  // namespace tsd::test
