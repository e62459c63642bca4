// watchpoints window: the controller "tapcontroller", its locked patcher window titled
// "Watchpoints" and the box "tapviewer" whose data view lists the watchpoints. Each row id is a
// watchpoint; the watchpoints tell the list of their coming, going and traffic through the hooks
// of tools/tapcontroller.h, which this window fills.
#include "ui/watchpoints/tapwindow.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <juce_events/juce_events.h>

#include "patcher/jpatchline.h"
#include "runtime/host/msgstack.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "runtime/host/servicehooks.h"
#include "tools/history.h"
#include "tools/tapcontroller.h"
#include "tools/toolprefs.h"
#include "ui/dataview/dataviewbox.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jgraphics.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_post.h"
#include "vek_preferences.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

using t_tapviewer = t_dataviewbox;

// Ties one window to its list. The patcher owns the box behind viewer, so viewer is a borrowed
// pointer that tapviewer_free or tapwindow_forget clears; widths belongs to the controller and is
// freed with it. The controller is attached to the patcher, so closing the window reaches
// tapcontroller_notify and ends the controller too.
struct t_tapcontroller {
    t_object ob;
    t_tapviewer *viewer;
    t_object *patcher;
    t_dictionary *widths; // column widths, as read from or written to the preference file
};

// The name does double duty: tapwindow_celltext compares it to choose a cell's text, and
// tapviewer_addcolumns builds message names from it. Renaming a column means changing both places
// and the method table in tapwindow_defineviewer.
struct TapColumn {
    const char *name;
    const char *label;
    t_atom_long width, minwidth, maxwidth;
    bool hideable;
};

// Equal width, minimum and maximum (22, 22, 22) pin the badge column to one size; the others can
// be dragged between their limits, "value" for example from 50 to 250.
constexpr TapColumn tapwindow_columns[] = {
    {"number", "", 22, 22, 22, false},          {"action", "Action", 50, 40, 80, true},
    {"classname", "Sender", 75, 50, 150, true}, {"patchername", "Patcher", 75, 50, 150, true},
    {"value", "Value", 75, 50, 250, false},     {"count", "Count", 60, 30, 100, true},
    {"history", "History", 100, 30, 350, true},
};

// The index of a word is the flags value it stands for: 0 none, 1 watch, 2 break, 3 both. The cell
// value sends flags out as an index and tapwindow_setaction takes the index back as flags, so the
// order must not change.
constexpr const char *tapwindow_actions[] = {"none", "watch", "break", "break/watch"};
constexpr t_atom_long tapwindow_menukind = 5;
constexpr t_atom_long tapwindow_numberoptions = 13; // client paints, index value, selects first
constexpr t_atom_long tapwindow_actionoptions = 9;  // index value, selects first

// The badge: a circle of 16 in the flags' colour, the red core of watch and break, the id.
constexpr t_jrgba tapwindow_orange{0.922, 0.631, 0.345, 1};
constexpr t_jrgba tapwindow_red{0.867, 0.275, 0.322, 1};
constexpr t_jrgba tapwindow_green{0.8, 0.859, 0.8, 1};
constexpr double tapwindow_badge = 16;
// Inside the circle of 16 a core of 9 leaves a ring of 3.5 in the watch colour.
constexpr double tapwindow_core = 9;
// Alpha of the red core while msg_stack_debugging() is off; with it on the core is opaque.
constexpr double tapwindow_untracedcore = 0.68;
constexpr double tapwindow_idsize = 11.5;

// Both classes are set by tapwindow_initclass, which has to run before tapwindow_show allocates
// from them.
t_class *g_tapviewerclass = nullptr;
t_class *g_tapcontrollerclass = nullptr;
t_tapcontroller *g_tapcontroller = nullptr; // at most one
t_tapviewer *g_tapviewer = nullptr;         // at most one
// Outlives the window: it is refreshed from the view when the patcher is about to go, so the next
// window opens where the last one stood. The "tapwindow_rect" preference reads and writes the same
// four numbers.
double g_taprect[4] = {kTapWindowRect[0], kTapWindowRect[1], kTapWindowRect[2], kTapWindowRect[3]};

