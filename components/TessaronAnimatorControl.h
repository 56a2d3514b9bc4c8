#pragma once

#include <memory>
#include <string>

#include "components/TessaronAnimatorWrapper.h"

namespace tsd {

// Moves, resizes and shakes one control. Its operations are named after the control.
class TessaronAnimatorControl : public TessaronAnimatorWrapper<TessaronAnimatorControl> {
  public:
    static std::shared_ptr<TessaronAnimatorControl> create(
        std::shared_ptr<TessaronAnimatorTarget> target, Clock& clock = Clock::system());

    using TessaronAnimatorWrapper::NextKeyframe;

  protected:
    TessaronAnimatorControl(std::shared_ptr<TessaronAnimatorTarget> target, Clock& clock);
    std::string operationSuffix() const override;
};

}  // namespace tsd
