// conflicts editor: the box "rcviewer" that answers its data view for the rows of a collective's
// conflicts, the editor "resolveconflicts" with its window and commands, and the window
// rectangle record "rcpreferences".
#include "ui/resolveconflicts/resolveconflicts.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/host/servicehooks.h"
#include "storage/servicehooks.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "storage/collectives/xpcoll.h"
#include "ui/dataview/dataviewbox.h"
#include "ui/dataview/jdataview.h"
#include "vek_atom.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_atomtext.h"
#include "vek_dictionary.h"
#include "vek_fileformat.h"
#include "vek_jbox.h"
#include "vek_jdataview.h"
#include "vek_jfont.h"
#include "vek_jpatcher.h"
#include "vek_loading.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_strings.h"
#include "vek_symbol.h"
#include "vek_sysinfo.h"
#include "vek_sysmem.h"

namespace {

// Lets a user choose, for each conflict of a patcher's collective, between the device version and
// the disk version. An editor object, stored on the patcher under a key, owns a window with an
// "rcviewer" box and holds a reference to the collective. The data view asks the box for texts,
// menus and values, and each answer is read afresh from the collective through the box's owner
// pointer, so no copy of a conflict is kept. Row ids are conflict numbers counted from 1. The
// window's rectangle outlives the editor in a record on the patcher. Opening again reuses the
// stored editor, takes the patcher's current collective and matches the rows to it.
constexpr t_atom_long kMenuKind = 5;
constexpr t_atom_long kMenuOptions = 5;
constexpr t_atom_long kEmphasised = 1;
// The entries are no action, device and disk, in that order. rcviewer_getcellmenu fills exactly
// this many atoms, and rcviewer_actionofindex and rcviewer_indexofaction rely on the same order.
constexpr t_atom_long kMenuEntries = 3;
constexpr t_atom_long kEditorEntryFlags = 1; // the extras never free the editor
constexpr t_atom_long kLoadArgs = 10;
constexpr t_atom_ulong kKilobyte = 1024;
constexpr t_atom_ulong kMegabyte = 1048576;
constexpr t_fourcc kBundleType = VEK_FOURCC('i', 'L', 'a', 'X');
constexpr t_jrgba kUnresolvedColour{1, 0, 0, 1};

using t_rcviewer = t_dataviewbox;

// The object header must stay first: the viewer's owner pointer is a pointer to ob and is cast
// back to the whole editor.
struct t_resolveconflicts {
    t_object ob;
    t_object *window;
    t_rcviewer *viewer;
    t_object *patcher;
    t_xpcoll *collective; // referenced while held
};

struct t_rcpreferences {
    t_object ob;
    t_rect rect;
};

struct Column {
    const char *name;
    const char *label;
    t_atom_long width, maxwidth;
};

// The names are the keys the cell functions compare with, so renaming one here needs the same
// change there; the labels go through translation.
constexpr Column kColumns[] = {{"name", "Name", 200, 450},
                               {"device", "Device Version", 160, 250},
                               {"action", "Action", 140, 250},
                               {"disk", "Disk Version", 160, 250}};
constexpr t_atom_long kColumnMinWidth = 35;

t_class *g_viewer = nullptr;
t_class *g_editor = nullptr;
t_class *g_prefs = nullptr;

t_symbol *sym(const char *s) {
    return gensym(s);
}

t_symbol *editor_key() {
    return sym("resolveconflicts_editor");
}

t_symbol *prefs_key() {
    return sym("resolveconflicts_editor_prefs");
}

const char *tr(const char *text) {
    // A text without a translation is used as it stands, so callers never get null.
    t_symbol *s = translation_hooks().gensym_tr(text);
    return s ? s->s_name : text;
}

// The format's translation with its one conversion ("ld" or "s") replaced by the value. A
// translation that takes other values than the format is not used: it never decides what is
// read.
std::string fill_in(const char *format, const char *conversion, const std::string &value) {
    const std::size_t length = std::strlen(conversion);
    // The translation is tried first, then the format itself. With "ld" and the value "5", " - %ld
    // KB" gives " - 5 KB"; a translation with "%s" in that place is given up and the format is
    // used.
    for (const char *text : {tr(format), format}) {
        std::string out;
        int found = 0;
        bool wrong = false;
        for (const char *p = text; *p && !wrong; ++p) {
            if (*p != '%') {
                out += *p;
            } else if (p[1] == '%') {
                // A doubled percent sign stands for one character and does not count as a
                // conversion.
                out += '%';
                ++p;
            } else if (std::strncmp(p + 1, conversion, length) == 0) {
                out += value;
                ++found;
                // p stands on the percent sign, so this moves it to the conversion's last
                // character and the loop steps past it.
                p += length;
            } else {
                wrong = true;
            }
        }
        // The conversion must occur exactly once; a text that dropped or repeated it is passed
        // over like one with a foreign conversion.
        if (!wrong && found == 1) return out;
    }
    // When neither text fits, the bare value is still shown.
    return value;
}

std::string with_long(const char *format, t_atom_ulong n) {
    return fill_in(format, "ld", std::to_string(n));
}

std::string with_text(const char *format, const char *inner) {
    return fill_in(format, "s", inner);
}

std::string left_arrow(const std::string &text) {
    return "\u2190 " + text;
}

std::string right_arrow(const std::string &text) {
    return text + " \u2192";
}

void copy_text(const std::string &text, char *dest, t_atom_long size) {
    // The text is cut to fit and always terminated: a size of 8 keeps at most 7 characters. A null
    // buffer or a size of 0 is left alone.
    if (dest && size > 0) std::snprintf(dest, static_cast<std::size_t>(size), "%s", text.c_str());
}

// Rows.

t_resolveconflicts *editor_of(t_rcviewer *x) {
    return reinterpret_cast<t_resolveconflicts *>(x->owner);
}

t_xpcentry *entry_of(t_rcviewer *x, t_rowid row) {
    // The row id is passed on unchanged as the conflict number. A viewer without an owner, or an
    // editor without a collective, has no entries, so its cells come out empty instead of failing.
    t_resolveconflicts *editor = editor_of(x);
    return editor && editor->collective
               ? xpcoll_getconflict(editor->collective, static_cast<t_atom_long>(row))
               : nullptr;
}

bool info_of(t_rcviewer *x, t_rowid row, t_xpcentryinfo *info) {
    t_xpcentry *e = entry_of(x, row);
    // On false the info keeps what the caller put in it, which is why callers start from a zeroed
    // one.
    if (!e) return false;
    xpcentry_getinfo(e, info);
    return true;
}

bool unresolved(t_atom_long action) {
    // Any value besides the two choices counts as unresolved, in step with action_text and with
    // rcviewer_indexofaction, which gives it index 0.
    return action != XPCENTRY_MERGE_USECOLLECTIVE && action != XPCENTRY_MERGE_USEDISK;
}

std::string action_text(t_atom_long action) {
    if (action == XPCENTRY_MERGE_USECOLLECTIVE) return left_arrow(tr("Use Device Version"));
    if (action == XPCENTRY_MERGE_USEDISK) return right_arrow(tr("Use Disk Version"));
    return tr("Choose...");
}

// "rcviewer": the data view's client.

void rcviewer_getcelltext(t_rcviewer *x, t_symbol *colname, t_rowid row, char *dest,
                          t_atom_long size) {
    t_xpcentryinfo e{};
    // A row whose conflict is no longer there shows empty cells; a column name that matches none
    // of those below also gives an empty text.
    if (!info_of(x, row, &e)) return copy_text("", dest, size);
    std::string text;
    if (colname == sym("name"))
        text = e.filename ? e.filename->s_name : "";
    else if (colname == sym("device"))
        text = rcviewer_dateandsize(e.date, e.size, e.type);
    else if (colname == sym("disk"))
        text = rcviewer_dateandsize(e.diskdate, static_cast<t_atom_ulong>(e.disksize), e.type);
    else if (colname == sym("action"))
        text = action_text(e.mergeaction);
    copy_text(text, dest, size);
}

void rcviewer_getcellmenu(t_rcviewer *x, t_symbol *colname, t_rowid row, t_atom_long *count,
                          t_atom **atoms, char **enable) {
    // The outputs are cleared before any test, so each early return reads as "no menu".
    if (count) *count = 0;
    if (atoms) *atoms = nullptr;
    if (enable) *enable = nullptr;
    t_xpcentryinfo e{};
    if (!count || !atoms || colname != sym("action") || !info_of(x, row, &e)) return;
    // The array is handed to the caller through atoms and is not freed here.
    auto *list = static_cast<t_atom *>(sysmem_newptr(kMenuEntries * sizeof(t_atom)));
    if (!list) return;
    // The hints compare the two dates: with a device date of 500 and a disk date of 300 the device
    // entry says "Newer" and the disk entry "Older".
    const char *device = e.date > e.diskdate ? tr("Newer") : tr("Older");
    const char *disk = e.diskdate > e.date ? tr("Newer") : tr("Older");
    atom_setsym(list, sym(tr("No Action")));
    atom_setsym(list + 1, sym(left_arrow(with_text("Use (%s) Device Version", device)).c_str()));
    atom_setsym(list + 2, sym(right_arrow(with_text("Use (%s) Disk Version", disk)).c_str()));
    *atoms = list;
    *count = kMenuEntries;
    // The menu stands without the enable array, so a caller that wants none, or a failed
    // allocation below, still gets the three entries. Each byte set to 1 belongs to one entry.
    if (!enable) return;
    *enable = static_cast<char *>(sysmem_newptr(kMenuEntries));
    if (*enable) std::memset(*enable, 1, kMenuEntries);
}

void rcviewer_getcellvalue(t_rcviewer *x, t_symbol *colname, t_rowid row, t_atom_long *count,
                           t_atom *value) {
    t_xpcentryinfo e{};
    // count comes in as the room in value and goes out as the number of atoms written; a column
    // other than "action", no room or a missing conflict gives 0.
    if (colname != sym("action") || !count || *count < 1 || !value || !info_of(x, row, &e)) {
        if (count) *count = 0;
        return;
    }
    atom_setlong(value, rcviewer_indexofaction(e.mergeaction));
    *count = 1;
}

void rcviewer_action_setvalue(t_rcviewer *x, t_symbol *, t_rowid row, t_atom_long count,
                              t_atom *atoms) {
    t_xpcentry *e = entry_of(x, row);
    // The value is the chosen menu index: 2 becomes the disk action, while 3 or an empty value
    // becomes -1 and changes nothing. The action codes themselves must not be negative, or the
    // test below would refuse them.
    t_atom_long action = count > 0 && atoms ? rcviewer_actionofindex(atom_getlong(atoms)) : -1;
    if (!e || action < 0) return;
    xpcentry_setmergeaction(e, action);
    // The choice is stored in the collective's entry, so one redraw is enough for the row to read
    // its new text and colour.
    jdataview_redrawrow(x->dv, row);
}

void rcviewer_action_rowcomponent(t_rcviewer *, t_symbol *, t_rowid, t_atom_long *kind,
                                  t_atom_long *options) {
    if (kind) *kind = kMenuKind;
    if (options) *options = kMenuOptions;
}

bool shows_unresolved(t_rcviewer *x, t_symbol *colname, t_rowid row) {
    t_xpcentryinfo e{};
    // The colour and the style both rest on this test, so the two marks appear and vanish
    // together, and only in the action column.
    return colname == sym("action") && info_of(x, row, &e) && unresolved(e.mergeaction);
}

void rcviewer_getcelltextcolor(t_rcviewer *x, t_symbol *colname, t_rowid row, t_jrgba *colour) {
    if (colour && shows_unresolved(x, colname, row)) *colour = kUnresolvedColour;
}

void rcviewer_getcelltextstyle(t_rcviewer *x, t_symbol *colname, t_rowid row, t_atom_long *style,
                               t_atom_long *) {
    if (style && shows_unresolved(x, colname, row)) *style = kEmphasised;
}

// Brings up the patcher of the file: an open window of it, else the file loaded.
void bring_up(t_symbol *name, short path, t_fourcc type) {
    // The searches run from cheapest to dearest: an open patcher window, another window of that
    // file, and only then a load, so a file already open is not opened twice. If the load gives
    // nothing, nothing is shown.
    t_object *p = jpatcher_findwindowbyfile(name, path);
    if (!p) p = window_hooks().jwind_findbyfilename(name->s_name, path);
    if (!p) {
        t_atom args[kLoadArgs];
        crosshatch(args);
        char file[MAX_PATH_CHARS];
        strncpy_zero(file, name->s_name, sizeof file);
        short err = 0;
        p = fileload_extended(file, path, type, kLoadArgs, args, &err);
    }
    if (p) object_method(p, sym("vis"));
}

void rcviewer_doubleclick(t_rcviewer *x, t_symbol *colname, t_rowid row) {
    t_xpcentryinfo e{};
    if (!info_of(x, row, &e) || !e.filename) return;
    // The two columns open different copies of the same file name: the device column the one at
    // vol, the disk column the one at diskpath. Only the disk copy joins the recent files, and a
    // conflict without a disk path opens nothing there.
    if (colname == sym("device")) {
        bring_up(e.filename, e.vol, e.type);
    } else if (colname == sym("disk") && e.diskpath) {
        bring_up(e.filename, e.diskpath, e.type);
        openedfile_hooks().recent_add(e.filename->s_name, e.diskpath, e.type, 0);
    }
}

void *rcviewer_notify(t_rcviewer *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    return reinterpret_cast<void *>(
        static_cast<t_ptr_int>(jbox_notify(&x->b, s, msg, sender, data)));
}

// One row per conflict: rows are added or taken from the end, or all redrawn when the count
// stays.
void rcviewer_refresh(t_rcviewer *x) {
    t_resolveconflicts *editor = editor_of(x);
    t_atom_long want = 0;
    if (editor && editor->collective)
        want = narrow_clamped<t_atom_long>(
            reinterpret_cast<t_ptr_int>(object_method(editor->collective, sym("numconflicts"))));
    t_atom_long have = jdataview_getnumrows(x->dv);
    // With 3 rows and 5 conflicts this adds rows 4 and 5; with 4 rows and 2 conflicts the loop
    // below removes 4 and then 3. Ids therefore stay an unbroken run from 1, as entry_of needs.
    for (t_atom_long id = have + 1; id <= want; ++id) {
        jdataview_addrow(x->dv, static_cast<t_rowid>(id));
        jdataview_showrow(x->dv, static_cast<t_rowid>(id));
    }
    for (t_atom_long id = have; id > want; --id)
        jdataview_deleterow(x->dv, static_cast<t_rowid>(id));
    // Row 0 is no conflict's id; it stands for all rows here. The redraw is needed because the
    // entries behind the same ids may have changed.
    if (want == have) jdataview_redrawrow(x->dv, 0);
    // The rows are sorted by what their cells say, which may differ after any of the three cases.
    jdataview_resort(x->dv);
}

void add_columns(t_jdataview *dv) {
    for (const Column &c : kColumns) {
        t_jcolumn *col = jdataview_addcolumn(dv, sym(c.name), nullptr);
        if (!col) continue;
        jcolumn_setlabel(col, translation_hooks().gensym_tr(c.label));
        jcolumn_setwidth(col, c.width);
        jcolumn_setminwidth(col, kColumnMinWidth);
        jcolumn_setmaxwidth(col, c.maxwidth);
        jcolumn_sethideable(col, 1);
        // The other columns only show text; what follows makes the action column a menu with marks
        // for unresolved rows.
        if (std::strcmp(c.name, "action") != 0) continue;
        // These message names must match the ones define_viewer registers, since the view reaches
        // the functions by name.
        jcolumn_setrowcomponentmsg(col, sym("action_rowcomponent"));
        jcolumn_setvaluemsg(col, sym("action_setvalue"), nullptr, nullptr);
        col->celltextcolormsg = sym("getcelltextcolor");
        jcolumn_setcelltextstylemsg(col, sym("getcelltextstyle"));
    }
}

void *rcviewer_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_rcviewer *>(object_alloc(g_viewer));
    if (!x) return nullptr;
    // The data view is made here and must exist before add_columns uses it; a box that could not
    // get one is freed at once.
    if (!dataviewbox_begin(x)) {
        object_free(x);
        return nullptr;
    }
    // Columns come before dataviewbox_end, which applies the creation atoms to a box that already
    // has them.
    add_columns(x->dv);
    dataviewbox_end(x, argc, argv);
    return x;
}

