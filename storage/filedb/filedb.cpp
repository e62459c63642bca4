// file database: the engine object, its statements with bound values, the schema, roles and
// type rows, orphan removal and reset.
#include "storage/filedb/filedb_state_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "storage/prefs/preferences.h"
#include "storage/servicehooks.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"
#include "vek_sysinfo.h"

namespace {

constexpr t_ptr_int kNoEngineCode = -1974;

// Rows are linked through the "_ext" columns: files to paths and types, objects to files, metadata
// and docs to objects. No foreign keys are declared, so deletes do not cascade and code that
// removes a row has to remove its dependents itself, as db_flushorphans does for objects and
// metadata. "IF NOT EXISTS" leaves existing tables and their rows as they are when db_createschema
// runs the list again.
constexpr const char *kTables[] = {
    "CREATE TABLE IF NOT EXISTS paths (\t\t\t\t\tpath_id\t\t\t\tINTEGER PRIMARY KEY NOT "
    "NULL,\t\t\t\t\tpathname\t\t\tVARCHAR(256),\t\t\t\t\tfullpath\t\t\tVARCHAR(512),\t\t\t\t\tdate_"
    "modified\t\tVARCHAR(256)\t\t\t\t\t)",
    "CREATE TABLE IF NOT EXISTS files (\t\t\t\t\tfile_id\t\t\t\tINTEGER PRIMARY KEY NOT "
    "NULL,\t\t\t\t\tpath_id_ext\t\t\tINTEGER,\t\t\t\t\ttype_id_ext\t\t\tINTEGER,"
    "\t\t\t\t\tfilename\t"
    "\t\tVARCHAR(256),\t\t\t\t\tdate_created\t\tVARCHAR(256), "
    "\t\t\t\t\tdate_modified\t\tVARCHAR(256)"
    ",\t\t\t\t\tsize\t\t\t\tINTEGER,\t\t\t\t\tvalidity\t\t\tINTEGER\t\t\t\t\t)",
    "CREATE TABLE IF NOT EXISTS objects (\t\t\t\t\tobject_id\t\t\tINTEGER PRIMARY KEY NOT "
    "NULL,\t\t\t\t\tfile_id_ext\t\t\tINTEGER,\t\t\t\t\tname\t\t\t\tVARCHAR(256),\t\t\t\t\trole_id_"
    "ext\t\t\tINTEGER,\t\t\t\t\ttyped_usage_count\tINTEGER,\t\t\t\t\tflags\t\t\t\tINTEGER,"
    "\t\t\t\t\t"
    "tags\t\t\t\tTEXT,\t\t\t\t\tdescription\t\t\tTEXT\t\t\t\t\t)",
    "CREATE TABLE IF NOT EXISTS metadata (\t\t\t\t\tmetadata_id\t\t\tINTEGER PRIMARY KEY NOT "
    "NULL,\t\t\t\t\tobject_id_ext\t\tINTEGER,\t\t\t\t\tclass\t\t\t\tVARCHAR(256),\t\t\t\t\tdata\t\t"
    "\t\tTEXT,\t\t\t\t\tobject_name\t\t\tVARCHAR(256),\t\t\t\t\tobject_role_id_ext\tINTEGER\t\t\t\t"
    "\t)",
    "CREATE TABLE IF NOT EXISTS types (\t\t\t\t\ttype_id\t\t\tINTEGER PRIMARY KEY NOT "
    "NULL,\t\t\t\t\tfcc\t\t\t\tCHAR(4),\t\t\t\t\tsuffix\t\t\tVARCHAR(64),\t\t\t\t\tdescription\t\t"
    "VARCHAR(256))",
    "CREATE TABLE IF NOT EXISTS roles (\t\t\t\t\trole_id\t\t\tINTEGER PRIMARY KEY NOT "
    "NULL,\t\t\t\t\trolename\t\tVARCHAR(256),\t\t\t\t\tshow_suffix\t\tINTEGER)",
    "CREATE TABLE IF NOT EXISTS docs (\t\t\t\t\tdoc_id\t\t\tINTEGER PRIMARY KEY NOT "
    "NULL,\t\t\t\t\tobject_id_ext\tINTEGER,\t\t\t\t\tdoc_title\t\tVARCHAR(256),\t\t\t\t\tdoc_type\t"
    "\tVARCHAR(256),\t\t\t\t\tdoc_content\t\tINTEGER)",
};

// Kept apart from kTables because db_createschema needs it first: the stored version is read from
// it before the other tables are made.
constexpr const char *kEnvironmentTable =
    "CREATE TABLE IF NOT EXISTS environment (\t\t\t\t\tid\t\t\t\t\tINTEGER PRIMARY KEY NOT "
    "NULL,\t\t\t\t\tkey\t\t\t\t\tVARCHAR(256),\t\t\t\t\tvalue\t\t\t\tTEXT\t\t\t\t\t)";

constexpr const char *kPragmas[] = {
    "PRAGMA integrity_check",    "PRAGMA encoding = 'UTF-8'", "PRAGMA synchronous = OFF",
    "PRAGMA journal_mode = OFF", "PRAGMA page_size = 65536",  "PRAGMA cache_size = 8000",
};

// Has to name environment as well as the tables of kTables; a table left out here would keep its
// rows across db_reset.
constexpr const char *kDropTables[] = {"docs",    "environment", "files", "metadata",
                                       "objects", "paths",       "roles", "types"};

t_symbol *sym(const char *s) {
    return gensym(s);
}

void report_error(t_errcode e, const char *text) {
    cpost("   ERROR: %i\n", static_cast<int>(e));
    cpost("     SQL: %s\n", text);
    if (e == kNoEngineCode)
        cpost("You may need to restart Vek for full functionality of database features.\n");
}

// Formats into a 4096-byte buffer; false (posted) on overrun.
bool format_statement(char *text, const char *format, va_list ap) {
    int n = vsnprintf(text, kDbQueryMax, format, ap);
    // vsnprintf returns the length the whole text needs without its terminator, so a result equal
    // to kDbQueryMax has already lost a character and counts as an overrun.
    if (n < 0 || static_cast<size_t>(n) >= kDbQueryMax) {
        cpost("DB: Query Overrun!\n");
        return false;
    }
    return true;
}

// The values array holds bare pointers into the strings of params, so params must stay alive and
// unchanged until the engine returns. Entries go over in order, one for each "?" in the text.
t_errcode run_statement(t_object *engine, t_object **result, const t_dbparams &params,
                        const char *text) {
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const std::string &p : params)
        values.push_back(p.c_str());
    void *rc = object_method(engine, sym("execstring_bound"), text, result,
                             static_cast<t_ptr_int>(values.size()), values.data());
    return static_cast<t_errcode>(reinterpret_cast<t_ptr_int>(rc));
}

