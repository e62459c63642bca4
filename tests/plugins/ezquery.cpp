// Test plug-in of the file database's query object: class "ezquery" in "box", answering
// "sqlstring" (the statement, then the values bound to its parameters in order) with an atom
// array of records, each an atom array of its columns as symbols. It reads the SQLite database
// named by the environment variable VEK_EZQUERY_DB, opened for each statement, and keeps the last
// statement and values it ran, which "lastsql" and "lastvalues" give.
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "vek.h"

namespace {

template <typename F> method as_method(F fn) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(fn));
}

struct t_ezquery {
    t_object ob;
};

t_class *s_class = nullptr;
std::string s_lastsql;
std::string s_lastvalues; // the bound values, each followed by a newline

void *ezquery_new() {
    return object_alloc(s_class);
}

t_atomarray *run(const char *sql, const std::vector<std::string> &values) {
    const char *file = std::getenv("VEK_EZQUERY_DB");
    sqlite3 *db = nullptr;
    if (!file || sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        if (db) sqlite3_close(db);
        return nullptr;
    }
    sqlite3_stmt *stmt = nullptr;
    t_atomarray *records = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && stmt) {
        bool bound = true;
        for (size_t i = 0; i < values.size() && bound; ++i)
            bound = sqlite3_bind_text(stmt, static_cast<int>(i + 1), values[i].c_str(), -1,
                                      SQLITE_TRANSIENT) == SQLITE_OK;
        records = bound ? atomarray_new(0, nullptr) : nullptr;
        if (records) atomarray_flags(records, ATOMARRAY_FLAG_FREECHILDREN);
        while (records && sqlite3_step(stmt) == SQLITE_ROW) {
            t_atomarray *record = atomarray_new(0, nullptr);
            if (!record) break;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const unsigned char *text = sqlite3_column_text(stmt, c);
                t_atom a;
                atom_setsym(&a, gensym(text ? reinterpret_cast<const char *>(text) : ""));
                atomarray_appendatom(record, &a);
            }
            t_atom r;
            atom_setobj(&r, reinterpret_cast<t_object *>(record));
            atomarray_appendatom(records, &r);
        }
    } else {
        error("ezquery: %s", sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return records;
}

void *ezquery_sqlstring(t_ezquery *, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    if (rv) atom_setobj(rv, nullptr);
    if (argc < 1 || !argv || argv[0].a_type != ATOM_SYM) return reinterpret_cast<void *>(-1);
    std::vector<std::string> values;
    s_lastsql = argv[0].a_value.w_sym->s_name;
    s_lastvalues.clear();
    for (t_atom_long i = 1; i < argc; ++i) {
        values.emplace_back(argv[i].a_type == ATOM_SYM ? argv[i].a_value.w_sym->s_name : "");
        s_lastvalues += values.back() + "\n";
    }
    t_atomarray *records = run(s_lastsql.c_str(), values);
    if (rv) atom_setobj(rv, reinterpret_cast<t_object *>(records));
    return nullptr;
}

void *ezquery_lastsql(t_ezquery *) {
    return const_cast<char *>(s_lastsql.c_str());
}

void *ezquery_lastvalues(t_ezquery *) {
    return const_cast<char *>(s_lastvalues.c_str());
}

} // namespace

extern "C" VEK_EXPORT void ezquery_main(void *) __asm__("main");

void ezquery_main(void *) {
    if (s_class) return;
    t_class *c = class_new("ezquery", as_method(ezquery_new), nullptr,
                           static_cast<t_atom_long>(sizeof(t_ezquery)), nullptr, 0);
    class_addmethod(c, as_method(ezquery_sqlstring), "sqlstring", ATOM_LISTRESULT, 0);
    class_addmethod(c, as_method(ezquery_lastsql), "lastsql", ATOM_CCALL, 0);
    class_addmethod(c, as_method(ezquery_lastvalues), "lastvalues", ATOM_CCALL, 0);
    class_register(gensym("box"), c);
    s_class = c;
}