void define_viewer() {
    t_class *c = class_new("rcviewer", as_method(rcviewer_new), as_method(dataviewbox_free),
                           sizeof(t_rcviewer), nullptr, ATOM_LISTARGS, 0);
    dataviewbox_initclass(c);
    const struct {
        method fn;
        const char *name;
    } methods[] = {
        {as_method(rcviewer_getcelltext), "getcelltext"},
        {as_method(rcviewer_getcellmenu), "getcellmenu"},
        {as_method(rcviewer_getcellvalue), "getcellvalue"},
        {as_method(rcviewer_action_setvalue), "action_setvalue"},
        {as_method(rcviewer_action_rowcomponent), "action_rowcomponent"},
        {as_method(rcviewer_getcelltextcolor), "getcelltextcolor"},
        {as_method(rcviewer_getcelltextstyle), "getcelltextstyle"},
        {as_method(rcviewer_doubleclick), "doubleclick"},
        {as_method(rcviewer_notify), "notify"},
    };
    for (const auto &m : methods)
        class_addmethod(c, m.fn, m.name, ATOM_CCALL, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", sym("float64"), 0, "0. 0. 200. 200.");
    class_register(sym("box"), c);
    g_viewer = c;
}

// "rcpreferences": the window's last rectangle.

void define_prefs() {
    t_class *c = class_new("rcpreferences", nullptr, nullptr, sizeof(t_rcpreferences), nullptr, 0);
    class_addattr(c, attr_offset_array_new("rect", sym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_rcpreferences, rect)));
    class_register(sym("nobox"), c);
    g_prefs = c;
}

