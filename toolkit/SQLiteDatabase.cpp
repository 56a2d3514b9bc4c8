/*
 * Opens, runs SQL on, interrupts and closes one SQLite connection. The connection is held by a
 * unique_ptr whose deleter calls sqlite3_close_v2, so the handle is released on close,
 * move-assignment or destruction. Each failure raises DatabaseException with SQLite's code and
 * message.
 */
#include "toolkit/SQLiteDatabase.h"

#include <sqlite3.h>

#include "toolkit/RuntimeException.h"

namespace tsd {

void SQLiteDatabase::Closer::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

SQLiteDatabase::SQLiteDatabase(const std::filesystem::path& file, Mode mode) : file_(file) {
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
        case Mode::ReadOnly:
            flags |= SQLITE_OPEN_READONLY;
            break;
        case Mode::ReadWrite:
            flags |= SQLITE_OPEN_READWRITE;
            break;
        case Mode::ReadWriteCreate:
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
            break;
    }
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    // Taken before rc is checked: a failed open may still return a handle, which the unique_ptr
    // then closes as the exception leaves.
    std::unique_ptr<sqlite3, Closer> db(raw);
    if (rc != SQLITE_OK) {
        std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw DatabaseException(message, rc);
    }
    // Error numbers raised later are extended codes, such as SQLITE_CONSTRAINT_UNIQUE rather than
    // SQLITE_CONSTRAINT.
    sqlite3_extended_result_codes(raw, 1);
    db_ = std::move(db);
}

void SQLiteDatabase::execute(std::string_view sql) {
    if (!db_)
        throw DatabaseException("The database is not connected.");
    // sqlite3_exec reads a null-terminated string, which a string_view need not be.
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw DatabaseException(message, rc);
    }
}

SQLiteStatement SQLiteDatabase::prepare(std::string_view sql) {
    if (!db_)
        throw DatabaseException("The database is not connected.");
    sqlite3_stmt* stmt = nullptr;
    // The explicit length lets the view be passed without a terminator.
    int rc =
        sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw DatabaseException(sqlite3_errmsg(db_.get()), rc);
    }
    return SQLiteStatement(stmt);
}

void SQLiteDatabase::interrupt() {
    if (db_)
        sqlite3_interrupt(db_.get());
}

void SQLiteDatabase::close() {
    db_.reset();
}

}  // namespace tsd