// Shared body of the query functions: format, run, then report if asked. The format follows printf
// rules, so a literal percent sign in the SQL would have to be doubled; passing a finished
// statement through "%s" avoids that.
t_errcode vquery(t_object **result, const t_dbparams &params, bool report, const char *format,
                 va_list ap) {
    // Cleared before the early returns, so a caller can test and free the result whatever error
    // code comes back.
    if (result) *result = nullptr;
    t_object *engine = db_engine();
    // A missing engine gives VEK_ERR_NONE with a null result. The sqlresult functions read null as
    // no records, so callers can go on without a check of their own.
    if (!engine) return VEK_ERR_NONE;
    char text[kDbQueryMax];
    if (!format_statement(text, format, ap)) return VEK_ERR_GENERIC;
    t_errcode e = run_statement(engine, result, params, text);
    if (e != 0 && report) report_error(e, text);
    return e;
}

} // namespace

// Null until pathcache_new stores an engine, and again while toss_old_database replaces it, so a
// copy of the pointer must not be kept across a call to db_createschema.
t_object *db_engine() {
    return filedb_state().engine.load();
}

t_errcode db_query(t_object **result, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    t_errcode e = vquery(result, {}, true, format, ap);
    va_end(ap);
    return e;
}

t_errcode db_querybound(t_object **result, const t_dbparams &params, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    t_errcode e = vquery(result, params, true, format, ap);
    va_end(ap);
    return e;
}

