#pragma once

#include <filesystem>

namespace tsd {

// The desktop's special folders (XDG locations as GLib reports them).
class UserFolders {
  public:
    // The user's application-data folder, e.g. ~/.local/share.
    static std::filesystem::path applicationData();
    // The shared temporary folder, e.g. /tmp.
    static std::filesystem::path temporary();
};

}  // namespace tsd
