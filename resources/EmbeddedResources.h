#pragma once

#include <string>
#include <string_view>

namespace tsd {

// The files compiled into the executable (see resources/CMakeLists.txt), named by their
// path below resources/, e.g. "icons/fontawesome.json".
class EmbeddedResources {
  public:
    // The file's bytes. Raises IOException when no such file is embedded.
    static std::string text(std::string_view path);
    static bool exists(std::string_view path);
};

}  // namespace tsd
