// parameters window: the table of every parameter of one top patcher. The controller
// "param_hub_window" (namespace "nobox") ties the hub, the locked patcher window and its one box
// "param_hub_windata", whose data view shows one row per parameter record (the row id is the
// record) and edits the records' settings through their attributes. The rows follow the hub's
// "param_add", "param_remove" and "param_modify".
#include "ui/parameters/paramwindow.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/host/nativecall.h"
#include "runtime/host/servicehooks.h"
#include "tools/reveal.h"
#include "transport/parameter.h"
#include "ui/dataview/dataviewbox.h"
#include "ui/dataview/jdataview.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_jdataview.h"
#include "vek_jfont.h"
#include "vek_jgraphics.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_post.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The same kind is stored in the column when it is added and answered again by
// windata_rowcomponent; both take it from kColumns, so they can't disagree.
constexpr t_atom_long kText = 2, kCheck = 1, kMenu = 5;
constexpr t_atom_long kToolMenuFlags = 13;
constexpr const char *kClueClass = "paramswindow";

// The data view box must stay the first member, because the record is cast to a plain object when
// it is attached to its data view.
struct t_param_hub_windata {
    t_dataviewbox d;
    t_jtextlayout *tooltext; // the "p" of the tool column, made on first paint
    t_symbol *sortedby;      // the column of the last sort, or null
};

// The controller frees the patcher unless the patcher announces its own end first. The view, the
// box and the hub are borrowed pointers, and forget drops the first two before they can dangle.
struct t_param_hub_window {
    t_object ob;
    t_object *patcher;
    t_object *view;
    t_param_hub_windata *box;
    t_object *hub;
};

// Both are set once by paramwindow_initclass; g_window also serves as the mark that the classes
// exist.
t_class *g_windata = nullptr;
t_class *g_window = nullptr;

// The rectangle every parameters window opens at; a closing window leaves its own here.
double g_rect[4] = {50, 100, 1000, 300};

// Equal texts give the same symbol, so the code below compares message, class and column names as
// pointers.
t_symbol *sym(const char *s) {
    return gensym(s);
}

t_symbol *tr(const char *s) {
    return translation_hooks().gensym_tr(s);
}

// One row of the column table, read by add_columns. The numeric flag is passed on to the data
// view, and a hidden column is still added but starts out invisible.
struct Column {
    const char *name;
    const char *label;
    t_atom_long width, minwidth, maxwidth; // 0: the data view's default
    t_atom_long kind;
    bool numeric;
    bool hidden;
};

// The columns are added in this order. A name starting with "parameter_" is also the name of the
// record attribute the column reads and writes, so renaming one here cuts it off from its value.
constexpr Column kColumns[] = {
    {"tool", "", 21, 21, 21, kMenu, false, false},
    {"parameter_order", "#", 30, 0, 0, kText, true, false},
    {"parameter_linknames", "L", 20, 20, 20, kCheck, true, false},
    {"parameter_longname", "Name", 100, 0, 200, kText, false, false},
    {"parameter_scriptname", "Scripting Name", 100, 0, 0, kText, false, true},
    {"parameter_shortname", "Short Name", 80, 0, 0, kText, false, false},
    {"parameter_type", "Type", 50, 0, 0, kMenu, false, false},
    {"parameter_range", "Range", 60, 0, 0, kText, false, false},
    {"parameter_modmode", "Mod Mode", 80, 0, 0, kMenu, false, false},
    {"parameter_modrange", "Mod Range", 80, 0, 0, kText, false, false},
    {"parameter_invisible", "Visibility", 70, 0, 0, kMenu, false, false},
    {"parameter_unitstyle", "Unit Style", 70, 0, 0, kMenu, false, false},
    {"parameter_units", "Custom Units", 70, 0, 0, kText, false, true},
    {"parameter_exponent", "Exponent", 60, 0, 0, kText, false, false},
    {"parameter_steps", "Steps", 0, 0, 0, kText, true, false},
    {"parameter_speedlim", "Speedlim", 0, 0, 0, kText, true, false},
    {"parameter_defer", "D", 20, 20, 20, kCheck, true, false},
    {"parameter_initial_enable", "I", 20, 20, 20, kCheck, true, false},
    {"parameter_initial", "Initial Value", 80, 0, 0, kText, true, false},
    {"parameter_lval", "Lin Value", 70, 0, 0, kText, true, true},
    {"parameter_mval", "Value", 100, 0, -1, kText, true, false},
};

// The stems of the columns' messages (the column name without "parameter_"), and "info", which
// no column shows but which edits the same way.
constexpr const char *kStems[] = {
    "order",     "linknames", "longname", "scriptname", "shortname", "type",           "range",
    "mval",      "lval",      "modmode",  "modrange",   "invisible", "initial_enable", "initial",
    "unitstyle", "exponent",  "steps",    "speedlim",   "defer",     "units",          "info"};

// In these four lists the position of a label is the value of the attribute: "Enum" stands for
// type 2 and "Custom" for unit style 9. Reordering a list would change the meaning of values
// already set.
const char *const kTypeLabels[] = {"Float", "Int (0-255)", "Enum", "Blob", "File"};
const char *const kModLabels[] = {"None", "Unipolar", "Bipolar", "Additive", "Absolute"};
const char *const kVisibilityLabels[] = {"Automated and Stored", "Stored Only", "Hidden"};
const char *const kUnitLabels[] = {"Integer",
                                   "Floating-point",
                                   "Milliseconds",
                                   "Frequency (Hertz)",
                                   "Loudness (Decibels)",
                                   "Percent",
                                   "Stereo Pan",
                                   "Semitones",
                                   "Midi Note Names",
                                   "Custom",
                                   "Native (Type-based)"};

// An attribute value outside the list gives null instead of reading past the array; callers show
// that as no label.
template <std::size_t N> const char *label_of(const char *const (&labels)[N], t_atom_long i) {
    return i >= 0 && i < static_cast<t_atom_long>(N) ? labels[i] : nullptr;
}

// The reverse of label_of: "Bipolar" looked up in kModLabels gives 2. A missing atom, an atom that
// isn't a symbol or an unknown label gives the caller's fallback.
template <std::size_t N>
t_atom_long index_of(const char *const (&labels)[N], const t_atom *a, t_atom_long otherwise) {
    if (!a || atom_gettype(a) != ATOM_SYM) return otherwise;
    for (std::size_t i = 0; i < N; ++i)
        if (atom_getsym(a) == sym(labels[i])) return static_cast<t_atom_long>(i);
    return otherwise;
}

