// file preferences: the window that lists the search-path slots, its controller
// "filepreferences" (namespace "nobox") and the box "fpviewer" that shows the slots in a data
// view with one row per slot.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/host/servicehooks.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "storage/paths/pathprefs.h"
#include "ui/dataview/dataviewbox.h"
#include "ui/ui_init.h"
#include "vek_atomtext.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_jdataview.h"
#include "vek_jfont.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_path.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Shows search-path slots in a window and lets the user edit, add, remove, list and reveal them. A
// controller holds the slot owner and creates the window on demand; the box inside reaches that
// owner through the controller and reads each cell from the slot store when the data view asks,
// keeping no copy of its own. Row ids are the slot numbers, counted from 1, so only the number of
// rows has to be kept in step. Edits go from the data view to the store, and the store's change
// listener refreshes the window that shows the global slots. The classes must be registered before
// a controller or window can be made.
constexpr double kWindowRect[4] = {200, 100, 585, 380};
constexpr const char *kDefaultTitle = "File Preferences";
constexpr const char *kClueName = "filepreferenceswindow";
constexpr t_atom_long kRecursiveFlag = 1;

using t_fpviewer = t_dataviewbox;

// The patcher and viewer pointers are valid only while the window exists and are cleared together.
// The owner is handed to every slot call; a controller without one can become the global window.
struct t_filepreferences {
    t_object ob;
    t_object *patcher;
    t_object *owner;
    t_symbol *title;
    t_fpviewer *viewer;
};

struct Column {
    const char *name;
    const char *label;
    t_atom_long width, minwidth, maxwidth;
    bool hideable;
};

constexpr Column kColumns[] = {{"slot", "#", 35, 20, 100, false},
                               {"name", "Name", 120, 35, 250, true},
                               {"path", "Path", 350, 35, 1000, false},
                               {"recursive", "Subfolders", 60, 20, 100, false}};

t_class *g_viewer = nullptr;
t_class *g_controller = nullptr;
// The controller whose window shows the global slots, told when they change.
t_filepreferences *g_globalwindow = nullptr;

t_symbol *sym(const char *s) {
    return gensym(s);
}

// Gives null both for a box without a controller and for a controller without an owner, so the
// slot calls get the same argument in either case.
t_object *slot_owner(t_fpviewer *x) {
    auto *controller = reinterpret_cast<t_filepreferences *>(x->owner);
    return controller ? controller->owner : nullptr;
}

// A row id too large for the slot type is clamped to its limit rather than wrapping round to some
// other slot's number.
t_atom_long slot_of(t_rowid row) {
    return narrow_clamped<t_atom_long>(row);
}

// The text is cut to fit and still terminated; with a null buffer or a size of 0 nothing is
// written.
void copy_text(const char *text, char *dest, t_atom_long size) {
    if (dest && size > 0) std::snprintf(dest, static_cast<std::size_t>(size), "%s", text);
}

// The data view's client messages.

void fpviewer_getcelltext(t_fpviewer *x, t_symbol *colname, t_rowid row, char *dest,
                          t_atom_long size) {
    t_atom_long id = slot_of(row);
    t_object *owner = slot_owner(x);
    // The "recursive" column falls through to the empty text, since its checkbox takes its state
    // from getcellvalue instead.
    if (colname == sym("slot"))
        copy_text(std::to_string(id).c_str(), dest, size);
    else if (colname == sym("name"))
        copy_text(pathslot_getname(owner, id)->s_name, dest, size);
    else if (colname == sym("path"))
        copy_text(pathslot_getpath(owner, id)->s_name, dest, size);
    else
        copy_text("", dest, size);
}

void fpviewer_getcellvalue(t_fpviewer *x, t_symbol *colname, t_rowid row, t_atom_long *count,
                           t_atom *value) {
    t_atom_long id = slot_of(row);
    // The count works both ways: on entry it is the room in value, on return the number of atoms
    // written, 0 for the columns that are shown as text.
    if (colname != sym("recursive") || !count || *count < 1 || !value) {
        if (count) *count = 0;
        return;
    }
    // Only the lowest bit is reported: flags of 5 give 1, flags of 4 give 0.
    atom_setlong(value, pathslot_getflags(slot_owner(x), id) & kRecursiveFlag);
    *count = 1;
}

void *fpviewer_getcelleditable(t_fpviewer *x, t_symbol *colname, t_rowid row) {
    t_atom_long id = slot_of(row);
    // The answer is a pointer used as a yes or no: null bars editing, the box itself allows it.
    // The slot number is fixed, and a read-only slot is closed in all columns.
    if (colname == sym("slot") || pathslot_isreadonly(slot_owner(x), id)) return nullptr;
    return x;
}

