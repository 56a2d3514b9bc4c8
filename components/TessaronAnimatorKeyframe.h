#pragma once

#include <cstdint>
#include <string>

#include "components/TessaronAnimatorObject.h"

namespace tsd {

// A barrier in an animation queue: the operations behind it start only once every
// operation in front of it has ended and it has been announced and held for its wait time.
class TessaronAnimatorKeyframe : public TessaronAnimatorObject {
  public:
    TessaronAnimatorKeyframe() = default;
    TessaronAnimatorKeyframe(std::string name, std::int64_t waitTime)
        : TessaronAnimatorObject(std::move(name)), WaitTime(waitTime) {}

    // Milliseconds the keyframe holds the queue after it has been announced; 0 or less
    // holds nothing.
    std::int64_t WaitTime = 0;
};

}  // namespace tsd
