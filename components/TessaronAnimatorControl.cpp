/*
 * Builds control wrappers whose operation suffix is the target's name.
 */
#include "components/TessaronAnimatorControl.h"

namespace tsd {

// The object is made with new because the constructor is protected.
std::shared_ptr<TessaronAnimatorControl> TessaronAnimatorControl::create(
    std::shared_ptr<TessaronAnimatorTarget> target, Clock& clock) {
    return attach(std::shared_ptr<TessaronAnimatorControl>(
        new TessaronAnimatorControl(std::move(target), clock)));
}

TessaronAnimatorControl::TessaronAnimatorControl(std::shared_ptr<TessaronAnimatorTarget> target,
                                                 Clock& clock)
    : TessaronAnimatorWrapper(std::move(target), clock) {}

std::string TessaronAnimatorControl::operationSuffix() const {
    // With no target, or a target whose name is empty, the suffix is empty.
    return Target ? Target->Name() : std::string();
}

}  // namespace tsd
