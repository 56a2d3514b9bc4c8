#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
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

TEST(ZipArchive, ExtractsFilesAndFoldersInPlace) {
    test::TempDir dir;
    fs::create_directory(dir / "out");
    test::writeZip(dir / "a.zip", {{"PostgreSQL 15.sqlite", "database"},
                                   {"extra/", "", ZipEntry::Folder},
                                   {"extra/notes.txt", "notes"},
                                   {"./deeper/file.txt", "deep"}});
    const auto written = ZipArchive::extractAll(dir / "a.zip", dir / "out");
    EXPECT_EQ(written.size(), 3u);
    EXPECT_EQ(read(dir / "out/PostgreSQL 15.sqlite"), "database");
    EXPECT_EQ(read(dir / "out/extra/notes.txt"), "notes");
    EXPECT_EQ(read(dir / "out/deeper/file.txt"), "deep");
    EXPECT_EQ(listing(dir / "out"),
              (std::vector<std::string>{"PostgreSQL 15.sqlite", "deeper", "deeper/file.txt",
                                        "extra", "extra/notes.txt"}));
}

TEST(ZipArchive, RefusesArchivesThatReachOutsideOrHoldLinks) {
    const std::vector<std::pair<const char*, ZipEntry>> cases = {
        {"climbs out", {"../escape.sqlite", "x"}},
        {"climbs out deeper", {"sub/../../escape.sqlite", "x"}},
        {"absolute", {"/tmp/escape.sqlite", "x"}},
        {"link", {"link.sqlite", "/etc/passwd", ZipEntry::Link}},
    };
    for (const auto& [name, bad] : cases) {
        test::TempDir dir;
        fs::create_directory(dir / "out");
        // The harmless entry comes first: nothing of the archive may be written.
        test::writeZip(dir / "a.zip", {{"good.sqlite", "fine"}, bad});
        EXPECT_THROW(ZipArchive::extractAll(dir / "a.zip", dir / "out"), IOException) << name;
        EXPECT_TRUE(listing(dir / "out").empty()) << name;
        EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.zip", "out"})) << name;
    }
}

TEST(ZipArchive, FailsCleanlyOnWhatIsNotAnArchive) {
    test::TempDir dir;
    for (const std::string& bytes : {std::string("<html>not found</html>"), std::string()}) {
        std::ofstream(dir / "a.zip", std::ios::binary) << bytes;
        EXPECT_THROW(ZipArchive::extractAll(dir / "a.zip", dir.path()), IOException);
        EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"a.zip"});
    }
    // A damaged archive: the entry's data no longer matches its checksum.
    std::string zip = test::zipBytes({{"db.sqlite", std::string(4000, 'a')}});
    zip[zip.find("db.sqlite") + 9 + 3] ^= 0x55;
    std::ofstream(dir / "a.zip", std::ios::binary | std::ios::trunc) << zip;
    EXPECT_THROW(ZipArchive::extractAll(dir / "a.zip", dir.path()), IOException);
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"a.zip"});
}

TEST(ZipArchive, ReplacesAnOpenFileWithoutRewritingIt) {
    test::TempDir dir;
    std::ofstream(dir / "db.sqlite") << "old contents";
    const int reader = ::open((dir / "db.sqlite").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    test::writeZip(dir / "a.zip", {{"db.sqlite", "new"}});
    ZipArchive::extractAll(dir / "a.zip", dir.path());
    char buffer[32] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer - 1), 12);
    EXPECT_STREQ(buffer, "old contents");
    ::close(reader);
    EXPECT_EQ(read(dir / "db.sqlite"), "new");
}

}  // namespace
}  // namespace tsd
