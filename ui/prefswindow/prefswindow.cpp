// preferences window: the window that lists the preferences (the attributes of the preferences
// object) by category, each edited by its style, its controller "prefswindow" (namespace
// "nobox") and the box "prefsviewer" that shows the rows in a data view.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/servicehooks.h"
#include "ui/dataview/dataviewbox.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_jdataview.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The window's place and the columns' widths unless the preferences object says otherwise
// through the inspector's customisation messages ("inspector_rect", "inspector_customize").
constexpr double kPrefsWindowRect[4] = {100, 100, 500, 400};
// The starting width of the names' column. With the value column's 280 it makes 480, which fits
// the default window width of 500.
constexpr t_atom_long kPrefsNameWidth = 200;
constexpr t_atom_long kPrefsValueWidth = 280;
// Stands in for a missing or empty category. It is sorted among the real categories by its text,
// so it does not always come last.
constexpr const char *kPrefsNoCategory = "Other";
// The data view's cell component kinds and menu options a row asks for.
constexpr t_atom_long kPrefsCellCheck = 1, kPrefsCellText = 2, kPrefsCellColor = 4,
                      kPrefsCellMenu = 5;
// These are bits and can be combined: a font menu without its panel asks for 0x2 | 0x10 = 0x12.
constexpr t_atom_long kPrefsMenuIndex = 0x1, kPrefsMenuFonts = 0x2, kPrefsMenuNoPanel = 0x10;
constexpr std::size_t kPrefsTextRoom = 4096;

// One row: a category's heading (no name) or one preference.
struct PrefsRow {
    t_symbol *category;
    // Null marks the row as a heading, and every cell message tests this before it touches the
    // target.
    t_symbol *name;
    // Never null: a preference without a label carries its own name here, a heading its category.
    t_symbol *label;
    // Never null: the empty symbol where the attribute names no style, and for headings.
    t_symbol *style;
};

// The data view box part stays first, because the same pointer is used as the box and as the
// viewer. The rows are held by pointer since object_alloc runs no C++ constructors.
struct t_prefsviewer {
    t_dataviewbox d;
    // The row with id n is element n - 1. The data view keeps only ids, so this list and the ids
    // added to the data view have to change together, as prefsviewer_refresh does.
    std::vector<PrefsRow> *rows;
};

// The controller outlives its window: "vis" makes the window when there is none, closing it only
// clears patcher and viewer, and the next "vis" makes a new one. The settings basic and name_width
// survive in between.
struct t_prefswindow {
    t_object ob;
    // The window, or null while none is open.
    t_object *patcher;
    t_object *target; // the preferences object
    // A box inside the patcher, so it is cleared whenever patcher is. It can be null with an open
    // window if the box could not be made.
    t_prefsviewer *viewer;
    t_atom_long basic;      // only the preferences marked "basic" are listed
    t_atom_long name_width; // the width of the names' column
    t_atom_long cluelookupattr;
};

t_class *g_prefsviewerclass = nullptr;
t_class *g_prefswindowclass = nullptr;

t_symbol *prefs_sym(const char *s) {
    return gensym(s);
}

// The owner is set only after the box has been made, so the viewer has no target during its
// construction, and the callers must cope with null. The cast is unchecked: whoever sets "owner"
// must be a t_prefswindow.
t_object *prefs_target(t_prefsviewer *x) {
    auto *window = reinterpret_cast<t_prefswindow *>(x->d.owner);
    return window ? window->target : nullptr;
}

t_atom_long prefs_basicview(t_prefsviewer *x) {
    auto *window = reinterpret_cast<t_prefswindow *>(x->d.owner);
    return window ? window->basic : 0;
}

// Ids count from 1: with five rows, id 5 gives the last element, while 0 and 6 give null. The
// pointer is good only until the next refresh replaces the rows.
const PrefsRow *prefs_row(t_prefsviewer *x, t_rowid id) {
    if (!x->rows || id < 1 || static_cast<std::size_t>(id) > x->rows->size()) return nullptr;
    return &(*x->rows)[static_cast<std::size_t>(id) - 1];
}