// The row id is the record's address, so no lookup table is needed, but a row must be deleted
// before its record's address becomes stale.
t_object *record_of(t_rowid row) {
    return reinterpret_cast<t_object *>(row);
}

t_atom_long type_of(t_object *r) {
    return object_attr_getlong(r, sym("parameter_type"));
}

// Float, Int and Enum count as numeric here; Blob and File records take the narrower paths with
// their own column lists.
bool numeric(t_object *r) {
    return type_of(r) <= PARAMWINDOW_TYPE_ENUM;
}

bool in_file(t_object *r) {
    return param_record_in_file_patcher(r) != 0;
}

bool bogus(t_object *r) {
    return object_attr_getlong(r, sym("parameter_bogus")) != 0;
}

bool has_initial(t_object *r) {
    // Starting from a zero count and a null pointer lets the attribute call supply the array,
    // which then has to be freed here even when just its count matters.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(r, sym("parameter_initial"), &ac, &av);
    if (av) sysmem_freeptr(av);
    return ac > 0;
}

// Compares the text, so a null column name matches nothing instead of being dereferenced.
bool is(t_symbol *colname, const char *name) {
    return colname && std::strcmp(colname->s_name, name) == 0;
}

bool one_of(t_symbol *colname, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (is(colname, n)) return true;
    return false;
}

// The columns a Blob or File record shows and edits.
bool blob_shows(t_symbol *colname) {
    // A column missing from this list shows an empty cell for a Blob record, and
    // windata_getcellvalue answers it with a count of 0. "parameter_type" is missing because both
    // callers deal with it before they ask.
    return one_of(colname,
                  {"parameter_shortname", "parameter_longname", "parameter_order", "parameter_mval",
                   "parameter_invisible", "parameter_initial_enable", "parameter_initial"});
}
bool file_shows(t_symbol *colname) {
    // Narrower than the Blob list: a File record shows neither a short name nor a visibility.
    return one_of(colname, {"parameter_longname", "parameter_order", "parameter_mval",
                            "parameter_initial_enable", "parameter_initial"});
}

// The number of entries a dictionary value shows: a preset store's slots, else its own.
t_atom_long entry_count(t_object *r, t_dictionary *d) {
    t_object *owner = param_record_owner(r);
    // For a "pattrstorage" owner the slots lie two levels down, under "pattrstorage" and then
    // "slots". If either level is missing the answer is 0, not the size of the outer dictionary.
    if (owner && object_classname(owner) == sym("pattrstorage")) {
        t_dictionary *store = nullptr, *slots = nullptr;
        if (dictionary_getdictionary(d, sym("pattrstorage"), &store) == VEK_ERR_NONE && store &&
            dictionary_getdictionary(store, sym("slots"), &slots) == VEK_ERR_NONE && slots)
            return dictionary_getentrycount(slots);
        return 0;
    }
    return dictionary_getentrycount(d);
}

std::string entries_text(t_object *r, t_dictionary *d) {
    t_atom_long n = entry_count(r, d);
    // One entry gets the singular; 0 gives "0 entries" and 3 gives "3 entries".
    if (n == 1) return "1 entry";
    char text[64];
    std::snprintf(text, sizeof text, "%ld entries", static_cast<long>(n));
    return text;
}

t_dictionary *dictionary_in(t_atom_long ac, const t_atom *av) {
    // Only the first atom is looked at, and its object is cast only after its class name proves it
    // a dictionary. The result is borrowed from the atom and must not be freed.
    if (ac < 1 || !av || atom_gettype(av) != ATOM_OBJ) return nullptr;
    auto *o = static_cast<t_object *>(atom_getobj(av));
    return o && object_classname(o) == sym("dictionary") ? reinterpret_cast<t_dictionary *>(o)
                                                         : nullptr;
}

// The label a menu column shows for the record, or null for other columns.
const char *menu_label(t_object *r, t_symbol *colname) {
    // The type is answered before the numeric test, because it is the one menu label that Blob and
    // File records also get from here.
    if (is(colname, "parameter_type")) return label_of(kTypeLabels, type_of(r));
    if (!numeric(r)) return nullptr;
    if (is(colname, "parameter_unitstyle"))
        return label_of(kUnitLabels, object_attr_getlong(r, sym("parameter_unitstyle")));
    if (is(colname, "parameter_modmode"))
        return label_of(kModLabels, object_attr_getlong(r, sym("parameter_modmode")));
    if (is(colname, "parameter_invisible"))
        return label_of(kVisibilityLabels, object_attr_getlong(r, sym("parameter_invisible")));
    return nullptr;
}

bool is_menu_column(t_symbol *colname) {
    return one_of(colname, {"parameter_type", "parameter_unitstyle", "parameter_modmode",
                            "parameter_invisible"});
}

} // namespace

// Cell queries, shared with the tests through paramwindow.h.

std::string paramwindow_celltext(t_object *r, t_symbol *colname) {
    if (!r || !colname) return "";
    t_atom_long type = type_of(r);
    // Blob and File records are handled first: their type label, then their column list, then the
    // visibility label. What remains of their columns joins the numeric records at the attribute
    // read below.
    if (type > PARAMWINDOW_TYPE_ENUM) {
        if (is(colname, "parameter_type")) {
            const char *label = label_of(kTypeLabels, type);
            return label ? label : "";
        }
        if (!(type == PARAMWINDOW_TYPE_BLOB ? blob_shows(colname) : file_shows(colname))) return "";
        if (is(colname, "parameter_invisible")) {
            const char *label = label_of(kVisibilityLabels, object_attr_getlong(r, colname));
            return label ? label : "";
        }
    } else if (is_menu_column(colname)) {
        // The attribute holds a number, so the cell must show its label; a number outside the
        // label list leaves the cell empty.
        const char *label = menu_label(r, colname);
        return label ? label : "";
    }
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(r, colname, &ac, &av);
    std::string text;
    // A dictionary is summed up by its number of entries, for example "3 entries", rather than
    // written out as atoms.
    if (t_dictionary *d = dictionary_in(ac, av)) {
        text = entries_text(r, d);
    } else if (ac > 0 && av) {
        char *buf = nullptr;
        // With a null buffer and a size of 0, atom_gettext allocates the text itself, so it is
        // copied into the string and then freed.
        t_atom_long size = 0;
        if (atom_gettext(ac, av, &size, &buf, 0) == VEK_ERR_NONE && buf) text = buf;
        if (buf) sysmem_freeptr(buf);
    } else if (type > PARAMWINDOW_TYPE_ENUM) {
        // Only Blob and File records say "empty"; a numeric record without a value leaves its cell
        // blank.
        text = "empty";
    }
    if (av) sysmem_freeptr(av);
    return text;
}