t_symbol *tapsym(const char *s) {
    return gensym(s);
}

// The text belongs to the symbol, so callers must not free it.
const char *taptr(const char *s) {
    return translation_hooks().gensym_tr(s)->s_name;
}

// The row id is the watchpoint's address itself, with no lookup or check. A row must therefore
// leave the list before its watchpoint is freed.
t_wiretap *tap_of(t_rowid row) {
    return reinterpret_cast<t_wiretap *>(row);
}

// Long text is cut to fit with its closing zero: a size of 8 keeps 7 bytes. The "%s" matters
// because message text may contain percent signs.
void tapwindow_copy(const std::string &text, char *dest, t_atom_long size) {
    if (dest && size > 0) std::snprintf(dest, static_cast<size_t>(size), "%s", text.c_str());
}

// The buffer from atom_gettext is copied into the result and freed here, also when the call fails
// after allocating. No atoms give an empty string.
std::string tapwindow_atomstext(t_atom_long ac, const t_atom *av) {
    t_atom_long size = 0;
    char *text = nullptr;
    std::string out;
    if (ac > 0 && atom_gettext(ac, av, &size, &text, 0) == 0 && text) out = text;
    if (text) sysmem_freeptr(text);
    return out;
}

std::string tapwindow_lastmessage(t_wiretap *tap) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    std::string out;
    // The attribute call allocates the atoms, so they are freed below whether or not it succeeds.
    if (object_attr_getvalueof(&tap->ob, tapsym("lastmessage"), &ac, &av) == 0)
        out = tapwindow_atomstext(ac, av);
    if (av) sysmem_freeptr(av);
    return out;
}

std::string tapwindow_patchertitle(t_wiretap *tap) {
    t_symbol *title = tap->patcher ? object_attr_getsym(tap->patcher, tapsym("title")) : nullptr;
    return title ? title->s_name : "";
}

// Builds the history text just to see whether it has a first character, then frees it; a failed
// call counts as no history.
bool tapwindow_hashistory(t_wiretap *tap) {
    t_atom_long length = 0;
    char *text = nullptr;
    bool has = history_gettext(-1, tap->history, &length, &text) == 0 && text && text[0];
    if (text) sysmem_freeptr(text);
    return has;
}

// The data view's client messages.

void tapviewer_getcelltext(t_tapviewer *, t_symbol *colname, t_rowid row, char *dest,
                           t_atom_long size) {
    tapwindow_copy(tapwindow_celltext(tap_of(row), colname->s_name), dest, size);
}

void tapviewer_getcellvalue(t_tapviewer *, t_symbol *colname, t_rowid row, t_atom_long *count,
                            t_atom *value) {
    // On entry count is the room in value, on return the number written. Columns other than
    // "action" answer 0, as their content comes from getcelltext or the badge's paint.
    if (colname != tapsym("action") || !count || *count < 1 || !value) {
        if (count) *count = 0;
        return;
    }
    atom_setlong(value, tap_of(row)->flags);
    *count = 1;
}

// The row menu's labels and enables, by item index.
std::vector<std::pair<std::string, bool>> tapwindow_rowitems(t_wiretap *tap) {
    // Asked once for both history items, since the answer costs building the whole text.
    const bool has = tapwindow_hashistory(tap);
    // The position of an entry is its TAPROW_ number, so both must change together. The separator
    // takes index 3, which is why the enum jumps from 2 to 4; "Clear History" lands on 5.
    return {{taptr("Remove Watchpoint"), true},
            {taptr("Show in Patcher"), true},
            {taptr("Reset Count"), true},
            {"-", false},
            {taptr(tap->historyenabled ? "Disable History" : "Enable History"), true},
            {taptr("Clear History"), has},
            {taptr("Open History in Text Window"), has}};
}