t_rect kept_rect(t_object *patcher) {
    t_object *prefs = nullptr;
    // The class name is checked before the cast, since whatever is stored under the key is read as
    // a t_rcpreferences.
    if (object_obex_lookup(patcher, prefs_key(), &prefs) == 0 && prefs &&
        object_classname(prefs) == sym("rcpreferences"))
        return reinterpret_cast<t_rcpreferences *>(prefs)->rect;
    // Without a kept record the window opens at the default rectangle.
    return {kResolveConflictsRect[0], kResolveConflictsRect[1], kResolveConflictsRect[2],
            kResolveConflictsRect[3]};
}

void keep_rect(t_object *patcher, const t_rect &rect) {
    // The new record is made before the old one is touched, so a failed allocation keeps the
    // earlier rectangle.
    auto *prefs = static_cast<t_rcpreferences *>(object_alloc(g_prefs));
    if (!prefs) return;
    prefs->rect = rect;
    t_object *old = nullptr;
    if (object_obex_lookup(patcher, prefs_key(), &old) == 0 && old) {
        // The entry is taken off the patcher before the record is freed, so the patcher never
        // holds a pointer to a freed object.
        object_obex_chuck(patcher, prefs_key());
        object_free(old);
    }
    // The patcher takes the record over only when the store succeeds; otherwise it is still ours
    // to free.
    if (object_obex_store(patcher, prefs_key(), &prefs->ob) != 0) object_free(prefs);
}

