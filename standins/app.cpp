// application core stand-ins: the advise dialog as a record, the object defaults as a counter,
// the failed plug-in files, the open windows a test made, the recent files, and the steps of the
// interface, fonts, translations, object defaults, user history and quitting.
#include "standins/app.h"

#include <atomic>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/vekapp.h"
#include "app/vekobject_internal.h"
#include "app/app_init.h"
#include "runtime/host/atom.h"
#include "runtime/host/nativecall.h"
#include "tools/tools_init.h"
#include "app/translate.h"
#include "storage/collectives/xpcoll.h"
#include "storage/loader/nametab_internal.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "vek_attr.h"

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

std::atomic<int> g_killjargon{0};
std::atomic<int> g_newfilebrowser{0};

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

// An inspector is a window that owns itself: here the ones made stay for the whole process.
void *singleinspector_new(t_object *) {
    ++g_inspectors;
    void *x = object_alloc(g_inspector);
    static auto *made = new std::vector<void *>;
    std::lock_guard<std::mutex> guard(g_recordlock);
    made->push_back(x);
    return x;
}

} // namespace

void workspace_initclass() {
    if (g_workspace) return; // once: start-up may run again in one process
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

std::vector<std::string> app_workspacereveals() {
    std::lock_guard<std::mutex> guard(g_recordlock);
    return g_reveals;
}

int app_inspectorsmade() {
    return g_inspectors.load();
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

void translation_init() {}

void fontinfo_init() {}

void fontmap_init() {}

void defaults_startup() {}

void defaults_save() {}

void interface_init() {}

void userhistory_save() {}

void translation_getpreferredlanguage(const char **code, const char **name) {
    if (code) *code = "en";
    if (name) *name = "English";
}

// The quit request ends the application when no window refuses (none does here).
void app_requestquit() {
    vekapplication_endapplication();
}

void app_showdoc(t_symbol *name) {
    std::lock_guard<std::mutex> guard(g_recordlock);
    g_showdoc = name ? name->s_name : "";
}

void app_jargonkilled() {
    g_killjargon++;
}

// The file browser is a tool window: it is counted.
void app_newfilebrowser() {
    g_newfilebrowser++;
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

namespace {

// Whether the object's value of the attribute is these atoms, atom by atom.
bool holds_value(t_object *x, t_symbol *attrname, t_atom_long count, const t_atom *atoms) {
    t_atom_long vc = 0;
    t_atom *vv = nullptr;
    bool same = object_attr_getvalueof(x, attrname, &vc, &vv) == VEK_ERR_NONE && vc == count;
    for (t_atom_long i = 0; same && i < count; ++i)
        same = atom_equal(atoms + i, vv + i) != 0;
    if (vv) sysmem_freeptr(vv);
    return same;
}

} // namespace

t_atom_long defaults_attr_isdefault(t_object *x, t_symbol *attrname) {
    t_atom_long dc = 0;
    t_atom *dv = nullptr;
    if (defaults_getattratoms(x, attrname, &dc, &dv) != VEK_ERR_NONE) return 0;
    bool same = holds_value(x, attrname, dc, dv);
    sysmem_freeptr(dv);
    return same ? 1 : 0;
}

void defaults_replaceifunchanged(t_object *x, t_defaults_change *change) {
    if (!x || !change || !change->attrname || change->oldcount < 0 || change->newcount < 0 ||
        (change->oldcount > 0 && !change->oldatoms) || (change->newcount > 0 && !change->newatoms))
        return;
    if (holds_value(x, change->attrname, change->oldcount, change->oldatoms))
        object_attr_setvalueof(x, change->attrname, change->newcount, change->newatoms);
}

namespace {

std::vector<std::string> g_calls;

std::string atoms_text(short ac, const t_atom *av) {
    std::string text;
    for (short i = 0; i < ac; ++i) {
        text += ' ';
        if (av[i].a_type == ATOM_SYM && av[i].a_value.w_sym)
            text += av[i].a_value.w_sym->s_name;
        else if (av[i].a_type == ATOM_LONG)
            text += std::to_string(av[i].a_value.w_long);
        else if (av[i].a_type == ATOM_FLOAT)
            text += std::to_string(av[i].a_value.w_float);
        else
            text += '?';
    }
    return text;
}

void record_call(const std::string &call) {
    std::lock_guard<std::mutex> guard(g_recordlock);
    g_calls.push_back(call);
}

t_object g_server{};

} // namespace

void app_latermessage(t_symbol *selector, short ac, t_atom *av) {
    record_call((selector ? selector->s_name : "") + atoms_text(ac, av));
}

void windows_setallclean() {
    record_call("windows_setallclean");
}

void app_refreshwindows() {
    record_call("refreshwindows");
}

void jclue_set(const char *headline, const char *text, t_atom_long highlight) {
    record_call(std::string("jclue_set ") + (headline ? headline : "") + "|" + (text ? text : "") +
                "|" + std::to_string(highlight));
}

void app_tingeboxes(t_object *, t_object **, t_atom_long count, bool through) {
    record_call("tinge " + std::to_string(count) + (through ? " through" : ""));
}

void through_senddata(t_object *, t_symbol *selector, short ac, t_atom *av) {
    record_call(std::string("through_senddata ") + (selector ? selector->s_name : "") +
                atoms_text(ac, av));
}

t_object *vekserver_start(t_symbol *selector, t_atom *first) {
    record_call(std::string("vekserver_start ") + (selector ? selector->s_name : "") +
                atoms_text(first ? 1 : 0, first));
    return &g_server;
}

void vekserver_free(t_object *) {
    record_call("vekserver_free");
}

std::vector<std::string> app_standincalls() {
    std::lock_guard<std::mutex> guard(g_recordlock);
    return g_calls;
}

void app_clearstandincalls() {
    std::lock_guard<std::mutex> guard(g_recordlock);
    g_calls.clear();
}
