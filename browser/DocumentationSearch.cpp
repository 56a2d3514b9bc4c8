/*
 * Searches a documentation tree by counting folded search terms in folded page names and contents.
 * The constructor flattens the top-level pages and their direct children into entries once. search
 * splits the text at commas, drops repeated and empty terms, and scores each entry by the first
 * term it contains. It then sorts the hits best first.
 */
#include "browser/DocumentationSearch.h"

#include <string.h>

#include <algorithm>
#include <unordered_set>

#include "toolkit/Text.h"

namespace tsd {

DocumentationSearch::DocumentationSearch(const DocumentationNodes& items) {
    for (const auto& item : items) {
        if (!item)
            continue;
        // A top-level entry keeps an empty content, since only its name is searched.
        entries_.push_back({item, Text::fold(item->Name), {}, true});
        for (const auto& child : item->Children) {
            if (child)
                entries_.push_back(
                    {child, Text::fold(child->Name), Text::fold(child->Content), false});
        }
    }
}

std::vector<std::string_view> DocumentationSearch::splitTerms(std::string_view searchText) {
    std::vector<std::string_view> terms;
    std::size_t start = 0;
    // "a,,b" gives "a", "", "b"; an empty text gives one empty piece, and a trailing comma gives a
    // trailing empty piece.
    for (;;) {
        const std::size_t comma = searchText.find(',', start);
        if (comma == std::string_view::npos) {
            terms.push_back(searchText.substr(start));
            return terms;
        }
        terms.push_back(searchText.substr(start, comma - start));
        start = comma + 1;
    }
}

std::vector<std::string> DocumentationSearch::distinctTerms(std::string_view searchText) {
    std::vector<std::string> terms;
    // The views point into searchText, which outlives this call's use of them.
    std::unordered_set<std::string_view> typed;
    std::unordered_set<std::string> folded;
    for (const std::string_view term : splitTerms(searchText)) {
        // Texts typed alike fold alike: only a new text is folded.
        if (term.empty() || !typed.insert(term).second)
            continue;
        std::string key = Text::fold(term);
        // Two typed texts that fold to the same key keep only the first; a term that folds to
        // nothing is dropped.
        if (!key.empty() && folded.insert(key).second)
            terms.push_back(std::move(key));
    }
    return terms;
}

std::size_t DocumentationSearch::countOccurrences(std::string_view haystack,
                                                  std::string_view needle) {
    if (needle.empty())
        return 0;
    std::size_t count = 0;
    const char* at = haystack.data();
    const char* const end = haystack.data() + haystack.size();
    // Stops once fewer bytes remain than the needle has.
    while (static_cast<std::size_t>(end - at) >= needle.size()) {
        const void* found =
            memmem(at, static_cast<std::size_t>(end - at), needle.data(), needle.size());
        if (!found)
            break;
        ++count;
        // Searching on after the whole match keeps matches from overlapping: "aa" occurs twice in
        // "aaaa", not three times.
        at = static_cast<const char*>(found) + needle.size();
    }
    return count;
}

std::vector<DocumentationSearch::Hit> DocumentationSearch::search(
    std::string_view searchText) const {
    const std::vector<std::string> terms = distinctTerms(searchText);
    std::vector<Hit> hits;
    if (terms.empty())
        return hits;
    for (const Entry& entry : entries_) {
        for (const std::string& term : terms) {
            // A name with 2 occurrences and content with 3 scores 2 * 1000 + 3 = 2003; the break
            // leaves later terms untested for this entry.
            const auto inName = static_cast<std::int64_t>(countOccurrences(entry.name, term));
            const auto inContent =
                entry.topLevel ? 0
                               : static_cast<std::int64_t>(countOccurrences(entry.content, term));
            if (inName + inContent > 0) {
                hits.push_back({entry.node, inName * 1000 + inContent});
                break;
            }
        }
    }
    // stable_sort keeps equal scores in scan order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.score > b.score; });
    return hits;
}

}  // namespace tsd