// The first atom of an attribute-attribute as a symbol, or null.
t_symbol *prefs_attrsym(t_object *target, t_symbol *name, const char *attrattr) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_attr_getvalueof(target, name, prefs_sym(attrattr), &ac, &av) != 0)
        return nullptr;
    // The type is tested first because an attribute-attribute may also hold a number, which then
    // counts as missing.
    t_symbol *s = ac > 0 && atom_gettype(av) == ATOM_SYM ? atom_getsym(av) : nullptr;
    // The array was allocated for this call and is released here. The symbol is interned and stays
    // valid without it.
    if (av) sysmem_freeptr(av);
    return s;
}

// A label kept quoted (because it holds a space) is shown without its quotes.
t_symbol *prefs_unquoted(t_symbol *label, t_symbol *name) {
    // A missing or empty label falls back to the attribute's name, so a row is never without a
    // text.
    if (!label || !label->s_name[0]) return name;
    std::string text = label->s_name;
    // The length test keeps a text that is a single quote from being taken as both the opening and
    // the closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return prefs_sym(text.substr(1, text.size() - 2).c_str());
    return label;
}

// Listed: a described attribute (one with a label or a category: the object's other attributes
// are not settings) that is not invisible, and in the basic view only a basic one.
bool prefs_listed(t_object *target, t_symbol *name, t_atom_long basic) {
    if (!prefs_attrsym(target, name, "label") && !prefs_attrsym(target, name, "category"))
        return false;
    if (object_attr_attr_getlong(target, name, prefs_sym("invisible"))) return false;
    return !basic || object_attr_attr_getlong(target, name, prefs_sym("basic"));
}

// Fills every symbol of the row with something other than null, so that sorting and the cell
// messages can read s_name without testing it.
PrefsRow prefs_describe(t_object *target, t_symbol *name) {
    t_symbol *category = prefs_attrsym(target, name, "category");
    if (!category || !category->s_name[0]) category = prefs_sym(kPrefsNoCategory);
    t_symbol *style = prefs_attrsym(target, name, "style");
    return {category, name, prefs_unquoted(prefs_attrsym(target, name, "label"), name),
            style ? style : prefs_sym("")};
}

// Compares texts byte by byte, so capitals come before small letters: "Zoom" stands before
// "alpha". The label decides only within one category.
bool prefs_before(const PrefsRow &a, const PrefsRow &b) {
    int c = std::string(a.category->s_name).compare(b.category->s_name);
    if (c != 0) return c < 0;
    return std::string(a.label->s_name) < b.label->s_name;
}

// The rows of the target's listed preferences: categories in alphabetical order, each with its
// heading and then its preferences by label.
std::vector<PrefsRow> prefs_collect(t_object *target, t_atom_long basic) {
    std::vector<PrefsRow> found;
    t_atom_long count = 0;
    t_symbol **names = nullptr;
    // Without a target the count stays 0 and the result is an empty list.
    if (target) object_attr_getnames(target, &count, &names);
    for (t_atom_long i = 0; i < count; ++i)
        if (prefs_listed(target, names[i], basic))
            found.push_back(prefs_describe(target, names[i]));
    if (names) sysmem_freeptr(names);
    // Stable, so preferences with the same category and label keep the order in which the object
    // names them.
    std::stable_sort(found.begin(), found.end(), prefs_before);
    std::vector<PrefsRow> rows;
    for (const PrefsRow &r : found) {
        // Relies on the sorting having brought equal categories together. Two preferences under
        // "Audio" and one under "Files" give five rows, with the headings at ids 1 and 4.
        if (rows.empty() || rows.back().category != r.category)
            rows.push_back({r.category, nullptr, r.category, prefs_sym("")});
        rows.push_back(r);
    }
    return rows;
}

