// file database update: the update thread that indexes every search folder, the notification
// thread that indexes changed folders again, and the indexing of folders and files.
#include "storage/filedb/filedb_state_internal.h"

#include <cstring>
#include <unordered_map>

#include "storage/paths/pathcache.h"
#include "storage/paths/pathlist_internal.h"
#include "vek_fileformat.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_pathfile.h"
#include "vek_symbol.h"

namespace {

// The update thread rests after this many folders.
constexpr int kFoldersPerRest = 21;
// Pause between batches, in milliseconds. With 50 folders the update sleeps twice, after the 21st
// and the 42nd.
constexpr t_atom_long kRestMs = 5;

// Must directly follow the INSERT it belongs to, because the engine reports only the latest row
// id. The id travels in the pointer-sized return value of object_method, hence the cast. Gives 0
// without an engine.
t_atom_long last_insert_id() {
    t_object *engine = db_engine();
    if (!engine) return 0;
    return static_cast<t_atom_long>(
        reinterpret_cast<t_ptr_int>(object_method(engine, gensym("getlastinsertid"))));
}

// Unpacks the code from its top byte down, so 0x4A534F4E becomes "JSON". A code whose top byte is
// zero counts as no type and gives an empty text.
std::string fourcc_text(t_fourcc type) {
    if (!(type >> 24)) return "";
    char code[5] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
                    static_cast<char>(type >> 8), static_cast<char>(type), 0};
    return code;
}