// Differs from db_querybound only in that a failed statement is not posted; the error code still
// comes back.
t_errcode db_querysafe(t_object **result, const t_dbparams &params, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    t_errcode e = vquery(result, params, false, format, ap);
    va_end(ap);
    return e;
}

// Returns the first column of the first record as a number. Failure, no engine, no record and a
// stored 0 all give 0, which serves for row ids because SQLite numbers them from 1 by default.
t_atom_long db_firstlong(const t_dbparams &params, const char *format, ...) {
    t_object *result = nullptr;
    va_list ap;
    va_start(ap, format);
    t_errcode e = vquery(&result, params, true, format, ap);
    va_end(ap);
    t_atom_long value = e == 0 ? sqlresult_long(result) : 0;
    if (result) object_free(result);
    return value;
}

void db_send(const char *selector) {
    if (t_object *engine = db_engine()) object_method(engine, sym(selector));
}

void db_setchangenotification(t_atom_long on) {
    if (t_object *engine = db_engine()) object_attr_setlong(engine, sym("changenotification"), on);
}

std::string db_datetext(t_atom_ulong seconds) {
    t_datetime d{};
    systime_secondstodate(seconds, &d);
    char text[64];
    // The year is padded with blanks and the other fields with zeros: 7:08:09 on 5 March 2024
    // becomes "2024-03-05 07:08:09". With four-digit years, sorting these texts also sorts by
    // time.
    snprintf(text, sizeof text, "%4lu-%02lu-%02lu %02lu:%02lu:%02lu",
             static_cast<unsigned long>(d.year), static_cast<unsigned long>(d.month),
             static_cast<unsigned long>(d.day), static_cast<unsigned long>(d.hour),
             static_cast<unsigned long>(d.minute), static_cast<unsigned long>(d.second));
    return text;
}

// Puts '#' before the LIKE wildcards and before '#' itself, so "a_b#" becomes "a#_b##". The
// statement that uses the text must say ESCAPE '#', since SQLite has no default escape character.
std::string db_likeescape(const std::string &name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '%' || c == '_' || c == '#') out += '#';
        out += c;
    }
    return out;
}

// --- roles and types ---

bool db_rolelookup(const char *name, t_atom_long *id, char *show_suffix) {
    t_filedb &db = filedb_state();
    std::lock_guard<std::mutex> guard(db.lock);
    auto found = db.roles.find(name ? name : "");
    // On a miss both outputs keep what the caller put there, so a caller that wants a default must
    // set it beforehand.
    if (found == db.roles.end()) return false;
    if (id) *id = found->second.first;
    if (show_suffix) *show_suffix = found->second.second;
    return true;
}

// Finds the role's row or inserts it, then mirrors the id and flag in db.roles, where
// db_rolelookup reads them without SQL. When the row already exists, the new flag goes only into
// the mirror and the stored show_suffix stays.
void db_addrole(const char *name, char show_suffix) {
    if (!db_engine()) {
        cpost("Vek: db cannot add role -- db not created yet\n");
        return;
    }
    const t_dbparams params{name ? name : ""};
    t_atom_long id = db_firstlong(params, "SELECT DISTINCT role_id FROM roles WHERE rolename = ?");
    if (!id) {
        // The char is promoted to int here, so a flag of 1 is bound as the digit "1" and not as
        // the character with code 1.
        t_dbparams insert{params[0], std::to_string(show_suffix)};
        if (db_querybound(nullptr, insert,
                          "INSERT INTO roles ('rolename', 'show_suffix') VALUES (?, ? )") != 0)
            return;
        // The engine answers for its latest insert, so this has to follow the INSERT with no other
        // insert between.
        id = static_cast<t_atom_long>(
            reinterpret_cast<t_ptr_int>(object_method(db_engine(), sym("getlastinsertid"))));
    }
    t_filedb &db = filedb_state();
    // Taken only after the SQL is done, so lookups from other threads do not wait on the database.
    std::lock_guard<std::mutex> guard(db.lock);
    db.roles[params[0]] = {id, show_suffix};
}

