#pragma once

#include <memory>
#include <string>

#include "app/DocumentationObject.h"

namespace tsd {

// The tag of a category-tree row that stands for a section of a page's table of contents.
// (A page's own row carries its std::shared_ptr<DocumentationObject>.)
struct SectionRow {
    // The page that owns the section.
    std::weak_ptr<DocumentationObject> parentRef;
    // The section title, as the row shows it.
    std::string section;
    // The element of the page that the section scrolls to.
    std::string id;
};

}  // namespace tsd
