/*
 * These tests cover ZipArchive::extractFile, which takes one named top-level entry from an archive
 * to a target path within the given Limits and throws IOException otherwise. read returns a whole
 * file as bytes, listing gives every entry below a folder as sorted relative names, and
 * lyingArchive edits an archive's headers to state a false size. Each case gets a fresh folder
 * whose out folder already holds victim.sqlite, so a case passes only if exactly the target
 * appears and nothing else is written or changed. The other tests check a target that cannot be
 * replaced and an old file that is still open.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "ZipFixture.h"
#include "support/TempDir.h"
#include "toolkit/RuntimeException.h"
#include "toolkit/ZipArchive.h"

namespace tsd {
namespace {
namespace fs = std::filesystem;
using test::ZipEntry;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every entry below the folder, as relative names.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(e.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An archive whose headers declare `declared` bytes for its one entry of `data`.
std::string lyingArchive(const std::string& name, const std::string& data, std::uint32_t declared) {
    std::string zip = test::zipBytes({{name, data}});
    auto patch = [&](const char* signature, std::size_t offset) {
        const auto at = zip.find(signature, 0, 4);
        ASSERT_NE(at, std::string::npos);
        // Offset 22 in a local file header and offset 24 in a central directory header both hold
        // the entry's uncompressed size, so both headers state the same false size.
        std::memcpy(&zip[at + offset], &declared, 4);  // little-endian, as ZIP is
    };
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    return zip;
}

// Extraction takes the one file it is asked for, within its limits, or writes nothing.
// Beside the target the folder holds a stored "victim.sqlite" that nothing may touch.
TEST(ZipArchive, TakesOnlyTheNamedFileWithinItsLimitsOrNothing) {
    const std::string database = test::incompressibleBytes(100000);
    // Twenty MiB of zeros.
    const std::string zeros(20 << 20, '\0');  // compresses about a thousandfold
    struct Case {
        const char* label;
        std::function<std::string()> archive;
        std::optional<std::string> written;  // none: refused
        ZipArchive::Limits limits = {};
    } cases[] = {
        {"only its own file of several",
         [&] {
             return test::zipBytes({{"victim.sqlite", "planted"},
                                    {"small.sqlite", database},
                                    {".hidden", "x"},
                                    {"sub/", "", ZipEntry::Folder},
                                    {"sub/small.sqlite", "deeper"}});
         },
         database},
        {"name compared ignoring case",
         [&] {
             return test::zipBytes({{"SMALL.SQLITE", "upper"}});
         },
         "upper"},
        {"another name only",
         [&] {
             return test::zipBytes({{"other.sqlite", database}});
         },
         std::nullopt},
        {"only in a subfolder",
         [&] {
             return test::zipBytes({{"sub/small.sqlite", database}});
         },
         std::nullopt},
        {"a link",
         [&] {
             return test::zipBytes({{"small.sqlite", "/etc/passwd", ZipEntry::Link}});
         },
         std::nullopt},
        {"expands absurdly",
         [&] {
             return test::zipBytes({{"small.sqlite", zeros}});
         },
         std::nullopt},
        {"larger than allowed",
         [&] {
             // The entry has 100000 bytes, more than the first limit of 50000.
             return test::zipBytes({{"small.sqlite", database}});
         },
         std::nullopt,
         {50000, 100, 0}},
        {"declared size lies",
         [&] { return lyingArchive("small.sqlite", database, 100); },
         std::nullopt,
         {1000, 100, 0}},
        {"not an archive", [] { return std::string("<html>not found</html>"); }, std::nullopt},
        {"empty", [] { return std::string(); }, std::nullopt},
        {"damaged",
         [&] {
             std::string zip = test::zipBytes({{"small.sqlite", std::string(4000, 'a')}});
             // Flips bits in a byte just past the name's first occurrence, so the stored data no
             // longer matches what the archive records for it.
             zip[zip.find("small.sqlite") + 12 + 3] ^= 0x55;
             return zip;
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        fs::create_directory(dir / "out");
        std::ofstream(dir / "out" / "victim.sqlite") << "stored";
        std::ofstream(dir / "a.zip", std::ios::binary) << c.archive();
        if (c.written) {
            EXPECT_NO_THROW(ZipArchive::extractFile(dir / "a.zip", "small.sqlite",
                                                    dir / "out" / "small.sqlite", c.limits));
            // EXPECT_TRUE on the comparison keeps a failure from printing 100000 bytes of content.
            EXPECT_TRUE(read(dir / "out" / "small.sqlite") == *c.written);
            EXPECT_EQ(listing(dir / "out"),
                      (std::vector<std::string>{"small.sqlite", "victim.sqlite"}));
        } else {
            EXPECT_THROW(ZipArchive::extractFile(dir / "a.zip", "small.sqlite",
                                                 dir / "out" / "small.sqlite", c.limits),
                         IOException);
            EXPECT_EQ(listing(dir / "out"), std::vector<std::string>{"victim.sqlite"});
        }
        EXPECT_EQ(read(dir / "out" / "victim.sqlite"), "stored");
        // The temporary folder holds a.zip, out and everything in out, hence two more; a leftover
        // work file beside out would also break this.
        EXPECT_EQ(listing(dir.path()).size(), listing(dir / "out").size() + 2);
    }
}

TEST(ZipArchive, AFileThatCannotBePutInPlaceLeavesNothing) {
    test::TempDir dir;
    // A non-empty folder at the target means the rename into place must fail.
    fs::create_directories(dir / "out" / "small.sqlite" / "inside");
    test::writeZip(dir / "a.zip", {{"small.sqlite", "data"}});
    EXPECT_THROW(
        ZipArchive::extractFile(dir / "a.zip", "small.sqlite", dir / "out" / "small.sqlite"),
        IOException);
    // Only the folder that was already there remains, so no work file is left behind.
    EXPECT_EQ(listing(dir / "out"),
              (std::vector<std::string>{"small.sqlite", "small.sqlite/inside"}));
}

TEST(ZipArchive, ReplacesAnOpenFileWithoutRewritingIt) {
    test::TempDir dir;
    std::ofstream(dir / "db.sqlite") << "old contents";
    const int reader = ::open((dir / "db.sqlite").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    test::writeZip(dir / "a.zip", {{"db.sqlite", "new"}});
    ZipArchive::extractFile(dir / "a.zip", "db.sqlite", dir / "db.sqlite");
    char buffer[32] = {};
    // The open descriptor still reads the old 12 bytes: the new file took the name, and the old
    // file's contents were never rewritten.
    EXPECT_EQ(::read(reader, buffer, sizeof buffer - 1), 12);
    EXPECT_STREQ(buffer, "old contents");
    ::close(reader);
    EXPECT_EQ(read(dir / "db.sqlite"), "new");
}

}  // namespace
}  // namespace tsd
