// file database messages: switching on, the log, folder rules, metadata and its linking at the
// end of an update, virtual objects and the count of typed object names.
#include "storage/filedb/filedb_state_internal.h"

#include <cstring>

#include "runtime/host/servicehooks.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_preferences.h"
#include "vek_symbol.h"

namespace {

// Joined tags are kept to this many characters.
constexpr size_t kTagsMax = 4095;

// An atom that should be a symbol and is not counts as the empty symbol.
std::string text_of(const t_atom *a) {
    return a && a->a_type == ATOM_SYM && a->a_value.w_sym ? a->a_value.w_sym->s_name : "";
}

// strtol gives 0 for text that starts with no number, so a null or unreadable column comes out as
// 0, the value that link_orphan_metadata treats as "no object".
t_atom_long id_of(const char *text) {
    return text ? static_cast<t_atom_long>(strtol(text, nullptr, 10)) : 0;
}

// The data of every record of a one-column result, each followed by ", ", the last ", " taken
// away, at most kTagsMax characters.
std::string joined(t_object *result) {
    std::string out;
    for (t_atom_long r = 0, n = sqlresult_numrecords(result); r < n; ++r) {
        const char *data = sqlresult_value(result, r, 0);
        out += data ? data : "";
        out += ", ";
    }
    if (out.size() > kTagsMax) out.resize(kTagsMax);
    // The separator is removed once after the loop: records "a" and "b" build "a, b, " and become
    // "a, b". No records leave the text empty, and the size test keeps the resize from wrapping
    // below zero.
    if (out.size() >= 2) out.resize(out.size() - 2);
    return out;
}

// The tags and description of an object, from the data of its metadata rows (distinct data
// when linking at the end of an update).
void store_summary(t_atom_long objectid, bool distinct) {
    // Both queries differ only in DISTINCT. The end of an update passes true, so a tag held in
    // several rows is listed once; a single refresh through db_updatemetadata lists the rows as
    // they are.
    t_object *result = nullptr;
    long id = static_cast<long>(objectid);
    if (distinct)
        db_query(&result,
                 "SELECT DISTINCT data FROM metadata WHERE class = \"tag\" AND object_id_ext = %ld",
                 id);
    else
        db_query(&result, "SELECT data FROM metadata WHERE class = 'tag' AND object_id_ext = %ld",
                 id);
    std::string tags = joined(result);
    if (result) object_free(result);
    // The tags are written even when no row was found, so an object that has lost its last tag row
    // gets an empty text instead of keeping the old list.
    db_querybound(nullptr, {tags}, "UPDATE objects SET tags = ? WHERE object_id = %ld", id);
    if (distinct)
        db_query(&result,
                 "SELECT DISTINCT data FROM metadata WHERE class = \"description\" AND "
                 "object_id_ext = %ld",
                 id);
    else
        db_query(&result,
                 "SELECT data FROM metadata WHERE class = 'description' AND object_id_ext = %ld",
                 id);
    // Unlike the tags, the description is left as it stands when there is no description row. With
    // several rows the first record's data is used and the others are ignored.
    if (sqlresult_numrecords(result)) {
        const char *data = sqlresult_value(result, 0, 0);
        db_querybound(nullptr, {data ? data : ""},
                      "UPDATE objects SET description = ? WHERE object_id = %ld", id);
    }
    if (result) object_free(result);
}

// Carries out one request: resolves the role, adds a metadata row for each object with that name
// and role, then refreshes that object's summary. Nothing is inserted when no object matches, or
// when an object of that name and role already has the same class and data, so running a request
// twice adds no second row.
void db_storemetadata(const t_dbmetadata &m) {
    if (m.marker != kDbMetadataMarker) return;
    t_atom_long role = m.roleid;
    // A role given by name must be cached with a nonzero id, otherwise the request is dropped
    // before the transaction starts. A role given by number is used unchecked.
    if (m.hasrolename && (!db_rolelookup(m.rolename.c_str(), &role, nullptr) || !role)) return;
    db_send("starttransaction");
    t_object *result = nullptr;
    db_querybound(&result, {m.classname, m.data, m.name},
                  "SELECT DISTINCT metadata_id, object_id_ext FROM metadata WHERE class = ? AND "
                  "data = ? AND object_id_ext in \t\t\t\t  (SELECT object_id FROM objects WHERE "
                  "name = ? AND role_id_ext = %ld )",
                  static_cast<long>(role));
    bool exists = sqlresult_numrecords(result) > 0;
    if (result) object_free(result);
    result = nullptr;
    if (!exists)
        db_querybound(&result, {m.name},
                      "SELECT object_id FROM objects WHERE name = ? AND role_id_ext = %ld ",
                      static_cast<long>(role));
    for (t_atom_long r = 0, n = sqlresult_numrecords(result); r < n; ++r) {
        t_atom_long id = id_of(sqlresult_value(result, r, 0));
        db_querybound(nullptr, {m.classname, m.data, m.name},
                      "INSERT INTO metadata ('object_id_ext', 'class', 'data', 'object_name', "
                      "'object_role_id_ext') VALUES ( %ld, ?, ?, ?, %ld)",
                      static_cast<long>(id), static_cast<long>(role));
        // Runs inside the transaction, after the insert, because the summary is computed from the
        // metadata rows and has to see the new one.
        db_updatemetadata(id);
    }
    if (result) object_free(result);
    db_send("endtransaction");
}

// Rows stored with object id 0 still carry an object name and role. Each is looked up by those two
// and gets the id of the first object found; without a match it keeps 0 and is picked up again the
// next time this runs.
void link_orphan_metadata() {
    t_object *result = nullptr;
    db_query(&result, "SELECT metadata_id, object_name, object_role_id_ext FROM metadata WHERE "
                      "object_id_ext = 0");
    for (t_atom_long r = 0, n = sqlresult_numrecords(result); r < n; ++r) {
        const char *name = sqlresult_value(result, r, 1);
        t_atom_long role = id_of(sqlresult_value(result, r, 2));
        t_atom_long object = db_firstlong(
            {db_likeescape(name ? name : "")},
            "SELECT DISTINCT object_id FROM objects WHERE role_id_ext = %ld AND name LIKE ? "
            "ESCAPE '#' ",
            static_cast<long>(role));
        if (object)
            db_query(nullptr, "UPDATE metadata SET object_id_ext = %ld WHERE metadata_id = %ld ",
                     static_cast<long>(object),
                     static_cast<long>(id_of(sqlresult_value(result, r, 0))));
    }
    if (result) object_free(result);
}

// Visits each object id that occurs in the metadata table. It has to follow link_orphan_metadata,
// since rows linked there count towards their object's summary only once they carry its id.
void summarise_all() {
    t_object *result = nullptr;
    db_query(&result, "SELECT DISTINCT object_id_ext FROM metadata");
    for (t_atom_long r = 0, n = sqlresult_numrecords(result); r < n; ++r)
        store_summary(id_of(sqlresult_value(result, r, 0)), true);
    if (result) object_free(result);
}

void ask_file_browser(void *) {
    if (t_object *app = gensym("vek")->s_thing) object_method(app, gensym("newfilebrowser"));
}

// Gives db_registervirtualobjects the one-pointer signature that the qelem calls; the argument is
// unused.
void register_virtual_qelem(void *) {
    db_registervirtualobjects();
}

// The role atom decides how the role is kept: a long is taken as the role id, and anything else is
// taken as a role name that db_storemetadata looks up later. An atom that is neither long nor
// symbol gives an empty name.
t_dbmetadata make_request(const std::string &name, const t_atom *role, const std::string &cls,
                          const std::string &data) {
    t_dbmetadata m{kDbMetadataMarker, name, "", true, 0, cls, data};
    if (role->a_type == ATOM_LONG) {
        m.hasrolename = false;
        m.roleid = role->a_value.w_long;
    } else {
        m.rolename = text_of(role);
    }
    return m;
}

// Without an engine a request is queued even when immediate; immediate skips just the wait for
// readiness. db_linkmetadata stores what was queued. The lock covers the push alone, so the
// statements run without it.
void queue_or_store(const t_dbmetadata &m, bool immediate) {
    t_filedb &db = filedb_state();
    if (!db_engine() || (!immediate && !db_ready())) {
        std::lock_guard<std::mutex> guard(db.lock);
        db.metadataqueue.push_back(m);
        return;
    }
    db_storemetadata(m);
}

t_atom_long program_file_id() {
    std::string file = program_hooks().app_programfile();
    // Keeps the part after the last slash. A path without a slash stays whole, because npos + 1
    // wraps to 0.
    file = file.substr(file.find_last_of('/') + 1);
    return db_firstlong({file}, "SELECT file_id FROM files WHERE filename = ? ");
}

// Finds the file a virtual object belongs to and adds the object unless it is there. Kind "alias"
// with file "bar" looks up "bar.vke" and stores flags 4; "external" does the same with flags 2;
// "internal" goes straight to the program's file with flags 2. If the .vke file is not in the
// files table, the program's file is used. Other kinds are ignored.
void register_virtual(const t_dbvirtual &v, t_atom_long programid) {
    if (v.name.empty()) return;
    std::string escaped = db_likeescape(v.name);
    t_atom_long fileid = programid;
    t_atom_long flags = 2;
    if (v.kind == "alias" || v.kind == "external") {
        t_atom_long found = db_firstlong({(v.hasfile ? v.file : "") + ".vke"},
                                         "SELECT file_id FROM files WHERE filename = ? ");
        fileid = found ? found : programid;
        flags = v.kind == "alias" ? 4 : 2;
    } else if (v.kind != "internal") {
        return;
    }
    // The check is per file and role, so the same name under a different file gets its own row,
    // while registering an object again under the same file adds nothing.
    t_atom_long exists = db_firstlong(
        {escaped},
        "SELECT DISTINCT object_id FROM objects WHERE file_id_ext = %ld \t\t\t\t\t\t\t\t\tAND name "
        "LIKE ? ESCAPE '#' AND role_id_ext = %ld ",
        static_cast<long>(fileid), static_cast<long>(kDbObjectRole));
    if (!exists)
        db_querybound(nullptr, {v.name},
                      "INSERT INTO objects (file_id_ext, name, role_id_ext, flags, tags, "
                      "typed_usage_count) \t\t\t\t\t\t\t\t\t VALUES (%ld, ?, %ld, %ld, \"\", 0 )",
                      static_cast<long>(fileid), static_cast<long>(kDbObjectRole),
                      static_cast<long>(flags));
}

} // namespace

