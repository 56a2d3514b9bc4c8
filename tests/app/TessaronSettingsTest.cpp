#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "app/TessaronSettings.h"
#include "support/TempDir.h"
#include "toolkit/RuntimeException.h"

using namespace tsd;
namespace fs = std::filesystem;

namespace {
TessaronSettings open(const test::TempDir& dir, const std::string& bundle = "com.example.app",
                      const std::string& fileName = "") {
    return TessaronSettings(bundle, fileName, "", std::nullopt, dir.path());
}

std::int64_t pragma(const fs::path& file, const char* name) {
    SQLiteDatabase db(file, SQLiteDatabase::Mode::ReadOnly);
    auto stmt = db.prepare(std::string("PRAGMA ") + name);
    stmt.step();
    return stmt.columnInt64(0);
}
}  // namespace

TEST(TessaronSettings, WhereTheFileGoes) {
    test::TempDir dir;
    // A bundle of only whitespace is refused, while surrounding whitespace on the next line is
    // trimmed away.
    EXPECT_THROW(open(dir, " \t "), InvalidArgumentException);
    EXPECT_EQ(open(dir, "  com.example.app  ").file(), dir / "com.example.app" / "settings.sqlite");
    // The file name is not trimmed: " " is used as given and the file is created at once.
    EXPECT_EQ(open(dir, "com.example.app", " ").file(), dir / "com.example.app" / " ");
    EXPECT_TRUE(fs::exists(dir / "com.example.app" / " "));

    // A given file wins: no folder is made and the file name is ignored.
    const auto own = dir / "own.sqlite";
    TessaronSettings given("com.other", "ignored.sqlite", "", own, dir.path());
    EXPECT_EQ(given.file(), own);
    EXPECT_FALSE(fs::exists(dir / "com.other"));
    // Even with a given file, an empty bundle is refused.
    EXPECT_THROW(TessaronSettings("", "", "", own, dir.path()), InvalidArgumentException);

    // Encrypted files are not supported: refuse rather than write plain text.
    EXPECT_THROW(TessaronSettings("com.example.app", "", "secret", std::nullopt, dir.path()),
                 InvalidArgumentException);

    // A folder that cannot be made is an input/output error.
    std::ofstream(dir / "blocker") << "x";
    // The base is a regular file, so no bundle folder can be made under it.
    EXPECT_THROW(TessaronSettings("blocker", "", "", std::nullopt, dir.path() / "blocker"),
                 IOException);
}

TEST(TessaronSettings, FileFormat) {
    test::TempDir dir;
    const auto file = open(dir).file();
    EXPECT_EQ(pragma(file, "user_version"), 1);
    EXPECT_EQ(fs::exists(file), true);
    {
        SQLiteDatabase db(file, SQLiteDatabase::Mode::ReadWrite);
        {
            auto mode = db.prepare("PRAGMA journal_mode");
            mode.step();
            // The store leaves the file in write-ahead-log journal mode.
            EXPECT_EQ(mode.columnText(0), "wal");
        }
        db.execute("PRAGMA user_version = 7");
        // Lost its table, as after a crash between creating the file and the table.
        db.execute("DROP TABLE keystore");
    }
    // Reopening sets user_version back from 7 to 1 and makes the table again, as the write and
    // read that follow show.
    auto reopened = open(dir);
    EXPECT_EQ(pragma(file, "user_version"), 1);
    reopened.Value("colorMode", std::string("Dark"));
    EXPECT_EQ(reopened.Lookup("colorMode", "Auto"), "Dark");

    std::ofstream(dir / "junk.sqlite") << "definitely not an SQLite database file, no no";
    // A file that is not a database gives DatabaseException, not IOException.
    EXPECT_THROW(TessaronSettings("b", "", "", dir / "junk.sqlite", dir.path()), DatabaseException);
}