// The preference's current value as atoms (owned by the caller, sysmem_freeptr); count 0 when
// it has none.
t_atom *prefs_value(t_object *target, t_symbol *name, t_atom_long *count) {
    *count = 0;
    t_atom *av = nullptr;
    // The count is reset on failure because the call may have written to it. Callers test the
    // count before reading and free the array if there is one.
    if (!target || object_attr_getvalueof(target, name, count, &av) != 0) *count = 0;
    return av;
}

void prefs_copytext(const char *text, char *dest, t_atom_long size) {
    // Cuts the text to size - 1 characters and always ends it. The "%s" keeps percent signs in a
    // value from being read as a format.
    if (dest && size > 0) std::snprintf(dest, static_cast<std::size_t>(size), "%s", text);
}

// The data view's client messages.

void prefsviewer_getcelltext(t_prefsviewer *x, t_symbol *colname, t_rowid id, char *dest,
                             t_atom_long size) {
    const PrefsRow *r = prefs_row(x, id);
    if (!r) return prefs_copytext("", dest, size);
    if (!r->name) // a heading names its category in the first column only
        return prefs_copytext(colname == prefs_sym("name") ? r->label->s_name : "", dest, size);
    if (colname == prefs_sym("name")) return prefs_copytext(r->label->s_name, dest, size);
    // The value is fetched from the target for every request and kept nowhere, so a redraw is
    // enough to show a change made elsewhere.
    t_atom_long ac = 0;
    t_atom *av = prefs_value(prefs_target(x), r->name, &ac);
    char *text = nullptr;
    t_atom_long length = 0;
    if (ac > 0 && atom_gettext(ac, av, &length, &text, ATOM_GETTEXT_SYM_RAW) == 0 && text)
        prefs_copytext(text, dest, size);
    else
        prefs_copytext("", dest, size);
    // Both arrays are released here whichever branch ran, since a failed conversion can still
    // leave the atoms allocated.
    if (text) sysmem_freeptr(text);
    if (av) sysmem_freeptr(av);
}

// The index of the value among the choices, or -1.
t_atom_long prefs_choiceindex(t_object *target, t_symbol *name, const t_atom *value) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // Stays -1 if the choices cannot be had or none fits. The loop ends at the first match, so of
    // two equal choices the earlier one counts. Symbols are compared by identity and anything else
    // as floats, so a value 2 finds the choice 2.0.
    t_atom_long found = -1;
    if (object_attr_attr_getvalueof(target, name, prefs_sym("enumvals"), &ac, &av) == 0)
        for (t_atom_long i = 0; i < ac && found < 0; ++i)
            if (atom_gettype(value) == ATOM_SYM ? atom_getsym(av + i) == atom_getsym(value)
                                                : atom_getfloat(av + i) == atom_getfloat(value))
                found = i;
    if (av) sysmem_freeptr(av);
    return found;
}

void prefsviewer_getcellvalue(t_prefsviewer *x, t_symbol *colname, t_rowid id, t_atom_long *count,
                              t_atom *value) {
    const PrefsRow *r = prefs_row(x, id);
    // The count works both ways: on entry it is the room in value, on return the number of atoms
    // written. It is zeroed before the checks so that a refused request reads as no value.
    t_atom_long room = count ? *count : 0;
    if (count) *count = 0;
    if (!r || !r->name || colname != prefs_sym("value") || room < 1 || !value) return;
    t_atom_long ac = 0;
    t_atom *av = prefs_value(prefs_target(x), r->name, &ac);
    for (t_atom_long i = 0; i < ac && i < room; ++i)
        value[i] = av[i];
    // A value longer than the room is cut: four atoms with room for one give one atom and a count
    // of 1.
    if (count) *count = std::min(ac, room);
    if (av) sysmem_freeptr(av);
}

void *prefsviewer_getcelleditable(t_prefsviewer *x, t_symbol *colname, t_rowid id) {
    const PrefsRow *r = prefs_row(x, id);
    // Only null or not null matters in the answer, and the viewer itself serves as the non-null
    // one. Headings and the names' column cannot be edited.
    return r && r->name && colname == prefs_sym("value") ? x : nullptr;
}

