#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "toolkit/JSONItem.h"

namespace tsd {

// Finds the members of a JSON object by name with the system's one text equality (letter
// case ignored), without walking the object. The object must outlive the index unchanged;
// where two names differ only in case the first one counts.
class JSONKeyIndex {
  public:
    JSONKeyIndex() = default;
    explicit JSONKeyIndex(const JSONItem& object);

    // The member called `name`, or null when the object has none (or is no object).
    const JSONItem* find(std::string_view name) const;

  private:
    std::unordered_map<std::string, const JSONItem*> members_;
};

}  // namespace tsd
