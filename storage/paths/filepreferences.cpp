// file preferences: the window that lists the search-path slots, its controller
// "filepreferences" (namespace "nobox") and the box "fpviewer" that shows the slots in a data
// view with one row per slot.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/core/apphooks.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_atomtext.h"
#include "storage/paths/pathprefs.h"
#include "storage/storage_init.h"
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

// The last two numbers also size the viewer box in make_viewer, so the box and the window's
// rectangle stay in step when this changes.
constexpr double kWindowRect[4] = {200, 100, 585, 380};
constexpr const char *kDefaultTitle = "File Preferences";
constexpr const char *kClueName = "filepreferenceswindow";
constexpr t_atom_long kRecursiveFlag = 1;
constexpr long kBoxFlags = 0x43;

// The t_jbox must stay first, since the code casts between the new box's t_object pointer and
// t_fpviewer. The box makes and frees dv, while owner is a plain link set through the "owner"
// attribute.
struct t_fpviewer {
    t_jbox b;
    t_jdataview *dv;
    t_jrgba brgba;
    t_jrgba frgba;
    t_jrgba frgba2;
    double rowheight;
    t_object *owner; // the window controller
};

// patcher and viewer are set together by make_window and cleared together by forget_window. Either
// can be null, so methods check before use. viewer can be null while patcher is not, when the box
// could not be made.
struct t_filepreferences {
    t_object ob;
    t_object *patcher;
    t_object *owner;
    t_symbol *title;
    t_fpviewer *viewer;
};

// The name is the key the cell callbacks compare with, so a renamed column must be renamed there
// and in add_columns too.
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

// Null stands for the global slots, and is also the result while no controller has been set on the
// box. The cast holds because the "owner" attribute is given the controller's ob, its first
// member.
t_object *slot_owner(t_fpviewer *x) {
    auto *controller = reinterpret_cast<t_filepreferences *>(x->owner);
    return controller ? controller->owner : nullptr;
}

// Row ids are slot ids: fpviewer_refresh adds row n for slot n, counting from 1, so only the
// integer type changes here.
t_atom_long slot_of(t_rowid row) {
    return narrow_clamped<t_atom_long>(row);
}

// snprintf cuts long text and still ends it with a zero: with size 4, "12345" becomes "123". A
// null dest or a size below 1 writes nothing.
void copy_text(const char *text, char *dest, t_atom_long size) {
    if (dest && size > 0) std::snprintf(dest, static_cast<std::size_t>(size), "%s", text);
}

// The data view's client messages.

void fpviewer_getcelltext(t_fpviewer *x, t_symbol *colname, t_rowid row, char *dest,
                          t_atom_long size) {
    t_atom_long id = slot_of(row);
    t_object *owner = slot_owner(x);
    // Symbols are unique per string, so comparing pointers compares names. The "recursive" column
    // falls through to empty text, as its state is given by fpviewer_getcellvalue.
    if (colname == sym("slot"))
        copy_text(std::to_string(id).c_str(), dest, size);
    else if (colname == sym("name"))
        copy_text(pathslot_getname(owner, id)->s_name, dest, size);
    else if (colname == sym("path"))
        copy_text(pathslot_getpath(owner, id)->s_name, dest, size);
    else
        copy_text("", dest, size);
}

// count is in and out: it arrives as the room in value and leaves as the number of atoms written.
// Columns other than "recursive" answer 0.
void fpviewer_getcellvalue(t_fpviewer *x, t_symbol *colname, t_rowid row, t_atom_long *count,
                           t_atom *value) {
    t_atom_long id = slot_of(row);
    if (colname != sym("recursive") || !count || *count < 1 || !value) {
        if (count) *count = 0;
        return;
    }
    // Masking leaves just the checkbox state whatever other flags the slot has: flags 3 gives 1,
    // flags 2 gives 0.
    atom_setlong(value, pathslot_getflags(slot_owner(x), id) & kRecursiveFlag);
    *count = 1;
}

// The answer is a yes or no carried in a pointer: null for no, the box itself for yes. The slot
// number can't be edited in any row, and a read-only slot in no column.
void *fpviewer_getcelleditable(t_fpviewer *x, t_symbol *colname, t_rowid row) {
    t_atom_long id = slot_of(row);
    if (colname == sym("slot") || pathslot_isreadonly(slot_owner(x), id)) return nullptr;
    return x;
}

