#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/DocumentationObject.h"

namespace tsd {

// The browser's search over a loaded documentation tree: the names of the top-level pages
// and the names and contents of their direct children, scored by how often the deciding
// term occurs. Letter case is ignored the way tsd::Text ignores it; the texts are folded
// once, when the search is made, so every search only counts.
class DocumentationSearch {
  public:
    struct Hit {
        std::shared_ptr<DocumentationObject> node;
        std::int64_t score = 0;
    };

    // Folds what the search reads of `items`; the nodes are kept, the tree is not copied.
    explicit DocumentationSearch(const DocumentationNodes& items);

    // The search text cut at every comma, in typed order: pieces are not trimmed and empty
    // pieces stay, so that the page highlight gets exactly the same keywords.
    static std::vector<std::string_view> splitTerms(std::string_view searchText);

    // The terms a search tests, folded, in typed order: each only where it first occurs,
    // and none that is empty. The first term a page contains decides its hit, so a repeat
    // never decides, and an empty term matches nothing: the hits and scores are those of
    // every term, while a pasted line of commas or of one word costs next to nothing.
    static std::vector<std::string> distinctTerms(std::string_view searchText);

    // Occurrences of `needle` in `haystack`, counted left to right without overlap; an
    // empty needle occurs nowhere.
    static std::size_t countOccurrences(std::string_view haystack, std::string_view needle);

    // The hits for `searchText`, best first; equal scores keep the order of the scan (each
    // top-level page, then its children). The first term, in typed order, that a page
    // contains decides its score: 1000 per occurrence in the name, plus, for a child, 1 per
    // occurrence in its content. A top-level page is matched on its name only; pages below
    // the children are not searched. An empty term matches nothing.
    std::vector<Hit> search(std::string_view searchText) const;

    // How many pages the search reads.
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        std::shared_ptr<DocumentationObject> node;
        std::string name;     // folded
        std::string content;  // folded; empty for top-level pages, whose content is not read
        bool topLevel = false;
    };

    std::vector<Entry> entries_;
};

}  // namespace tsd