// The length test comes first: with a tail longer than s, the unsigned subtraction would wrap
// around.
bool ends_with(const std::string &s, const char *tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// What the files table holds for one file, kept as the text the engine returned. The id is bound
// as text again when the row is updated.
struct KnownFile {
    std::string id;
    std::string date;
};
// Keyed by bare file name, so a map is only meaningful for the one folder it was read from.
typedef std::unordered_map<std::string, KnownFile> t_knownfiles;

// Reads all rows of a folder with one query, so that store_file can tell new files from known ones
// without a query per file. A folder without rows gives an empty map.
t_knownfiles known_files(t_atom_long pathid) {
    t_knownfiles known;
    t_object *result = nullptr;
    db_query(&result, "SELECT file_id, filename, date_modified FROM files WHERE path_id_ext = %ld",
             static_cast<long>(pathid));
    t_atom_long n = sqlresult_numrecords(result);
    for (t_atom_long r = 0; r < n; ++r) {
        const char *name = sqlresult_value(result, r, 1);
        const char *id = sqlresult_value(result, r, 0);
        const char *date = sqlresult_value(result, r, 2);
        // The values belong to the result object, so they are copied into strings before it is
        // freed. The date is cut to 31 characters, the same cut store_file makes before it
        // compares.
        known[name ? name : ""] = {id ? id : "0", std::string(date ? date : "").substr(0, 31)};
    }
    if (result) object_free(result);
    return known;
}

// The content flag: reference, tutorial and vignette pages, JSON patchers and help files, Zif
// patchers.
bool has_content(const std::string &suffix, const std::string &kind, t_fourcc type) {
    if (ends_with(suffix, ".vekref.xml") || ends_with(suffix, ".vektut.xml") ||
        ends_with(suffix, ".vekvig.xml"))
        return true;
    // The kind alone is not enough here: a patcher or help file of another type is listed but its
    // content is not read.
    if ((kind == "patcher" || kind == "helpfile") && type == VEK_FOURCC('J', 'S', 'O', 'N'))
        return true;
    return kind == "zifdsp" || kind == "zifjit";
}

// Makes sure a file has an object row. Rows that exist keep their name and role; only a file with
// none gets a new one.
void index_objects(t_atom_long fileid, const std::string &name, t_atom_long role) {
    t_object *result = nullptr;
    db_query(&result, "SELECT object_id FROM objects WHERE file_id_ext = %ld ",
             static_cast<long>(fileid));
    t_atom_long n = sqlresult_numrecords(result);
    for (t_atom_long r = 0; r < n; ++r) {
        const char *id = sqlresult_value(result, r, 0);
        db_query(nullptr,
                 "UPDATE objects SET file_id_ext = %ld \t\t\t\t\t\t\tWHERE object_id = %ld ",
                 static_cast<long>(fileid), id ? strtol(id, nullptr, 10) : 0L);
    }
    if (result) object_free(result);
    // The name is bound rather than formatted in, since a file name may hold quotes. The new row
    // starts with flags 1, which passes the "flags < 8" test of the canned queries.
    if (n == 0)
        db_querybound(
            nullptr, {name},
            "INSERT INTO objects (name, file_id_ext, typed_usage_count, flags, tags, "
            "role_id_ext, description) \t\t\t\t\t\tVALUES (?, %ld, 0, %ld, \"\", %ld, '' )",
            static_cast<long>(fileid), 1L, static_cast<long>(role));
}

struct FileFacts {
    std::string created;
    std::string modified;
    t_atom_ulong size = 0;
};

// Both dates go through db_datetext, so they can be compared as text with what the table stores.
FileFacts file_facts(const char *name, t_pathid path) {
    FileFacts f;
    t_atom_ulong created = 0, modified = 0;
    path_getfilecreationdate(name, path, &created);
    path_getfilemoddate(name, path, &modified);
    path_getfilesize(name, path, &f.size);
    f.created = db_datetext(created);
    f.modified = db_datetext(modified);
    return f;
}

// Writes the row of one file and returns its file id. The caller sets *content beforehand; this
// can only clear it, when the stored date shows that the content needs no new reading.
t_atom_long store_file(const char *name, t_pathid path, t_atom_long pathid, t_fourcc type,
                       const std::string &suffix, const t_knownfiles &known, bool *content) {
    FileFacts f = file_facts(name, path);
    t_atom_long typeid_ = db_typeid(fourcc_text(type).c_str(), suffix.c_str(), "");
    auto found = known.find(name);
    if (found == known.end()) {
        db_querybound(nullptr, {name, f.modified, f.created},
                      "INSERT INTO files (filename, path_id_ext, type_id_ext, date_modified, "
                      "date_created, size, validity) \t\t\t\t\t\tVALUES (?, '%ld', '%ld', ?, "
                      "\t\t\t\t\t\t?, %ld, %ld)",
                      static_cast<long>(pathid), static_cast<long>(typeid_),
                      static_cast<long>(f.size), 1L);
        return last_insert_id();
    }
    // Equal dates mean the file has not changed since it was stored, so db_indexfile will not read
    // its content again.
    if (found->second.date == f.modified.substr(0, 31)) *content = false;
    // The row is written even when the date is unchanged, because validity must become 1. A row
    // left at 0 would be marked -1 at the end of scan_folder.
    db_querybound(nullptr, {f.modified, f.created, found->second.id},
                  "UPDATE files SET date_modified = ?, \t\t\t\t\t\tdate_created = ?, size = %ld, "
                  "validity = %ld WHERE file_id = ?",
                  static_cast<long>(f.size), 1L);
    return static_cast<t_atom_long>(strtol(found->second.id.c_str(), nullptr, 10));
}

// In include mode a kind must be named to be kept; otherwise it is kept unless ignored. A kind
// whose rule is empty is therefore skipped in the first mode and indexed in the second. Without
// rules for the folder nothing is skipped.
bool rule_skips(const t_dbrules &rules, const std::string &kind) {
    if (!rules.found) return false;
    std::string rule = rules.rule(kind);
    return rules.include ? rule != "include" : rule == "ignore";
}

// Indexes one file; 0 (a nonzero result would stop the folder's walk).
t_atom_long db_indexfile(const char *name, t_pathid path, t_atom_long pathid, t_fourcc type,
                         const t_dbrules &rules, const t_knownfiles &known) {
    t_symbol *kindsym = nullptr;
    filekind_getname(name, path, &kindsym);
    std::string kind = kindsym ? kindsym->s_name : "";
    if (rule_skips(rules, kind)) return 0;
    t_atom_long role = 0;
    char show_suffix = 1;
    // A kind without a known role gets role 0 and keeps its suffix in the object name. Both values
    // are set again in case the lookup changed them.
    if (!db_rolelookup(kind.c_str(), &role, &show_suffix)) role = 0, show_suffix = 1;
    std::string full = name;
    // The suffix starts at the first dot, not the last, so "foo.vekref.xml" gives ".vekref.xml"
    // and the object name "foo" when suffixes are hidden. Without a dot the suffix is empty and
    // the whole name is used.
    size_t dot = full.find('.');
    std::string suffix = dot == std::string::npos ? "" : full.substr(dot);
    std::string objname = show_suffix ? full : full.substr(0, dot);
    bool content = has_content(suffix, kind, type);
    t_atom_long fileid = store_file(name, path, pathid, type, suffix, known, &content);
    index_objects(fileid, objname, role);
    if (!content || !fileid) return 0;
    // The id is read back because index_objects returns nothing and may have found an existing row
    // instead of adding one. It must run first, or a new file would have no object to attach
    // content to.
    t_atom_long objectid = db_firstlong(
        {}, "SELECT object_id FROM objects WHERE file_id_ext = %ld ", static_cast<long>(fileid));
    if (ends_with(suffix, ".xml"))
        db_indexdocxml(name, path, objectid, gensym(objname.c_str()), gensym(kind.c_str()));
    else
        db_indexpatchercontent(path, name, objectid, gensym(objname.c_str()), gensym(kind.c_str()));
    return 0;
}

std::string folder_name(t_pathid path) {
    char name[MAX_PATH_CHARS] = "";
    t_pathid parent = 0;
    path_getname(path, name, &parent);
    return name;
}

// Walks the files directly in one folder. The known rows and the rules are loaded once before the
// walk and shared by all its files.
void scan_folder(t_pathid path, const char *fullname, t_atom_long pathid) {
    t_knownfiles known = known_files(pathid);
    t_dbrules rules = db_folderrules(fullname);
    t_folderiter *it = path_openfolder(path);
    char name[MAX_PATH_CHARS];
    t_fourcc type = 0;
    while (it && path_foldernextfile(it, &type, name, 0)) {
        // Names with a leading dot are passed over, as db_indexfolder does for folders.
        if (name[0] == '.') continue;
        if (db_indexfile(name, path, pathid, type, rules, known) != 0) break;
    }
    if (it) path_closefolder(it);
    // Files met in the walk now have validity 1, so a row still at 0 was not found and is marked
    // -1. The row itself stays in the table.
    db_query(nullptr, "UPDATE files SET validity = -1 WHERE path_id_ext = %ld AND validity = 0",
             static_cast<long>(pathid));
}

} // namespace

