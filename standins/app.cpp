// application core stand-ins: the advise dialog as a record, the object defaults as a counter,
// the failed plug-in files, the open windows a test made, the application object (with its
// collective switches "dumpxpcolls" and "setoption") and the recent files.
#include "standins/app.h"
#include "standins/app_preferences.h"

#include <atomic>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "runtime/core/atom_internal.h"
#include "app/vekapp.h"
#include "runtime/core/class_internal.h"
#include "app/translate.h"
#include "storage/collectives/xpcoll.h"
#include "storage/filedb/filedb.h"
#include "storage/loader/nametab_internal.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_attr.h"
#include "app/preferences.h"

namespace {

// Room of the advise dialog's text.
constexpr size_t kOuchMax = 2048;

std::mutex g_recordlock;
AppRecord g_record{};

} // namespace

void ouchstring(const char *fmt, ...) {
    char text[kOuchMax + 1];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    cpost("%s\n", text);
    std::lock_guard<std::mutex> guard(g_recordlock);
    ++g_record.ouchcount;
    g_record.lastouch = text;
}

void defaults_registerclassattr(t_class *) {
    std::lock_guard<std::mutex> guard(g_recordlock);
    ++g_record.defaultsregistrations;
}

t_object *defaults_getobject() {
    return nullptr;
}

t_errcode defaults_getattrvalue(t_symbol *, t_symbol *, t_atom *, t_object *) {
    return VEK_ERR_GENERIC;
}

// No translation table is ever active.
t_symbol *gensym_tr(const char *text) {
    return gensym(text ? text : "");
}

AppRecord app_record() {
    std::lock_guard<std::mutex> guard(g_recordlock);
    return g_record;
}

namespace {

std::set<std::string> g_failed;
std::vector<std::pair<std::string, short>> g_windownames;
std::vector<t_object *> g_windowpatchers;
std::string g_showdoc;

bool failed_fullname(short path, const char *name, char *out) {
    return name && path_topathname(path, name, out) == 0;
}

void *app_objectfile(t_object *, t_symbol *classname, t_symbol *filename, t_symbol *helpname) {
    nametab_add(classname, filename, helpname);
    return nullptr;
}

void *app_formatversion(t_object *) {
    return nullptr;
}

void *app_showdoc(t_object *, t_symbol *name) {
    std::lock_guard<std::mutex> guard(g_recordlock);
    g_showdoc = name ? name->s_name : "";
    return nullptr;
}

std::atomic<int> g_killjargon{0};
std::atomic<int> g_newfilebrowser{0};

void *app_newfilebrowser(t_object *) {
    g_newfilebrowser++;
    return nullptr;
}

struct DbMessage {
    const char *name;
    method fun;
};

// The "db." messages that take any atoms.
void app_adddbmessages(t_class *c) {
    const DbMessage listargs[] = {
        {"db.log", as_method(vek_db_log)},
        {"db.filter", as_method(vek_db_filter)},
        {"db.object_addinternal", as_method(vek_db_object_addinternal)},
        {"db.addvirtual", as_method(vek_db_addvirtual)},
        {"db.addobjectmetadata", as_method(vek_db_addobjectmetadata)},
        {"db.addmetadata", as_method(vek_db_addmetadata)},
        {"db.exportmetadata", as_method(vek_db_exportmetadata)},
        {"db.importmetadata", as_method(vek_db_importmetadata)},
        {"db.dump", as_method(vek_db_dump)},
        {"db.search", as_method(vek_db_search)},
        {"db.simpledocsearch", as_method(vek_db_simpledocsearch)},
    };
    for (const DbMessage &m : listargs)
        class_addmethod(c, m.fun, m.name, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(vek_db_enable), "db.enable", ATOM_LONG, 0);
    class_addmethod(c, as_method(vek_db_flushorphans), "db.flushorphans", 0);
    class_addmethod(c, as_method(vek_db_reset), "db.reset", 0);
    class_addmethod(c, as_method(vek_db_object_typed), "db.object_typed", ATOM_SYM, 0);
    class_addmethod(c, as_method(vek_db_updatemetadata), "db.updatemetadata", ATOM_LONG, 0);
    class_addmethod(c, as_method(app_newfilebrowser), "newfilebrowser", 0);
}

void *app_killjargon(t_object *) {
    g_killjargon++;
    return nullptr;
}

} // namespace

void loader_markfailed(short path, const char *name) {
    char full[MAX_PATH_CHARS];
    if (failed_fullname(path, name, full)) g_failed.insert(full);
}

t_atom_long loader_hasfailed(const char *name, short path) {
    char full[MAX_PATH_CHARS];
    return failed_fullname(path, name, full) && g_failed.count(full) ? 1 : 0;
}

void loader_clearfailed() {
    g_failed.clear();
}

t_object *jwind_findbyfilename(const char *name, short path) {
    for (size_t i = 0; name && i < g_windownames.size(); ++i)
        if (g_windownames[i].first == name && g_windownames[i].second == path)
            return g_windowpatchers[i];
    return nullptr;
}

void app_openwindow(const char *name, short path, t_object *patcher) {
    g_windownames.emplace_back(name, path);
    g_windowpatchers.push_back(patcher);
}

void app_closewindows() {
    g_windownames.clear();
    g_windowpatchers.clear();
}

namespace {

std::atomic<bool> g_cantclose{false};

// "dumpxpcolls" (long): the collective debug flag takes the long's low 16 bits.
void *app_dumpxpcolls(t_object *, t_atom_long on) {
    xpcoll_setdebug(static_cast<short>(on & 0xFFFF));
    return nullptr;
}

void *app_setoption(t_object *, t_symbol *name, t_atom_long value) {
    if (name == gensym("cantclosetoplevelpatchers")) g_cantclose.store(value != 0);
    return nullptr;
}

} // namespace

