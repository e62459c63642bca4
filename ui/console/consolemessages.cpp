// console messages: the console window object's answers to its window's save dialog and file
// drops, its font as the font panel's client, and the box of the first selected row's poster.
#include "ui/console/consolemessages.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "storage/loader/patcherload_internal.h"
#include "tools/jvekwindow.h"
#include "ui/console/consolecommands.h"
#include "ui/console/consolewindow.h"
#include "ui/console/vekviewer.h"
#include "ui/fontpanel/fontpanel.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Teaches the "jvekwindow" class the messages and attributes through which the console's window
// saves, takes dropped files, changes font and reports the selected row's box. A save request has
// its folder number checked and goes on to consolecommands_savein, while a dropped path is split
// into name and folder for the loader. Font values live in the window object's own fields and are
// passed to the console when a change is announced. Handlers that answer with a number return it
// packed in a pointer, as done here.
void *consolemsg_answer(t_atom_long v) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(v));
}

// A folder number the window cannot have given is refused as a folder that is not there.
void *consolemsg_saveto(t_jvekwindow *, t_object *, const char *name, t_atom_long folder,
                        t_atom_long) {
    // The message carries a wider integer than a folder number may hold. A plain cast could turn
    // an out-of-range value into the number of some other folder, and the text would be written
    // there.
    std::optional<t_pathid> path = narrow_checked<t_pathid>(folder);
    if (!path) {
        error("vekwindow: could not save %s", name ? name : "");
        return consolemsg_answer(VEK_ERR_GENERIC);
    }
    return consolemsg_answer(consolecommands_savein(name, *path));
}

// The one type, allocated for the caller.
void *consolemsg_gettypelist(t_jvekwindow *x, t_object *, short *count, t_fourcc **types) {
    auto *list = static_cast<t_fourcc *>(sysmem_newptr(sizeof(t_fourcc)));
    if (list) *list = kConsoleFileType;
    // With types given, the array passes to the caller, who gets null if the allocation failed.
    // Without it nobody could free the array, so it is released here.
    if (types)
        *types = list;
    else if (list)
        sysmem_freeptr(list);
    if (count) *count = list ? 1 : 0;
    return x;
}

void *consolemsg_getdefext(t_jvekwindow *x, t_object *, char *ext) {
    // No size comes with ext, so the caller's buffer must hold the suffix and its terminating
    // zero.
    if (ext) std::strcpy(ext, kConsoleFileSuffix);
    return x;
}

void *consolemsg_getdeftype(t_jvekwindow *x, t_object *, t_fourcc *type) {
    if (type) *type = kConsoleFileType;
    return x;
}

void consolemsg_openpath(const char *full) {
    // The length is tested before the path is split, because the name goes into a fixed buffer. A
    // path of exactly kConsoleDropPathMax characters still passes.
    if (std::strlen(full) > kConsoleDropPathMax) {
        error("vekwindow: the dropped path is too long to open");
        return;
    }
    char name[MAX_PATH_CHARS] = "";
    t_pathid folder = 0;
    if (path_frompathname(full, &folder, name) != 0 || !name[0]) {
        error("vekwindow: can't find %s", full);
        return;
    }
    loader_openfile(name, folder);
}

void *consolemsg_dropfiles(t_jvekwindow *, t_object *, double, double, t_atom_long count,
                           t_atom *files) {
    // The type is tested before the symbol is read, and unsuitable atoms are skipped. Given a
    // path, the number 3, an empty symbol and a second path, the loop opens the first and the
    // last. A path that fails does not stop those after it.
    for (t_atom_long i = 0; files && i < count; ++i)
        if (atom_gettype(files + i) == ATOM_SYM && atom_getsym(files + i)->s_name[0])
            consolemsg_openpath(atom_getsym(files + i)->s_name);
    return consolemsg_answer(1);
}

