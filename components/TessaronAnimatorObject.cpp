/*
 * Holds the out-of-line definition of the base's virtual destructor.
 */
#include "components/TessaronAnimatorObject.h"

namespace tsd {

TessaronAnimatorObject::~TessaronAnimatorObject() = default;

}  // namespace tsd
