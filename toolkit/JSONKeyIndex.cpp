/*
 * Maps each case-folded member name of a JSON object to a pointer into that object, so a lookup
 * folds the asked name once instead of walking the members.
 */
#include "toolkit/JSONKeyIndex.h"

#include "toolkit/Text.h"

namespace tsd {

JSONKeyIndex::JSONKeyIndex(const JSONItem& object) {
    // Anything but an object leaves the map empty, so every find answers null.
    if (!object.is_object())
        return;
    members_.reserve(object.size());
    // emplace does not overwrite, so of names that fold alike the first in stored order is kept.
    for (const auto& [name, value] : object.items())
        members_.emplace(Text::fold(name), &value);
}

const JSONItem* JSONKeyIndex::find(std::string_view name) const {
    const auto found = members_.find(Text::fold(name));
    return found == members_.end() ? nullptr : found->second;
}

}  // namespace tsd