void prefsviewer_rowcomponent(t_prefsviewer *x, t_symbol *, t_rowid id, t_atom_long *kind,
                              t_atom_long *options) {
    const PrefsRow *r = prefs_row(x, id);
    // A heading, or an id without a row, keeps kind 0 and so asks for no component.
    t_atom_long k = 0, o = 0;
    if (r && r->name) {
        t_symbol *s = r->style;
        // Matters only for the "font" style below, where it adds the bit that leaves out the
        // panel. Styles not named in the chain, the empty one included, are edited as text.
        bool nopanel = object_attr_attr_getlong(prefs_target(x), r->name, prefs_sym("nofontpanel"));
        if (s == prefs_sym("onoff"))
            k = kPrefsCellCheck;
        else if (s == prefs_sym("rgba"))
            k = kPrefsCellColor;
        else if (s == prefs_sym("enum"))
            k = kPrefsCellMenu;
        else if (s == prefs_sym("enumindex"))
            k = kPrefsCellMenu, o = kPrefsMenuIndex;
        else if (s == prefs_sym("font"))
            k = kPrefsCellMenu, o = kPrefsMenuFonts | (nopanel ? kPrefsMenuNoPanel : 0);
        else
            k = kPrefsCellText;
    }
    if (kind) *kind = k;
    if (options) *options = o;
}

void prefsviewer_getcellmenu(t_prefsviewer *x, t_symbol *, t_rowid id, t_atom_long *count,
                             t_atom **atoms, char **enable, t_atom_long *ticked) {
    // The outputs are emptied first, so each early return leaves a menu without items.
    if (count) *count = 0;
    if (atoms) *atoms = nullptr;
    if (enable) *enable = nullptr;
    const PrefsRow *r = prefs_row(x, id);
    t_object *target = prefs_target(x);
    if (!r || !r->name || !count || !atoms) return;
    // The array of choices is handed on to the caller through atoms and is therefore not released
    // here.
    object_attr_attr_getvalueof(target, r->name, prefs_sym("enumvals"), count, atoms);
    if (!ticked) return;
    t_atom_long ac = 0;
    t_atom *av = prefs_value(target, r->name, &ac);
    // An "enumindex" value is the index itself, while an "enum" value has to be looked up. With
    // the choices "off low high", the value 1 and the value "low" both tick item 1. Without a
    // value, ticked is left as the caller set it.
    if (ac > 0)
        *ticked = r->style == prefs_sym("enumindex") ? atom_getlong(av)
                                                     : prefs_choiceindex(target, r->name, av);
    if (av) sysmem_freeptr(av);
}

void prefsviewer_setvalue(t_prefsviewer *x, t_symbol *colname, t_rowid id, t_atom_long argc,
                          t_atom *argv) {
    const PrefsRow *r = prefs_row(x, id);
    if (!r || !r->name || colname != prefs_sym("value") || argc < 1 || !argv) return;
    object_attr_setvalueof(prefs_target(x), r->name, argc, argv);
    // Redrawn from the target rather than from argv, so the cell shows what the target kept after
    // its setter ran.
    jdataview_redrawrow(x->d.dv, id);
}

// The answer of the target to an inspector message that gives a symbol, or the fallback.
t_symbol *prefs_answer(t_object *target, const char *message, const char *fallback) {
    t_symbol *answer = nullptr;
    // The message is optional, so the target is asked only if it has a method for it. No method, a
    // null answer and an empty symbol all lead to the fallback.
    if (target && zgetfn(target, prefs_sym(message)))
        object_method(target, prefs_sym(message), &answer);
    return answer && answer->s_name[0] ? answer : prefs_sym(fallback);
}

void prefsviewer_columnclue(t_prefsviewer *x, t_symbol *colname, t_symbol **headline,
                            t_symbol **text) {
    if (headline) *headline = prefs_answer(prefs_target(x), "inspector_clueclass", "");
    if (text) *text = colname;
}