void db_addpendingroles() {
    std::vector<std::pair<std::string, char>> pending;
    {
        t_filedb &db = filedb_state();
        std::lock_guard<std::mutex> guard(db.lock);
        // A copy is needed because db_addrole locks the same mutex, which is not recursive;
        // looping over the list with the lock held would deadlock.
        pending = db.pendingroles;
    }
    for (const auto &role : pending)
        db_addrole(role.first.c_str(), role.second);
}

// The role joins the pending list even when an engine exists, so db_addpendingroles can add it
// again to a rebuilt database. The inner block releases the lock before db_addrole takes it.
void db_registerrole(const char *rolename, char show_suffix) {
    if (!rolename) return;
    {
        t_filedb &db = filedb_state();
        std::lock_guard<std::mutex> guard(db.lock);
        db.pendingroles.emplace_back(rolename, show_suffix);
    }
    if (db_engine()) db_addrole(rolename, show_suffix);
}

t_atom_long db_registeredrole(const char *rolename) {
    t_filedb &db = filedb_state();
    std::lock_guard<std::mutex> guard(db.lock);
    t_atom_long flag = -1;
    // The loop runs to the end on purpose of order: a name registered twice, first with 0 and then
    // with 1, yields 1. A name not on the list yields -1.
    for (const auto &role : db.pendingroles)
        if (role.first == (rolename ? rolename : "")) flag = role.second;
    return flag;
}

// Looks for the type in two steps before adding one: the same code with a matching suffix, then
// the same code with an empty suffix. The second step makes an empty-suffix row a catch-all: once
// make_rows has added ("fold", ""), a request for "fold" with some unknown suffix gets the Folder
// row and inserts nothing.
t_atom_long db_typeid(const char *fcc, const char *suffix, const char *description) {
    if (!db_engine()) return 0;
    std::string code = fcc ? fcc : "";
    std::string suf = suffix ? suffix : "";
    t_atom_long id = db_firstlong(
        {code, suf}, "SELECT DISTINCT type_id FROM types WHERE fcc = ? AND suffix LIKE ?");
    if (!id)
        id = db_firstlong({code},
                          "SELECT DISTINCT type_id FROM types WHERE fcc = ? AND suffix = ''");
    if (id) return id;
    if (db_querybound(nullptr, {code, suf, description ? description : ""},
                      "INSERT INTO types ('fcc', 'suffix', 'description') VALUES (?, ?, ?)") != 0)
        return 0;
    return static_cast<t_atom_long>(
        reinterpret_cast<t_ptr_int>(object_method(db_engine(), sym("getlastinsertid"))));
}

// --- the engine and the schema ---

