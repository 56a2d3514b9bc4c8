#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tsd {

// How much one extraction may write. Declared sizes can lie, so the bytes are counted as
// they are written.
struct ZipLimits {
    std::uint64_t maxBytes = std::uint64_t(4) << 30;
    // Bytes written per byte of archive: documentation compresses a few times over; a
    // thousandfold expansion is a bomb.
    std::uint64_t maxRatio = 100;
    // Up to this many bytes are accepted whatever the ratio: a small file is harmless, and
    // a nearly empty database compresses very well.
    std::uint64_t anyRatioBytes = 16 << 20;
};

// Reading ZIP archives (libzip).
class ZipArchive {
  public:
    using Limits = ZipLimits;
    // The ending of the hidden work files that extraction writes before renaming them.
    static constexpr const char* kWorkSuffix = ".extracting";

    // Writes the one file of `archive` named `entryName` (compared as the system compares
    // texts, and only at the archive's top level) to `target`. Nothing else of the archive
    // is written anywhere.
    //
    // The entry must be a plain file within the limits, and its declared size must fit in
    // the free space of `target`'s folder. It is written under a hidden work name beside
    // `target` and renamed into place only when complete, so a failure leaves no file
    // behind, and a file at `target` that is open elsewhere is replaced, never rewritten.
    //
    // Raises IOException with a message naming what failed.
    static void extractFile(const std::filesystem::path& archive, const std::string& entryName,
                            const std::filesystem::path& target, const Limits& limits = {});
};

}  // namespace tsd