// Hands the caller up to two new sysmem blocks: the labels as symbol atoms and one enable byte per
// label. The outputs are emptied first, so an early return reads as a cell without a menu.
void tapviewer_getcellmenu(t_tapviewer *, t_symbol *colname, t_rowid row, t_atom_long *count,
                           t_atom **atoms, char **enable) {
    if (count) *count = 0;
    if (atoms) *atoms = nullptr;
    if (enable) *enable = nullptr;
    // Count and atoms are required; enable is optional and is tested again further down.
    if (!count || !atoms) return;
    std::vector<std::pair<std::string, bool>> items;
    if (colname == tapsym("number")) {
        items = tapwindow_rowitems(tap_of(row));
    } else if (colname == tapsym("action")) {
        for (const char *a : tapwindow_actions)
            items.emplace_back(taptr(a), true);
    } else {
        return;
    }
    // Seven items for the badge column, four for the action column; the same n sizes both arrays.
    const auto n = static_cast<t_atom_long>(items.size());
    *atoms = static_cast<t_atom *>(sysmem_newptr(n * static_cast<t_atom_long>(sizeof(t_atom))));
    // Count is still 0 here, so a failed allocation also reads as no menu.
    if (!*atoms) return;
    for (t_atom_long i = 0; i < n; ++i)
        atom_setsym(*atoms + i, tapsym(items[static_cast<size_t>(i)].first.c_str()));
    *count = n;
    if (!enable) return;
    *enable = static_cast<char *>(sysmem_newptr(n));
    // The loop tests *enable on each turn: if that block could not be allocated, the labels still
    // go out with a null enable array.
    for (t_atom_long i = 0; *enable && i < n; ++i)
        (*enable)[i] = items[static_cast<size_t>(i)].second ? 1 : 0;
}

// Both menu columns share one kind and differ just in their options; either output may be null.
void tapviewer_rowcomponent(t_atom_long options, t_atom_long *kind, t_atom_long *out) {
    if (kind) *kind = tapwindow_menukind;
    if (out) *out = options;
}

void tapviewer_number_rowcomponent(t_tapviewer *, t_symbol *, t_rowid, t_atom_long *kind,
                                   t_atom_long *options) {
    tapviewer_rowcomponent(tapwindow_numberoptions, kind, options);
}

void tapviewer_action_rowcomponent(t_tapviewer *, t_symbol *, t_rowid, t_atom_long *kind,
                                   t_atom_long *options) {
    tapviewer_rowcomponent(tapwindow_actionoptions, kind, options);
}

void tapviewer_number_setvalue(t_tapviewer *, t_symbol *, t_rowid row, t_atom_long count,
                               t_atom *atoms) {
    // The value that arrives is the index of the chosen item, which tapwindow_rowmenu matches
    // against the TAPROW_ numbers.
    if (count > 0 && atoms) tapwindow_rowmenu(tap_of(row), atom_getlong(atoms));
}

void tapviewer_action_setvalue(t_tapviewer *, t_symbol *, t_rowid row, t_atom_long count,
                               t_atom *atoms) {
    if (count > 0 && atoms) tapwindow_setaction(tap_of(row), atom_getlong(atoms));
}

// x and y are the top left corner of the square around the circle, so callers subtract half the
// side from the centre.
void tapwindow_fillcircle(t_jgraphics *g, double x, double y, double side, t_jrgba c) {
    jgraphics_set_source_rgba(g, c.red, c.green, c.blue, c.alpha);
    jgraphics_ellipse(g, x, y, side, side);
    jgraphics_fill(g);
}