// "resolveconflicts": the editor.

void attach(t_resolveconflicts *x, t_object *to) {
    dataviewbox_attach(&x->ob, to);
}

void refresh(t_resolveconflicts *x) {
    if (x->viewer) rcviewer_refresh(x->viewer);
}

void make_viewer(t_resolveconflicts *x) {
    double rect[4] = {0, 0, 0, 0};
    // Only the width and height are used: the box starts at 0, 0 and fills the window.
    object_attr_getdouble_array(x->window, sym("rect"), 4, rect);
    t_object *box = newobject_sprintf(x->window,
                                      "@vekclass rcviewer @patching_rect %.6f %.6f %.6f %.6f "
                                      "@fontname %s \t\t@fontsize 14. @rowheight 22.",
                                      0.0, 0.0, rect[2], rect[3], dataviewbox_fonttext());
    if (!box) {
        object_error(&x->ob, "could not make rcviewer");
        return;
    }
    x->viewer = reinterpret_cast<t_rcviewer *>(box);
    // The owner is how the box finds the collective, so it has to be set before a refresh adds
    // rows that ask for their texts.
    x->viewer->owner = &x->ob;
    attach(x, box);
}

t_symbol *window_title(t_object *patcher) {
    t_symbol *name = object_attr_getsym(patcher, sym("name"));
    // A patcher named "demo" gives "demo Conflicts"; one without a name gives just the second word
    // with its leading space.
    std::string title = std::string(name ? name->s_name : "") + " Conflicts";
    return sym(title.c_str());
}