void db_updatemetadata(t_atom_long objectid) {
    if (!db_engine()) return;
    store_summary(objectid, false);
}

void db_addmetadata(const char *name, const char *rolename, t_atom_long roleid,
                    const char *classname, const char *data, bool immediate) {
    t_dbmetadata m{kDbMetadataMarker,   name ? name : "", rolename ? rolename : "",
                   rolename != nullptr, roleid,           classname ? classname : "",
                   data ? data : ""};
    queue_or_store(m, immediate);
}

// Takes entries from the front one at a time. The lock is held for the copy and the erase and
// released before the statements run, so new entries can be pushed meanwhile and are handled by
// the same loop. Without an engine it returns first, which keeps the queue for a later call.
void db_registervirtualobjects() {
    if (!db_engine()) return;
    t_filedb &db = filedb_state();
    t_atom_long programid = program_file_id();
    for (;;) {
        t_dbvirtual v;
        {
            std::lock_guard<std::mutex> guard(db.lock);
            if (db.virtualqueue.empty()) return;
            v = db.virtualqueue.front();
            db.virtualqueue.erase(db.virtualqueue.begin());
        }
        register_virtual(v, programid);
    }
}

void db_linkmetadata() {
    t_filedb &db = filedb_state();
    if (!db_engine()) return;
    // Linking comes before the summaries, and both come before the queued requests, which refresh
    // the summary of the objects they touch.
    link_orphan_metadata();
    summarise_all();
    std::vector<t_dbmetadata> queued;
    {
        std::lock_guard<std::mutex> guard(db.lock);
        // The requests are copied so that they can be stored without holding the lock. The queue
        // is not emptied here; the duplicate check in db_storemetadata keeps a repeated request
        // from adding rows again.
        queued = db.metadataqueue;
    }
    for (const t_dbmetadata &m : queued)
        db_storemetadata(m);
    db_send("flush");
    db.ready = true;
    db_setchangenotification(1);
    // Reads firstpending, so it must stay above the line that clears it. The exchange lets one
    // pass through and comes before the preference test, so browserasked is set even when the
    // preference is off.
    if (db.firstpending.load() && !db.browserasked.exchange(true) &&
        preferences_getchar("filebrowseratstartup") && db.browserqelem)
        qelem_set(db.browserqelem);
    db.isnew = false;
    db.firstpending = false;
}