// Paints the badge from the watchpoint's current flags and id in layers: the disc, the core if
// both flags are set, then the number on top. Nothing is kept between paints, so a changed flag
// shows at the next redraw.
void tapviewer_number_paint(t_tapviewer *, t_object *view, t_symbol *, t_rowid row, double width,
                            double height, t_atom_long) {
    t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
    if (!g) return;
    t_wiretap *tap = tap_of(row);
    const t_atom_long flags = tap->flags;
    // Watch is tested first, so a watchpoint with both flags gets the orange disc and shows its
    // break through the red core. Break alone gives a red disc, no flags a green one.
    const t_jrgba colour = flags & WIRETAP_FLAG_WATCH   ? tapwindow_orange
                           : flags & WIRETAP_FLAG_BREAK ? tapwindow_red
                                                        : tapwindow_green;
    const double cx = width / 2, cy = height / 2;
    jgraphics_set_line_width(g, 3);
    tapwindow_fillcircle(g, cx - tapwindow_badge / 2, cy - tapwindow_badge / 2, tapwindow_badge,
                         colour);
    if (flags == (WIRETAP_FLAG_WATCH | WIRETAP_FLAG_BREAK)) {
        t_jrgba core = tapwindow_red;
        core.alpha = msg_stack_debugging() ? 1.0 : tapwindow_untracedcore;
        tapwindow_fillcircle(g, cx - tapwindow_core / 2, cy - tapwindow_core / 2, tapwindow_core,
                             core);
    }
    const std::string id = std::to_string(tap->id);
    // White digits on the orange and red discs, black on the pale green one.
    const double shade = flags ? 1.0 : 0.0;
    jgraphics_set_source_rgba(g, shade, shade, shade, 1);
    jgraphics_select_font_face(g, "Arial", 0, 0);
    jgraphics_set_font_size(g, tapwindow_idsize);
    double tw = 0, th = 0;
    jgraphics_text_measure(g, id.c_str(), &tw, &th);
    // The measured width centres the number: in a cell 22 wide, a text 6 wide starts at 11 - 3 =
    // 8. The height comes from the font size instead, 11.5 / 2 - 2 = 3.75 below the middle.
    jgraphics_move_to(g, cx - tw / 2, cy + tapwindow_idsize / 2 - 2);
    jgraphics_show_text(g, id.c_str());
}

void tapviewer_columnclue(t_tapviewer *, t_symbol *colname, t_symbol **headline, t_symbol **text) {
    if (headline) *headline = tapsym("tapwindow");
    if (text) *text = colname;
}

// Turns the column table into data view columns in table order. A column that cannot be made is
// skipped and the rest still go in.
void tapviewer_addcolumns(t_tapviewer *x) {
    for (const TapColumn &c : tapwindow_columns) {
        t_jcolumn *col = jdataview_addcolumn(x->dv, tapsym(c.name), nullptr);
        if (!col) continue;
        jcolumn_setlabel(col, translation_hooks().gensym_tr(c.label));
        jcolumn_setwidth(col, c.width);
        jcolumn_setminwidth(col, c.minwidth);
        jcolumn_setmaxwidth(col, c.maxwidth);
        jcolumn_sethideable(col, c.hideable ? 1 : 0);
        const std::string name = c.name;
        if (name == "number") jcolumn_setcustompaint(col, tapsym("number_paint"));
        // The remaining columns are plain text, so they need neither a row component nor a value
        // message.
        if (name != "number" && name != "action") continue;
        // The message names are composed from the column name, "action" giving
        // "action_rowcomponent" and "action_setvalue". They must match the names registered in
        // tapwindow_defineviewer, since nothing checks them at compile time.
        jcolumn_setrowcomponentmsg(col, tapsym((name + "_rowcomponent").c_str()));
        jcolumn_setvaluemsg(col, tapsym((name + "_setvalue").c_str()), nullptr, nullptr);
    }
}