void *consolemsg_fontinfochanged(t_jvekwindow *x) {
    // An empty font name is passed on as null, just like a missing one, so consolewindow_setfont
    // has a single form of "no name" to handle.
    t_symbol *name = x->fontname && x->fontname->s_name[0] ? x->fontname : nullptr;
    consolewindow_setfont(name, x->fontsize);
    return nullptr;
}

// The box of the poster of the first row selected in the console view the commands act on.
t_object *consolemsg_selectedbox() {
    t_vekviewer *viewer = consolewindow_viewer();
    if (!viewer) return nullptr;
    t_rowid *ids = jdataview_getselectedrowsforview(consolewindow_targetview(), viewer->dv);
    // A row id is the address of its t_postrow. It is copied out before the array is freed, and
    // freeing the array does not touch the row.
    auto *row = ids && ids[0] ? reinterpret_cast<t_postrow *>(ids[0]) : nullptr;
    if (ids) sysmem_freeptr(ids);
    t_object *poster = row ? postrow_poster(row) : nullptr;
    t_object *box = nullptr;
    // The box is looked up under "#B" in the poster. A row without a poster, or a poster without
    // that entry, gives null.
    if (!poster || object_obex_lookup(poster, gensym("#B"), &box) != VEK_ERR_NONE) return nullptr;
    return box;
}

t_errcode consolemsg_getselectedboxes(t_jvekwindow *, void *, t_atom_long *ac, t_atom **av) {
    t_object *box = consolemsg_selectedbox();
    // On this path the caller's count and array stay as they were.
    if (!box || !ac || !av) return VEK_ERR_GENERIC;
    // A caller's array with room for one atom is reused, otherwise a new one is allocated and
    // handed over. For example, an array with a count of 4 is kept and its count becomes 1, while
    // a null array gets one new atom.
    if (!*av || *ac < 1) {
        *av = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!*av) return VEK_ERR_GENERIC;
    }
    *ac = 1;
    atom_setobj(*av, box);
    return VEK_ERR_NONE;
}

void consolemsg_addfontattributes(t_class *c) {
    // These attributes read and write the struct fields directly by offset, so each type named
    // here must match its field in t_jvekwindow. Change both together.
    class_addattr(c, attr_offset_new("fontname", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<t_ptr_int>(offsetof(t_jvekwindow, fontname))));
    class_addattr(c, attr_offset_new("fontsize", gensym("float64"), 0, nullptr, nullptr,
                                     static_cast<t_ptr_int>(offsetof(t_jvekwindow, fontsize))));
    class_addattr(c, attr_offset_new("fontface", gensym("char"), 0, nullptr, nullptr,
                                     static_cast<t_ptr_int>(offsetof(t_jvekwindow, fontface))));
    fontpanel_addclientattributes(c); // the panel's other attributes and commands
}

} // namespace

void consolemessages_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The class has to exist before it can be looked up by name on the next line.
        jvekwindow_initclass();
        t_class *c = class_findbyname(gensym("nobox"), gensym("jvekwindow"));
        // Returning here still counts as the one run, so a later call does not try again.
        if (!c) return;
        const std::pair<const char *, method> messages[] = {
            {"saveto", as_method(consolemsg_saveto)},
            {"gettypelist", as_method(consolemsg_gettypelist)},
            {"getdefext", as_method(consolemsg_getdefext)},
            {"getdeftype", as_method(consolemsg_getdeftype)},
            {"dropfiles", as_method(consolemsg_dropfiles)},
            {"fontinfochanged", as_method(consolemsg_fontinfochanged)},
        };
        for (const auto &[name, fun] : messages)
            class_addmethod(c, fun, name, ATOM_CCALL, 0);
        consolemsg_addfontattributes(c);
        // The value is worked out from the selection at each read, so there is no field behind it
        // and no setter.
        class_addattr(c, attribute_new("selectedboxes", gensym("object"),
                                       ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                       as_method(consolemsg_getselectedboxes), nullptr));
    });
}
