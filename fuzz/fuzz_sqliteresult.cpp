// Result-table text of the database engine's "import": any bytes are read or refused without a
// fault, and a table read is written back to text that reads to the same table.
#include <cstdint>
#include <cstdlib>

#include "sqlite_export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ResultTable table;
    if (!sqlite_result_parse(reinterpret_cast<const char *>(data), size, &table)) {
        if (!table.fields.empty() || !table.rows.empty()) abort(); // a refusal leaves it empty
        return 0;
    }
    std::string text = sqlite_result_format(table);
    ResultTable again;
    if (!sqlite_result_parse(text.data(), text.size(), &again)) abort();
    if (again.rows != table.rows) abort();
    if (!table.fields.empty() && again.fields != table.fields) abort();
    return 0;
}