bool paramwindow_celleditable(t_object *r, t_symbol *colname) {
    if (!r || !colname) return false;
    // The two names and the order come before the test for a file patcher, so they can be edited
    // for every record, wherever it lives.
    if (one_of(colname, {"parameter_longname", "parameter_shortname", "parameter_order"}))
        return true;
    if (in_file(r)) return false;
    // The type column depends on the record's own "parameter_type_enable", whatever the current
    // type is. paramwindow_cellmenu reads the same attribute to decide which types it offers.
    if (is(colname, "parameter_type"))
        return object_attr_getlong(r, sym("parameter_type_enable")) != 0;
    t_atom_long type = type_of(r);
    // A numeric record passes for every column that gets this far. For a Blob, "parameter_mval"
    // passes while "parameter_range" falls through its list and is refused.
    if (type <= PARAMWINDOW_TYPE_ENUM) return true;
    if (type == PARAMWINDOW_TYPE_BLOB)
        return one_of(colname, {"parameter_mval", "parameter_invisible", "parameter_initial_enable",
                                "parameter_initial"});
    return one_of(colname, {"parameter_mval", "parameter_initial_enable", "parameter_initial"});
}

t_jrgba paramwindow_celltextcolor(t_object *r, t_symbol *colname, t_jrgba colour) {
    if (!r || !colname) return colour;
    // This comes before the test for the always editable columns, which would otherwise return the
    // plain colour for the long name and hide that the names are linked. windata_notify redraws
    // this cell when the link changes.
    if (is(colname, "parameter_longname") &&
        object_attr_getlong(r, sym("parameter_linknames")) != 0)
        return {0.2, 0.2, 0.5, 1.};
    if (one_of(colname, {"parameter_longname", "parameter_shortname", "parameter_order"}))
        return colour;
    // Cells that can't be edited are drawn in mid grey, by the same test that windata_setvalue
    // uses to refuse a value.
    if (!paramwindow_celleditable(r, colname)) return {0.5, 0.5, 0.5, 1.};
    return colour;
}

std::vector<std::pair<std::string, bool>> paramwindow_cellmenu(t_object *r, t_symbol *colname) {
    std::vector<std::pair<std::string, bool>> items;
    if (!r || !colname) return items;
    t_atom_long type = type_of(r);
    // Each pair is a text and whether it can be chosen. In the label menus the items keep the
    // order of their label list, so an item's position equals the attribute's value.
    if (is(colname, "parameter_unitstyle")) {
        for (const char *l : kUnitLabels)
            items.emplace_back(l, true);
    } else if (is(colname, "parameter_type")) {
        t_atom_long enable = object_attr_getlong(r, sym("parameter_type_enable"));
        // With 0 there is no menu at all; 1 offers the first three types and shows Blob disabled;
        // anything above 1 enables Blob too. File is listed but can't be chosen.
        if (enable == 0) return items;
        items = {{kTypeLabels[0], true},
                 {kTypeLabels[1], true},
                 {kTypeLabels[2], true},
                 {kTypeLabels[3], enable > 1},
                 {kTypeLabels[4], false}};
    } else if (is(colname, "parameter_modmode")) {
        // The three middle modes can be chosen for Float alone; other types are left with "None"
        // and "Absolute".
        bool f = type == PARAMWINDOW_TYPE_FLOAT;
        items = {{kModLabels[0], true},
                 {kModLabels[1], f},
                 {kModLabels[2], f},
                 {kModLabels[3], f},
                 {kModLabels[4], true}};
    } else if (is(colname, "parameter_invisible")) {
        // Blob and File records can't be automated, so their first entry is disabled while the
        // other two stay open.
        items = {{kVisibilityLabels[0], type <= PARAMWINDOW_TYPE_ENUM},
                 {kVisibilityLabels[1], true},
                 {kVisibilityLabels[2], true}};
    } else if (is(colname, "tool")) {
        // The positions are the choice numbers of paramwindow_toolchoice: 0 reveals, 2 sets to the
        // initial value and 3 updates it. The separator takes up 1, so removing it would shift the
        // last two.
        items = {{"Reveal in Patcher", true},
                 {"-", false},
                 {"Set to Initial Value", has_initial(r)},
                 {"Update Initial Value", !in_file(r)}};
    }
    return items;
}

void paramwindow_setvalue(t_object *r, t_symbol *colname, t_atom_long argc, t_atom *argv) {
    if (!r || !colname) return;
    // Without arguments first is null, and the typed branches below then write their default
    // instead of leaving the attribute as it was.
    const t_atom *first = argc > 0 && argv ? argv : nullptr;
    // Each group of columns forces the atom to the kind its attribute takes, so a typed text or a
    // float can't reach an integer attribute unconverted.
    if (one_of(colname, {"parameter_order", "parameter_linknames", "parameter_initial_enable",
                         "parameter_steps", "parameter_defer"})) {
        object_attr_setlong(r, colname, first ? atom_getlong(first) : 0);
    } else if (one_of(colname, {"parameter_lval", "parameter_exponent", "parameter_speedlim"})) {
        t_atom a;
        atom_setfloat(&a, first ? atom_getfloat(first) : 0.);
        object_attr_setvalueof(r, colname, 1, &a);
    } else if (one_of(colname, {"parameter_units", "parameter_info"})) {
        object_attr_setsym(r, colname,
                           first && atom_gettype(first) == ATOM_SYM ? atom_getsym(first) : sym(""));
    } else if (is(colname, "parameter_type")) {
        // The menu columns turn a label back into its number: "Enum" sets 2, and an unknown label
        // sets 0, which is "Float".
        object_attr_setlong(r, colname, index_of(kTypeLabels, first, 0));
    } else if (is(colname, "parameter_modmode")) {
        object_attr_setlong(r, colname, index_of(kModLabels, first, 0));
    } else if (is(colname, "parameter_invisible")) {
        object_attr_setlong(r, colname, index_of(kVisibilityLabels, first, 0));
    } else if (is(colname, "parameter_unitstyle")) {
        // The fallback here is 10, "Native (Type-based)", and not 0, which would force the
        // "Integer" style on the parameter.
        object_attr_setlong(r, colname, index_of(kUnitLabels, first, 10));
    } else {
        // The remaining columns, such as names, range and values, pass the whole list on, because
        // their values may hold several atoms.
        object_attr_setvalueof(r, colname, argc, argv);
    }
}

