// sqlite plug-in: the database engine object "sqlite" over one SQLite 3 connection and its
// result objects "sqlite_result", both in "nobox". Statements of every thread are serialised on
// the connection by the engine's lock; values from outside arrive as bound parameters
// ("execstring_bound") and never become SQL text.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sqlite_export.h"
#include "vek.h"

#if VEK_INTERFACE_VERSION < VEK_INTERFACE_VERSION_OF(1, 0)
#error "the sqlite plug-in needs the plug-in interface 1.0 or later"
#endif

namespace {

// The code that says the engine cannot work in this process (no connection).
constexpr t_ptr_int kNoEngine = -1974;
// Prepared statements kept per connection, by their text; the least recently used goes first.
constexpr size_t kStatementCache = 64;

template <typename F> method as_method(F fn) {
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(fn));
}

void *as_result(t_ptr_int code) {
    return reinterpret_cast<void *>(code);
}

// Statement texts looked up without making a string of each.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct Engine {
    std::recursive_mutex lock;
    sqlite3 *db = nullptr;
    std::list<std::pair<std::string, sqlite3_stmt *>> recent; // most recently used first
    std::unordered_map<std::string_view,
                       std::list<std::pair<std::string, sqlite3_stmt *>>::iterator,
                       TextHash>
        statements; // keys point into recent's texts
    int depth = 0;  // open "starttransaction" requests
};

struct t_sqlite {
    t_object ob;
    t_atom_long log;
    t_atom_long rambased;
    t_atom_long changenotification;
    t_symbol *filename;
    t_symbol *dbname;
    Engine *engine;
};

struct t_sqlite_result {
    t_object ob;
    ResultTable *table;
    t_atom_long cursor;
    std::vector<char *> *record; // the row "nextrecord" hands out
};

t_class *s_engine_class;
t_class *s_result_class;

// --- result objects ---

void *result_new() {
    auto *x = static_cast<t_sqlite_result *>(object_alloc(s_result_class));
    if (!x) return nullptr;
    x->table = new (std::nothrow) ResultTable;
    x->record = new (std::nothrow) std::vector<char *>;
    x->cursor = 0;
    return x;
}

void result_free(t_sqlite_result *x) {
    delete x->table;
    delete x->record;
}

bool result_valid(const t_sqlite_result *x, t_atom_long record, t_atom_long column) {
    return x->table && record >= 0 && column >= 0 &&
           static_cast<size_t>(record) < x->table->rows.size() &&
           static_cast<size_t>(column) < x->table->rows[static_cast<size_t>(record)].size();
}

void *result_numrecords(t_sqlite_result *x) {
    return as_result(x->table ? static_cast<t_ptr_int>(x->table->rows.size()) : 0);
}

void *result_numfields(t_sqlite_result *x) {
    return as_result(x->table ? static_cast<t_ptr_int>(x->table->fields.size()) : 0);
}

void *result_fieldnamebyindex(t_sqlite_result *x, t_atom_long index) {
    if (!x->table || index < 0 || static_cast<size_t>(index) >= x->table->fields.size())
        return nullptr;
    return x->table->fields[static_cast<size_t>(index)].data();
}

void *result_valuebyindex(t_sqlite_result *x, t_atom_long record, t_atom_long column) {
    if (!result_valid(x, record, column)) return nullptr;
    return x->table->rows[static_cast<size_t>(record)][static_cast<size_t>(column)].data();
}

void *result_nextrecord(t_sqlite_result *x) {
    if (!x->table || !x->record || x->cursor < 0 ||
        static_cast<size_t>(x->cursor) >= x->table->rows.size())
        return nullptr;
    std::vector<std::string> &row = x->table->rows[static_cast<size_t>(x->cursor++)];
    x->record->clear();
    for (std::string &value : row)
        x->record->push_back(value.data());
    x->record->push_back(nullptr);
    return x->record->data();
}

void *result_export(t_sqlite_result *x, t_symbol *name) {
    if (!x->table || !name) return as_result(-1);
    std::string text = sqlite_result_format(*x->table);
    FILE *f = std::fopen(name->s_name, "wb");
    if (!f) return as_result(-1);
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    return as_result(ok ? 0 : -1);
}

void *result_import(t_sqlite_result *x, t_symbol *name) {
    if (!x->table || !name) return as_result(-1);
    FILE *f = std::fopen(name->s_name, "rb");
    if (!f) return as_result(-1);
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    std::fclose(f);
    bool ok = sqlite_result_parse(text.data(), text.size(), x->table);
    x->cursor = 0;
    return as_result(ok ? 0 : -1);
}

// --- the engine ---

void engine_close(Engine *e) {
    for (auto &entry : e->recent)
        sqlite3_finalize(entry.second);
    e->statements.clear();
    e->recent.clear();
    if (e->db) sqlite3_close(e->db);
    e->db = nullptr;
}

void engine_open(t_sqlite *x) {
    Engine *e = x->engine;
    bool memory = x->rambased || !x->filename || !x->filename->s_name[0];
    const char *file = memory ? ":memory:" : x->filename->s_name;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file, &e->db, flags, nullptr) != SQLITE_OK) {
        object_error(&x->ob, "sqlite: cannot open %s: %s", file,
                     e->db ? sqlite3_errmsg(e->db) : "no memory");
        engine_close(e);
    }
}