// Brings one folder's rows up to date and returns 0 on every path. *changed is set to true when
// the folder was scanned and is otherwise left alone, so the caller must initialise it. With force
// set the folder is indexed even before the database is ready, which the update thread relies on.
t_atom_long db_indexfolder(const char *date, t_pathid path, bool force, bool *changed) {
    if (!db_engine() || !(db_ready() || force)) return 0;
    char fullname[MAX_PATH_CHARS] = "";
    if (path_topathname(path, "", fullname) != 0) return 0;
    std::string own = folder_name(path);
    if (own.empty() || own[0] == '.') return 0;
    std::string datetext = date ? date : "";
    // The update thread passes a date worked out by folder_date; the notification thread passes
    // null, and the folder's own modification date is used.
    if (datetext.empty()) {
        t_atom_ulong moddate = 0;
        path_getmoddate(path, &moddate);
        datetext = db_datetext(moddate);
    }
    // Every early return lies above this line, so each start sent here is matched by the end
    // below.
    db_send("starttransaction");
    t_object *result = nullptr;
    // LIKE treats % and _ as wildcards, and a folder name may contain either, hence the escaped
    // path. In SQLite it also ignores the case of ASCII letters, so a path that differs only in
    // case finds the same row.
    db_querybound(&result, {db_likeescape(fullname)},
                  "SELECT DISTINCT path_id, date_modified FROM paths WHERE fullpath LIKE ? "
                  "ESCAPE '#' ");
    t_atom_long pathid = 0;
    bool same = false;
    if (sqlresult_numrecords(result)) {
        const char *id = sqlresult_value(result, 0, 0);
        const char *stored = sqlresult_value(result, 0, 1);
        pathid = id ? static_cast<t_atom_long>(strtol(id, nullptr, 10)) : 0;
        same = stored && datetext == stored;
    }
    if (result) object_free(result);
    // An unchanged folder is not walked at all; its rows waiting at 0 are simply confirmed. Rows
    // at -1 stay as they are.
    if (same) {
        db_query(nullptr, "UPDATE files SET validity = 1 WHERE path_id_ext = %ld AND validity = 0",
                 static_cast<long>(pathid));
    } else {
        // pathid must be known before the scan, as every file row refers to it.
        if (!pathid) {
            db_querybound(
                nullptr, {own, fullname, datetext},
                "INSERT INTO paths (pathname, fullpath, date_modified) \t\t\t\t\t\tVALUES "
                "(?, ?, ?)");
            pathid = last_insert_id();
        }
        scan_folder(path, fullname, pathid);
        if (changed) *changed = true;
    }
    db_send("endtransaction");
    return 0;
}