// --- folder rules ---

std::string t_dbrules::rule(const std::string &kind) const {
    for (const auto &k : kinds)
        if (k.first == kind) return k.second;
    return "";
}

namespace {

// vek_db_filter stores its keys in this form and db_folderrules looks them up in it, so both sides
// must keep using it for the texts to match. A folder that cannot be converted gives "".
std::string conformed(const std::string &folder) {
    char out[MAX_PATH_CHARS] = "";
    if (path_nameconform(folder.c_str(), out, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0) return "";
    return out;
}

// Whether a wildcard key's folder is the folder or one of its parents (not itself).
bool wildcard_matches(const std::string &key, const std::string &folder) {
    if (key.size() <= 2 || key.back() != '*') return false;
    std::string base = key.substr(0, key.size() - 2);
    std::string cut = folder;
    for (size_t slash; (slash = cut.find_last_of('/')) != std::string::npos;) {
        cut.resize(slash);
        if (cut == base) return true;
    }
    return false;
}

t_dbrules rules_of(const std::map<std::string, std::string> &table) {
    t_dbrules r;
    r.found = true;
    for (const auto &k : table) {
        r.kinds.emplace_back(k.first, k.second);
        // One kind with the rule "include" puts the whole folder in include mode.
        if (k.second == "include") r.include = true;
    }
    return r;
}

} // namespace

// An exact key wins over the wildcard keys. Among several matching wildcards the last one in the
// table's order wins, since each match replaces the result. With no match, found stays false. The
// rules are returned as a copy, so the caller can use them after the lock is released.
t_dbrules db_folderrules(const char *folder) {
    std::string name = conformed(folder ? folder : "");
    if (name.empty()) name = std::string(folder ? folder : "").substr(0, MAX_PATH_CHARS - 1);
    t_filedb &db = filedb_state();
    std::lock_guard<std::mutex> guard(db.lock);
    auto exact = db.rules.find(name);
    if (exact != db.rules.end()) return rules_of(exact->second);
    t_dbrules result;
    for (const auto &entry : db.rules)
        if (wildcard_matches(entry.first, name)) result = rules_of(entry.second);
    return result;
}

// --- messages ---

void *vek_db_enable(t_object *, t_atom_long on) {
    // Just the low byte counts: 256 has a low byte of 0 and switches off.
    filedb_state().enabled = (on & 0xFF) != 0;
    return nullptr;
}

void *vek_db_log(t_object *, t_symbol *, t_atom_long ac, t_atom *av) {
    t_atom_long value = ac > 0 && av[0].a_type == ATOM_LONG ? av[0].a_value.w_long : 1;
    // Kept in the state whether or not there is an engine; an engine that exists is told at once.
    filedb_state().log = value;
    if (t_object *engine = db_engine()) object_attr_setlong(engine, gensym("log"), value);
    return nullptr;
}

void *vek_db_filter(t_object *, t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac != 3) return nullptr;
    std::string folder = conformed(text_of(av + 1));
    if (folder.empty()) return nullptr;
    t_filedb &db = filedb_state();
    std::lock_guard<std::mutex> guard(db.lock);
    // The arguments are rule, folder and kind. Giving the same folder and kind again replaces the
    // earlier rule.
    db.rules[folder][text_of(av + 2)] = text_of(av);
    return nullptr;
}