void fpviewer_setvalue(t_fpviewer *x, t_symbol *colname, t_rowid row, t_atom_long argc,
                       t_atom *argv) {
    t_atom_long id = slot_of(row);
    t_object *owner = slot_owner(x);
    // The read-only state is tested again here, so a "setvalue" that reaches the box without the
    // editable check still can't change such a slot.
    if (argc < 1 || !argv || pathslot_isreadonly(owner, id)) return;
    if (colname == sym("recursive")) {
        // Clears just the one bit and then sets it again if the box is ticked, so the slot's other
        // flags survive: 6 ticked becomes 7, and 7 unticked becomes 6.
        t_atom_long flags = pathslot_getflags(owner, id) & ~kRecursiveFlag;
        pathslot_setflags(owner, id, flags | (atom_getlong(argv) ? kRecursiveFlag : 0));
    } else if (atom_gettype(argv) == ATOM_SYM && colname == sym("name")) {
        pathslot_setname(owner, id, atom_getsym(argv));
    } else if (atom_gettype(argv) == ATOM_SYM && colname == sym("path")) {
        pathslot_setpath(owner, id, atom_getsym(argv));
    }
    // Redraws the row from the slot's stored state, even when the value was of the wrong type and
    // nothing was set.
    jdataview_redrawrow(x->dv, id);
}

// The column's own name is the clue text, under one shared headline. Either output may be null and
// is then skipped.
void fpviewer_columnclue(t_fpviewer *, t_symbol *colname, t_symbol **headline, t_symbol **text) {
    if (headline) *headline = sym(kClueName);
    if (text) *text = colname;
}

// The rows follow the number of slots in use.
void fpviewer_refresh(t_fpviewer *x) {
    // At most one of the two loops runs. With 3 rows and 5 slots, rows 4 and 5 are added; with 5
    // rows and 3 slots, row 5 and then row 4 go, so the ids stay 1 to want without gaps.
    t_atom_long want = pathslot_getprefsize(slot_owner(x));
    t_atom_long have = jdataview_getnumrows(x->dv);
    for (t_atom_long id = have + 1; id <= want; ++id)
        jdataview_addrow(x->dv, static_cast<t_rowid>(id));
    for (t_atom_long id = have; id > want; --id)
        jdataview_deleterow(x->dv, static_cast<t_rowid>(id));
    // With an equal count no row comes or goes, yet names, paths or flags may differ, so a redraw
    // is asked for.
    if (want == have) jdataview_redrawrow(x->dv, 0);
}

// Pairs with fpviewer_freepatcherview: the data view is shown in a patcher view when that view is
// made and taken out when it is freed, not when it is merely shown or hidden.
void *fpviewer_newpatcherview(t_fpviewer *x, t_object *view) {
    if (view) jdataview_patchervis(x->dv, view, &x->b.b_ob);
    return nullptr;
}

void *fpviewer_freepatcherview(t_fpviewer *x, t_object *view) {
    if (view) jdataview_patcherinvis(x->dv, view);
    return nullptr;
}

// Answers "patcherview_vis" and "patcherview_invis", which need no work here.
void *fpviewer_nothing(t_fpviewer *, t_object *) {
    return nullptr;
}

// A custom setter, so that a later change of the attribute also reaches the data view. The box
// keeps the fraction, but the data view gets whole numbers: 14.7 is passed on as 14.
t_errcode fpviewer_setrowheight(t_fpviewer *x, void *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv) return VEK_ERR_GENERIC;
    x->rowheight = atom_getfloat(argv);
    if (x->dv) jdataview_setheight(x->dv, static_cast<t_atom_long>(x->rowheight));
    return VEK_ERR_NONE;
}