void paramwindow_enablecells(t_jdataview *dv, t_object *r, bool flag) {
    if (!dv || !r) return;
    auto id = reinterpret_cast<t_rowid>(r);
    bool filed = in_file(r);
    // For a record in a file patcher the caller's flag is overruled, which disables every cell
    // below that depends on it.
    if (filed) flag = false;
    t_atom_long type = type_of(r);
    t_atom_long modmode = object_attr_getlong(r, sym("parameter_modmode"));
    bool initial_enable = object_attr_getlong(r, sym("parameter_initial_enable")) != 0;
    // The cell states are pushed into the data view and do not follow the record by themselves.
    // windata_notify therefore calls this again when the type, mod mode, initial enable or unit
    // style changes.
    auto enable = [&](const char *col, bool on) { jdataview_enablecell(id, dv, sym(col), on); };
    enable("parameter_type", object_attr_getlong(r, sym("parameter_type_enable")) != 0);
    enable("parameter_initial_enable", !filed && type <= PARAMWINDOW_TYPE_BLOB);
    // The initial value needs its own switch on and the record's permission as well, so ticking
    // "parameter_initial_enable" changes this second cell too.
    enable("parameter_initial",
           !filed && initial_enable &&
               object_attr_getlong(r, sym("parameter_initial_editable")) != 0 &&
               type <= PARAMWINDOW_TYPE_BLOB);
    for (const char *col :
         {"parameter_range", "parameter_unitstyle", "parameter_exponent", "parameter_steps"})
        enable(col, flag);
    // Unit style 9 is "Custom" in kUnitLabels, the one style for which the custom units text is
    // open.
    enable("parameter_units", flag && object_attr_getlong(r, sym("parameter_unitstyle")) == 9);
    for (const char *col : {"parameter_modmode", "parameter_speedlim", "parameter_defer"})
        enable(col, flag && type < PARAMWINDOW_TYPE_ENUM);
    // Mod mode 4 is "Absolute" in kModLabels; with any other mode the mod range stays disabled.
    enable("parameter_modrange", flag && type < PARAMWINDOW_TYPE_ENUM && modmode == 4);
    for (const char *col : {"parameter_mval", "parameter_lval"})
        enable(col, flag && type <= PARAMWINDOW_TYPE_BLOB);
}