bool prefs_samerows(const std::vector<PrefsRow> &a, const std::vector<PrefsRow> &b) {
    // Different lengths compare as unequal. A changed label or style alone does not count as a
    // difference, because redrawing the rows is enough to show it.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const PrefsRow &p, const PrefsRow &q) {
                          return p.name == q.name && p.category == q.category;
                      });
}

// Lists the rows afresh (the preferences defined since, the view chosen), or, when they are the
// same, shows their values again.
void prefsviewer_refresh(t_prefsviewer *x) {
    // The comparison must come before the move, which overwrites the old rows. The new rows must
    // be in place before the data view is called, since it asks for its cells by id.
    std::vector<PrefsRow> rows = prefs_collect(prefs_target(x), prefs_basicview(x));
    bool same = prefs_samerows(rows, *x->rows);
    *x->rows = std::move(rows);
    // The same ids from 1 up are used again, so the old ones are removed before the new rows are
    // added.
    if (!same) jdataview_clear(x->d.dv);
    for (std::size_t i = 1; i <= x->rows->size(); ++i)
        if (same)
            jdataview_redrawrow(x->d.dv, static_cast<t_rowid>(i));
        else
            jdataview_addrow(x->d.dv, static_cast<t_rowid>(i));
}

// The column names "name" and "value" are what the cell messages compare against and must stay
// untranslated. Only the labels go through the translation.
void prefsviewer_addcolumns(t_prefsviewer *x) {
    t_jcolumn *name = jdataview_addcolumn(x->d.dv, prefs_sym("name"), nullptr);
    if (name) jcolumn_setlabel(name, translation_hooks().gensym_tr("Preference"));
    t_jcolumn *value = jdataview_addcolumn(x->d.dv, prefs_sym("value"), nullptr);
    if (!value) return;
    jcolumn_setlabel(value, translation_hooks().gensym_tr("Value"));
    jcolumn_setwidth(value, kPrefsValueWidth);
    // Set on the value column alone, so the names are plain text. The messages named here must
    // match names in the method table of prefs_defineviewer.
    jcolumn_setrowcomponentmsg(value, prefs_sym("rowcomponent"));
    jcolumn_setvaluemsg(value, prefs_sym("setvalue"), nullptr, nullptr);
}

void *prefsviewer_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_prefsviewer *>(object_alloc(g_prefsviewerclass));
    if (!x) return nullptr;
    // Made before the first step that can fail, because object_free below runs prefsviewer_free on
    // the half-made box.
    x->rows = new std::vector<PrefsRow>;
    if (!dataviewbox_begin(&x->d)) {
        object_free(x);
        return nullptr;
    }
    jdataview_setcolumnheadercluemsg(x->d.dv, prefs_sym("columnclue"));
    // The columns are added between begin and end, so they exist by the time dataviewbox_end
    // applies the arguments.
    prefsviewer_addcolumns(x);
    dataviewbox_end(&x->d, argc, argv);
    return x;
}

void prefsviewer_free(t_prefsviewer *x) {
    // The data view goes before the rows, because its cell messages read them.
    dataviewbox_free(&x->d);
    delete x->rows;
}

void prefs_defineviewer() {
    t_class *c = class_new("prefsviewer", as_method(prefsviewer_new), as_method(prefsviewer_free),
                           sizeof(t_prefsviewer), nullptr, ATOM_LISTARGS, 0);
    dataviewbox_initclass(c);
    struct Method {
        method fn;
        const char *name;
    };
    const Method methods[] = {{as_method(prefsviewer_getcelltext), "getcelltext"},
                              {as_method(prefsviewer_getcellvalue), "getcellvalue"},
                              {as_method(prefsviewer_getcelleditable), "getcelleditable"},
                              {as_method(prefsviewer_rowcomponent), "rowcomponent"},
                              {as_method(prefsviewer_getcellmenu), "getcellmenu"},
                              {as_method(prefsviewer_setvalue), "setvalue"},
                              {as_method(prefsviewer_columnclue), "columnclue"}};
    for (const Method &m : methods)
        class_addmethod(c, m.fn, m.name, ATOM_CCALL, 0);
    class_register(prefs_sym("box"), c);
    g_prefsviewerclass = c;
}