// "@name value" pairs of the creation atoms.
void engine_args(t_sqlite *x, t_atom_long ac, t_atom *av) {
    for (t_atom_long i = 0; i + 1 < ac; i += 2) {
        if (av[i].a_type != ATOM_SYM) continue;
        const char *name = av[i].a_value.w_sym->s_name;
        t_atom *v = av + i + 1;
        t_atom_long n = v->a_type == ATOM_LONG ? v->a_value.w_long : 0;
        t_symbol *s = v->a_type == ATOM_SYM ? v->a_value.w_sym : gensym("");
        if (!std::strcmp(name, "@log"))
            x->log = n;
        else if (!std::strcmp(name, "@rambased"))
            x->rambased = n;
        else if (!std::strcmp(name, "@changenotification"))
            x->changenotification = n;
        else if (!std::strcmp(name, "@filename"))
            x->filename = s;
        else if (!std::strcmp(name, "@db"))
            x->dbname = s;
    }
}

void *engine_new(t_symbol *, t_atom_long ac, t_atom *av) {
    auto *x = static_cast<t_sqlite *>(object_alloc(s_engine_class));
    if (!x) return nullptr;
    x->engine = new (std::nothrow) Engine;
    if (!x->engine) {
        object_free(x);
        return nullptr;
    }
    engine_args(x, ac, av);
    engine_open(x);
    return x;
}

void engine_free(t_sqlite *x) {
    if (!x->engine) return;
    {
        std::lock_guard<std::recursive_mutex> guard(x->engine->lock);
        if (x->engine->db && x->engine->depth > 0)
            sqlite3_exec(x->engine->db, "COMMIT", nullptr, nullptr, nullptr);
        engine_close(x->engine);
    }
    delete x->engine;
}

sqlite3_stmt *engine_prepare(Engine *e, const char *sql) {
    auto found = e->statements.find(std::string_view(sql));
    if (found != e->statements.end()) {
        e->recent.splice(e->recent.begin(), e->recent, found->second);
        return found->second->second;
    }
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(e->db, sql, -1, &stmt, &tail) != SQLITE_OK) return nullptr;
    if (!stmt || !tail || *tail) return stmt; // several statements: not kept
    if (e->recent.size() >= kStatementCache) {
        e->statements.erase(std::string_view(e->recent.back().first));
        sqlite3_finalize(e->recent.back().second);
        e->recent.pop_back();
    }
    e->recent.emplace_front(sql, stmt);
    e->statements.emplace(std::string_view(e->recent.front().first), e->recent.begin());
    return stmt;
}

void engine_release(Engine *e, const char *sql, sqlite3_stmt *stmt) {
    auto found = e->statements.find(std::string_view(sql));
    if (found != e->statements.end() && found->second->second == stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    } else {
        sqlite3_finalize(stmt);
    }
}

void collect_fields(sqlite3_stmt *stmt, ResultTable *table) {
    int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) {
        const char *name = sqlite3_column_name(stmt, c);
        table->fields.emplace_back(name ? name : "");
    }
}

void collect_row(sqlite3_stmt *stmt, ResultTable *table) {
    int columns = sqlite3_column_count(stmt);
    std::vector<std::string> row;
    row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const unsigned char *text = sqlite3_column_text(stmt, c);
        int bytes = sqlite3_column_bytes(stmt, c);
        row.emplace_back(text ? reinterpret_cast<const char *>(text) : "",
                         text ? static_cast<size_t>(bytes) : 0);
    }
    table->rows.push_back(std::move(row));
}

// Runs one statement (multi-statement texts run through sqlite3_exec when unbound).
int engine_step(Engine *e, sqlite3_stmt *stmt, ResultTable *table) {
    if (table) collect_fields(stmt, table);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        if (table) collect_row(stmt, table);
    return rc == SQLITE_DONE ? 0 : sqlite3_extended_errcode(e->db);
}

t_ptr_int engine_run(t_sqlite *x, const char *sql, t_object **result, t_atom_long count,
                     const char **values) {
    if (result) *result = nullptr;
    if (!sql) return -1;
    Engine *e = x->engine;
    std::lock_guard<std::recursive_mutex> guard(e->lock);
    if (!e->db) return kNoEngine;
    if (x->log) cpost("sqlite: %s\n", sql);
    sqlite3_stmt *stmt = engine_prepare(e, sql);
    if (!stmt) return sqlite3_extended_errcode(e->db) ? sqlite3_extended_errcode(e->db) : -1;
    int bound = SQLITE_OK;
    for (t_atom_long i = 0; i < count && bound == SQLITE_OK; ++i)
        bound = values[i] ? sqlite3_bind_text(stmt, static_cast<int>(i + 1), values[i], -1,
                                              SQLITE_TRANSIENT)
                          : sqlite3_bind_null(stmt, static_cast<int>(i + 1));
    t_sqlite_result *r = nullptr;
    if (result && bound == SQLITE_OK) r = static_cast<t_sqlite_result *>(result_new());
    int rc = bound == SQLITE_OK ? engine_step(e, stmt, r ? r->table : nullptr) : bound;
    engine_release(e, sql, stmt);
    if (rc != 0 && r) {
        object_free(r);
        r = nullptr;
    }
    if (result) *result = reinterpret_cast<t_object *>(r);
    return rc;
}