TEST(TessaronSettings, ReadingAndWriting) {
    test::TempDir dir;
    auto store = open(dir);
    EXPECT_FALSE(store.HasKey("colorMode"));
    EXPECT_EQ(store.Lookup("colorMode", "Auto"), "Auto");
    // The one-argument Value throws for a missing key, while Lookup returns the given default.
    EXPECT_THROW(store.Value("colorMode"), KeyNotFoundException);

    store.Value("colorMode", std::string("Light"));
    store.Value("colorMode", std::string("Dark"));
    EXPECT_TRUE(store.HasKey("colorMode"));
    EXPECT_FALSE(store.HasKey("colormode")) << "keys keep their letter case";
    EXPECT_EQ(store.Value("colorMode"), "Dark");
    // LastIndex is the row count minus one, so 0 here means a single row.
    EXPECT_EQ(store.LastIndex(), 0) << "writing a key twice leaves one row";

    JSONItem bounds = {{"left", 10}, {"top", 20}, {"width", 800}, {"maximized", false}};
    store.Value("windowMain.bounds", bounds);
    // A JSON value is stored as compact text with its keys in the order they were written.
    EXPECT_EQ(store.Value("windowMain.bounds"),
              R"({"left":10,"top":20,"width":800,"maximized":false})");

    // An empty key is refused only by the writers.
    EXPECT_THROW(store.Value("", std::string("x")), InvalidArgumentException);
    EXPECT_THROW(store.RemoveKey(""), InvalidArgumentException);
    // Readers treat the empty key as absent rather than refusing it.
    EXPECT_EQ(store.Lookup("", "d"), "d");
    EXPECT_FALSE(store.HasKey(""));
    EXPECT_THROW(store.Value(""), KeyNotFoundException);

    store.RemoveKey("colorMode");
    // Removing a key that was never stored is not an error.
    store.RemoveKey("never stored");
    EXPECT_FALSE(store.HasKey("colorMode"));
    try {
        store.Value("colorMode");
        FAIL();
    } catch (const KeyNotFoundException& e) {
        EXPECT_STREQ(e.what(), "Key 'colorMode' not found in TessaronSettings.Value");
        EXPECT_EQ(e.errorNumber(), 0);
    }
}

TEST(TessaronSettings, KeysByIndex) {
    test::TempDir dir;
    auto store = open(dir);
    EXPECT_EQ(store.LastIndex(), -1);
    EXPECT_THROW(store.KeyAt(0), OutOfBoundsException);
    for (const char* key : {"a", "b", "c"})
        store.Value(key, std::string("1"));
    EXPECT_EQ(store.LastIndex(), 2);
    // A set, because the test does not rely on the order of KeyAt.
    std::set<std::string> keys{store.KeyAt(0), store.KeyAt(1), store.KeyAt(2)};
    EXPECT_EQ(keys, (std::set<std::string>{"a", "b", "c"}));
    EXPECT_THROW(store.KeyAt(3), OutOfBoundsException);
    EXPECT_THROW(store.KeyAt(-1), OutOfBoundsException);
    store.RemoveAll();
    EXPECT_EQ(store.LastIndex(), -1);
}

TEST(TessaronSettings, DeleteSpendsTheStore) {
    test::TempDir dir;
    auto store = open(dir);
    store.Value("k", std::string("v"));
    const auto file = store.file();
    // After Delete, reads give defaults (nullopt, "", -1), HasKey throws KeyNotFoundException, and
    // every write throws DatabaseException.
    store.Delete();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(store.Lookup("k", "default"), "default");
    EXPECT_EQ(store.Value("k"), std::nullopt);
    EXPECT_EQ(store.KeyAt(0), "");
    EXPECT_EQ(store.LastIndex(), -1);
    try {
        store.HasKey("k");
        FAIL();
    } catch (const KeyNotFoundException& e) {
        EXPECT_STREQ(e.what(), "Key 'k' not found in TessaronSettings.HasKey");
    }
    for (auto write : std::vector<std::function<void()>>{
             [&] { store.Value("k", std::string("v")); }, [&] { store.RemoveKey("k"); },
             [&] { store.RemoveAll(); }}) {
        try {
            write();
            FAIL();
        } catch (const DatabaseException& e) {
            EXPECT_STREQ(e.what(), "Database is not currently available for writing.");
        }
    }
    // A second Delete does not throw.
    EXPECT_NO_THROW(store.Delete()) << "a second Delete has nothing left to do";
}
