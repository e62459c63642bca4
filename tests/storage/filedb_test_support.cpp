// file database test support: the engine plug-in, a database over a temporary tree and readers
// of its tables.
#include "tests/storage/filedb_test_support.h"

#include <cstdio>
#include <filesystem>

#include "runtime/time/qelem_internal.h"
#include "runtime/time/sched_internal.h"
#include "tests/support/preferences_switch.h"
#include "tests/support/sqlite_plugin.h"
#include "storage/paths/path_internal.h"
#include "storage/filedb/filedb.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_qelem.h"
#include "vek_symbol.h"

// State left by an earlier test is dropped before anything is set. The preferences folder must be
// known before start(), because the database file is made there.
FileDbScope::FileDbScope() {
    db_resetstate();
    tree.folder("prefs");
    app_setpreferencesfolder(tree.path("prefs"));
    for (const char *role : {"patcher", "reffile", "tutorial", "vignette"})
        db_registerrole(role, 0);
    db_registerrole("helpfile", 1);
}

// The tree is a member and so is removed only after this body has shut everything down. paths_ is
// null if start() was never called, which delete allows.
FileDbScope::~FileDbScope() {
    db_resetstate();
    delete paths_;
    app_setpreferencesfolder("");
    app_setpreference("filebrowseratstartup", 0);
}

void FileDbScope::start() {
    if (!paths_) paths_ = new PathSystemScope(tree.path("app"));
    // Enabling comes first, since pathcache_new makes no engine while the database is not enabled.
    vek_db_enable(nullptr, 1);
    pathcache_new();
    db_waitidle();
}

// The path system and the database file both stay, so the new engine meets the tables the last one
// left.
void FileDbScope::restart() {
    pathcache_free();
    pathcache_new();
    db_waitidle();
}

// This must give the same name as the database chooses for itself. For example, /tmp/T1/app
// becomes -tmp-t1-app.db3 in the prefs folder.
std::string FileDbScope::dbfile() const {
    std::string name;
    for (char c : tree.path("app")) {
        if (c == '/' || c == ':' || c == '\\') c = '-';
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return tree.path("prefs") + "/" + name + ".db3";
}

t_rows FileDbScope::rows(const std::string &sql) const {
    t_rows out;
    t_object *result = nullptr;
    // Passing the statement through %s keeps its percent signs literal. An error and a missing
    // engine both give no rows.
    if (db_query(&result, "%s", sql.c_str()) != 0 || !result) return out;
    auto fields = reinterpret_cast<t_ptr_int>(object_method(result, gensym("numfields")));
    for (t_atom_long r = 0, n = sqlresult_numrecords(result); r < n; ++r) {
        std::vector<std::string> row;
        for (t_ptr_int c = 0; c < fields; ++c) {
            const char *v = sqlresult_value(result, r, static_cast<t_atom_long>(c));
            // NULL and empty text cannot be told apart afterwards.
            row.emplace_back(v ? v : "");
        }
        out.push_back(row);
    }
    object_free(result);
    return out;
}

std::string FileDbScope::value(const std::string &sql) const {
    t_rows r = rows(sql);
    return r.empty() || r[0].empty() ? "" : r[0][0];
}

void FileDbScope::runqueue() const {
    // An element may queue another while it runs, hence the repeats; the limit stops one that
    // keeps requeueing itself.
    for (int i = 0; i < 10 && qelem_countwaiting(1 << 20) > 0; ++i)
        sched_dequeue();
}

std::string filedb_shell(const std::string &command) {
    std::string out;
    // Only standard output is read, and a command that cannot be started gives an empty text.
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

void filedb_tag(const char *name, const char *data) {
    t_atom av[4];
    const char *words[] = {name, "patcher", "tag", data};
    for (int i = 0; i < 4; ++i)
        atom_setsym(av + i, gensym(words[i]));
    vek_db_addmetadata(nullptr, nullptr, 4, av);
}