void *vek_db_flushorphans(t_object *) {
    db_flushorphans();
    return nullptr;
}

void *vek_db_reset(t_object *) {
    db_reset();
    return nullptr;
}

// Takes kind, name and an optional file name, and queues them rather than writing to the database
// here. The fourth field records whether a file was given.
void *vek_db_addvirtual(t_object *, t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac < 2) return nullptr;
    t_filedb &db = filedb_state();
    // Must come before the test of virtualqelem below, because this call creates it.
    filedb_setup();
    {
        std::lock_guard<std::mutex> guard(db.lock);
        db.virtualqueue.push_back(
            {text_of(av), text_of(av + 1), ac > 2 ? text_of(av + 2) : "", ac > 2});
    }
    // While the first update is pending nothing is scheduled, as the end of an update registers
    // the virtual objects itself.
    if (!db_firstupdatepending() && db.virtualqelem) qelem_set(db.virtualqelem);
    return nullptr;
}

void *vek_db_object_addinternal(t_object *x, t_symbol *s, t_atom_long ac, t_atom *av) {
    if (ac < 1) return nullptr;
    t_atom args[2];
    atom_setsym(args, gensym("internal"));
    args[1] = av[0];
    return vek_db_addvirtual(x, s, 2, args);
}

void *vek_db_object_typed(t_object *, t_symbol *name) {
    if (!db_engine()) return nullptr;
    t_atom_long patcher = 0;
    db_rolelookup("patcher", &patcher, nullptr);
    // The count is raised inside the statement, so no value has to be read first. It applies to
    // objects with the fixed object role and to those with the role cached as "patcher".
    db_querybound(nullptr, {name ? name->s_name : ""},
                  "UPDATE objects \t\t\t\t\t\tSET typed_usage_count = typed_usage_count + 1 "
                  "\t\t\t\t\t\tWHERE name = ? AND \t\t\t\t\t\t( role_id_ext = %ld OR role_id_ext = "
                  "%ld)",
                  static_cast<long>(kDbObjectRole), static_cast<long>(patcher));
    return nullptr;
}