// --- removal ---

void db_markfolderremoved(t_pathid folder, bool recursive) {
    if (!db_engine()) return;
    char fullname[MAX_PATH_CHARS] = "";
    if (path_topotentialname(folder, "", fullname, 0) != 0) {
        cpost("path_topotentialname failed in pathcache_removefolder_do()\n");
        return;
    }
    db_send("starttransaction");
    t_atom_long pathid =
        db_firstlong({fullname}, "SELECT DISTINCT path_id FROM paths WHERE fullpath = ?");
    // Rows with type_id_ext 1 are treated as subfolders: the name is joined to this folder's path,
    // and if that resolves to a path id the same function runs on it. Each level sends its own
    // start and end of a transaction.
    if (recursive && pathid) {
        t_object *result = nullptr;
        db_query(&result, "SELECT filename FROM files WHERE path_id_ext = %ld AND type_id_ext = 1",
                 static_cast<long>(pathid));
        for (t_atom_long r = 0, n = sqlresult_numrecords(result); r < n; ++r) {
            const char *sub = sqlresult_value(result, r, 0);
            t_pathid subpath = 0;
            std::string subname = std::string(fullname) + "/" + (sub ? sub : "");
            char leaf[MAX_PATH_CHARS];
            if (path_frompotentialpathname(subname.c_str(), &subpath, leaf) == 0 && subpath)
                db_markfolderremoved(subpath, true);
        }
        if (result) object_free(result);
    }
    // Rows are marked, not deleted, so their ids survive. A later scan that meets the file again
    // sets validity back to 1.
    db_query(nullptr, "UPDATE files SET validity = -1 WHERE path_id_ext = %ld",
             static_cast<long>(pathid));
    db_send("endtransaction");
}

namespace {

// Atomic, so it can be replaced while another thread is reporting a change. Null means nobody
// listens.
std::atomic<t_dbnoticeobserver> g_observer{nullptr};

// Loads the pointer once, so the one tested is the one called.
void tell_observer(t_pathid folder, bool removed) {
    if (t_dbnoticeobserver observer = g_observer.load()) observer(folder, removed);
}

} // namespace

void db_setnoticeobserver(t_dbnoticeobserver observer) {
    g_observer = observer;
}

// The observer is told even when there is no engine. Change notification is off while the rows are
// marked, and subfolders are not visited.
void db_folderremoved(short path) {
    tell_observer(path, true);
    if (!db_engine()) return;
    db_setchangenotification(0);
    db_markfolderremoved(path, false);
    db_setchangenotification(1);
}

// --- threads ---

namespace {

// Roles are added first because db_indexfile looks them up for each file. Virtual objects and
// metadata follow once all folders have been indexed.
void *update_thread(void *) {
    t_filedb &db = filedb_state();
    db_addpendingroles();
    std::vector<std::pair<t_pathid, std::string>> folders;
    {
        // The list is taken in one swap and the lock released at once, so indexing never holds it.
        std::lock_guard<std::mutex> guard(db.lock);
        folders.swap(db.updatefolders);
    }
    db_send("starttransaction");
    int count = 0;
    for (const auto &folder : folders) {
        bool changed = false;
        db_indexfolder(folder.second.c_str(), folder.first, true, &changed);
        if (++count % kFoldersPerRest == 0) systhread_sleep(kRestMs);
    }
    db_registervirtualobjects();
    db_linkmetadata();
    cpost("Vek: db update complete\n");
    // Cleared last: until then db_startnotification starts no thread of its own and db_startupdate
    // returns at once.
    db.updating = false;
    return nullptr;
}

// Takes all waiting folders at once; one added after the swap stays for the next run. Change
// notification, switched off by db_folderchanged, comes back on only after the last folder.
void *notify_thread(void *) {
    t_filedb &db = filedb_state();
    std::vector<t_pathid> folders;
    {
        std::lock_guard<std::mutex> guard(db.lock);
        folders.swap(db.waiting);
    }
    db_send("starttransaction");
    for (t_pathid folder : folders) {
        bool changed = false;
        db_indexfolder(nullptr, folder, false, &changed);
    }
    db_setchangenotification(1);
    db_send("flush");
    db.notifying = false;
    return nullptr;
}

// Zeroing the handle makes a second call harmless. A finished thread must also be joined before
// systhread_create stores a new handle over the old one.
void join(t_systhread &thread) {
    if (thread) systhread_join(thread, nullptr);
    thread = 0;
}

// The date an update compares: the newer of the folder's own date (files added, removed or
// renamed) and the newest file the path cache knows in it (files changed).
std::string folder_date(t_pathid folder) {
    // With an own date of 100 and a newest file date of 250 the result is the text for 250.
    // Without a path cache newest stays 0 and the folder's own date is used.
    t_atom_ulong own = 0;
    path_getmoddate(folder, &own);
    t_atom_ulong newest = 0;
    if (void *cache = pathcache_get()) newest = pathcache_newest(cache, folder);
    return db_datetext(newest > own ? newest : own);
}

} // namespace