void add_columns(t_fpviewer *x) {
    for (const Column &c : kColumns) {
        // A hideable column is added through the hidden variant and then made visible below, so it
        // starts out shown.
        t_jcolumn *col = c.hideable ? jdataview_addcolumn_hidden(x->dv, sym(c.name), nullptr)
                                    : jdataview_addcolumn(x->dv, sym(c.name), nullptr);
        if (!col) continue;
        jcolumn_setlabel(col, apphooks().gensym_tr(c.label));
        jcolumn_setwidth(col, c.width);
        jcolumn_setminwidth(col, c.minwidth);
        jcolumn_setmaxwidth(col, c.maxwidth);
        if (c.hideable) {
            jcolumn_sethideable(col, 1);
            jcolumn_setvisible(col, 1);
        }
        // The checkbox and the edited text both come back as "setvalue", which fpviewer_setvalue
        // tells apart by column. The "slot" column gets no message, as its number is fixed.
        if (std::strcmp(c.name, "recursive") == 0)
            jcolumn_setcheckbox(col, sym("setvalue"));
        else if (std::strcmp(c.name, "slot") != 0)
            jcolumn_setvaluemsg(col, sym("setvalue"), nullptr, nullptr);
    }
}

// The order matters: the data view must exist before the attributes are processed, as the row
// height setter uses it, and the box must be set up by jbox_new before jbox_ready ends the
// construction.
void *fpviewer_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_fpviewer *>(object_alloc(g_viewer));
    if (!x) return nullptr;
    // The defaults come first: the box dictionary's attributes replace them.
    x->brgba = {1, 1, 1, 1};
    x->frgba = {0.96, 0.96, 0.96, 1};
    x->frgba2 = {0.65, 0.67, 0.75, 1};
    x->rowheight = 14;
    x->dv = jdataview_new();
    jdataview_setclient(x->dv, &x->b.b_ob);
    jdataview_setcolumnheadercluemsg(x->dv, sym("columnclue"));
    add_columns(x);
    jbox_new(&x->b, kBoxFlags, argc, argv);
    x->b.b_firstin = &x->b.b_ob;
    auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv));
    if (d) attr_dictionary_process(x, d);
    // Height and colours are handed over after the dictionary was read, so the box's own values
    // count: make_viewer's "@rowheight 22." gives 22 here, not 14.
    jdataview_setheight(x->dv, static_cast<t_atom_long>(x->rowheight));
    jdataview_setrowcolor1(x->dv, &x->brgba);
    jdataview_setrowcolor2(x->dv, &x->frgba);
    jdataview_setselectcolor(x->dv, &x->frgba2);
    jbox_ready(&x->b);
    return x;
}

// The data view was made by this box in fpviewer_new, so it is freed here along with it.
void fpviewer_free(t_fpviewer *x) {
    jbox_free(&x->b);
    if (x->dv) object_free(x->dv);
}

void define_viewer() {
    t_class *c = class_new("fpviewer", as_method(fpviewer_new), as_method(fpviewer_free),
                           sizeof(t_fpviewer), nullptr, ATOM_LISTARGS, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY; // made from its box dictionary, which holds "#P"
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(fpviewer_getcelltext), "getcelltext", ATOM_CCALL, 0);
    class_addmethod(c, as_method(fpviewer_getcellvalue), "getcellvalue", ATOM_CCALL, 0);
    class_addmethod(c, as_method(fpviewer_getcelleditable), "getcelleditable", ATOM_CCALL, 0);
    class_addmethod(c, as_method(fpviewer_setvalue), "setvalue", ATOM_CCALL, 0);
    class_addmethod(c, as_method(fpviewer_columnclue), "columnclue", ATOM_CCALL, 0);
    class_addmethod(c, as_method(fpviewer_newpatcherview), "newpatcherview", ATOM_CCALL, 0);
    class_addmethod(c, as_method(fpviewer_freepatcherview), "freepatcherview", ATOM_CCALL, 0);
    for (const char *s : {"patcherview_vis", "patcherview_invis"})
        class_addmethod(c, as_method(fpviewer_nothing), s, ATOM_CCALL, 0);
    struct Rgba {
        const char *name;
        std::size_t offset;
        const char *defaults;
    };
    // These default strings repeat the values set in fpviewer_new, as does the "14" for rowheight
    // below; change both places together. Each colour is exposed as an array of four doubles at
    // the field's offset.
    const Rgba colours[] = {{"brgba", offsetof(t_fpviewer, brgba), "1. 1. 1. 1."},
                            {"frgba", offsetof(t_fpviewer, frgba), "0.96 0.96 0.96 1."},
                            {"frgba2", offsetof(t_fpviewer, frgba2), "0.65 0.67 0.75 1."}};
    for (const Rgba &r : colours) {
        class_addattr(c, attr_offset_array_new(r.name, sym("float64"), 4, 0, nullptr, nullptr, 0,
                                               static_cast<t_ptr_int>(r.offset)));
        class_attr_addattr_parse(c, r.name, "default", sym("float64"), 0, r.defaults);
        class_attr_addattr_parse(c, r.name, "style", sym("symbol"), 0, "rgba");
    }
    class_addattr(c, attr_offset_new("rowheight", sym("float64"), 0, nullptr,
                                     as_method(fpviewer_setrowheight),
                                     offsetof(t_fpviewer, rowheight)));
    class_attr_addattr_parse(c, "rowheight", "default", sym("float64"), 0, "14");
    // This attribute ties the box to its controller, and through slot_owner to the right set of
    // slots; make_viewer and filepreferences_vis set it.
    class_addattr(c, attr_offset_new("owner", sym("object"), 0, nullptr, nullptr,
                                     offsetof(t_fpviewer, owner)));
    class_register(sym("box"), c);
    g_viewer = c;
}