void fpviewer_setvalue(t_fpviewer *x, t_symbol *colname, t_rowid row, t_atom_long argc,
                       t_atom *argv) {
    t_atom_long id = slot_of(row);
    t_object *owner = slot_owner(x);
    // Read-only is tested here too, so a value that arrives without the editable query still
    // cannot change such a slot.
    if (argc < 1 || !argv || pathslot_isreadonly(owner, id)) return;
    if (colname == sym("recursive")) {
        // The bit is cleared and then set again if wanted, which keeps the other flags: 6 becomes
        // 7 when checked, and 7 becomes 6 when unchecked.
        t_atom_long flags = pathslot_getflags(owner, id) & ~kRecursiveFlag;
        pathslot_setflags(owner, id, flags | (atom_getlong(argv) ? kRecursiveFlag : 0));
    } else if (atom_gettype(argv) == ATOM_SYM && colname == sym("name")) {
        pathslot_setname(owner, id, atom_getsym(argv));
    } else if (atom_gettype(argv) == ATOM_SYM && colname == sym("path")) {
        pathslot_setpath(owner, id, atom_getsym(argv));
    }
    // Redrawn even when the atom had the wrong type for the column, so the cell goes back to what
    // the store holds.
    jdataview_redrawrow(x->dv, id);
}

void fpviewer_columnclue(t_fpviewer *, t_symbol *colname, t_symbol **headline, t_symbol **text) {
    if (headline) *headline = sym(kClueName);
    if (text) *text = colname;
}

// The rows follow the number of slots in use.
void fpviewer_refresh(t_fpviewer *x) {
    // Rows are added or dropped at the end only, which keeps the ids running from 1 without gaps.
    // With 3 rows and 5 slots, rows 4 and 5 are added; with 4 rows and 2 slots, rows 4 and 3 go.
    // At most one of the loops runs.
    t_atom_long want = pathslot_getprefsize(slot_owner(x));
    t_atom_long have = jdataview_getnumrows(x->dv);
    for (t_atom_long id = have + 1; id <= want; ++id)
        jdataview_addrow(x->dv, static_cast<t_rowid>(id));
    for (t_atom_long id = have; id > want; --id)
        jdataview_deleterow(x->dv, static_cast<t_rowid>(id));
    // With equal counts neither loop touches the view, so a changed name or path needs this
    // explicit redraw to appear.
    if (want == have) jdataview_redrawrow(x->dv, 0);
}

void add_columns(t_fpviewer *x) {
    for (const Column &c : kColumns) {
        // A hideable column is added through the hidden variant and made visible further down, so
        // it starts out shown.
        t_jcolumn *col = c.hideable ? jdataview_addcolumn_hidden(x->dv, sym(c.name), nullptr)
                                    : jdataview_addcolumn(x->dv, sym(c.name), nullptr);
        if (!col) continue;
        jcolumn_setlabel(col, translation_hooks().gensym_tr(c.label));
        jcolumn_setwidth(col, c.width);
        jcolumn_setminwidth(col, c.minwidth);
        jcolumn_setmaxwidth(col, c.maxwidth);
        if (c.hideable) {
            jcolumn_sethideable(col, 1);
            jcolumn_setvisible(col, 1);
        }
        // The checkbox and the editable text columns all report to the same "setvalue" method,
        // which tells them apart by column name. The slot column gets no message because it is
        // never edited.
        if (std::strcmp(c.name, "recursive") == 0)
            jcolumn_setcheckbox(col, sym("setvalue"));
        else if (std::strcmp(c.name, "slot") != 0)
            jcolumn_setvaluemsg(col, sym("setvalue"), nullptr, nullptr);
    }
}

void *fpviewer_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_fpviewer *>(object_alloc(g_viewer));
    if (!x) return nullptr;
    // Must come before the columns are added, as they go into the data view in x->dv; the creation
    // arguments are handed over last, once the columns exist.
    if (!dataviewbox_begin(x)) {
        object_free(x);
        return nullptr;
    }
    jdataview_setcolumnheadercluemsg(x->dv, sym("columnclue"));
    add_columns(x);
    dataviewbox_end(x, argc, argv);
    return x;
}

