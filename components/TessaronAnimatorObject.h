#pragma once

#include <any>
#include <string>

namespace tsd {

// The base of every item of an animation queue, and of the animation wrappers.
class TessaronAnimatorObject {
  public:
    TessaronAnimatorObject() = default;
    explicit TessaronAnimatorObject(std::string name) : Name(std::move(name)) {}
    virtual ~TessaronAnimatorObject();

    // Identifies an operation for replacement and for cancelling by name; free text on a
    // keyframe.
    std::string Name;
    // The caller's payload; the animator never reads it.
    std::any Tag;
};

}  // namespace tsd
