#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tsd::test {

struct ZipEntry {
    std::string name;
    std::string data;
    enum Kind { File, Folder, Link } kind = File;  // a link's target is its data
};

// Writes a ZIP archive holding `entries` in this order.
void writeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries);
// The bytes of such an archive.
std::string zipBytes(const std::vector<ZipEntry>& entries);
// `size` bytes that hardly compress, as a real database's.
std::string incompressibleBytes(std::size_t size);

}  // namespace tsd::test