// Builds the box in a fixed order: the data view, its columns, the arguments, then rows for the
// watchpoints that already exist.
void *tapviewer_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_tapviewer *>(object_alloc(g_tapviewerclass));
    if (!x) return nullptr;
    if (!dataviewbox_begin(x)) {
        object_free(x);
        return nullptr;
    }
    jdataview_setcolumnheadercluemsg(x->dv, tapsym("columnclue"));
    tapviewer_addcolumns(x);
    dataviewbox_end(x, argc, argv);
    for (t_atom_long i = 0; i < wiretap_count(); ++i)
        jdataview_addrow(x->dv, reinterpret_cast<t_rowid>(wiretap_getindex(i)));
    // Set last: the hooks add rows through this pointer, so until now the loop above was the one
    // source of rows.
    g_tapviewer = x;
    return x;
}

// Both pointers to the box are cleared before its data view goes, so a hook or the controller that
// runs later finds null and does nothing.
void tapviewer_free(t_tapviewer *x) {
    if (g_tapviewer == x) g_tapviewer = nullptr;
    if (g_tapcontroller && g_tapcontroller->viewer == x) g_tapcontroller->viewer = nullptr;
    dataviewbox_free(x);
}

void tapwindow_defineviewer() {
    t_class *c = class_new("tapviewer", as_method(tapviewer_new), as_method(tapviewer_free),
                           sizeof(t_tapviewer), nullptr, ATOM_LISTARGS, 0);
    dataviewbox_initclass(c);
    // The cell, menu and paint messages the data view sends to the box by name. A new menu column
    // needs its two handlers here besides its row in the column table.
    const std::pair<method, const char *> methods[] = {
        {as_method(tapviewer_getcelltext), "getcelltext"},
        {as_method(tapviewer_getcellvalue), "getcellvalue"},
        {as_method(tapviewer_getcellmenu), "getcellmenu"},
        {as_method(tapviewer_number_rowcomponent), "number_rowcomponent"},
        {as_method(tapviewer_action_rowcomponent), "action_rowcomponent"},
        {as_method(tapviewer_number_setvalue), "number_setvalue"},
        {as_method(tapviewer_action_setvalue), "action_setvalue"},
        {as_method(tapviewer_number_paint), "number_paint"},
        {as_method(tapviewer_columnclue), "columnclue"},
    };
    for (const auto &[m, name] : methods)
        class_addmethod(c, m, name, ATOM_CCALL, 0);
    class_register(tapsym("box"), c);
    g_tapviewerclass = c;
}

// The controller.

void tapwindow_savewidths(t_tapcontroller *x) {
    if (!x->viewer) return;
    if (x->widths) object_free(x->widths);
    x->widths = nullptr;
    jdataview_savecolumnwidths(x->viewer->dv, &x->widths);
    if (x->widths) preferences_writedictionary(x->widths, kTapWindowPrefFile);
}

// Copies the view's rectangle into g_taprect. With no view, a failed read or fewer than four
// values, the earlier rectangle stays.
void tapwindow_keeprect(t_tapcontroller *x) {
    t_object *view = x->patcher ? object_attr_getobj(x->patcher, tapsym("firstview")) : nullptr;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (view && object_attr_getvalueof(view, tapsym("rect"), &ac, &av) == 0 && ac >= 4)
        toolprefs_setrect(g_taprect, 0, ac, av);
    if (av) sysmem_freeptr(av);
}

// Detaches first, so no further notice from the patcher reaches the controller. The viewer is
// dropped along with the patcher because the box lives inside it.
void tapwindow_forget(t_tapcontroller *x) {
    if (!x->patcher) return;
    object_detach_byptr(x, x->patcher);
    x->patcher = nullptr;
    x->viewer = nullptr;
}

