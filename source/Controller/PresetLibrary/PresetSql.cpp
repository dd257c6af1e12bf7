/*
 * Runs SQL text on an open connection and hands the results back as plain strings and integers.
 * Each statement goes through prepare, bind, step and finalize before the next one is compiled, so
 * a later statement can use a table that an earlier one created. The list helpers serve both ends
 * of that path: placeholders for building a statement, first-column lists for reading its rows.
 * The collation function stands apart from it, and nothing here keeps state between calls.
 */
#include "source/Controller/PresetLibrary/PresetSql.h"

#include "source/Core/Files/TextFunctions.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

int bindValue(sqlite3_stmt* statement, int index, const SqlValue& value)
{
    if (const int64_t* number = std::get_if<int64_t>(&value))
        return sqlite3_bind_int64(statement, index, *number);
    const std::string& text = std::get<std::string>(value);
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the statement does not
    // depend on how long the value lives.
    return sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

int natcaseCollation(void*, int length1, const void* text1, int length2, const void* text2)
{
    // Texts up to 254 bytes are copied onto the stack, longer ones onto the heap.
    constexpr int kStackBytes = 256;
    char stack1[kStackBytes];
    char stack2[kStackBytes];
    std::unique_ptr<char[]> heap1;
    std::unique_ptr<char[]> heap2;
    char* a = stack1;
    char* b = stack2;
    // A 254-byte text and its terminator still fit the stack buffer; from 255 bytes in either
    // text, both move to the heap.
    if (length1 >= kStackBytes - 1 || length2 >= kStackBytes - 1) {
        heap1 = std::make_unique<char[]>(static_cast<size_t>(length1) + 1);
        heap2 = std::make_unique<char[]>(static_cast<size_t>(length2) + 1);
        a = heap1.get();
        b = heap2.get();
    }
    std::memcpy(a, text1, static_cast<size_t>(length1));
    std::memcpy(b, text2, static_cast<size_t>(length2));
    // SQLite passes lengths without promising a terminator, while the comparison gets bare
    // pointers.
    a[length1] = '\0';
    b[length2] = '\0';
    return naturalCompareNoCase(a, b);
}

SQLResult execSQL(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values)
{
    SQLResult result;
    if (!db) {
        result.rc = SQLITE_MISUSE;
        return result;
    }
    const char* next = sql.c_str();
    while (next && *next) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        result.rc = sqlite3_prepare_v2(db, next, -1, &statement, &tail);
        if (result.rc != SQLITE_OK)
            return result;
        next = tail;
        if (!statement)  // only blanks or a comment
            continue;
        const int parameters = sqlite3_bind_parameter_count(statement);
        // Parameters beyond the list stay unbound, which SQLite treats as NULL. Every statement
        // starts again from the first value.
        for (int index = 1; index <= parameters && result.rc == SQLITE_OK; ++index)
            if (static_cast<size_t>(index) <= values.size())
                result.rc = bindValue(statement, index, values[static_cast<size_t>(index) - 1]);
        // A failed bind skips the step but still reaches the finalize below.
        int step = result.rc == SQLITE_OK ? sqlite3_step(statement) : result.rc;
        while (step == SQLITE_ROW) {
            const int columns = sqlite3_column_count(statement);
            std::vector<std::string>& row = result.rows.emplace_back();
            row.reserve(static_cast<size_t>(columns));
            for (int column = 0; column < columns; ++column) {
                // The text must be fetched before its byte count, because fetching it may convert
                // the value and so change the size.
                const unsigned char* text = sqlite3_column_text(statement, column);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                                 static_cast<size_t>(sqlite3_column_bytes(statement, column)));
            }
            step = sqlite3_step(statement);
        }
        sqlite3_finalize(statement);
        // Rows gathered before a failure stay in the result beside the error code.
        result.rc = step == SQLITE_DONE ? SQLITE_OK : step;
        if (result.rc != SQLITE_OK)
            return result;
    }
    return result;
}

std::string sqlPlaceholders(size_t count)
{
    std::string text = "?";
    for (size_t i = 1; i < count; ++i)
        text += ", ?";
    return text;
}

std::vector<std::string> firstColumn(const SQLResult& result)
{
    std::vector<std::string> column;
    column.reserve(result.rows.size());
    for (const auto& row : result.rows)
        column.push_back(row.empty() ? std::string() : row[0]);
    return column;
}

std::vector<int64_t> firstColumnAsIds(const SQLResult& result)
{
    std::vector<int64_t> ids;
    ids.reserve(result.rows.size());
    for (const auto& row : result.rows)
        ids.push_back(row.empty() ? 0 : std::strtoll(row[0].c_str(), nullptr, 10));
    return ids;
}
