/*
 * Keeps string settings in one SQLite table, keystore, with unique keys and text values, reached
 * through the connection held in db_. The constructor settles the file path, creates the folder
 * and the table, and only then stores the open connection. Every other method first checks that
 * this connection is open. Delete closes it and removes the file. After that, the readers answer a
 * default, none, an empty key or -1 (HasKey throws), and the writers throw.
 */
#include "app/TessaronSettings.h"

#include <cerrno>
#include <system_error>

#include "toolkit/RuntimeException.h"
#include "toolkit/Text.h"

namespace tsd {

namespace {
const char* kNotWritable = "Database is not currently available for writing.";

std::string notFound(const std::string& key, const char* where) {
    return "Key '" + key + "' not found in " + where;
}
}  // namespace

TessaronSettings::TessaronSettings(const std::string& bundleIdentifier, const std::string& fileName,
                                   const std::string& encryptionKey,
                                   const std::optional<std::filesystem::path>& file,
                                   const std::filesystem::path& applicationData) {
    // A bundle made only of spaces counts as empty and is rejected before any folder is made.
    const std::string bundle = Text::trim(bundleIdentifier);
    if (bundle.empty()) {
        throw InvalidArgumentException(
            "No bundle identifier found in TessaronSettings.Constructor");
    }
    if (file) {
        file_ = *file;
    } else {
        const auto folder = applicationData / bundle;
        std::error_code ec;
        // The error code is reused, so only a failed create throws here; a path that exists but is
        // not a folder is caught by the next check.
        if (!std::filesystem::exists(folder, ec)) {
            std::filesystem::create_directories(folder, ec);
            if (ec)
                throw IOException(ec.message(), ec.value());
        }
        if (!std::filesystem::is_directory(folder, ec)) {
            throw IOException("Unable to create or locate application data folder.");
        }
        // An empty fileName falls back to settings.sqlite inside the bundle folder; a given file
        // skips the folder work entirely.
        file_ = folder / (fileName.empty() ? std::string("settings.sqlite") : fileName);
    }
    // Settings files are plain SQLite; refusing a key beats silently writing plain text.
    if (!encryptionKey.empty()) {
        throw InvalidArgumentException("Encrypted settings files are not supported.");
    }
    SQLiteDatabase db(file_, SQLiteDatabase::Mode::ReadWriteCreate);
    // Created on every open, not only for a new file: a file that lost its table (a
    // crash between creating the file and the table) heals instead of failing forever.
    db.execute(R"(CREATE TABLE IF NOT EXISTS "keystore" ("key" TEXT UNIQUE, "value" TEXT))");
    db.execute("PRAGMA journal_mode=WAL;");
    db.execute("PRAGMA user_version = 1;");
    // db_ gets the connection only after all three statements succeed; a throw leaves db_ closed.
    db_ = std::move(db);
}

bool TessaronSettings::HasKey(const std::string& key) {
    if (!dbAvailable())
        throw KeyNotFoundException(notFound(key, "TessaronSettings.HasKey"));
    auto stmt = db_.prepare("SELECT COUNT(*) FROM keystore WHERE key = ?;");
    stmt.bind(1, key);
    stmt.step();
    // COUNT(*) always yields one row, so the step needs no check.
    return stmt.columnInt64("COUNT(*)") > 0;
}

std::string TessaronSettings::Lookup(const std::string& key, const std::string& defaultValue) {
    if (!dbAvailable())
        return defaultValue;
    auto stmt = db_.prepare("SELECT * FROM keystore WHERE key = ?;");
    stmt.bind(1, key);
    // No row for the key gives the default, just as an unavailable store does.
    if (!stmt.step())
        return defaultValue;
    return stmt.columnText("value");
}

std::optional<std::string> TessaronSettings::Value(const std::string& key) {
    if (!dbAvailable())
        return std::nullopt;
    auto stmt = db_.prepare("SELECT * FROM keystore WHERE key = ?;");
    stmt.bind(1, key);
    // Unlike Lookup, a missing key throws, while an unavailable store answers none.
    if (!stmt.step())
        throw KeyNotFoundException(notFound(key, "TessaronSettings.Value"));
    return stmt.columnText("value");
}

void TessaronSettings::Value(const std::string& key, const std::string& value) {
    if (key.empty())
        throw InvalidArgumentException("Key cannot be empty in TessaronSettings.Value");
    if (!dbAvailable())
        throw DatabaseException(kNotWritable);
    // With key UNIQUE, this replaces an existing row, so writing a key twice leaves one row
    // holding the second value.
    auto stmt = db_.prepare("INSERT OR REPLACE INTO keystore (key, value) VALUES (?,?);");
    stmt.bind(1, key).bind(2, value);
    stmt.step();
}

void TessaronSettings::Value(const std::string& key, const JSONItem& value) {
    Value(key, value.dump());
}

void TessaronSettings::RemoveKey(const std::string& key) {
    if (key.empty()) {
        throw InvalidArgumentException("Key cannot be empty in TessaronSettings.RemoveKey");
    }
    if (!dbAvailable())
        throw DatabaseException(kNotWritable);
    auto stmt = db_.prepare("DELETE FROM keystore WHERE key = ?;");
    stmt.bind(1, key);
    stmt.step();
}

void TessaronSettings::RemoveAll() {
    if (!dbAvailable())
        throw DatabaseException(kNotWritable);
    db_.execute("DELETE FROM keystore");
}

std::string TessaronSettings::KeyAt(std::int64_t index) {
    if (!dbAvailable())
        return "";
    // There is no ORDER BY, so the row order is whatever SQLite returns. Each call walks again
    // from the first row, and a negative or too-large index throws once the rows run out.
    auto stmt = db_.prepare("SELECT (key) FROM keystore");
    for (std::int64_t i = 0; stmt.step(); ++i) {
        if (i == index)
            return stmt.columnText(0);
    }
    throw OutOfBoundsException();
}

std::int64_t TessaronSettings::LastIndex() {
    if (!dbAvailable())
        return -1;
    auto stmt = db_.prepare("SELECT (key) FROM keystore");
    std::int64_t count = 0;
    while (stmt.step())
        ++count;
    // An empty table and an unavailable store both answer -1; three keys give 2.
    return count - 1;
}

void TessaronSettings::Delete() {
    // A second Delete has no connection left and so nothing to remove: it does nothing.
    if (!dbAvailable())
        return;
    db_.close();
    std::error_code ec;
    // A file that is already gone makes remove return false without setting ec, so it does not
    // throw.
    if (!std::filesystem::remove(file_, ec) && ec)
        throw IOException(ec.message(), ec.value());
    // WAL side files belong to the database and go with it.
    std::filesystem::remove(file_.string() + "-wal", ec);
    std::filesystem::remove(file_.string() + "-shm", ec);
}

}  // namespace tsd
