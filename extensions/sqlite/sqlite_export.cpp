// sqlite result text: the tab-separated form of result tables written by "export" and read back
// by "import".
#include "sqlite_export.h"

namespace {

void append_escaped(std::string &out, const std::string &value) {
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

void append_line(std::string &out, const std::vector<std::string> &values) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += '\t';
        append_escaped(out, values[i]);
    }
    out += '\n';
}

bool unescape(char c, std::string &value) {
    switch (c) {
    case '\\': value += '\\'; return true;
    case 't': value += '\t'; return true;
    case 'n': value += '\n'; return true;
    case 'r': value += '\r'; return true;
    default: return false;
    }
}

// One line's values; false on a bad escape.
bool split_line(const char *p, const char *end, std::vector<std::string> &values) {
    values.assign(1, std::string());
    for (; p < end; ++p) {
        if (*p == '\t') {
            values.emplace_back();
        } else if (*p == '\\') {
            if (++p == end || !unescape(*p, values.back())) return false;
        } else {
            values.back() += *p;
        }
    }
    return true;
}

} // namespace

std::string sqlite_result_format(const ResultTable &table) {
    std::string out;
    append_line(out, table.fields);
    for (const std::vector<std::string> &row : table.rows)
        append_line(out, row);
    return out;
}

bool sqlite_result_parse(const char *text, size_t size, ResultTable *table) {
    *table = ResultTable{};
    const char *p = text;
    const char *end = text + size;
    bool first = true;
    while (p < end) {
        const char *eol = p;
        while (eol < end && *eol != '\n')
            ++eol;
        std::vector<std::string> values;
        bool ok = split_line(p, eol, values);
        if (ok && !first) ok = values.size() == table->fields.size();
        if (!ok) {
            *table = ResultTable{};
            return false;
        }
        if (first)
            table->fields = std::move(values);
        else
            table->rows.push_back(std::move(values));
        first = false;
        p = eol < end ? eol + 1 : end;
    }
    return true;
}