namespace {

// The flag handed to paramwindow_enablecells when rows are refreshed or added one at a time: on
// for the types below Enum.
bool type_flag(t_object *r) {
    return type_of(r) < PARAMWINDOW_TYPE_ENUM;
}

// The data view's client messages of the box.

void windata_getcelltext(t_param_hub_windata *, t_symbol *colname, t_rowid row, char *dest,
                         t_atom_long size) {
    // The data view supplies the buffer. snprintf cuts a longer text to size - 1 bytes and always
    // ends it with a zero.
    if (!dest || size < 1) return;
    std::snprintf(dest, static_cast<std::size_t>(size), "%s",
                  paramwindow_celltext(record_of(row), colname).c_str());
}

void windata_getcellvalue(t_param_hub_windata *, t_symbol *colname, t_rowid row, t_atom_long *count,
                          t_atom *value) {
    t_object *r = record_of(row);
    // On entry *count is the room in value and on return the number of atoms written, so it must
    // be 0 on every path that writes none.
    if (!count || *count < 1 || !value || !r) {
        if (count) *count = 0;
        return;
    }
    t_atom_long type = type_of(r);
    if (is_menu_column(colname)) {
        const char *label = menu_label(r, colname);
        // menu_label knows no visibility for types above Enum, but a Blob has one, so it is
        // fetched separately here, as paramwindow_celltext does.
        if (!label && type == PARAMWINDOW_TYPE_BLOB && is(colname, "parameter_invisible"))
            label = label_of(kVisibilityLabels, object_attr_getlong(r, colname));
        *count = label ? 1 : 0;
        if (label) atom_setsym(value, sym(label));
        return;
    }
    // Hidden columns answer no value at all, which matches the empty text the same cells show.
    if (type > PARAMWINDOW_TYPE_ENUM &&
        !(type == PARAMWINDOW_TYPE_BLOB ? blob_shows(colname) : file_shows(colname))) {
        *count = 0;
        return;
    }
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(r, colname, &ac, &av);
    if (t_dictionary *d = dictionary_in(ac, av)) {
        atom_setsym(value, sym(entries_text(r, d).c_str()));
        *count = 1;
    } else if (ac > 0 && av) {
        // Longer values are cut to the caller's room: with 5 atoms and room for 1, only the first
        // is copied.
        t_atom_long n = ac < *count ? ac : *count;
        for (t_atom_long i = 0; i < n; ++i)
            value[i] = av[i];
        *count = n;
    } else {
        atom_setsym(value, sym("empty"));
        *count = 1;
    }
    if (av) sysmem_freeptr(av);
}

void *windata_getcelleditable(t_param_hub_windata *x, t_symbol *colname, t_rowid row) {
    // The answer is a yes or no given as a pointer: the box itself stands for yes and null for no.
    return paramwindow_celleditable(record_of(row), colname) ? x : nullptr;
}

void windata_getcelltextcolor(t_param_hub_windata *, t_symbol *colname, t_rowid row,
                              t_jrgba *colour) {
    // The colour comes in as the default and is overwritten with the result, so an ordinary cell
    // gets back what was passed in.
    if (colour) *colour = paramwindow_celltextcolor(record_of(row), colname, *colour);
}

void windata_getcellmenu(t_param_hub_windata *, t_symbol *colname, t_rowid row, t_atom_long *count,
                         t_atom **atoms, char **enable) {
    // The outputs are cleared first, so each early return leaves an empty menu rather than stale
    // pointers.
    if (count) *count = 0;
    if (atoms) *atoms = nullptr;
    if (enable) *enable = nullptr;
    if (!count || !atoms) return;
    auto items = paramwindow_cellmenu(record_of(row), colname);
    if (items.empty()) return;
    auto n = static_cast<t_atom_long>(items.size());
    *atoms = static_cast<t_atom *>(sysmem_newptr(n * static_cast<t_atom_long>(sizeof(t_atom))));
    if (!*atoms) return;
    // The separator must reach the menu as a bare "-", so it skips the translation that the other
    // texts go through.
    for (t_atom_long i = 0; i < n; ++i)
        atom_setsym(*atoms + i, items[static_cast<std::size_t>(i)].first == "-"
                                    ? sym("-")
                                    : tr(items[static_cast<std::size_t>(i)].first.c_str()));
    *count = n;
    // The enable flags are optional. If their array can't be made, the items are still returned
    // and *enable stays null.
    if (!enable) return;
    *enable = static_cast<char *>(sysmem_newptr(n));
    if (*enable)
        for (t_atom_long i = 0; i < n; ++i)
            (*enable)[i] = items[static_cast<std::size_t>(i)].second ? 1 : 0;
}

void *windata_getrowobject(t_param_hub_windata *, t_rowid row) {
    return record_of(row);
}

void windata_selectedrow(t_param_hub_windata *, t_rowid row) {
    // A selected row leads back to its object in the patcher: the owner is revealed and then
    // tinged in the view that shows it. A record without an owner does nothing.
    t_object *owner = param_record_owner(record_of(row));
    if (!owner) return;
    t_object *view = object_reveal(owner, 0);
    if (view) patcherview_tingeobjects(view, 1, &owner, nullptr);
}

void windata_rowcomponent(t_param_hub_windata *, t_symbol *colname, t_rowid, t_atom_long *kind,
                          t_atom_long *options) {
    // A column name that isn't in the table, or null, is treated as a text column.
    t_atom_long k = kText;
    for (const Column &c : kColumns)
        if (is(colname, c.name)) k = c.kind;
    if (kind) *kind = k;
    if (options) *options = is(colname, "tool") ? kToolMenuFlags : 0;
}

void windata_setvalue(t_param_hub_windata *x, t_symbol *colname, t_rowid row, t_atom_long argc,
                      t_atom *argv) {
    t_object *r = record_of(row);
    // This is the gate for every edit made in a cell: paramwindow_setvalue itself doesn't ask
    // whether the record allows the change.
    if (!r || !paramwindow_celleditable(r, colname)) return;
    paramwindow_setvalue(r, colname, argc, argv);
    // The whole row is redrawn, since one setting can change how other cells look; linking the
    // names, for instance, recolours the long name.
    jdataview_redrawrow(x->d.dv, row);
}

void windata_tool_setvalue(t_param_hub_windata *, t_symbol *, t_rowid row, t_atom_long argc,
                           t_atom *argv) {
    // Without an argument the choice becomes -1, which paramwindow_toolchoice matches with
    // nothing, so no action runs.
    paramwindow_toolchoice(record_of(row), argc > 0 && argv ? atom_getlong(argv) : -1);
}

// The tool column's circle with its "p", teal for a live parameter and grey for a bogus one.
void windata_tool_paint(t_param_hub_windata *x, t_object *view, t_symbol *, t_rowid row, double,
                        double height, t_atom_long) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_object *r = record_of(row);
    if (!g || !r) return;
    t_jrgba fill = bogus(r) ? t_jrgba{0.5, 0.5, 0.5, 1.} : t_jrgba{0.239, 0.643, 0.710, 1.};
    jgraphics_set_source_jrgba(g, &fill);
    // In a row 18 high, height / 2 is 9, so the circle starts at 1, 1 and spans 13 units to 14.
    jgraphics_ellipse(g, height / 2 - 8, height / 2 - 8, 13, 13);
    jgraphics_fill(g);
    // The layout is made once, from the height of the first row painted, and then reused for all
    // rows; windata_free destroys it.
    if (!x->tooltext) {
        x->tooltext = jtextlayout_create();
        t_jfont *font = jfont_create("Arial", JGRAPHICS_FONT_SLANT_ITALIC,
                                     JGRAPHICS_FONT_WEIGHT_BOLD, 10 * jgraphics_getfontscale());
        if (x->tooltext && font)
            jtextlayout_set(x->tooltext, "p", font, height / 2 - 5, height / 2 - 10, 20, 20, 9, 0);
        // The font is only needed while the layout is set up, so it is released right after.
        if (font) jfont_destroy(font);
        const t_jrgba white = {1, 1, 1, 1};
        if (x->tooltext) jtextlayout_settextcolor(x->tooltext, &white);
    }
    if (x->tooltext) jtextlayout_draw(x->tooltext, g);
}

// Sorting by "#": the hub's order, then the long names byte by byte; the data view passes the
// comparison two rows only, so the direction of the sort in progress is kept here.
bool g_sortforwards = true;

t_atom_long windata_order_sort(t_rowid a, t_rowid b) {
    t_atom_long c = paramwindow_ordercompare(record_of(a), record_of(b));
    // The comparison gives just -1, 0 or 1, so negating it reverses the order and leaves ties as
    // ties.
    return g_sortforwards ? c : -c;
}

void *windata_sortdata(t_param_hub_windata *x, t_symbol *colname, t_privatesortrec *rec) {
    // The direction has to be stored before windata_order_sort runs, which reads it for each pair.
    // It is one variable for all parameters windows, so it holds for the current sort only.
    if (rec) g_sortforwards = rec->p_fwd != 0;
    // Remembered so that a later change to a value in this column can trigger a new sort.
    x->sortedby = colname;
    return nullptr;
}

void windata_columnclue(t_param_hub_windata *, t_symbol *colname, const char **headline,
                        const char **text, char *lookup) {
    if (headline) *headline = kClueClass;
    // The column name serves as the key of the clue, with lookup set to 1, so columns and cells
    // share the same clue entries under kClueClass.
    if (text) *text = colname ? colname->s_name : "";
    if (lookup) *lookup = 1;
}

void windata_cellclue(t_param_hub_windata *, t_symbol *colname, t_rowid, const char **headline,
                      const char **text, char *lookup, char *colour) {
    if (headline) *headline = kClueClass;
    if (text) *text = colname ? colname->s_name : "";
    if (lookup) *lookup = 1;
    if (colour) *colour = 0;
}

void enable_row(t_param_hub_windata *x, t_object *r) {
    // A bogus record keeps its row, but the row is disabled as a whole.
    jdataview_enablerow(reinterpret_cast<t_rowid>(r), x->d.dv, !bogus(r));
}