void *vek_db_addmetadata(t_object *, t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac != 4) {
        error("wrong number of args for addmetadata");
        return nullptr;
    }
    queue_or_store(make_request(text_of(av), av + 1, text_of(av + 2), text_of(av + 3)), false);
    return nullptr;
}

void *vek_db_addobjectmetadata(t_object *, t_symbol *, t_atom_long ac, t_atom *av) {
    if (ac != 3) {
        error("wrong number of args for addobjectmetadata");
        return nullptr;
    }
    // The role is passed as the name "object", so the request depends on that role being cached
    // when it is stored.
    t_atom role;
    atom_setsym(&role, gensym("object"));
    queue_or_store(make_request(text_of(av), &role, text_of(av + 1), text_of(av + 2)), false);
    return nullptr;
}

void *vek_db_updatemetadata(t_object *, t_atom_long id) {
    db_updatemetadata(id);
    return nullptr;
}

void filedb_setup() {
    t_filedb &db = filedb_state();
    // The exchange lets the first call through and turns later ones away, so each qelem is created
    // once however many messages call this.
    if (db.setup.exchange(true)) return;
    db.notifyqelem = qelem_new(nullptr, as_method(db_startnotification));
    db.virtualqelem = qelem_new(nullptr, as_method(register_virtual_qelem));
    db.browserqelem = qelem_new(nullptr, as_method(ask_file_browser));
}