// The controller.

void slots_changed() {
    // Reaches just the global window, and only while its viewer exists. Controllers with an owner
    // refresh themselves after their own add and remove.
    if (g_globalwindow && g_globalwindow->viewer) fpviewer_refresh(g_globalwindow->viewer);
}

// The result goes into attribute text that is split at spaces, so a name such as My Font must be
// quoted to stay one value. Null gives an empty string.
std::string quoted_if_spaced(const char *text) {
    std::string s = text ? text : "";
    return s.find(' ') == std::string::npos ? s : "\"" + s + "\"";
}

void make_viewer(t_filepreferences *x) {
    double size[2] = {kWindowRect[2], kWindowRect[3]};
    std::string font = quoted_if_spaced(jfont_getsystemfontname());
    t_object *box =
        newobject_sprintf(x->patcher,
                          "@vekclass fpviewer @patching_rect %.6f %.6f %.6f %.6f @fontname %s"
                          "\t\t@fontsize 14. @rowheight 22.",
                          0.0, 0.0, size[0], size[1], font.c_str());
    // On failure viewer stays null and the window remains without a list; the methods that need
    // the viewer test for it.
    if (!box) {
        object_error(&x->ob, "could not make fpviewer");
        return;
    }
    x->viewer = reinterpret_cast<t_fpviewer *>(box);
    object_attr_setobj(box, sym("owner"), &x->ob);
}

// Leaves patcher null when the dictionary or the patcher can't be made, which filepreferences_vis
// reads as failure.
void make_window(t_filepreferences *x) {
    std::string title = quoted_if_spaced(x->title->s_name);
    t_dictionary *d = dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 "
        "@toolbarid filepreferenceswindow",
        kWindowRect[0], kWindowRect[1], kWindowRect[2], kWindowRect[3], title.c_str(), 1.0, 1.0,
        1.0, 1.0);
    if (!d) return;
    t_atom holder;
    atom_setobj(&holder, d);
    x->patcher =
        static_cast<t_object *>(object_new_typed(sym("nobox"), sym("jpatcher"), 1, &holder));
    // The dictionary was needed only as the argument for the new patcher, and is freed whether or
    // not that succeeded.
    object_free(d);
    if (!x->patcher) return;
    object_attr_setlong(x->patcher, sym("locked"), 1);
    object_attr_setlong(x->patcher, sym("enablehscroll"), 0);
    object_attr_setlong(x->patcher, sym("enablevscroll"), 0);
    // The controller must be attached to the patcher to hear in filepreferences_notify that it is
    // going. If the combined call fails, the patcher is registered under a unique name first and
    // then attached.
    if (object_attach_byptr_register(x, x->patcher, sym("nobox")) != VEK_ERR_NONE) {
        object_register(sym("nobox"), symbol_unique(), x->patcher);
        object_attach_byptr(x, x->patcher);
    }
    make_viewer(x);
}

// Without an open window this does nothing, so slots can be changed while it is closed; the rows
// are brought up to date at the next "vis".
void refresh(t_filepreferences *x) {
    if (x->viewer) fpviewer_refresh(x->viewer);
}

void *filepreferences_vis(t_filepreferences *x) {
    if (!x->patcher) make_window(x);
    if (!x->patcher) return nullptr;
    object_method(x->patcher, sym("vis"));
    // The owner must be set before the refresh, because the refresh finds the slots to count
    // through it.
    if (x->viewer) object_attr_setobj(&x->viewer->b.b_ob, sym("owner"), &x->ob);
    refresh(x);
    return nullptr;
}