void make_window(t_resolveconflicts *x) {
    // The rectangle kept when an earlier editor's window closed wins over the default.
    t_rect r = kept_rect(x->patcher);
    const double rect[4] = {r.x, r.y, r.width, r.height};
    x->window =
        dataviewbox_window(&x->ob, rect, window_title(x->patcher), "resolveconflictswindow");
    if (x->window) make_viewer(x);
}

void hold_collective(t_resolveconflicts *x) {
    auto *coll = reinterpret_cast<t_xpcoll *>(object_attr_getobj(x->patcher, sym("collective")));
    // The same collective returns early, so the editor holds one reference however often this
    // runs.
    if (coll == x->collective) return;
    // The new collective is referenced before the old one is let go, so neither can vanish in
    // between. A patcher that has none now leaves the editor with null.
    if (coll) xpcoll_reference(coll);
    if (x->collective) xpcoll_dereference(x->collective);
    x->collective = coll;
}

void *editor_new(t_object *patcher) {
    auto *x = static_cast<t_resolveconflicts *>(object_alloc(g_editor));
    if (!x) return nullptr;
    // The patcher must be set first, since both the collective and the window's place and title
    // are read from it.
    x->patcher = patcher;
    attach(x, patcher);
    hold_collective(x);
    make_window(x);
    return x;
}