void *engine_execstring(t_sqlite *x, const char *sql, t_object **result) {
    return as_result(engine_run(x, sql, result, 0, nullptr));
}

void *engine_execstring_bound(t_sqlite *x, const char *sql, t_object **result, t_atom_long count,
                              const char **values) {
    return as_result(engine_run(x, sql, result, count < 0 ? 0 : count, values));
}

void *engine_getlastinsertid(t_sqlite *x) {
    std::lock_guard<std::recursive_mutex> guard(x->engine->lock);
    return as_result(
        x->engine->db ? static_cast<t_ptr_int>(sqlite3_last_insert_rowid(x->engine->db)) : 0);
}

void engine_sql(Engine *e, const char *sql) {
    if (e->db) sqlite3_exec(e->db, sql, nullptr, nullptr, nullptr);
}

// Transactions nest by count: the outermost start begins one, its end commits it.
void *engine_starttransaction(t_sqlite *x) {
    std::lock_guard<std::recursive_mutex> guard(x->engine->lock);
    if (x->engine->depth++ == 0) engine_sql(x->engine, "BEGIN");
    return nullptr;
}

void *engine_endtransaction(t_sqlite *x) {
    std::lock_guard<std::recursive_mutex> guard(x->engine->lock);
    if (x->engine->depth > 0 && --x->engine->depth == 0) engine_sql(x->engine, "COMMIT");
    return nullptr;
}

// Commits whatever transaction is open, however many starts were not ended.
void *engine_flush(t_sqlite *x) {
    std::lock_guard<std::recursive_mutex> guard(x->engine->lock);
    if (x->engine->depth > 0) engine_sql(x->engine, "COMMIT");
    x->engine->depth = 0;
    return nullptr;
}

void engine_addattrs(t_class *c) {
    t_symbol *longtype = gensym("long");
    t_symbol *symtype = gensym("symbol");
    class_addattr(c,
                  attr_offset_new("log", longtype, 0, nullptr, nullptr, offsetof(t_sqlite, log)));
    class_addattr(c, attr_offset_new("rambased", longtype, 0, nullptr, nullptr,
                                     offsetof(t_sqlite, rambased)));
    class_addattr(c, attr_offset_new("changenotification", longtype, 0, nullptr, nullptr,
                                     offsetof(t_sqlite, changenotification)));
    class_addattr(
        c, attr_offset_new("filename", symtype, 0, nullptr, nullptr, offsetof(t_sqlite, filename)));
    class_addattr(c,
                  attr_offset_new("db", symtype, 0, nullptr, nullptr, offsetof(t_sqlite, dbname)));
}

void engine_initclass() {
    t_class *c = class_new("sqlite", as_method(engine_new), as_method(engine_free),
                           sizeof(t_sqlite), nullptr, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(engine_execstring), "execstring", ATOM_CCALL, 0);
    class_addmethod(c, as_method(engine_execstring), "execstring_safe", ATOM_CCALL, 0);
    class_addmethod(c, as_method(engine_execstring_bound), "execstring_bound", ATOM_CCALL, 0);
    class_addmethod(c, as_method(engine_getlastinsertid), "getlastinsertid", ATOM_CCALL, 0);
    class_addmethod(c, as_method(engine_starttransaction), "starttransaction", ATOM_CCALL, 0);
    class_addmethod(c, as_method(engine_endtransaction), "endtransaction", ATOM_CCALL, 0);
    class_addmethod(c, as_method(engine_flush), "flush", ATOM_CCALL, 0);
    engine_addattrs(c);
    class_register(gensym("nobox"), c);
    s_engine_class = c;
}

void result_initclass() {
    t_class *c = class_new("sqlite_result", as_method(result_new), as_method(result_free),
                           sizeof(t_sqlite_result), nullptr, 0);
    class_addmethod(c, as_method(result_numrecords), "numrecords", ATOM_CCALL, 0);
    class_addmethod(c, as_method(result_nextrecord), "nextrecord", ATOM_CCALL, 0);
    class_addmethod(c, as_method(result_valuebyindex), "valuebyindex", ATOM_CCALL, 0);
    class_addmethod(c, as_method(result_numfields), "numfields", ATOM_CCALL, 0);
    class_addmethod(c, as_method(result_fieldnamebyindex), "fieldnamebyindex", ATOM_CCALL, 0);
    class_addmethod(c, as_method(result_export), "export", ATOM_CCALL, 0);
    class_addmethod(c, as_method(result_import), "import", ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    s_result_class = c;
}

} // namespace

// The loader's entry point, named "main" in the symbol table.
extern "C" VEK_EXPORT void sqlite_plugin_main(void *) __asm__("main");

void sqlite_plugin_main(void *) {
    if (s_engine_class) return;
    result_initclass();
    engine_initclass();
}
