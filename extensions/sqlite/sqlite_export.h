// sqlite_export.h: the text form of a result table that "export" writes and "import" reads: one
// line of field names, then one line per record, values separated by tabs, with backslash
// escapes for backslash ("\\"), tab ("\t"), line feed ("\n") and carriage return ("\r").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ResultTable {
    std::vector<std::string> fields;
    std::vector<std::vector<std::string>> rows;
};

// The table's text.
std::string sqlite_result_format(const ResultTable &table);
// Reads a text into the table (replacing its contents): true, or false when the text is not
// such a text (a record with another number of values than there are fields, a bad escape); the
// table is then empty.
bool sqlite_result_parse(const char *text, size_t size, ResultTable *table);