bool app_cantclosetoplevelpatchers() {
    return g_cantclose.load();
}

namespace {

// The application object: its attribute "openvekzip" (1: an unpacked archive's project opens).
struct t_app_standin {
    t_object ob;
    t_atom_long openvekzip;
};

std::vector<std::string> g_reveals;
std::atomic<int> g_inspectors{0};

t_class *g_workspace = nullptr;
t_class *g_inspector = nullptr;

void *workspace_new() {
    return object_alloc(g_workspace);
}

// "revealinfinder" folder name: a desktop's file browser would show the folder.
void *workspace_reveal(t_object *, t_ptr_int folder, const char *name) {
    std::lock_guard<std::mutex> guard(g_recordlock);
    g_reveals.push_back(std::to_string(folder) + " " + (name ? name : ""));
    return nullptr;
}

void *singleinspector_new(t_object *) {
    ++g_inspectors;
    return object_alloc(g_inspector);
}

void app_viewerclasses_init() {
    t_class *w =
        class_new("workspace", as_method(workspace_new), nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(w, as_method(workspace_reveal), "revealinfinder", ATOM_CCALL, 0);
    class_register(gensym("nobox"), w);
    g_workspace = w;
    t_class *i = class_new("singleinspector", as_method(singleinspector_new), nullptr,
                           sizeof(t_object), nullptr, ATOM_CCALL, 0);
    class_register(gensym("nobox"), i);
    g_inspector = i;
}

} // namespace

std::vector<std::string> app_workspacereveals() {
    std::lock_guard<std::mutex> guard(g_recordlock);
    return g_reveals;
}

int app_inspectorsmade() {
    return g_inspectors.load();
}

void app_object_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        app_viewerclasses_init();
        t_class *c = class_new("vek", nullptr, nullptr, sizeof(t_app_standin), nullptr, 0);
        if (!c) return;
        class_addmethod(c, as_method(app_objectfile), "objectfile", ATOM_SYM, ATOM_SYM,
                        ATOM_SYM_OPT, 0);
        class_addmethod(c, as_method(app_showdoc), "showdoc", ATOM_SYM, 0);
        class_addmethod(c, as_method(app_killjargon), "killjargon", 0);
        // An old patcher's first line, "vek v2;", names the format it was written in.
        class_addmethod(c, as_method(app_formatversion), "v2", 0);
        class_addmethod(c, as_method(app_dumpxpcolls), "dumpxpcolls", ATOM_LONG, 0);
        class_addmethod(c, as_method(app_setoption), "setoption", ATOM_SYM, ATOM_LONG, 0);
        class_addattr(c, attr_offset_new("openvekzip", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(t_app_standin, openvekzip)));
        app_adddbmessages(c);
        class_register(gensym("nobox"), c);
        auto *app = static_cast<t_app_standin *>(object_alloc(c));
        if (app) app->openvekzip = 1;
        gensym("vek")->s_thing = &app->ob;
    });
}

int app_killjargoncount() {
    return g_killjargon;
}

int app_newfilebrowsercount() {
    return g_newfilebrowser;
}

std::string app_lastshowdoc() {
    std::lock_guard<std::mutex> guard(g_recordlock);
    return g_showdoc;
}

namespace {

std::vector<std::string> g_recent;

} // namespace

void recent_add(const char *name, short, t_atom_long, t_atom_long) {
    g_recent.push_back(name ? name : "");
}

std::vector<std::string> app_recentfiles() {
    return g_recent;
}

namespace {

bool g_textprefs_modefixed = false;

} // namespace

bool textpreferences_modefixed() {
    return g_textprefs_modefixed;
}

void app_textpreferences_setmodefixed(bool fixed) {
    g_textprefs_modefixed = fixed;
}

t_symbol *preferences_getdefaultfontname() {
    return gensym("Arial");
}

double preferences_getdefaultfontsize() {
    return 12.0;
}

t_atom_long app_getversionword() {
    return 0x0605;
}

// The object defaults hold nothing of their own yet: the default of an attribute is its
// factory value, the class attribute's "defaultname" text.
t_errcode defaults_getattratoms(t_object *x, t_symbol *attrname, t_atom_long *argc, t_atom **argv) {
    t_class *c = x ? object_class(x) : nullptr;
    if (!c || !argc || !argv) return VEK_ERR_GENERIC;
    *argc = 0;
    *argv = nullptr;
    if (class_attr_attr_getvalueof(c, attrname, gensym("defaultname"), argc, argv) !=
            VEK_ERR_NONE ||
        *argc == 0) {
        if (*argv) sysmem_freeptr(*argv);
        *argv = nullptr;
        *argc = 0;
        return VEK_ERR_GENERIC;
    }
    return VEK_ERR_NONE;
}

t_atom_long defaults_attr_isdefault(t_object *x, t_symbol *attrname) {
    t_atom_long dc = 0, vc = 0;
    t_atom *dv = nullptr, *vv = nullptr;
    if (defaults_getattratoms(x, attrname, &dc, &dv) != VEK_ERR_NONE) return 0;
    bool same = object_attr_getvalueof(x, attrname, &vc, &vv) == VEK_ERR_NONE && vc == dc;
    for (t_atom_long i = 0; same && i < dc; ++i)
        same = atom_equal(dv + i, vv + i) != 0;
    sysmem_freeptr(dv);
    if (vv) sysmem_freeptr(vv);
    return same ? 1 : 0;
}
