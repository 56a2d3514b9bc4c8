#pragma once

#include <filesystem>
#include <string>

namespace tsd::test {

// A home folder of the test program's own under the temporary folder, with configuration,
// data, cache, state and temporary folders named in the environment, so that what the
// program leaves there can be looked for and the real ones are never touched. Made before
// anything asks for the user's folders (they are read once); removed with everything in it
// at the end, also when the program leaves through exit() (GTK does so without a display
// or when it loses its display).
//
// A program that crashes cannot remove its home: the home holds a lock for as long as its
// program lives, and the next program that makes a home removes those whose lock nobody
// holds any more.
class PrivateHome {
  public:
    explicit PrivateHome(const std::string& prefix);
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    int lock_ = -1;
};

}  // namespace tsd::test
