/*
 * Wraps sqlite3_stmt calls. Binds check their result codes, and step turns ROW and DONE into true
 * and false. Columns are read by index, or by name through a case-insensitive scan. The
 * unique_ptr's deleter finalizes the statement, and any error code becomes DatabaseException, with
 * the connection's message where there is one.
 */
#include "toolkit/SQLiteStatement.h"

#include <sqlite3.h>

#include "toolkit/RuntimeException.h"

namespace tsd {

void SQLiteStatement::Finalizer::operator()(sqlite3_stmt* s) const {
    sqlite3_finalize(s);
}

void SQLiteStatement::check(int rc) const {
    if (rc != SQLITE_OK) {
        // The connection's message is more specific than the generic text for the code.
        sqlite3* db = sqlite3_db_handle(stmt_.get());
        throw DatabaseException(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
    }
}

SQLiteStatement& SQLiteStatement::bind(int index, std::string_view text) {
    check(sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
}

SQLiteStatement& SQLiteStatement::bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_.get(), index, value));
    return *this;
}

SQLiteStatement& SQLiteStatement::bindNull(int index) {
    check(sqlite3_bind_null(stmt_.get(), index));
    return *this;
}

bool SQLiteStatement::step() {
    int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3* db = sqlite3_db_handle(stmt_.get());
    throw DatabaseException(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
}

void SQLiteStatement::reset() {
    // Rewinds the statement for another run; sqlite3_reset leaves bound values in place.
    sqlite3_reset(stmt_.get());
}

int SQLiteStatement::columnCount() const {
    return sqlite3_column_count(stmt_.get());
}

int SQLiteStatement::columnIndex(std::string_view name) const {
    const int n = columnCount();
    for (int i = 0; i < n; ++i) {
        const char* col = sqlite3_column_name(stmt_.get(), i);
        // Column names are compared as SQLite does: ASCII letters ignore case.
        if (col && sqlite3_strnicmp(col, name.data(), static_cast<int>(name.size())) == 0 &&
            col[name.size()] == '\0') {
            return i;
        }
    }
    // A repeated column name yields its first column.
    return -1;
}

int SQLiteStatement::requireColumn(std::string_view name) const {
    int i = columnIndex(name);
    if (i < 0)
        throw DatabaseException("No column named " + std::string(name) + ".");
    return i;
}

SQLiteStatement::Type SQLiteStatement::columnType(int column) const {
    // The enum's values equal SQLITE_INTEGER through SQLITE_NULL, so the code is cast directly.
    return static_cast<Type>(sqlite3_column_type(stmt_.get(), column));
}

std::int64_t SQLiteStatement::columnInt64(int column) const {
    return sqlite3_column_int64(stmt_.get(), column);
}

double SQLiteStatement::columnDouble(int column) const {
    return sqlite3_column_double(stmt_.get(), column);
}

std::string SQLiteStatement::columnText(int column) const {
    return std::string(columnTextView(column));
}

std::string_view SQLiteStatement::columnTextView(int column) const {
    const auto* text = sqlite3_column_text(stmt_.get(), column);
    // A NULL value has no text and reads as an empty view.
    if (!text)
        return {};
    // The byte count is taken after the text, as SQLite requires, so a converted value's length is
    // right.
    return std::string_view(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column)));
}

}  // namespace tsd