void add_rows(t_param_hub_windata *x, t_atom_long count, t_object **records) {
    // A null box is accepted because the controller keeps running when its box could not be made.
    if (!x || count < 1 || !records) return;
    // The record array is handed over as the array of row ids, which relies on a row id being
    // exactly as wide as a pointer.
    jdataview_addrowstosection(count, x->d.dv, jdataview_getsection(x->d.dv, 0),
                               reinterpret_cast<t_rowid *>(records));
    for (t_atom_long i = count - 1; i >= 0; --i) {
        t_object *r = records[i];
        if (!r || bogus(r)) continue;
        enable_row(x, r);
        paramwindow_enablecells(x->d.dv, r, type_of(r) < PARAMWINDOW_TYPE_BLOB);
    }
}

void enable_all(t_param_hub_windata *x) {
    // The id array is a copy that belongs to the caller, hence the free after the loop.
    t_rowid *ids = jdataview_getallrowids(x->d.dv);
    t_atom_long n = jdataview_getnumrows(x->d.dv);
    for (t_atom_long i = 0; ids && i < n; ++i)
        paramwindow_enablecells(x->d.dv, record_of(ids[i]), type_flag(record_of(ids[i])));
    if (ids) sysmem_freeptr(ids);
}

void resort_if_sorted_by(t_param_hub_windata *x, t_symbol *colname) {
    // Only a change in the sorted column can move a row, so edits elsewhere leave the order alone.
    // The null test keeps an unsorted table from matching a missing name.
    if (colname && colname == x->sortedby) jdataview_resort(x->d.dv);
}

void *windata_notify(t_param_hub_windata *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
    // Any object the box listens to may go first; detaching from it here keeps the box from
    // holding on to a dead sender.
    if (msg == sym("free")) {
        object_detach_byptr(x, sender);
        return nullptr;
    }
    if (msg == sym("visibilitychanged") && sender == x->d.dv) {
        enable_all(x);
    } else if (msg == sym("param_modify") && data) {
        // The data is a block of three pointers: the record, the name of the changed attribute and
        // the attribute object, which may be null. The second slot holds a symbol despite the
        // array's type.
        auto **block = static_cast<t_object **>(data);
        t_object *r = block[0];
        auto *attrname = reinterpret_cast<t_symbol *>(block[1]);
        t_object *attr = block[2];
        if (!r || !attrname) return nullptr;
        auto id = reinterpret_cast<t_rowid>(r);
        t_symbol *column = attrname;
        if (attrname == sym("parameter_bogus")) {
            enable_row(x, r);
        } else if (attrname == sym("parameter_linknames")) {
            // Linking doesn't alter the long name's text but its colour, so that cell is the one
            // to redraw, while the sort check below still uses the link column.
            jdataview_redrawcell(x->d.dv, sym("parameter_longname"), id);
        } else if (one_of(attrname, {"parameter_type", "parameter_modmode",
                                     "parameter_initial_enable", "parameter_unitstyle"})) {
            // These four settings decide which other cells are open, so the cells are enabled anew
            // before the whole row is redrawn.
            paramwindow_enablecells(x->d.dv, r, type_flag(r));
            jdataview_redrawrow(x->d.dv, id);
        } else {
            if (attr) {
                // The attribute object's own name takes precedence over the one in the message
                // when choosing the column to redraw and to check for sorting.
                auto *name = static_cast<t_symbol *>(object_method(attr, sym("getname")));
                if (name) column = name;
            }
            jdataview_redrawcell(x->d.dv, column, id);
        }
        resort_if_sorted_by(x, column);
    } else if (msg == sym("param_remove") && data) {
        // The pointer is used just as a row id and never read, so it does not matter how much of
        // the record is still there.
        jdataview_deleterow(x->d.dv, reinterpret_cast<t_rowid>(data));
    } else if (msg == sym("param_add") && data) {
        auto *r = static_cast<t_object *>(data);
        jdataview_addrow(x->d.dv, reinterpret_cast<t_rowid>(r));
        enable_row(x, r);
        if (!bogus(r)) paramwindow_enablecells(x->d.dv, r, type_flag(r));
        // The new row is sorted into place even if no column was chosen by a click.
        jdataview_resort(x->d.dv);
    }
    return nullptr;
}

void windata_free(t_param_hub_windata *x) {
    // The layout is the box's own and goes before the data view box that it sits on.
    if (x->tooltext) jtextlayout_destroy(x->tooltext);
    x->tooltext = nullptr;
    dataviewbox_free(&x->d);
}

void add_columns(t_param_hub_windata *x) {
    for (const Column &c : kColumns) {
        t_jcolumn *col = jdataview_addcolumn(x->d.dv, sym(c.name), nullptr);
        if (!col) continue;
        // The empty label of the tool column skips the translation and stays an empty symbol.
        jcolumn_setlabel(col, c.label[0] ? tr(c.label) : sym(""));
        // A 0 in the table leaves the data view's default alone, while the -1 of the "Value"
        // column is not 0 and so is passed on as its maximum.
        if (c.width) jcolumn_setwidth(col, c.width);
        if (c.minwidth) jcolumn_setminwidth(col, c.minwidth);
        if (c.maxwidth) jcolumn_setmaxwidth(col, c.maxwidth);
        col->component = c.kind;
        col->cellcluemsg = sym("cellclue");
        bool tool = is(col->name, "tool");
        // The tool column has a fixed place and its own paint and value messages, so it skips the
        // general setup below.
        if (tool) {
            jcolumn_setsortable(col, 0);
            jcolumn_sethideable(col, 0);
            jcolumn_setcustompaint(col, sym("tool_paint"));
            jcolumn_setrowcomponentmsg(col, sym("tool_rowcomponent"));
            jcolumn_setvaluemsg(col, sym("tool_setvalue"), nullptr, nullptr);
            continue;
        }
        // The stem of the column's messages: its name without "parameter_".
        std::string stem = c.name;
        // The prefix is cut only where it starts the name: "parameter_order" becomes "order",
        // whose messages are "order_rowcomponent" and "order_setvalue". define_windata must
        // register both for each stem.
        if (stem.rfind("parameter_", 0) == 0) stem.erase(0, std::strlen("parameter_"));
        jcolumn_setsortable(col, 1);
        // The long name can't be hidden, so each row keeps something to tell it by.
        jcolumn_sethideable(col, !is(col->name, "parameter_longname"));
        if (c.numeric) jcolumn_setnumeric(col, 1);
        // Plain sorting by number would leave equal orders undecided; the custom sort breaks such
        // ties by the long name.
        if (is(col->name, "parameter_order")) jcolumn_setcustomsort(col, sym("order_sort"));
        jcolumn_setrowcomponentmsg(col, sym((stem + "_rowcomponent").c_str()));
        jcolumn_setvaluemsg(col, sym((stem + "_setvalue").c_str()), nullptr, nullptr);
        // Check columns draw no text, so they need no text colour message.
        if (c.kind != kCheck) col->celltextcolormsg = sym("getcelltextcolor");
        jcolumn_setvisible(col, c.hidden ? 0 : 1);
    }
}