// Follows the patcher's end in two steps. At "willfree" the view and the box can still be read, so
// widths and position are saved then; at "free" the controller ends itself.
void *tapcontroller_notify(t_tapcontroller *x, t_symbol *, t_symbol *msg, void *sender, void *) {
    if (!x->patcher || sender != x->patcher) return nullptr;
    if (msg == tapsym("willfree")) {
        tapwindow_savewidths(x);
        tapwindow_keeprect(x);
    } else if (msg == tapsym("free")) {
        // Must come before object_free: with the pointer cleared, tapcontroller_free does not free
        // the patcher a second time. After the next line x is gone and must not be touched.
        tapwindow_forget(x);
        object_free(x);
    }
    return nullptr;
}

// Serves both ways of closing. If the patcher went first, x->patcher is already null; otherwise
// the controller frees it here.
void tapcontroller_free(t_tapcontroller *x) {
    if (g_tapcontroller == x) g_tapcontroller = nullptr;
    // Kept in a local because tapwindow_forget clears the field. Detaching before the patcher is
    // freed stops its "free" notice from coming back to free x again.
    t_object *patcher = x->patcher;
    tapwindow_forget(x);
    if (patcher) object_free(patcher);
    if (x->widths) object_free(x->widths);
}

void tapwindow_definecontroller() {
    // There is no constructor: tapwindow_make allocates the controller directly and fills it.
    t_class *c = class_new("tapcontroller", nullptr, as_method(tapcontroller_free),
                           sizeof(t_tapcontroller), nullptr, 0);
    class_addmethod(c, as_method(tapcontroller_notify), "notify", ATOM_CCALL, 0);
    class_register(tapsym("nobox"), c);
    g_tapcontrollerclass = c;
}

// Puts the list box at the patcher's origin with the window's width and height, 380 by 400 by
// default. Needs x->patcher to be set.
void tapwindow_makeviewer(t_tapcontroller *x) {
    t_object *box = newobject_sprintf(
        x->patcher,
        "@vekclass tapviewer @patching_rect %.6f %.6f %.6f %.6f @fontname %s \t\t@fontsize 14. "
        "@rowheight 21. @frgba .97 .97 .89 1.0 @brgba 1.0 1.0 1.0 1.0",
        0.0, 0.0, g_taprect[2], g_taprect[3], dataviewbox_fonttext());
    // The window stays open without its list; code that uses the viewer tests it for null.
    if (!box) {
        error("could not make tapviewer");
        return;
    }
    x->viewer = reinterpret_cast<t_tapviewer *>(box);
    object_attr_setobj(box, tapsym("owner"), &x->ob);
}

t_tapcontroller *tapwindow_make() {
    auto *x = static_cast<t_tapcontroller *>(object_alloc(g_tapcontrollerclass));
    if (!x) return nullptr;
    x->patcher = dataviewbox_window(&x->ob, g_taprect, translation_hooks().gensym_tr("Watchpoints"),
                                    "tapwindow");
    // Without a patcher there is nothing to show, and freeing x runs tapcontroller_free with a
    // null patcher.
    if (!x->patcher) {
        object_free(x);
        return nullptr;
    }
    preferences_readdictionary(kTapWindowPrefFile, &x->widths);
    tapwindow_makeviewer(x);
    // Comes after the viewer is made, because the widths apply to columns that tapviewer_new has
    // just added.
    if (x->viewer && x->widths) jdataview_restorecolumnwidths(x->viewer->dv, x->widths);
    return x;
}

// The watchpoints' hooks.

void tapwindow_redrawall() {
    if (g_tapviewer) jdataview_redrawrow(g_tapviewer->dv, 0);
}

// Without a window there is nothing to record: tapviewer_new lists the existing watchpoints when
// one opens.
void tapwindow_addrow(t_wiretap *tap) {
    if (g_tapviewer) jdataview_addrow(g_tapviewer->dv, reinterpret_cast<t_rowid>(tap));
}

// Takes out the row whose id is this address, so that later paints and cell requests no longer
// read the watchpoint.
void tapwindow_removerow(t_wiretap *tap) {
    if (g_tapviewer) jdataview_deleterow(g_tapviewer->dv, reinterpret_cast<t_rowid>(tap));
}

