/*
 * Stores release records in first-put order; an index maps each folded file name to that record's
 * position in the vector.
 */
#include "app/ReleaseMap.h"

#include "toolkit/Text.h"

namespace tsd {

void ReleaseMap::put(ReleaseRecord record) {
    // A name already indexed keeps its old slot.
    auto [it, inserted] = index_.emplace(Text::fold(record.filename), records_.size());
    if (inserted) {
        records_.push_back(std::move(record));
    } else {
        records_[it->second] = std::move(record);
    }
}

bool ReleaseMap::has(const std::string& filename) const {
    return index_.count(Text::fold(filename)) > 0;
}

}  // namespace tsd
