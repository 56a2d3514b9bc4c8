#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace tsd {

// A prepared statement. Parameters are numbered from 1; columns are reached by index
// (from 0) or by name.
class SQLiteStatement {
  public:
    enum class Type { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

    explicit SQLiteStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}

    SQLiteStatement& bind(int index, std::string_view text);
    SQLiteStatement& bind(int index, std::int64_t value);
    SQLiteStatement& bindNull(int index);

    // Advances to the next row; false when the rows are exhausted.
    bool step();
    void reset();

    int columnCount() const;
    // The index of the column of that name, or -1.
    int columnIndex(std::string_view name) const;
    int requireColumn(std::string_view name) const;
    Type columnType(int column) const;
    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    std::string columnText(int column) const;
    std::string_view columnTextView(int column) const;  // valid until the next step
    std::string columnText(std::string_view name) const { return columnText(requireColumn(name)); }
    std::int64_t columnInt64(std::string_view name) const {
        return columnInt64(requireColumn(name));
    }

    sqlite3_stmt* handle() const { return stmt_.get(); }

  private:
    void check(int rc) const;
    struct Finalizer {
        void operator()(sqlite3_stmt* s) const;
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

}  // namespace tsd