void define_viewer() {
    t_class *c = class_new("fpviewer", as_method(fpviewer_new), as_method(dataviewbox_free),
                           sizeof(t_fpviewer), nullptr, ATOM_LISTARGS, 0);
    dataviewbox_initclass(c);
    // These methods take pointers and row ids mixed, so they are registered as direct C calls with
    // no argument type checking.
    class_addmethod(c, as_method(fpviewer_getcelltext), "getcelltext", ATOM_CCALL, 0);
    class_addmethod(c, as_method(fpviewer_getcellvalue), "getcellvalue", ATOM_CCALL, 0);
    class_addmethod(c, as_method(fpviewer_getcelleditable), "getcelleditable", ATOM_CCALL, 0);
    class_addmethod(c, as_method(fpviewer_setvalue), "setvalue", ATOM_CCALL, 0);
    class_addmethod(c, as_method(fpviewer_columnclue), "columnclue", ATOM_CCALL, 0);
    class_register(sym("box"), c);
    g_viewer = c;
}

// The controller.

void slots_changed() {
    // Does nothing while the global window is closed, because its viewer is null then; the next
    // "vis" brings the rows up to date. Controllers with an owner are not reached from here.
    if (g_globalwindow && g_globalwindow->viewer) fpviewer_refresh(g_globalwindow->viewer);
}

// The box fills the window from its top left corner at the initial 585 by 380. Its owner is an
// object pointer, so it is set as an attribute after creation instead of in the box text.
void make_viewer(t_filepreferences *x) {
    double size[2] = {kWindowRect[2], kWindowRect[3]};
    t_object *box =
        newobject_sprintf(x->patcher,
                          "@vekclass fpviewer @patching_rect %.6f %.6f %.6f %.6f @fontname %s"
                          "\t\t@fontsize 14. @rowheight 22.",
                          0.0, 0.0, size[0], size[1], dataviewbox_fonttext());
    if (!box) {
        object_error(&x->ob, "could not make fpviewer");
        return;
    }
    x->viewer = reinterpret_cast<t_fpviewer *>(box);
    object_attr_setobj(box, sym("owner"), &x->ob);
}

void make_window(t_filepreferences *x) {
    x->patcher = dataviewbox_window(&x->ob, kWindowRect, x->title, "filepreferenceswindow");
    if (x->patcher) make_viewer(x);
}

void refresh(t_filepreferences *x) {
    if (x->viewer) fpviewer_refresh(x->viewer);
}

void *filepreferences_vis(t_filepreferences *x) {
    // The window is built on first show and again after a close; otherwise the existing one is
    // brought forward. If building fails the pointer stays null, so a later call tries again.
    if (!x->patcher) make_window(x);
    if (!x->patcher) return nullptr;
    object_method(x->patcher, sym("vis"));
    if (x->viewer) object_attr_setobj(&x->viewer->b.b_ob, sym("owner"), &x->ob);
    // Picks up slot changes made since the last show, which matters most for controllers the
    // change listener does not serve.
    refresh(x);
    return nullptr;
}

// The window's patcher is going: forget it.
void forget_window(t_filepreferences *x) {
    if (!x->patcher) return;
    // Detaching comes first, while the pointer is still known, so that the patcher's later
    // messages no longer reach this controller.
    object_detach_byptr(x, x->patcher);
    x->patcher = nullptr;
    x->viewer = nullptr;
}

void *filepreferences_notify(t_filepreferences *x, t_symbol *, t_symbol *msg, void *sender,
                             void *) {
    if (!x->patcher || sender != x->patcher) return nullptr;
    // Either message will do. The first one clears the patcher pointer, so a second from the same
    // patcher fails the test above and clients hear "wclose" once.
    if (msg != sym("free") && msg != sym("willfree")) return nullptr;
    forget_window(x);
    object_notify(x, sym("wclose"), nullptr);
    return nullptr;
}

// Closes the window; the clients hear "wclose" (a project then rebuilds its search paths).
void *filepreferences_wclose(t_filepreferences *x) {
    // Kept in a local because forget_window clears the field. Forgetting before freeing keeps the
    // free from coming back through notify and sending a second "wclose".
    t_object *patcher = x->patcher;
    forget_window(x);
    if (patcher) object_free(patcher);
    object_notify(x, sym("wclose"), nullptr);
    return nullptr;
}

t_rowid selected_row(t_filepreferences *x) {
    // A result of 0 means no selection, which is unambiguous because row ids start at 1.
    return x->patcher ? dataviewbox_firstselected(x->patcher, x->viewer) : 0;
}

void *filepreferences_addpath(t_filepreferences *x) {
    pathslot_addslot(x->owner);
    // Refreshed directly, since the listener covers only the global window; a repeated refresh
    // does no harm.
    refresh(x);
    return nullptr;
}