void *windata_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_param_hub_windata *>(object_alloc(g_windata));
    if (!x) return nullptr;
    // Both fields are cleared before anything can fail, because freeing a half-made box runs
    // windata_free, which tests the layout pointer.
    x->tooltext = nullptr;
    x->sortedby = nullptr;
    if (!dataviewbox_begin(&x->d)) {
        object_free(x);
        return nullptr;
    }
    x->d.frgba = {0.95, 0.95, 0.95, 1.};
    x->d.rowheight = 18;
    jdataview_setautosizeright(x->d.dv, 1);
    jdataview_setautosizebottom(x->d.dv, 1);
    jdataview_setautosizerightcolumn(x->d.dv, 1);
    jdataview_setcolumnheadercluemsg(x->d.dv, sym("columnclue"));
    // The columns are added between dataviewbox_begin, which must have succeeded for the data view
    // to be used, and dataviewbox_end, which receives the creation arguments.
    add_columns(x);
    dataviewbox_end(&x->d, argc, argv);
    // The data view took the box's select colour once; from now on it uses its own.
    const t_jrgba select = {0.8, 0.8, 0, 0.5};
    jdataview_setselectcolor(x->d.dv, &select);
    // Attaching to the data view is what lets windata_notify hear its "visibilitychanged" and
    // refresh the enabled cells.
    dataviewbox_attach(reinterpret_cast<t_object *>(x), reinterpret_cast<t_object *>(x->d.dv));
    return x;
}

void define_windata() {
    t_class *c = class_new("param_hub_windata", as_method(windata_new), as_method(windata_free),
                           sizeof(t_param_hub_windata), nullptr, ATOM_LISTARGS, 0);
    dataviewbox_initclass(c);
    struct Message {
        method fn;
        const char *name;
    };
    // The data view reaches these functions by name, so the names must match those that
    // add_columns stores in the columns, such as "tool_paint" and "order_sort".
    const Message messages[] = {
        {as_method(windata_notify), "notify"},
        {as_method(windata_getcelltext), "getcelltext"},
        {as_method(windata_getcellvalue), "getcellvalue"},
        {as_method(windata_getcelleditable), "getcelleditable"},
        {as_method(windata_getcelltextcolor), "getcelltextcolor"},
        {as_method(windata_getcellmenu), "getcellmenu"},
        {as_method(windata_getrowobject), "getrowobject"},
        {as_method(windata_selectedrow), "selectedrow"},
        {as_method(windata_order_sort), "order_sort"},
        {as_method(windata_sortdata), "sortdata"},
        {as_method(windata_columnclue), "columnclue"},
        {as_method(windata_cellclue), "cellclue"},
        {as_method(windata_tool_paint), "tool_paint"},
        {as_method(windata_rowcomponent), "tool_rowcomponent"},
        {as_method(windata_tool_setvalue), "tool_setvalue"},
    };
    for (const Message &m : messages)
        class_addmethod(c, m.fn, m.name, ATOM_CCALL, 0);
    // All stems share the same two functions, which tell the columns apart by the column name they
    // are passed. A new column in kColumns needs its stem in kStems, or its messages find no
    // method.
    for (const char *stem : kStems) {
        class_addmethod(c, as_method(windata_rowcomponent),
                        (std::string(stem) + "_rowcomponent").c_str(), ATOM_CCALL, 0);
        class_addmethod(c, as_method(windata_setvalue), (std::string(stem) + "_setvalue").c_str(),
                        ATOM_CCALL, 0);
    }
    class_attr_addattr_parse(c, "frgba", "default", sym("float64"), 0, "0.95 0.95 0.95 1.");
    class_attr_addattr_parse(c, "rowheight", "default", sym("float64"), 0, "18");
    class_register(sym("box"), c);
    g_windata = c;
}

// The controller.

void forget(t_param_hub_window *x) {
    // Cuts every tie between the controller and its window. x->patcher is left set on purpose:
    // both callers clear it themselves, and window_free still has to free it.
    if (x->box) {
        // The box listens to the hub, so it is detached here while both pointers are still known;
        // later hub messages then no longer reach it.
        if (x->hub) object_detach_byptr(x->box, x->hub);
        object_detach_byptr(x, x->box);
        x->box->d.owner = nullptr;
    }
    if (x->patcher) object_detach_byptr(x, x->patcher);
    // The view outlives the controller while its patcher is being freed: it must not ask it.
    if (x->view && object_attr_getobj(x->view, sym("owner")) == &x->ob)
        object_attr_setobj(x->view, sym("owner"), nullptr);
    x->box = nullptr;
    x->view = nullptr;
}

std::string window_title(t_object *hub) {
    t_object *patcher = hub ? object_attr_getobj(hub, sym("patcher")) : nullptr;
    t_symbol *name = patcher ? object_attr_getsym(patcher, sym("name")) : nullptr;
    // The translated text is never used as a format: only its "%s" is replaced by the name.
    std::string title = tr("Parameter Objects in %s")->s_name;
    std::size_t at = title.find("%s");
    if (at != std::string::npos) title.replace(at, 2, name ? name->s_name : "");
    // Titles are held to 255 bytes, whatever the length of the patcher's name.
    if (title.size() > 255) title.resize(255);
    return title;
}

void *window_new(t_object *hub) {
    auto *x = static_cast<t_param_hub_window *>(object_alloc(g_window));
    if (!x) return nullptr;
    x->hub = hub;
    x->patcher = dataviewbox_window(&x->ob, g_rect, sym(window_title(hub).c_str()), "\"\"");
    if (!x->patcher) {
        object_free(x);
        return nullptr;
    }
    // The box fills the window: it starts at 0, 0 and takes its width and height from the window
    // rectangle, 1000 by 300 at first.
    auto *box = reinterpret_cast<t_param_hub_windata *>(newobject_sprintf(
        x->patcher,
        "@vekclass param_hub_windata @patching_rect %.6f %.6f %.6f %.6f @fontname Arial "
        "@fontsize 12. @rowheight 18.",
        0.0, 0.0, g_rect[2], g_rect[3]));
    // A missing box is reported but doesn't end the controller: the window still opens, and x->box
    // stays null for the methods that test it.
    if (!box) {
        object_error(&x->ob, "could not make param_hub_windata");
    } else {
        x->box = box;
        box->d.owner = &x->ob;
        dataviewbox_attach(&x->ob, &box->d.b.b_ob);
    }
    object_method(x->patcher, sym("vis"));
    // The view is asked for after "vis", since it is the act of showing the patcher that gives it
    // a first view.
    x->view = object_attr_getobj(x->patcher, sym("firstview"));
    if (x->view) object_attr_setobj(x->view, sym("owner"), &x->ob);
    // From here on the box hears the hub's messages about parameters. The listener is the box and
    // not the controller, so forget has to detach the hub from the box.
    if (x->box && hub) dataviewbox_attach(&x->box->d.b.b_ob, hub);
    return x;
}

