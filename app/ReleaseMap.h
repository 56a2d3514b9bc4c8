#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "app/ReleaseRecord.h"

namespace tsd {

// Release records keyed by file name (compared as the system compares texts), in the
// order keys were first put in. Putting a record under a known key replaces the record
// and keeps its place.
class ReleaseMap {
  public:
    void put(ReleaseRecord record);
    bool has(const std::string& filename) const;
    const std::vector<ReleaseRecord>& records() const { return records_; }
    std::vector<ReleaseRecord> take() { return std::move(records_); }

  private:
    std::vector<ReleaseRecord> records_;
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace tsd