void *filepreferences_removepath(t_filepreferences *x) {
    t_rowid row = selected_row(x);
    if (!row || pathslot_isreadonly(x->owner, slot_of(row))) return nullptr;
    pathslot_removeslot(x->owner, slot_of(row));
    // Rows stand for slot numbers, not particular paths: removing slot 2 of 5 drops row 5, not row
    // 2.
    refresh(x);
    return nullptr;
}

void *filepreferences_listpaths(t_filepreferences *x) {
    t_handle *text = pathslot_listpaths(x->owner);
    auto *editor = static_cast<t_object *>(object_new(sym("nobox"), sym("jed"), &x->ob, 0));
    if (editor) {
        object_method(editor, sym("settext"), text && text->h_data ? text->h_data : "",
                      sym("utf-8"));
        object_attr_setsym(editor, sym("title"), translation_hooks().gensym_tr("Path List"));
    }
    // The handle belongs to this method and is released whether or not the editor could be made,
    // after its text has been passed on.
    if (text) sysmem_freehandle(text);
    return nullptr;
}

void *filepreferences_revealinfinder(t_filepreferences *x) {
    t_rowid row = selected_row(x);
    t_symbol *path = row ? pathslot_getpath(x->owner, slot_of(row)) : nullptr;
    t_pathid folder = 0;
    char leaf[MAX_PATH_CHARS] = "";
    if (!path || path == sym("<none>") || path_frompathname(path->s_name, &folder, leaf) != 0)
        return nullptr;
    auto *ws = static_cast<t_object *>(object_new(sym("nobox"), sym("workspace")));
    if (!ws) return nullptr;
    // The folder id is widened to pointer size to suit the untyped argument list of object_method.
    object_method(ws, sym("revealinfinder"), static_cast<t_ptr_int>(folder), leaf);
    object_free(ws);
    return nullptr;
}

void *filepreferences_new(t_object *owner) {
    auto *x = static_cast<t_filepreferences *>(object_alloc(g_controller));
    if (!x) return nullptr;
    x->owner = owner;
    x->title = sym(kDefaultTitle);
    // Only the first controller without an owner becomes the one told of slot changes; a later one
    // does not replace it while it lives.
    if (!owner && !g_globalwindow) g_globalwindow = x;
    return x;
}

void filepreferences_free(t_filepreferences *x) {
    // Cleared first, so a slot change during teardown cannot reach a controller that is going
    // away. Unlike "wclose", freeing sends the clients nothing.
    if (g_globalwindow == x) g_globalwindow = nullptr;
    t_object *patcher = x->patcher;
    forget_window(x);
    if (patcher) object_free(patcher);
}

void define_controller() {
    t_class *c = class_new("filepreferences", as_method(filepreferences_new),
                           as_method(filepreferences_free), sizeof(t_filepreferences), nullptr,
                           ATOM_CCALL, 0);
    class_addmethod(c, as_method(filepreferences_vis), "vis", 0);
    class_addmethod(c, as_method(filepreferences_wclose), "wclose", 0);
    class_addmethod(c, as_method(filepreferences_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(filepreferences_addpath), "addpath", 0);
    class_addmethod(c, as_method(filepreferences_removepath), "removepath", 0);
    class_addmethod(c, as_method(filepreferences_listpaths), "listpaths", 0);
    class_addmethod(c, as_method(filepreferences_revealinfinder), "revealinfinder", 0);
    // With null accessors the attributes read and write the fields at their offsets. The title is
    // used when the window is built, so setting it does not rename a window already open.
    class_addattr(c, attr_offset_new("title", sym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_filepreferences, title)));
    class_addattr(c, attr_offset_new("owner", sym("object"), 0, nullptr, nullptr,
                                     offsetof(t_filepreferences, owner)));
    class_addattr(c, attr_offset_new("patcher", sym("object"), 0, nullptr, nullptr,
                                     offsetof(t_filepreferences, patcher)));
    class_register(sym("nobox"), c);
    g_controller = c;
}

} // namespace

void filepreferences_initclass() {
    // The controller class is stored last in its definition, so a second call finds it set and
    // registers nothing twice.
    if (g_controller) return;
    define_viewer();
    define_controller();
    for (const Column &c : kColumns)
        gensym(c.name);
    // Installed after both classes are registered; until a global controller has a window, the
    // listener finds no viewer and returns.
    pathslot_setlistener(slots_changed);
}