// Also used by the row menu and the action menu to show a change they made.
void tapwindow_gotmessage(t_wiretap *tap) {
    if (g_tapviewer) jdataview_redrawrow(g_tapviewer->dv, reinterpret_cast<t_rowid>(tap));
}

// Adapter: tapwindow_show returns the patcher, while the hook takes a function without a result.
void tapwindow_showhook() {
    tapwindow_show();
}

// The row menu's removal runs later: the watchpoint and its row go while no menu uses them.
void tapwindow_removelater(t_object *line) {
    // Captures the patch line and not the watchpoint, which may be gone by the time the message
    // thread runs this. The line itself may have been deleted too, hence the check inside.
    juce::MessageManager::callAsync([line] {
        if (object_valid(line)) jpatchline_setwatchpoint(line, 0, 0, tapsym("Remove Watchpoint"));
    });
}

// Copies the history into a new text editor window. An empty or failed history opens nothing
// useful to edit, so a null text returns early.
void tapwindow_openhistory(t_wiretap *tap) {
    t_atom_long length = 0;
    char *text = nullptr;
    if (history_gettext(-1, tap->history, &length, &text) != 0 || !text) return;
    auto *editor = static_cast<t_object *>(object_new(tapsym("nobox"), tapsym("jed"), nullptr, 0));
    if (editor) {
        object_method(editor, tapsym("settext"), text, tapsym("utf-8"));
        char title[512];
        // A title beyond 511 bytes is cut; a watchpoint without a sender class gets empty
        // brackets.
        std::snprintf(title, sizeof title, "%s (%s)", taptr("Wiretap History"),
                      tap->senderclass ? tap->senderclass->s_name : "");
        object_attr_setsym(editor, tapsym("title"), tapsym(title));
    }
    sysmem_freeptr(text);
}

// The command object the Window menu's "Watchpoints" reaches.
void *tapwindow_showmsg(t_object *) {
    tapwindow_show();
    return nullptr;
}

// Answers 1 whatever the command and whether or not the window is open.
void *tapwindow_update(t_object *, t_symbol *) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(1));
}

void tapwindow_definecommands() {
    t_class *c = class_new("tapwindowcommands", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, as_method(tapwindow_showmsg), "showwatchpoints", ATOM_LONG_OPT, 0);
    class_addmethod(c, as_method(tapwindow_update), "updatecommand", ATOM_CCALL, 0);
    class_register(tapsym("nobox"), c);
    // Binding the object to the symbol lets a sender reach it by the name "tapwindow" without
    // knowing this code.
    tapsym("tapwindow")->s_thing = static_cast<t_object *>(object_alloc(c));
}

t_errcode tapwindow_getrect(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    // An open window may have been moved since the last save, so its current rectangle is fetched
    // first; otherwise the stored one is answered.
    if (g_tapcontroller) tapwindow_keeprect(g_tapcontroller);
    return toolprefs_getfloats(ac, av, g_taprect, 4);
}

// Changes the stored rectangle and leaves an open window where it is; the next window made uses
// it.
t_errcode tapwindow_setrect(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    return toolprefs_setrect(g_taprect, 0, ac, av);
}

} // namespace

// Must run before the window is first shown, as it creates the classes that tapwindow_make and the
// box text rely on. Repeated calls do nothing.
void tapwindow_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        tapwindow_defineviewer();
        tapwindow_definecontroller();
        tapwindow_definecommands();
        preferences_define("tapwindow_rect", "atom", "Wiretap Window Location", "rect", "Windows",
                           0, as_method(tapwindow_getrect), as_method(tapwindow_setrect), 0);
        // The order here must follow the hook structure's fields. The add, remove and message
        // hooks have the same signature, so swapping them would still compile.
        tapcontroller_hooks() = {tapwindow_redrawall, tapwindow_addrow, tapwindow_removerow,
                                 tapwindow_gotmessage, tapwindow_showhook};
        // This symbol carries a plain function pointer dressed as an object. Whoever looks it up
        // must cast it back to a function without arguments that returns t_object *, and must not
        // send it messages.
        tapsym("tapcontroller_show")->s_thing =
            reinterpret_cast<t_object *>(static_cast<t_object *(*)()>(tapwindow_show));
    });
}

