/*
 * Builds ZIP archives for tests with libzip, from an ordered list of entries that are files,
 * folders or symbolic links. writeZip marks each entry's Unix type and permissions, and zipBytes
 * returns such an archive's bytes by writing it to a temporary folder and reading it back.
 * incompressibleBytes gives repeatable pseudo-random filler that stands in for data that hardly
 * compresses.
 */
#include "ZipFixture.h"

#include <sys/stat.h>
#include <zip.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/TempDir.h"

namespace tsd::test {

void writeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
    // ZIP_EXCL makes zip_open fail on an existing file, so any earlier archive at this path is
    // removed first.
    std::filesystem::remove(file);
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!z)
        throw std::runtime_error("cannot create " + file.string());
    for (const auto& entry : entries) {
        zip_int64_t index;
        if (entry.kind == ZipEntry::Folder) {
            index = zip_dir_add(z, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // With a zero last argument libzip does not free the buffer; it reads entry.data when
            // zip_close writes the archive, so `entries` must outlive that call.
            zip_source_t* source = zip_source_buffer(z, entry.data.data(), entry.data.size(), 0);
            index = zip_file_add(z, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        if (index < 0)
            throw std::runtime_error("cannot add " + entry.name);
        // A link is stored like a file whose content is its target; only this mode, with S_IFLNK,
        // marks it as a link.
        const mode_t mode = entry.kind == ZipEntry::Link     ? (S_IFLNK | 0777)
                            : entry.kind == ZipEntry::Folder ? (S_IFDIR | 0755)
                                                             : (S_IFREG | 0644);
        // With ZIP_OPSYS_UNIX, the Unix mode sits in the upper 16 bits of the external attributes.
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(mode) << 16);
    }
    // The archive is only written here; a failure to add or to write any source surfaces as a
    // nonzero result.
    if (zip_close(z) != 0)
        throw std::runtime_error("cannot write " + file.string());
}

std::string zipBytes(const std::vector<ZipEntry>& entries) {
    TempDir dir;
    writeZip(dir / "archive.zip", entries);
    std::ifstream in(dir / "archive.zip", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string incompressibleBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t seed = 1;
    for (auto& byte : bytes) {
        // This is a 32-bit linear congruential step that starts from a fixed seed, so each call of
        // the same size yields the same bytes.
        seed = seed * 1664525u + 1013904223u;
        // Only the top byte of each state is kept, because the low bits of such a generator repeat
        // with short periods and would compress.
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

}  // namespace tsd::test