// Detaches from everything and frees the window (when it is not the one going).
void editor_free(t_resolveconflicts *x) {
    if (x->patcher) {
        t_object *stored = nullptr;
        // The entry is removed only if it is this editor, so freeing one that was never stored
        // leaves another's entry in place.
        if (object_obex_lookup(x->patcher, editor_key(), &stored) == 0 && stored == &x->ob)
            object_obex_chuck(x->patcher, editor_key());
        object_detach_byptr(x, x->patcher);
    }
    if (x->viewer) {
        object_detach_byptr(x, x->viewer);
        // The box can outlive the editor for a moment while the window is freed; without an owner
        // its cells answer empty instead of reading a freed editor.
        x->viewer->owner = nullptr;
    }
    if (x->window) {
        // Detaching comes before the free: otherwise the window's own notice would reach
        // editor_notify and free this editor a second time.
        object_detach_byptr(x, x->window);
        object_free(x->window);
    }
    if (x->collective) xpcoll_dereference(x->collective);
    x->window = nullptr;
    x->viewer = nullptr;
    x->collective = nullptr;
}

bool is_going(t_symbol *msg) {
    return msg == sym("willfree") || msg == sym("free");
}

void *editor_notify(t_resolveconflicts *x, t_symbol *, t_symbol *msg, void *sender, void *) {
    if (!is_going(msg)) return nullptr;
    if (x->window && sender == x->window) {
        // The defaults are filled in first, so the record has usable numbers even if the attribute
        // gives none.
        double rect[4] = {kResolveConflictsRect[0], kResolveConflictsRect[1],
                          kResolveConflictsRect[2], kResolveConflictsRect[3]};
        object_attr_getdouble_array(x->window, sym("rect"), 4, rect);
        // The window is still readable at this point, which makes it the last chance to keep its
        // rectangle for the next open.
        if (x->patcher) keep_rect(x->patcher, {rect[0], rect[1], rect[2], rect[3]});
        // The window frees its box and itself.
        object_detach_byptr(x, x->window);
        if (x->viewer) object_detach_byptr(x, x->viewer);
        // With both pointers null editor_free skips the window that is already going; only the
        // patcher and the collective are left for it to release.
        x->window = nullptr;
        x->viewer = nullptr;
        object_free(x);
    } else if (x->patcher && sender == x->patcher) {
        // Here the window is still open, so editor_free closes it along with the editor. x must
        // not be used after this call.
        object_free(x);
    } else if (x->viewer && sender == x->viewer) {
        // A box that goes alone takes nothing with it; the editor stays and refresh does nothing
        // from then on.
        x->viewer = nullptr;
    }
    return nullptr;
}

