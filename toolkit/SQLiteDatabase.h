#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/SQLiteStatement.h"

struct sqlite3;

namespace tsd {

// One connection to an SQLite file. Errors raise DatabaseException with SQLite's error
// code and message. A connection is used by one thread at a time.
class SQLiteDatabase {
  public:
    enum class Mode { ReadOnly, ReadWrite, ReadWriteCreate };

    SQLiteDatabase() = default;
    SQLiteDatabase(const std::filesystem::path& file, Mode mode);
    SQLiteDatabase(SQLiteDatabase&&) noexcept = default;
    SQLiteDatabase& operator=(SQLiteDatabase&&) noexcept = default;

    bool isOpen() const { return db_ != nullptr; }
    const std::filesystem::path& file() const { return file_; }
    sqlite3* handle() const { return db_.get(); }

    void execute(std::string_view sql);
    SQLiteStatement prepare(std::string_view sql);
    // Makes a running statement of this connection fail soon; safe from another thread
    // while the connection is open.
    void interrupt();
    void close();

  private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Closer> db_;
    std::filesystem::path file_;
};

}  // namespace tsd