// The controller.

void prefswindow_makeviewer(t_prefswindow *x, const double rect[4]) {
    // The box starts at the window's corner and takes its full size, 500 by 400 by default.
    t_object *box = newobject_sprintf(
        x->patcher,
        "@vekclass prefsviewer @patching_rect %.6f %.6f %.6f %.6f @fontname %s\t\t@fontsize 12. "
        "@rowheight 20.",
        0.0, 0.0, rect[2], rect[3], dataviewbox_fonttext());
    // The window stays open without a viewer in this case, and prefswindow_refresh then does
    // nothing.
    if (!box) {
        object_error(&x->ob, "could not make prefsviewer");
        return;
    }
    x->viewer = reinterpret_cast<t_prefsviewer *>(box);
    // Gives the viewer its way to the target. Nothing is listed yet: prefswindow_vis fills the
    // rows with the refresh at its end.
    object_attr_setobj(box, prefs_sym("owner"), &x->ob);
    // The width is set here and not with the columns, because the viewer does not know its
    // controller while it is being made.
    t_jcolumn *name = jdataview_getnamedcolumn(x->viewer->d.dv, prefs_sym("name"));
    if (name) jcolumn_setwidth(name, x->name_width);
}

// The window's rectangle: the default place with the size the target asks for.
void prefswindow_rect(t_prefswindow *x, double rect[4]) {
    std::copy(kPrefsWindowRect, kPrefsWindowRect + 4, rect);
    t_rect asked{0, 0, 0, 0};
    if (x->target && zgetfn(x->target, prefs_sym("inspector_rect")))
        object_method(x->target, prefs_sym("inspector_rect"), &asked);
    // Both sides must be positive to count: 600 by 300 gives 100, 100, 600, 300, while 600 by 0
    // leaves 500 by 400. The position in the answer is ignored.
    if (asked.width > 0 && asked.height > 0) rect[2] = asked.width, rect[3] = asked.height;
}

void prefswindow_makewindow(t_prefswindow *x) {
    // Comes first because the target may set attributes of the controller here, such as
    // name_width, which the steps below use.
    if (x->target && zgetfn(x->target, prefs_sym("inspector_customize")))
        object_method(x->target, prefs_sym("inspector_customize"), &x->ob);
    double rect[4];
    prefswindow_rect(x, rect);
    t_symbol *title = prefs_answer(x->target, "inspector_title", "Inspector");
    t_symbol *toolbar = prefs_answer(x->target, "inspector_toolbarid", "");
    x->patcher = dataviewbox_window(&x->ob, rect, translation_hooks().gensym_tr(title->s_name),
                                    toolbar->s_name);
    if (x->patcher) prefswindow_makeviewer(x, rect);
}

void prefswindow_refresh(t_prefswindow *x) {
    if (x->viewer) prefsviewer_refresh(x->viewer);
}

void *prefswindow_vis(t_prefswindow *x) {
    if (!x->patcher) prefswindow_makewindow(x);
    // The window could not be made. Since patcher is still null, the next "vis" tries again.
    if (!x->patcher) return nullptr;
    object_method(x->patcher, prefs_sym("vis"));
    // The view asks the window first about its toolbar's commands.
    if (t_object *view = object_attr_getobj(x->patcher, prefs_sym("firstview")))
        object_attr_setobj(view, prefs_sym("owner"), &x->ob);
    // Fills a new viewer and brings a window that was already open up to date with preferences
    // defined since.
    prefswindow_refresh(x);
    return nullptr;
}

// Lets go of the window without freeing it. Both pointers are cleared together, since the viewer
// lives in the patcher.
void prefswindow_forget(t_prefswindow *x) {
    if (!x->patcher) return;
    object_detach_byptr(x, x->patcher);
    x->patcher = nullptr;
    x->viewer = nullptr;
}

