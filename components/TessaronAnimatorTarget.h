#pragma once

#include <string>

namespace tsd {

// What an animation wrapper moves and resizes: something on screen with a name, a position
// and a size in whole points.
class TessaronAnimatorTarget {
  public:
    virtual ~TessaronAnimatorTarget() = default;

    virtual std::string Name() const = 0;
    // False once the thing on screen has gone; the wrappers then leave it alone.
    virtual bool IsAlive() const = 0;

    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void setLeft(int value) = 0;
    virtual void setTop(int value) = 0;
    virtual void setWidth(int value) = 0;
    virtual void setHeight(int value) = 0;
};

}  // namespace tsd
