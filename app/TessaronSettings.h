#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "toolkit/JSONItem.h"
#include "toolkit/SQLiteDatabase.h"

namespace tsd {

// The user's settings: a key/value table in an SQLite file, every value stored as text.
// Used on the UI thread only.
class TessaronSettings {
  public:
    // Opens (creating when new) `fileName` (default "settings.sqlite") in the folder named
    // by `bundleIdentifier` inside `applicationData`, or `file` when one is given.
    TessaronSettings(const std::string& bundleIdentifier, const std::string& fileName,
                     const std::string& encryptionKey,
                     const std::optional<std::filesystem::path>& file,
                     const std::filesystem::path& applicationData);

    bool HasKey(const std::string& key);
    std::string KeyAt(std::int64_t index);
    std::int64_t LastIndex();
    std::string Lookup(const std::string& key, const std::string& defaultValue);
    void RemoveAll();
    void RemoveKey(const std::string& key);
    // None only when the store is not available.
    std::optional<std::string> Value(const std::string& key);
    void Value(const std::string& key, const std::string& value);
    void Value(const std::string& key, const JSONItem& value);
    void Delete();

    const std::filesystem::path& file() const { return file_; }

  private:
    bool dbAvailable() const { return db_.isOpen(); }

    SQLiteDatabase db_;
    std::filesystem::path file_;
};

}  // namespace tsd