void *editor_updatecommand(t_resolveconflicts *x, t_symbol *command, t_atom_long *state) {
    return object_updatecommand(&x->ob, command, state);
}

t_rowid first_selected(t_resolveconflicts *x) {
    return dataviewbox_firstselected(x->window, x->viewer);
}

// An enabler, as the runtime calls it (the object and the command): non-null when a row is
// selected.
void *enable_reveal(t_resolveconflicts *x, t_symbol *) {
    // The editor itself serves as the non-null answer; row 0 means that nothing is selected.
    return first_selected(x) ? x : nullptr;
}

void *cmd_revealinfinder(t_resolveconflicts *x) {
    t_rowid row = first_selected(x);
    t_xpcentryinfo e{};
    // The selection is checked again because the command can arrive without its enabler having
    // been asked.
    if (!row || !info_of(x->viewer, row, &e) || !e.filename) return nullptr;
    auto *ws = static_cast<t_object *>(object_new(sym("nobox"), sym("workspace")));
    if (!ws) return nullptr;
    // The disk copy is the one revealed, by its path and name; the workspace object exists just
    // for this one message.
    object_method(ws, sym("revealinfinder"), static_cast<t_ptr_int>(e.diskpath),
                  e.filename->s_name);
    object_free(ws);
    return nullptr;
}

void *cmd_listconflicts(t_resolveconflicts *x) {
    if (!x->collective) return nullptr;
    object_method(x->collective, sym("numconflicts"));
    // Conflict numbers start at 1, and the first number without an entry ends the list, so no
    // count is needed.
    for (t_atom_long n = 1;; ++n) {
        t_xpcentry *entry = xpcoll_getconflict(x->collective, n);
        if (!entry) break;
        t_xpcentryinfo e{};
        xpcentry_getinfo(entry, &e);
        post("conflict %ld: %s: device (%s), disk (%s)", static_cast<long>(n),
             e.filename ? e.filename->s_name : "",
             rcviewer_dateandsize(e.date, e.size, e.type).c_str(),
             rcviewer_dateandsize(e.diskdate, static_cast<t_atom_ulong>(e.disksize), e.type)
                 .c_str());
    }
    return nullptr;
}

void *cmd_refreshconflicts(t_resolveconflicts *x) {
    // Rereads the conflicts of the collective already held; taking another one from the patcher
    // happens in resolveconflicts_open.
    refresh(x);
    return nullptr;
}

void define_editor() {
    t_class *c = class_new("resolveconflicts", as_method(editor_new), as_method(editor_free),
                           sizeof(t_resolveconflicts), nullptr, ATOM_CCALL, 0);
    class_addmethod(c, as_method(editor_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(editor_updatecommand), "updatecommand", ATOM_CCALL, 0);
    class_addcommand(c, as_method(cmd_revealinfinder), as_method(enable_reveal), nullptr,
                     "revealinfinder");
    class_addcommand(c, as_method(cmd_listconflicts), nullptr, nullptr, "listconflicts");
    class_addcommand(c, as_method(cmd_refreshconflicts), nullptr, nullptr, "refreshconflicts");
    const struct {
        const char *name;
        std::size_t offset;
    } fields[] = {{"window", offsetof(t_resolveconflicts, window)},
                  {"viewer", offsetof(t_resolveconflicts, viewer)},
                  {"patcher", offsetof(t_resolveconflicts, patcher)},
                  {"collective", offsetof(t_resolveconflicts, collective)}};
    // The pointers are exposed as object attributes by offset, so the names keep working when
    // fields move but not when one is renamed in the struct alone.
    for (const auto &f : fields)
        class_addattr(c, attr_offset_new(f.name, sym("object"), 0x202, nullptr, nullptr,
                                         static_cast<t_ptr_int>(f.offset)));
    class_register(sym("nobox"), c);
    g_editor = c;
}

} // namespace