// Reuses the one controller or makes it, so a second call just brings up the same window.
t_object *tapwindow_show() {
    if (!g_tapcontroller) g_tapcontroller = tapwindow_make();
    if (!g_tapcontroller) return nullptr;
    t_object *patcher = g_tapcontroller->patcher;
    object_method(patcher, tapsym("vis"));
    // Looked up after "vis", so that a view created by showing the patcher is found as well.
    if (t_object *view = object_attr_getobj(patcher, tapsym("firstview")))
        object_attr_setobj(view, tapsym("owner"), &g_tapcontroller->ob);
    return patcher;
}

t_object *tapwindow_patcher() {
    return g_tapcontroller ? g_tapcontroller->patcher : nullptr;
}

// Follows the box and not the controller, so it is also null when the window exists but its list
// could not be made.
t_jdataview *tapwindow_dataview() {
    return g_tapviewer ? g_tapviewer->dv : nullptr;
}

// Gives the text for a column name. "number" and "action" fall through to an empty string, because
// the badge is painted and the action is shown through its menu value.
std::string tapwindow_celltext(t_wiretap *tap, const char *column) {
    const std::string c = column;
    if (c == "classname") return tap->senderclass ? tap->senderclass->s_name : "";
    if (c == "value") return tapwindow_lastmessage(tap);
    if (c == "patchername") return tapwindow_patchertitle(tap);
    if (c == "count") return std::to_string(tap->count);
    if (c != "history") return "";
    // One byte more than the longest recent text, for the closing zero; starting it empty gives an
    // empty cell if nothing is written.
    char recent[kHistoryRecentMax + 1] = "";
    history_recenttext(tap->history, recent);
    return recent;
}

// Cases that change what the row shows break out to the redraw at the end; the others return
// directly. The separator's index 3 and unknown numbers do nothing.
void tapwindow_rowmenu(t_wiretap *tap, t_atom_long item) {
    switch (item) {
    case TAPROW_REMOVE:
        // The row is not touched here: it goes through tapwindow_removerow once the watchpoint
        // itself is removed.
        if (tap->patchline) tapwindow_removelater(tap->patchline);
        return;
    case TAPROW_SHOW:
        if (tap->patcher) object_method(tap->patcher, tapsym("vis"));
        return;
    case TAPROW_RESETCOUNT: tap->count = 0; break;
    // The next menu built from tapwindow_rowitems reads this field and offers the opposite label.
    case TAPROW_HISTORY: tap->historyenabled = tap->historyenabled ? 0 : 1; break;
    case TAPROW_CLEARHISTORY: history_clear(tap->history); break;
    case TAPROW_OPENHISTORY: tapwindow_openhistory(tap); return;
    default: return;
    }
    tapwindow_gotmessage(tap);
}

void tapwindow_setaction(t_wiretap *tap, t_atom_long action) {
    // Values outside 0 to 3, the action already set, or a watchpoint without a patch line change
    // nothing.
    if (action >= 0 && action <= 3 && action != tap->flags && tap->patchline)
        jpatchline_setwatchpoint(tap->patchline, tap->id, action, tapsym("Modify Watchpoint"));
    // Redraws even if nothing changed, so the cell shows the flags really in force and not the
    // refused choice.
    tapwindow_gotmessage(tap);
}

// Freeing the controller takes the patcher with it and clears g_tapcontroller, so the next
// tapwindow_show builds a new window.
void tapwindow_close() {
    if (g_tapcontroller) object_free(g_tapcontroller);
}