void *prefswindow_notify(t_prefswindow *x, t_symbol *, t_symbol *msg, void *sender, void *) {
    // Covers a window freed from elsewhere: without this, patcher and viewer would point at freed
    // memory at the next "vis" or "refresh".
    if (x->patcher && sender == x->patcher &&
        (msg == prefs_sym("free") || msg == prefs_sym("willfree")))
        prefswindow_forget(x);
    return nullptr;
}

void *prefswindow_wclose(t_prefswindow *x) {
    t_object *patcher = x->patcher;
    // Forgetting comes before freeing, so a notification sent while the patcher is being freed
    // finds no patcher here and does nothing. The local copy is needed because this call clears
    // the field.
    prefswindow_forget(x);
    if (patcher) object_free(patcher);
    return nullptr;
}

// "basic" 0/1: lists all preferences or only the basic ones.
void *prefswindow_basic(t_prefswindow *x, t_atom_long basic) {
    // Kept even while no window is open, and used by the next refresh.
    x->basic = basic ? 1 : 0;
    prefswindow_refresh(x);
    return nullptr;
}

// Commands of the window's toolbar and keys go to the preferences object ("showprefsfolder").
void *prefswindow_anything(t_prefswindow *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    if (x->target) object_method_typed(x->target, s, argc, argv, nullptr);
    return nullptr;
}

// The view's question about a command: the target answers for the ones the window passes on.
void *prefswindow_updatecommand(t_prefswindow *x, t_symbol *command, t_atom_long *handled) {
    if (command != prefs_sym("showprefsfolder") || !x->target) return nullptr;
    // Tells the view that the command belongs here, whether or not the target then answers that it
    // is enabled. For other commands handled is left untouched.
    if (handled) *handled = 1;
    return object_method(x->target, prefs_sym("command_enable"), command);
}

void *prefswindow_new(t_object *target) {
    auto *x = static_cast<t_prefswindow *>(object_alloc(g_prefswindowclass));
    if (!x) return nullptr;
    // The target is only borrowed: prefswindow_free does not release it. The fields not set here
    // rely on object_alloc returning zeroed memory.
    x->target = target;
    x->name_width = kPrefsNameWidth;
    return x;
}

void prefswindow_free(t_prefswindow *x) {
    // An open window goes with its controller, which its viewer points to as owner.
    prefswindow_wclose(x);
}

void prefs_definewindow() {
    t_class *c = class_new("prefswindow", as_method(prefswindow_new), as_method(prefswindow_free),
                           sizeof(t_prefswindow), nullptr, ATOM_CCALL, 0);
    class_addmethod(c, as_method(prefswindow_vis), "vis", 0);
    class_addmethod(c, as_method(prefswindow_wclose), "wclose", 0);
    class_addmethod(c, as_method(prefswindow_refresh), "refresh", 0);
    class_addmethod(c, as_method(prefswindow_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(prefswindow_basic), "basic", ATOM_LONG, 0);
    class_addmethod(c, as_method(prefswindow_anything), "showprefsfolder", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(prefswindow_updatecommand), "updatecommand", ATOM_CCALL, 0);
    class_addattr(c, attr_offset_new("target", prefs_sym("object"), 0, nullptr, nullptr,
                                     offsetof(t_prefswindow, target)));
    class_addattr(c, attr_offset_new("patcher", prefs_sym("object"), 0, nullptr, nullptr,
                                     offsetof(t_prefswindow, patcher)));
    // An attribute so that the target can change the width by name during "inspector_customize".
    class_addattr(c, attr_offset_new("name_width", prefs_sym("long"), 0, nullptr, nullptr,
                                     offsetof(t_prefswindow, name_width)));
    class_addattr(c, attr_offset_new("cluelookupattr", prefs_sym("long"), 0, nullptr, nullptr,
                                     offsetof(t_prefswindow, cluelookupattr)));
    class_register(prefs_sym("nobox"), c);
    g_prefswindowclass = c;
}

} // namespace

void prefswindow_initclass() {
    // The window's class is set last of all, so finding it means that both classes are defined,
    // and a second call does nothing.
    if (g_prefswindowclass) return;
    prefs_defineviewer();
    prefs_definewindow();
}
