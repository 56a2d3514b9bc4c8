/*
 * Builds container wrappers that get their operation suffix from a whole number drawn once at
 * creation. The number is kept in ID for the wrapper's life.
 */
#include "components/TessaronAnimatorContainer.h"

#include <glib.h>

namespace tsd {

// The object is made with new because the constructor is protected, which std::make_shared cannot
// reach.
std::shared_ptr<TessaronAnimatorContainer> TessaronAnimatorContainer::create(
    std::shared_ptr<TessaronAnimatorTarget> target, Clock& clock) {
    // The process-wide random source, both ends included.
    const double id = g_random_int_range(0, 9999999 + 1);
    return attach(std::shared_ptr<TessaronAnimatorContainer>(
        new TessaronAnimatorContainer(id, std::move(target), clock)));
}

TessaronAnimatorContainer::TessaronAnimatorContainer(double id,
                                                     std::shared_ptr<TessaronAnimatorTarget> target,
                                                     Clock& clock)
    : TessaronAnimatorWrapper(std::move(target), clock), ID(id) {}

std::string TessaronAnimatorContainer::operationSuffix() const {
    // The cast keeps std::to_string from printing the double with decimals, so 4821 gives "4821",
    // not "4821.000000".
    return std::to_string(static_cast<long long>(ID));
}

}  // namespace tsd