void resolveconflicts_initclass() {
    // define_editor runs last and sets g_editor, so this one test covers all three classes.
    if (g_editor) return;
    define_viewer();
    define_prefs();
    define_editor();
}

void resolveconflicts_open(t_object *patcher) {
    if (!patcher) return;
    resolveconflicts_initclass();
    t_object *stored = nullptr;
    // One editor per patcher: a stored one is brought to the front instead of making a second.
    auto *x = object_obex_lookup(patcher, editor_key(), &stored) == 0 && stored
                  ? reinterpret_cast<t_resolveconflicts *>(stored)
                  : nullptr;
    if (x) {
        if (x->window) object_method(x->window, sym("vis"));
    } else {
        x = static_cast<t_resolveconflicts *>(
            object_new(sym("nobox"), sym("resolveconflicts"), patcher));
        if (!x) return;
        // Without its entry a later open could not find this editor, so it is freed, and its
        // window with it.
        if (object_obex_storeflags(patcher, editor_key(), &x->ob, kEditorEntryFlags) != 0) {
            object_free(x);
            return;
        }
        if (!x->window) return refresh(x);
        object_method(x->window, sym("vis"));
        // The view's owner becomes the editor, and it is set after "vis", when the window is asked
        // for its first view.
        if (t_object *view = object_attr_getobj(x->window, sym("firstview")))
            object_attr_setobj(view, sym("owner"), &x->ob);
    }
    // For a new editor this changes nothing; for a reused one it picks up a collective that the
    // patcher got since, and it must come before the refresh that counts the rows.
    hold_collective(x);
    refresh(x);
}

// The inverse of rcviewer_indexofaction for the menu's three entries. The answer -1 marks an index
// outside the menu, and rcviewer_action_setvalue then leaves the entry alone.
t_atom_long rcviewer_actionofindex(t_atom_long index) {
    switch (index) {
    case 0: return XPCENTRY_MERGE_UNRESOLVED;
    case 1: return XPCENTRY_MERGE_USECOLLECTIVE;
    case 2: return XPCENTRY_MERGE_USEDISK;
    default: return -1;
    }
}

t_atom_long rcviewer_indexofaction(t_atom_long action) {
    if (action == XPCENTRY_MERGE_USECOLLECTIVE) return 1;
    if (action == XPCENTRY_MERGE_USEDISK) return 2;
    // Unknown actions fall back to the first entry, so the menu always has a valid choice to show.
    return 0;
}

std::string rcviewer_dateandsize(t_atom_ulong date, t_atom_ulong size, t_fourcc type) {
    t_datetime d{};
    systime_secondstodate(date, &d);
    char when[128] = "";
    sysdateformat_formatdatetime(&d, SYSDATEFORMAT_RELATIVE, 0, when, sizeof when);
    std::string amount;
    // Files of this type show their date without a size.
    if (type != kBundleType) {
        // The divisions drop the remainder: 1023 gives "1023 bytes", 1536 gives "1 KB" and 1048576
        // gives "1 MB".
        if (size < kKilobyte)
            amount = with_long(" - %ld bytes", size);
        else if (size >= kMegabyte)
            amount = with_long(" - %ld MB", size / kMegabyte);
        else
            amount = with_long(" - %ld KB", size / kKilobyte);
    }
    char text[256];
    // Both parts are joined in a fixed buffer, so an overlong translation is cut at 255 characters
    // instead of overrunning it.
    std::snprintf(text, sizeof text, "%s%s", when, amount.c_str());
    return text;
}