void window_free(t_param_hub_window *x) {
    t_object *patcher = x->patcher;
    // The controller stops listening before it frees the patcher. Otherwise the patcher's "free"
    // message would come back to window_notify, which would free the controller a second time.
    forget(x);
    x->patcher = nullptr;
    if (patcher) object_free(patcher);
}

void *window_notify(t_param_hub_window *x, t_symbol *, t_symbol *msg, void *sender, void *) {
    // Only the end of the controller's own patcher matters, which is how a window that is being
    // closed shows itself here.
    if (!x->patcher || sender != x->patcher || msg != sym("free")) return nullptr;
    if (x->view) {
        double rect[4] = {0, 0, 0, 0};
        // The rectangle is kept only if all four numbers were read and the size is positive, so an
        // odd view can't make the next window open without a size.
        if (object_attr_getdouble_array(x->view, sym("rect"), 4, rect) == 4 && rect[2] > 0 &&
            rect[3] > 0)
            std::memcpy(g_rect, rect, sizeof rect);
    }
    forget(x);
    // The patcher is already being freed, so the pointer is cleared to keep window_free from
    // freeing it again.
    x->patcher = nullptr;
    object_free(x);
    return nullptr;
}

void *window_getviewer(t_param_hub_window *x) {
    return x->box;
}

void *window_getpatcherview(t_param_hub_window *x) {
    return x->view;
}

void *window_updatecommand(t_param_hub_window *, t_symbol *, t_atom_long *enabled,
                           t_atom_long *ticked) {
    // The window answers each command it is asked about as disabled and unticked.
    if (enabled) *enabled = 0;
    if (ticked) *ticked = 0;
    return nullptr;
}

void *window_addrows(t_param_hub_window *x, t_atom_long count, t_object **records) {
    add_rows(x->box, count, records);
    return nullptr;
}

void define_window() {
    // ATOM_CCALL passes the hub pointer straight to window_new instead of packing it into atoms.
    t_class *c = class_new("param_hub_window", as_method(window_new), as_method(window_free),
                           sizeof(t_param_hub_window), nullptr, ATOM_CCALL, 0);
    class_addmethod(c, as_method(window_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(window_getviewer), "getviewer", ATOM_CCALL, 0);
    class_addmethod(c, as_method(window_getpatcherview), "getpatcherview", ATOM_CCALL, 0);
    class_addmethod(c, as_method(window_updatecommand), "updatecommand", ATOM_CCALL, 0);
    class_addmethod(c, as_method(window_addrows), "addrows", ATOM_CCALL, 0);
    class_addattr(c, attr_offset_new("patcher", sym("object"), 0, nullptr, nullptr,
                                     offsetof(t_param_hub_window, patcher)));
    class_addattr(c, attr_offset_new("hub", sym("object"), 0, nullptr, nullptr,
                                     offsetof(t_param_hub_window, hub)));
    class_register(sym("nobox"), c);
    g_window = c;
}

} // namespace

namespace {

// The record's current value becomes its initial value.
void copy_current_to_initial(t_object *r) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(r, sym("parameter_mval"), &ac, &av);
    // An empty value is not copied, so an existing initial value survives when there is nothing to
    // replace it with.
    if (ac > 0 && av) object_attr_setvalueof(r, sym("parameter_initial"), ac, av);
    if (av) sysmem_freeptr(av);
}

} // namespace

t_atom_long paramwindow_ordercompare(t_object *a, t_object *b) {
    t_atom_long oa = a ? object_attr_getlong(a, sym("parameter_order")) : 0;
    t_atom_long ob = b ? object_attr_getlong(b, sym("parameter_order")) : 0;
    // Orders are compared as numbers, so 2 comes before 10. Only equal orders reach the names,
    // where "Attack" comes before "attack" because capitals have lower byte values. A null record
    // counts as order 0 with an empty name.
    if (oa != ob) return oa < ob ? -1 : 1;
    t_symbol *na = a ? object_attr_getsym(a, sym("parameter_longname")) : nullptr;
    t_symbol *nb = b ? object_attr_getsym(b, sym("parameter_longname")) : nullptr;
    int c = std::strcmp(na ? na->s_name : "", nb ? nb->s_name : "");
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void paramwindow_toolchoice(t_object *r, t_atom_long choice) {
    if (!r) return;
    t_object *owner = param_record_owner(r);
    bool initial_enable = object_attr_getlong(r, sym("parameter_initial_enable")) != 0;
    if (choice == 0 && owner) {
        t_object *box = nullptr;
        // The box around the owner is looked up under "#B" and revealed; an owner without one is
        // revealed itself.
        object_obex_lookup(owner, sym("#B"), &box);
        t_object *view = object_reveal(box ? box : owner, 1);
        if (view) patcherview_tingeobjects(view, 1, &owner, nullptr);
    } else if (choice == 2 && initial_enable && owner) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(r, sym("parameter_initial"), &ac, &av);
        // The initial value goes to the owner's "valueof" and not to the record, so it is the
        // object itself that takes on the value.
        if (ac > 0 && av) object_attr_setvalueof(owner, sym("valueof"), ac, av);
        if (av) sysmem_freeptr(av);
    } else if (choice == 3 && !in_file(r)) {
        // With the initial value already switched on, the current value is copied over it.
        // Otherwise this only sets the switch and copies nothing itself.
        if (initial_enable)
            copy_current_to_initial(r);
        else
            object_attr_setlong(r, sym("parameter_initial_enable"), 1);
    }
}

void paramwindow_initclass() {
    // A second call does nothing. g_window is set as the last step of define_window, so finding it
    // set means that both classes are ready.
    if (g_window) return;
    // The box class comes first because window_new creates its box by that class's name.
    define_windata();
    define_window();
}