namespace {

// The database file's name: the application folder's full name with '/', ':' and '\' written as
// '-', then ".db3", in lower case.
std::string database_filename() {
    char app[MAX_PATH_CHARS] = "";
    path_topathname(path_getapppath(), "", app);
    std::string name;
    // A folder "C:/Apps/Vek" becomes "c--apps-vek.db3", so installations in different folders
    // normally get their own files. Only ASCII letters are lowered; the bytes of multi-byte
    // characters pass through unchanged.
    for (const char *p = app; *p; ++p) {
        char c = *p;
        if (c == '/' || c == ':' || c == '\\') c = '-';
        name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name + ".db3";
}

// The folder and full name are written only on success, but the short name may already be set when
// the second step fails. Callers should use none of them after false.
bool database_fullname(std::string *fullname, t_pathid *folder, std::string *name) {
    t_pathid prefs = 0;
    if (preferences_getpath("", 1, &prefs) != 0) return false;
    char full[MAX_PATH_CHARS] = "";
    *name = database_filename();
    if (path_topotentialname(prefs, name->c_str(), full, 0) != 0) return false;
    *fullname = full;
    *folder = prefs;
    return true;
}

// Builds the engine from five attribute name and value pairs; the count of 10 passed on creation
// must change with the array. Change notification starts off and is switched by
// db_setchangenotification.
t_object *engine_make() {
    std::string fullname, name;
    t_pathid folder = 0;
    if (!database_fullname(&fullname, &folder, &name)) return nullptr;
    t_atom av[10];
    atom_setsym(av, sym("@log"));
    atom_setlong(av + 1, filedb_state().log.load());
    atom_setsym(av + 2, sym("@rambased"));
    atom_setlong(av + 3, 0);
    atom_setsym(av + 4, sym("@filename"));
    atom_setsym(av + 5, sym(fullname.c_str()));
    atom_setsym(av + 6, sym("@db"));
    atom_setsym(av + 7, sym("__vek5db__"));
    atom_setsym(av + 8, sym("@changenotification"));
    atom_setlong(av + 9, 0);
    // Without the "sqlite" class there is no engine, and pathcache_new then leaves the database
    // off.
    if (!class_findbyname(sym("nobox"), sym("sqlite"))) return nullptr;
    return static_cast<t_object *>(object_new_typed(sym("nobox"), sym("sqlite"), 10, av));
}

// Another version's file is kept with ".old" added and a new database is made.
void toss_old_database() {
    cpost("WARNING! Your database is old. We need to toss it.  It will be backed up and then we "
          "will rebuild a new db for you.\n");
    t_filedb &db = filedb_state();
    // The pointer is taken out before the object is freed, so db_engine() stops handing it out
    // first. It must also be null for pathcache_new below, which returns at once when an engine is
    // set.
    t_object *engine = db.engine.exchange(nullptr);
    if (engine) object_free(engine);
    std::string fullname, name;
    t_pathid folder = 0;
    if (!database_fullname(&fullname, &folder, &name)) return;
    std::string old = name + ".old";
    // An earlier backup is removed before the copy, so at most one ".old" file is kept, that of
    // the database tossed last.
    path_deletefile(old.c_str(), folder);
    path_copyfile(folder, name.c_str(), folder, old.c_str());
    path_deletefile(name.c_str(), folder);
    pathcache_new();
}

// Can run on a filled database, because db_typeid and db_addrole look before they insert. It also
// puts these three roles back into db.roles after db_reset has cleared it.
void make_rows() {
    static const char *const kTypes[][3] = {{"fold", "", "Folder"},
                                            {"", "", "None"},
                                            {"    ", "", "None"},
                                            {"iLaI", "", "Internal Object"}};
    for (const auto &t : kTypes)
        db_typeid(t[0], t[1], t[2]);
    db_addrole("file", 1);
    db_addrole("folder", 1);
    db_addrole("object", 0);
}

} // namespace

// false when the database was tossed and made again (the caller's update is not wanted).
bool db_createschema() {
    // Run before the transaction opens, because SQLite does not change the synchronous level or
    // journal mode inside one. Page size and encoding take hold only while the database is still
    // empty.
    for (const char *pragma : kPragmas)
        db_query(nullptr, "%s", pragma);
    // No "endtransaction" is sent here, so on a true return the transaction is still open for the
    // work that follows.
    db_send("starttransaction");
    if (db_query(nullptr, "%s", kEnvironmentTable) == 0) {
        t_object *result = nullptr;
        db_query(&result, "SELECT DISTINCT value FROM environment WHERE key = 'version' ");
        const char *version =
            sqlresult_numrecords(result) ? sqlresult_value(result, 0, 0) : nullptr;
        // Worked out while the result still exists, since version comes from it; after the free
        // only its being null or not is used. No version row means a new database, a different one
        // means toss and rebuild.
        bool other = version && strcmp(version, kDbVersion) != 0;
        if (result) object_free(result);
        if (other) {
            db_send("flush");
            toss_old_database();
            return false;
        }
        if (!version) {
            db_querybound(nullptr, {kDbVersion},
                          "INSERT INTO environment ('key', 'value') VALUES ('version', ?)");
            filedb_state().isnew = true;
        }
    }
    for (const char *table : kTables)
        db_query(nullptr, "%s", table);
    make_rows();
    // Files valid until now drop to 0, which db_flushorphans treats as gone (validity < 1). A file
    // has to be marked valid again before that flush to keep its row.
    db_query(nullptr, "UPDATE files SET validity = 0 WHERE validity = 1");
    return true;
}

void pathcache_new() {
    t_filedb &db = filedb_state();
    // Makes the call harmless to repeat: an existing engine is kept, and nothing happens until the
    // database is enabled.
    if (db.engine.load() || !db.enabled.load()) return;
    filedb_setup();
    t_object *engine = engine_make();
    if (!engine) return;
    // Stored before the update starts, because the query functions reach the engine only through
    // this pointer.
    db.engine.store(engine);
    db_startupdate();
}

void db_flushorphans() {
    if (!db_engine()) return;
    db_send("starttransaction");
    // Deletes run from the leaves up, since each finds its rows through the table above it. For a
    // file 7 with validity 0, its objects' metadata goes first, then the objects, then row 7;
    // removing the file first would leave the others with nothing to be found by.
    db_query(nullptr,
             "DELETE FROM metadata WHERE object_id_ext in \t\t\t\t\t(SELECT object_id FROM "
             "objects WHERE file_id_ext in \t\t\t\t\t(SELECT file_id FROM files WHERE "
             "validity < 1))");
    db_query(nullptr, "DELETE FROM objects WHERE file_id_ext in \t\t\t\t\t(SELECT file_id FROM "
                      "files WHERE validity < 1)");
    db_query(nullptr, "DELETE FROM files WHERE validity < 1");
    db_send("endtransaction");
}

void db_reset() {
    if (!db_engine()) return;
    // The tables must not be dropped under a running update.
    db_waitidle();
    for (const char *table : kDropTables)
        db_query(nullptr, "DROP TABLE %s", table);
    db_send("flush");
    {
        t_filedb &db = filedb_state();
        std::lock_guard<std::mutex> guard(db.lock);
        // The cached ids belong to the dropped roles table. The pending list is left alone, so
        // registered roles can be added again.
        db.roles.clear();
    }
    db_startupdate();
}

// --- results ---

t_atom_long sqlresult_numrecords(t_object *result) {
    // Null counts as an empty result, which is what a query without an engine hands back.
    if (!result) return 0;
    return static_cast<t_atom_long>(
        reinterpret_cast<t_ptr_int>(object_method(result, sym("numrecords"))));
}

// Record and column count from 0. They are cast to pointer width because object_method is passed
// untyped arguments.
const char *sqlresult_value(t_object *result, t_atom_long record, t_atom_long column) {
    if (!result) return nullptr;
    return static_cast<const char *>(object_method(result, sym("valuebyindex"),
                                                   static_cast<t_ptr_int>(record),
                                                   static_cast<t_ptr_int>(column)));
}

// Parses decimal digits up to the first other character; no record, a null value or text without a
// leading number gives 0.
t_atom_long sqlresult_long(t_object *result) {
    const char *value = sqlresult_numrecords(result) ? sqlresult_value(result, 0, 0) : nullptr;
    return value ? static_cast<t_atom_long>(strtol(value, nullptr, 10)) : 0;
}

// Opens a separate engine owned by the caller and does not touch the shared one. The pointer
// passed in must be null or a live object, since whatever it holds is freed first.
t_errcode sqldb_open(t_object **db, t_symbol *name) {
    if (!db) return VEK_ERR_GENERIC;
    if (*db) object_free(*db);
    t_atom av[2];
    atom_setsym(av, sym("@db"));
    atom_setsym(av + 1, name ? name : sym(""));
    *db = class_findbyname(sym("nobox"), sym("sqlite"))
              ? static_cast<t_object *>(object_new_typed(sym("nobox"), sym("sqlite"), 2, av))
              : nullptr;
    return *db ? VEK_ERR_NONE : VEK_ERR_GENERIC;
}

// Runs on the engine given, binds no values and posts no SQL error. A null engine counts as
// success with a null result, as in the shared query path.
t_errcode sqldb_query(t_object *db, t_object **result, const char *format, ...) {
    if (result) *result = nullptr;
    if (!db) return VEK_ERR_NONE;
    char text[kDbQueryMax];
    va_list ap;
    va_start(ap, format);
    bool ok = format_statement(text, format, ap);
    va_end(ap);
    if (!ok) return VEK_ERR_GENERIC;
    return run_statement(db, result, {}, text);
}