// Made on the first call and never deleted, so a thread still running at exit does not lose it.
t_filedb &filedb_state() {
    static t_filedb *state = new t_filedb;
    return *state;
}

void db_startnotification(void *) {
    t_filedb &db = filedb_state();
    if (!db_engine()) return;
    if (db.updating || db.notifying) {
        qelem_set(db.notifyqelem);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(db.lock);
        if (db.waiting.empty()) return;
    }
    join(db.notifythread);
    // Set before the thread exists, because the thread clears it at its end. Set afterwards, it
    // could overwrite that and stay true for good. If no thread can be made it is taken back, and
    // the folders remain in the waiting list.
    db.notifying = true;
    if (systhread_create(notify_thread, nullptr, 0, 0, 0, &db.notifythread) != 0)
        db.notifying = false;
}

void db_startupdate() {
    t_filedb &db = filedb_state();
    if (db.updating.load()) return;
    cpost("Vek: starting db update (schema version %s)\n", kDbVersion);
    if (!db_createschema()) return;
    std::vector<std::pair<t_pathid, std::string>> folders;
    t_pathid id = 0;
    // The search path and the dates are read here on the caller's thread; the update thread works
    // on its own copy of the list.
    for (t_pathnode *node = pathlist_search(); node; node = node->pn_next) {
        id = node->pn_id;
        folders.emplace_back(id, folder_date(id));
    }
    {
        std::lock_guard<std::mutex> guard(db.lock);
        db.updatefolders = std::move(folders);
    }
    join(db.updatethread);
    db.updating = true;
    if (systhread_create(update_thread, nullptr, 0, 0, 0, &db.updatethread) != 0)
        db.updating = false;
}

// Only queues the folder. Changes that arrive before the queue element runs are handled together
// by one notification thread, which also switches change notification back on.
void db_folderchanged(short path) {
    tell_observer(path, false);
    t_filedb &db = filedb_state();
    if (!db_engine()) return;
    db_setchangenotification(0);
    {
        std::lock_guard<std::mutex> guard(db.lock);
        db.waiting.push_back(path);
    }
    qelem_set(db.notifyqelem);
}

// Blocks until both threads have ended, so neither of them may call it.
void db_waitidle() {
    t_filedb &db = filedb_state();
    join(db.updatethread);
    join(db.notifythread);
}

// Frees the file database's engine. The threads are joined first because they use it, and the
// exchange hands the pointer to one caller only, so a repeated call frees nothing.
void pathcache_free() {
    t_filedb &db = filedb_state();
    db_waitidle();
    t_object *engine = db.engine.exchange(nullptr);
    if (engine) object_free(engine);
}

// The threads are joined before the lock is taken: they need it themselves, and waiting for them
// while holding it would deadlock. The queue elements are unset but kept for later use.
void db_resetstate() {
    pathcache_free();
    t_filedb &db = filedb_state();
    if (db.notifyqelem) qelem_unset(db.notifyqelem);
    if (db.virtualqelem) qelem_unset(db.virtualqelem);
    if (db.browserqelem) qelem_unset(db.browserqelem);
    std::lock_guard<std::mutex> guard(db.lock);
    db.roles.clear();
    db.waiting.clear();
    db.metadataqueue.clear();
    db.virtualqueue.clear();
    db.rules.clear();
    db.updatefolders.clear();
    db.enabled = db.ready = db.isnew = db.updating = db.notifying = db.browserasked = false;
    db.firstpending = true;
    db.log = 0;
}

bool db_ready() {
    return filedb_state().ready.load();
}

bool db_firstupdatepending() {
    return filedb_state().firstpending.load();
}

bool db_isnew() {
    return filedb_state().isnew.load();
}