// The window's patcher is going: forget it.
void forget_window(t_filepreferences *x) {
    if (!x->patcher) return;
    // Detaching comes first, while the pointer is still known. The viewer is a box inside the
    // patcher and goes with it, so its pointer is dropped too. Callers that want to free the
    // patcher must copy the pointer beforehand.
    object_detach_byptr(x, x->patcher);
    x->patcher = nullptr;
    x->viewer = nullptr;
}

void *filepreferences_notify(t_filepreferences *x, t_symbol *, t_symbol *msg, void *sender,
                             void *) {
    // Both "willfree" and "free" are accepted, but the first one clears patcher, so a second stops
    // here and the clients hear "wclose" once. The patcher is already being freed, so it is not
    // freed here.
    if (!x->patcher || sender != x->patcher) return nullptr;
    if (msg != sym("free") && msg != sym("willfree")) return nullptr;
    forget_window(x);
    object_notify(x, sym("wclose"), nullptr);
    return nullptr;
}

// Closes the window; the clients hear "wclose" (a project then rebuilds its search paths).
void *filepreferences_wclose(t_filepreferences *x) {
    // The patcher is forgotten before it is freed, so its free messages don't come back through
    // filepreferences_notify and send a second "wclose".
    t_object *patcher = x->patcher;
    forget_window(x);
    if (patcher) object_free(patcher);
    object_notify(x, sym("wclose"), nullptr);
    return nullptr;
}

// Returns 0 for no selection, which can't be mistaken for a slot since rows count from 1. With
// several rows selected, just the first in the returned array is used; the array is freed here.
t_rowid selected_row(t_filepreferences *x) {
    if (!x->viewer || !x->patcher) return 0;
    t_object *view = object_attr_getobj(x->patcher, sym("firstview"));
    t_rowid *rows = view ? jdataview_getselectedrowsforview(view, x->viewer->dv) : nullptr;
    t_rowid first = rows ? rows[0] : 0;
    if (rows) sysmem_freeptr(rows);
    return first;
}

void *filepreferences_addpath(t_filepreferences *x) {
    pathslot_addslot(x->owner);
    refresh(x);
    return nullptr;
}

void *filepreferences_removepath(t_filepreferences *x) {
    t_rowid row = selected_row(x);
    // The test for 0 must come first, so that no slot is looked up without a selection.
    if (!row || pathslot_isreadonly(x->owner, slot_of(row))) return nullptr;
    pathslot_removeslot(x->owner, slot_of(row));
    refresh(x);
    return nullptr;
}

// The handle belongs to this method and is freed even when no editor could be made. A null handle
// or empty data shows as empty text.
void *filepreferences_listpaths(t_filepreferences *x) {
    t_handle *text = pathslot_listpaths(x->owner);
    auto *editor = static_cast<t_object *>(object_new(sym("nobox"), sym("jed"), &x->ob, 0));
    if (editor) {
        object_method(editor, sym("settext"), text && text->h_data ? text->h_data : "",
                      sym("utf-8"));
        object_attr_setsym(editor, sym("title"), apphooks().gensym_tr("Path List"));
    }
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
    object_method(ws, sym("revealinfinder"), static_cast<t_ptr_int>(folder), leaf);
    object_free(ws);
    return nullptr;
}

// The window is not made here but at the first "vis". A null owner means the global slots, and the
// first such controller becomes the one told of their changes; later ones don't replace it.
void *filepreferences_new(t_object *owner) {
    auto *x = static_cast<t_filepreferences *>(object_alloc(g_controller));
    if (!x) return nullptr;
    x->owner = owner;
    x->title = sym(kDefaultTitle);
    if (!owner && !g_globalwindow) g_globalwindow = x;
    return x;
}

void filepreferences_free(t_filepreferences *x) {
    // Cleared first, so that slots_changed can't reach a controller that is being freed. Unlike
    // filepreferences_wclose, this sends no "wclose".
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
    // g_controller is set at the end of define_controller, so a second call returns here and
    // registers nothing twice.
    if (g_controller) return;
    define_viewer();
    define_controller();
    for (const Column &c : kColumns)
        gensym(c.name);
    pathslot_setlistener(slots_changed);
}
