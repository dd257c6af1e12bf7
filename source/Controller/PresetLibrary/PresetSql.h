// The preset database's SQLite layer: connections set up alike (write-ahead log, the "NATCASE"
// collation, a busy timeout), and a statement runner whose values are always bound, never
// written into the statement text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

// The rows of a statement, each a vector of column texts (SQL NULL as the empty text), and the
// SQLite result code of the whole run (0 = SQLITE_OK).
struct SQLResult
{
    std::vector<std::vector<std::string>> rows;
    int rc = 0;
};

// One bound value: a 64-bit integer or a UTF-8 text.
using SqlValue = std::variant<int64_t, std::string>;

// The compare function of "NATCASE": naturalCompareNoCase over the two texts.
int natcaseCollation(void* context, int length1, const void* text1, int length2, const void* text2);

// Runs every statement of the text in turn, binding values to the parameters ("?", "?NNN") of
// each statement by their numbers; the rows of all statements are collected. Stops at the first
// failing statement; its code is the result's rc. Never throws.
SQLResult execSQL(sqlite3* db, const std::string& sql, const std::vector<SqlValue>& values = {});

// "?, ?, ?" with count placeholders (at least one, so an empty list still gives a valid IN list
// that a NULL value matches nothing in).
std::string sqlPlaceholders(size_t count);

// The first column of every row as a signed 64-bit decimal (an empty or non-numeric text as 0).
std::vector<int64_t> firstColumnAsIds(const SQLResult& result);
std::vector<std::string> firstColumn(const SQLResult& result);
