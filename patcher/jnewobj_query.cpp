// the object box's completion helpers: what the caret is completing in typed text, and the
// statements its name completion sends to the file database, with the pattern escaped for LIKE
// and its quotes doubled so that it cannot leave the string literal.
#include <string>

#include "patcher/jboxes_internal.h"

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

t_atom_long jnewobj_tokenmode(const char *text, t_atom_long caret, const char **rest) {
    if (!text) text = "";
    const char *p = text;
    while (blank(*p))
        ++p;
    if (rest) *rest = p;
    const char *q = p;
    while (*q && !blank(*q))
        ++q;
    if (!*q || q - text > caret) return 0;
    while (*q) {
        while (blank(*q))
            ++q;
        if (*q == '@') return 2;
        while (*q && !blank(*q))
            ++q;
    }
    return 1;
}

std::string jnewobj_likepattern(const char *pattern) {
    std::string out;
    for (const char *p = pattern ? pattern : ""; *p; ++p) {
        if (*p == '?' || *p == '%' || *p == '_') out += '?';
        if (*p == '\'') out += '\'';
        out += *p;
    }
    return out;
}

std::string jnewobj_completionsql(const char *pattern, t_atom_long mode) {
    const std::string e = jnewobj_likepattern(pattern);
    if (mode == 2)
        return "SELECT DISTINCT object_name FROM metadata \t\t\t\tWHERE class = 'description' AND "
               "data LIKE '%" +
               e +
               "%' ESCAPE '?' \t\t\t\tAND object_role_id_ext  IN (SELECT role_id FROM roles "
               "WHERE rolename = 'object')";
    const std::string t = mode == 1 ? "\t\t\t\t" : "\t\t\t";
    const std::string like = mode == 1 ? "'%" + e + "%'" : "'" + e + "%'";
    return "SELECT DISTINCT name, rolename FROM objects " + t +
           "JOIN files ON objects.file_id_ext = files.file_id " + t +
           "JOIN roles ON objects.role_id_ext = roles.role_id " + t + "WHERE name LIKE " + like +
           " ESCAPE '?' AND flags < 8 AND " + t +
           "((( role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'object') AND "
           "(validity > 0) OR flags & 2)) OR " +
           t +
           "( role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND "
           "typed_usage_count > 0 AND validity > 0)) " +
           t + "ORDER BY typed_usage_count DESC, name ASC";
}
