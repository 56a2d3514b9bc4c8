#pragma once

#include <memory>
#include <string>

#include "components/TessaronAnimatorWrapper.h"

namespace tsd {

// Moves, resizes and shakes one container. Its operations are named after a random number
// drawn for the wrapper, fixed for its life.
class TessaronAnimatorContainer : public TessaronAnimatorWrapper<TessaronAnimatorContainer> {
  public:
    static std::shared_ptr<TessaronAnimatorContainer> create(
        std::shared_ptr<TessaronAnimatorTarget> target, Clock& clock = Clock::system());

  protected:
    TessaronAnimatorContainer(double id, std::shared_ptr<TessaronAnimatorTarget> target,
                              Clock& clock);
    std::string operationSuffix() const override;

  private:
    double ID;  // a whole number from 0 to 9999999
};

}  // namespace tsd
