// preference editors: the patchers of the system folder "preference-editors", listed into the
// menu of the command that enumerates them ("listeditors") and opened by the item chosen
// ("editor"), one copy each.
#include "app/preferences_internal.h"

#include <cstring>

#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_hashtab.h"
#include "vek_jmenu.h"
#include "vek_loading.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

constexpr const char *kPrefeditorsFolder = "preference-editors";
constexpr const char *kPrefeditorsLeftOut = "Audio Status";
constexpr t_atom_long kPrefeditorsListFlags = 6; // extensions removed, "..." appended

struct PrefeditorsState {
    t_pathid folder = 0;
    t_hashtab *entries = nullptr; // menu item id to the file listed under it
};

PrefeditorsState g_prefeditors;

// Looked up at every listing (menus are built rarely): a folder added to the search path after
// the menus were first built is listed when they are built again, one removed is not.
bool prefeditors_findfolder() {
    return path_sysnameinpath(kPrefeditorsFolder, &g_prefeditors.folder) == 0;
}

t_atom_long prefeditors_leftout(t_fourcc, const char *name, short) {
    return name && std::strstr(name, kPrefeditorsLeftOut) ? 1 : 0;
}

} // namespace

void prefeditors_enumerate(t_jmenu *menu, t_jcommand *cmd) {
    if (!prefeditors_findfolder()) return;
    if (g_prefeditors.entries) object_free(g_prefeditors.entries);
    g_prefeditors.entries = hashtab_new(0);
    jmenu_enumerate_path(menu, cmd, narrow_wrapped<short>(g_prefeditors.folder),
                         kPrefeditorsListFlags, prefeditors_leftout, gensym("patcher"),
                         g_prefeditors.entries);
}

void prefeditors_fromcmd(t_atom_long cmd) {
    post("prefeditors_fromcmd cmd %lx", static_cast<unsigned long>(cmd));
    if (!g_prefeditors.entries) return;
    char name[MAX_PATH_CHARS] = "";
    short folder = 0;
    t_fourcc type = 0;
    t_atom_long extra = 0;
    if (jmenu_enumerate_getfile(g_prefeditors.entries, cmd, &type, name, &folder, &extra) == 0)
        onecopy_fileload(name, folder);
}

namespace {

void *prefeditors_listeditors(t_object *, t_jmenu *menu, t_jcommand *cmd) {
    prefeditors_enumerate(menu, cmd);
    return nullptr;
}

// "editor" with the command and the item chosen.
void *prefeditors_editor(t_object *, t_symbol *, short ac, t_atom *av) {
    if (ac >= 2) prefeditors_fromcmd(atom_getlong(av + 1));
    return nullptr;
}

} // namespace

void prefeditors_addmessages(t_class *c) {
    class_addmethod(c, as_method(prefeditors_listeditors), "listeditors", ATOM_CCALL, 0);
    class_addmethod(c, as_method(prefeditors_editor), "editor", ATOM_LISTARGS, 0);
}
