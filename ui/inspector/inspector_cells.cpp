// inspector cells: what the inspector box answers its data view for each cell (texts, values,
// editor components, menus, colours, clues), the text of an attribute's value, and how an edit
// reaches the targets: straight to the objects, or through the patcher's controller as one
// undoable change bracketed by the begin and end of the edit.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "patcher/jpatchercontroller.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/servicehooks.h"
#include "storage/docs/docpage.h"
#include "ui/dataview/jdataview.h"
#include "ui/inspector/inspector.h"
#include "ui/inspector/inspector_internal.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_path.h" // before vek_fileformat.h, which uses t_fourcc
#include "vek_fileformat.h"
#include "vek_jbox.h"
#include "vek_jgraphics.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// The data view's cell kinds and the options the inspector chooses for them.
enum : t_atom_long {
    INSPECTOR_CELL_NONE = 0,
    INSPECTOR_CELL_CHECK = 1,
    INSPECTOR_CELL_TEXT = 2,
    INSPECTOR_CELL_COLOR = 4,
    INSPECTOR_CELL_MENU = 5
};
// Added on top of whatever options the style gave. No entry in kInspectorStyles, nor 256, 512 or
// 25, contains 4096, so adding it cannot carry into another option.
constexpr t_atom_long kInspectorOptDisabled = 4096;
constexpr unsigned kInspectorTextFlags = 1, kInspectorOneSymbolFlag = 2;
// Holds kInspectorTextFlags as its lowest bit, so frozen text keeps the basic flag of the normal
// text and adds 0x40.
constexpr unsigned kInspectorFrozenTextFlags = 0x41;
constexpr t_jrgba kInspectorDisabledColour = {0.6, 0.6, 0.6, 1.0};
// The divisors are floating point on purpose: 57 / 255.0 is about 0.224, while whole-number
// division would give 0 for all three components.
constexpr t_jrgba kInspectorFrozenColour = {57 / 255.0, 93 / 255.0, 157 / 255.0, 1.0};

// One edit style with the cell kind and options it is shown with. The style is kept as a C string,
// since symbols can only be made at run time, and is turned into a symbol when compared.
struct InspectorStyleComponent {
    const char *style;
    t_atom_long kind;
    t_atom_long options;
};

// Styles matched by their exact name. A match replaces both the kind and the options worked out
// from the attribute's type; a style not listed here stays a text cell. Names must stay unique,
// because the search runs through the whole table and a later duplicate would win.
constexpr InspectorStyleComponent kInspectorStyles[] = {
    {"rgba", INSPECTOR_CELL_COLOR, 0},
    {"onoff", INSPECTOR_CELL_CHECK, 0},
    {"enum", INSPECTOR_CELL_MENU, 8},
    {"enumindex", INSPECTOR_CELL_MENU, 9},
    {"font", INSPECTOR_CELL_MENU, 10},
    {"fontsize", INSPECTOR_CELL_TEXT, 2048},
    {"text_onesymbol", INSPECTOR_CELL_TEXT, 1},
    {"text_large", INSPECTOR_CELL_TEXT, 72},
    {"text_large_stringobject", INSPECTOR_CELL_TEXT, 17480},
    {"time", INSPECTOR_CELL_TEXT, 128},
    {"filtertext", INSPECTOR_CELL_TEXT, 8192},
};

// gensym gives the same pointer for the same characters, which is why symbols throughout this code
// are compared with == and not by their text.
t_symbol *S(const char *s) {
    return gensym(s);
}

// A row id is the address of its t_attreditor, so converting is a plain cast. An id is good only
// as long as its row exists, and id 0 becomes a null row.
t_attreditor *row_of(t_rowid id) {
    return reinterpret_cast<t_attreditor *>(id);
}

t_symbol *attr_type(t_object *o, t_symbol *name) {
    auto *a = reinterpret_cast<t_attribute *>(object_attr_get(o, name));
    return a ? a->a_type : nullptr;
}

// The size comes back in the method's pointer-sized return value, hence the cast to a whole
// number. 0 means that the object has no such attribute.
t_atom_long attr_size(t_object *o, t_symbol *name) {
    t_object *a = object_attr_get(o, name);
    return a ? static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(object_method(a, S("getsize"))))
             : 0;
}

// 0 for several values, 2 for floats, 1 for whole numbers, else 0.
t_atom_long value_kind(t_object *o, t_symbol *name) {
    t_symbol *type = attr_type(o, name);
    // The size is tested before the type: a float64 attribute of size 4 answers 0, one of size 1
    // answers 2.
    if (!type || attr_size(o, name) > 1) return 0;
    if (type == S("float32") || type == S("float64")) return 2;
    if (type == S("char") || type == S("long")) return 1;
    return 0;
}

// The return code is the answer: the call succeeds only for a frozen attribute. The atoms it may
// hand back are not looked at but still have to be freed.
bool frozen_on(const t_attreditor *r, t_object *o) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    bool frozen = object_attr_getfrozenvalueof(o, r->name, 1, &ac, &av) == VEK_ERR_NONE;
    if (av) sysmem_freeptr(av);
    return frozen;
}

bool frozen_any(const t_attreditor *r) {
    for (t_object *o : *r->list)
        if (o && frozen_on(r, o)) return true;
    return false;
}

// Copies the allocated text into a string and frees it here, so callers have nothing to release. A
// failed lookup leaves the text null, which reads as an empty string.
std::string value_text(t_object *o, t_symbol *name, bool frozen) {
    t_atom_long length = 0;
    char *text = nullptr;
    inspector_getattrtext(o, name, frozen ? 1 : 0, &length, &text);
    std::string out = text ? text : "";
    if (text) sysmem_freeptr(text);
    return out;
}

// The name column's text: the label, with the frozen value in braces when frozen somewhere.
std::string name_text(const t_attreditor *r) {
    std::string label = attreditor_label(r)->s_name;
    t_object *o = attreditor_object(r);
    for (t_object *each : *r->list)
        if (each && frozen_on(r, each)) return label + " {" + value_text(o, r->name, true) + "}";
    return label;
}

// The one source of cell text: getcelltext and getcelltextlength both go through it, so the length
// reported fits the text drawn. A row without an object, or whose object lacks the attribute,
// gives an empty text in every column.
std::string cell_text(const t_attreditor *r, t_symbol *colname) {
    t_object *o = attreditor_object(r);
    if (!o || !object_attr_get(o, r->name)) return "";
    if (colname == S("name")) return name_text(r);
    if (colname == S("value")) return value_text(o, r->name, false);
    // Attribute names starting with an underscore are not shown; the cell has a translated
    // "(hidden)" in their place.
    if (colname == S("attrname"))
        return r->name->s_name[0] == '_' ? inspector_tr("(hidden)")->s_name : r->name->s_name;
    return "";
}

void inspector_getcelltext(t_inspector *, t_symbol *colname, t_rowid id, char *text,
                           t_atom_long size) {
    if (!text || size < 1) return;
    std::string s = id ? cell_text(row_of(id), colname) : "";
    // snprintf cuts the text to size - 1 characters and ends it with a zero, so a long value
    // cannot run past the caller's buffer.
    std::snprintf(text, static_cast<std::size_t>(size), "%s", s.c_str());
}

void inspector_getcelltextlength(t_inspector *, t_symbol *colname, t_rowid id,
                                 t_atom_long *length) {
    // This is the full length in bytes without the closing zero, not the length after getcelltext
    // has cut the text to its buffer.
    if (length) *length = id ? static_cast<t_atom_long>(cell_text(row_of(id), colname).size()) : 0;
}

void inspector_getcellvalue(t_inspector *, t_symbol *colname, t_rowid id, t_atom_long *count,
                            t_atom *atoms) {
    if (!count) return;
    // count works both ways: on entry it holds the room in atoms, on return the number written.
    // With room for 4, a value of 6 atoms gives its first 4 and a count of 4.
    t_atom_long room = *count;
    *count = 0;
    const t_attreditor *r = row_of(id);
    t_object *o = attreditor_object(r);
    if (!o || !atoms || room < 1) return;
    if (colname == S("name") || colname == S("attrname")) {
        atom_setsym(atoms, colname == S("name") ? attreditor_label(r) : r->name);
        *count = 1;
    } else if (colname == S("value")) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(o, r->name, &ac, &av);
        for (t_atom_long i = 0; av && i < ac && i < room; ++i)
            atoms[(*count)++] = av[i];
        // The attribute's value came as a newly allocated array; its atoms have been copied out,
        // so the array is released here.
        if (av) sysmem_freeptr(av);
    }
}

// The "enumvals" as the menu's items; the ticked item for "enum" styles.
void inspector_getcellmenu(t_inspector *, t_symbol *colname, t_rowid id, t_atom_long *count,
                           t_atom **atoms, char **enable, t_atom_long *ticked) {
    // All outputs are reset before any test, so each early return below leaves a menu without
    // items, enable flags or tick.
    if (count) *count = 0;
    if (atoms) *atoms = nullptr;
    if (enable) *enable = nullptr;
    if (ticked) *ticked = -1;
    const t_attreditor *r = row_of(id);
    t_object *o = attreditor_object(r);
    if (!o || colname != S("value") || !count || !atoms) return;
    t_atom_long n = 0;
    t_atom *items = nullptr;
    // On success the item array itself goes to the caller through atoms; it is neither copied nor
    // freed here, though the code below still reads it to find the ticked item.
    if (object_attr_attr_getvalueof(o, r->name, S("enumvals"), &n, &items) != VEK_ERR_NONE ||
        !items)
        return;
    *atoms = items;
    *count = n;
    t_atom_long en = 0;
    t_atom *enabled = nullptr;
    // The enable flags are worked out only when the caller wants them and the attribute has
    // "enumenabled"; otherwise enable stays null.
    if (enable && object_attr_attr_getvalueof(o, r->name, S("enumenabled"), &en, &enabled) == 0 &&
        enabled) {
        *enable = static_cast<char *>(sysmem_newptrclear(n > 0 ? n : 1));
        // Items beyond the end of "enumenabled" count as enabled: 4 items with the list 1 0 give
        // the flags 1 0 1 1.
        for (t_atom_long i = 0; *enable && i < n; ++i)
            (*enable)[i] = i < en ? (atom_getlong(enabled + i) != 0) : 1;
    }
    if (enabled) sysmem_freeptr(enabled);
    if (!ticked) return;
    // For "enumindex" the value is itself the item's index. For "enum" and "fontsize" the value
    // has to be looked up among the items. Other styles, "font" among them, keep the tick at -1.
    t_symbol *style = inspector_attrstyle(o, r->name);
    t_atom_long ac = 0;
    t_atom *value = nullptr;
    object_attr_getvalueof(o, r->name, &ac, &value);
    if (ac > 0 && value && style == S("enumindex")) {
        *ticked = atom_getlong(value);
    } else if (ac > 0 && value && (style == S("enum") || style == S("fontsize"))) {
        // The loop ends once ticked is no longer negative, so of two equal items the first is
        // ticked. Types must agree before values are compared: a whole number 12 does not match an
        // item stored as the float 12.0.
        for (t_atom_long i = 0; i < n && *ticked < 0; ++i)
            if (atom_gettype(items + i) == atom_gettype(value) &&
                (atom_gettype(value) == ATOM_SYM
                     ? atom_getsym(items + i) == atom_getsym(value)
                     : atom_getfloat(items + i) == atom_getfloat(value)))
                *ticked = i;
    }
    if (value) sysmem_freeptr(value);
}

// The file types a file cell offers, by the style the row remembered from its component.
void inspector_getcellfiletypes(t_inspector *, t_symbol *, t_rowid id, t_atom_long *count,
                                t_fourcc **types, char *allocated) {
    // Static because its address is handed to the caller and must outlive this call; allocated
    // stays 0 for it, as it is not heap memory.
    static t_fourcc folder = VEK_FOURCC('f', 'o', 'l', 'd');
    *count = 0;
    *types = nullptr;
    *allocated = 0;
    const t_attreditor *r = row_of(id);
    t_object *o = attreditor_object(r);
    // filestyle is set by inspector_value_rowcomponent, so a row whose value component has not
    // been asked for yet offers no file types.
    t_symbol *style = r->filestyle;
    if (!o || !style || style == S("")) return;
    if (style == S("filefolder")) {
        *count = 1;
        *types = &folder;
    } else if (style == S("file")) {
        // For the plain "file" style the object itself supplies the types: "filetypemessage" names
        // the message to send, and the message is sent only if the object has a method for it.
        t_symbol *message = inspector_attrattrsym(o, r->name, "filetypemessage");
        if (message && zgetfn(o, message)) object_method(o, message, count, types, allocated);
    } else {
        filekind_getfiletypes(style, count, types, allocated);
    }
}

void *inspector_getcellfilterval(t_inspector *, t_symbol *, t_rowid id) {
    const t_attreditor *r = row_of(id);
    return inspector_attrattrsym(attreditor_object(r), r->name, "filterval");
}

// Hands the row's label to the caller in a new block of its own, with one byte more than its
// length for the closing zero. If memory runs out, text stays null.
void inspector_getcelldescription(t_inspector *, t_symbol *, t_rowid id, char **text) {
    if (!text) return;
    *text = nullptr;
    const t_attreditor *r = row_of(id);
    const char *label = attreditor_label(r)->s_name;
    *text = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_int>(std::strlen(label) + 1)));
    if (*text) std::strcpy(*text, label);
}

// Indents the attribute name column, or the name column when the attribute name column is absent
// or hidden. With both visible, only "attrname" gets level 1 and "name" gets 0.
void *inspector_getcellindentlevel(t_inspector *x, t_symbol *colname, t_rowid) {
    t_jcolumn *attrname = jdataview_getnamedcolumn(x->d.dv, S("attrname"));
    bool hidden = !attrname || !jcolumn_getvisible(attrname);
    t_ptr_int level = colname == S("attrname") || (colname == S("name") && hidden) ? 1 : 0;
    return reinterpret_cast<void *>(level);
}

void *inspector_getrowobject(t_inspector *, t_rowid id) {
    return row_of(id);
}

// Passes the selection on to whoever listens to the inspector, with the row as the notification's
// data.
void inspector_selected(t_inspector *x, t_symbol *, t_rowid id) {
    object_notify(x, S("selectedrow"), row_of(id));
}

void inspector_name_rowcomponent(t_inspector *, t_symbol *, t_rowid id, t_atom_long *kind,
                                 t_atom_long *options) {
    const t_attreditor *r = row_of(id);
    bool instance = inspector_attrattrlong(attreditor_object(r), r->name, "instanceattr") != 0;
    if (kind) *kind = instance ? INSPECTOR_CELL_TEXT : INSPECTOR_CELL_NONE;
    if (options) *options = instance ? 1 : 0;
}

// Disabled wins over frozen. When neither holds, the colour is not written, so the caller's own
// value stays.
void inspector_name_textcolor(t_inspector *, t_symbol *, t_rowid id, t_jrgba *colour) {
    const t_attreditor *r = row_of(id);
    if (!colour) return;
    if (inspector_attrattrlong(attreditor_object(r), r->name, "disabled"))
        *colour = kInspectorDisabledColour;
    else if (frozen_any(r))
        *colour = kInspectorFrozenColour;
}

// A target counts as saving the attribute when any one of "save", "jboxattr" or "selfsave" is set;
// a single target with none of them makes the answer false.
bool saved_by_all(const t_attreditor *r) {
    for (t_object *o : *r->list)
        if (!inspector_attrattrlong(o, r->name, "save") &&
            !inspector_attrattrlong(o, r->name, "jboxattr") &&
            !inspector_attrattrlong(o, r->name, "selfsave"))
            return false;
    return true;
}

void inspector_name_textstyle(t_inspector *x, t_symbol *, t_rowid id, t_atom_long *style,
                              t_atom_long *) {
    const t_attreditor *r = row_of(id);
    t_object *o = attreditor_object(r);
    if (!style || !x->showsaveable || !o) return;
    // With the saveable display on, a row is restyled only if it is not saved by all targets, is
    // frozen in none and is not a "Parameter" row of an object that has "parameter_enable".
    // Otherwise the style is left as the caller set it.
    bool param =
        attreditor_category(r) == S("Parameter") && object_attr_get(o, S("parameter_enable"));
    if (!saved_by_all(r) && !frozen_any(r) && !param) *style = 2;
}

void inspector_value_rowcomponent(t_inspector *x, t_symbol *, t_rowid id, t_atom_long *kind,
                                  t_atom_long *options) {
    t_attreditor *r = row_of(id);
    t_object *o = attreditor_object(r);
    inspector_valuecomponent(o, r->name, kind, options);
    t_symbol *style = inspector_attrstyle(o, r->name);
    // Remembers the file or patcher style on the row for inspector_getcellfiletypes, which gets
    // only the row id. The match is on part of the name, so "filefolder" counts as well as "file".
    if (style && (std::strstr(style->s_name, "file") || std::strstr(style->s_name, "patcher")))
        r->filestyle = style;
    (void)x;
}

void inspector_value_setvalue(t_inspector *x, t_symbol *, t_rowid id, t_atom_long argc,
                              t_atom *argv) {
    if (!id) return;
    inspector_setvalue(x, row_of(id), argc, argv);
    // The text is fetched again from the object on redraw, so the cell shows what the object
    // accepted and not simply what was typed.
    jdataview_redrawcell(x->d.dv, S("value"), id);
}

void inspector_value_beginchange(t_inspector *x, t_symbol *, t_rowid id) {
    if (id) inspector_beginchange(x, row_of(id));
}

void inspector_value_endchange(t_inspector *x, t_symbol *, t_rowid id) {
    if (id) inspector_endchange(x, row_of(id));
}

// The strings handed out are literals, so they stay valid after the call and the caller must not
// free them. A column other than "attrname" or "name" gets the value header.
void inspector_columnheaderclue(t_inspector *, t_symbol *colname, const char **headline,
                                const char **text, char *lookup) {
    if (headline) *headline = "inspector";
    if (text)
        *text = colname == S("attrname") ? "attrnameheader"
                : colname == S("name")   ? "nameheader"
                                         : "valueheader";
    if (lookup) *lookup = 1;
}

// The reference page of a help name, read once found (null when there is none). A page not
// found is looked for again next time: the search path may have gained its folder since.
t_docpage *reference_page(t_symbol *helpname) {
    struct Free {
        void operator()(t_docpage *page) const { docpage_free(page); }
    };
    // Keyed by the help name's symbol. Each page is owned by the map and freed through Free, so
    // the pointer returned belongs to the map and callers must not free it.
    static std::map<t_symbol *, std::unique_ptr<t_docpage, Free>> pages;
    auto found = pages.find(helpname);
    if (found != pages.end()) return found->second.get();
    t_docpage *page = docpage_find(helpname);
    if (page) pages[helpname] = std::unique_ptr<t_docpage, Free>(page);
    return page;
}

// The attribute's description on the page of the help name, or null.
t_symbol *reference_attrtext(t_symbol *help, t_symbol *name) {
    // An empty help name counts as no page, and an empty description as none, so reference_text
    // can go on to the box class's page in both cases.
    t_docpage *page = help && help->s_name[0] ? reference_page(help) : nullptr;
    t_symbol *text = page ? docpage_attrdescription(page, name) : nullptr;
    return text && text->s_name[0] ? text : nullptr;
}

// The description of the attribute on the first target's reference page, or null. A box's
// page is its object's; the attributes of the box itself (its rectangle, font, colours...) are
// on the page of the box's own class when the object's page does not list them.
t_symbol *reference_text(t_inspector *x, t_symbol *name) {
    t_object *first = x->targets->empty() ? nullptr : x->targets->front();
    if (!first) return nullptr;
    if (!class_is_box(object_class(first)))
        return reference_attrtext(object_classname(first), name);
    t_symbol *own = reference_attrtext(jbox_gethelpname(reinterpret_cast<t_jbox *>(first)), name);
    return own ? own : reference_attrtext(object_classname(first), name);
}

void inspector_cell_clue(t_inspector *x, t_symbol *, t_rowid id, const char **headline,
                         const char **text, char *lookup, char *colour) {
    const t_attreditor *r = row_of(id);
    // With cluelookupattr the clue carries names to look up, the class and the attribute, and
    // lookup is 1. Otherwise it carries finished text, the label and the reference description,
    // and lookup is 0.
    if (x->cluelookupattr) {
        if (headline) *headline = x->clueclass ? x->clueclass->s_name : "inspector";
        if (text) *text = r->name->s_name;
        if (lookup) *lookup = 1;
    } else {
        if (headline) *headline = attreditor_label(r)->s_name;
        t_symbol *reference = text ? reference_text(x, r->name) : nullptr;
        if (text)
            *text = reference ? reference->s_name
                              : inspector_tr("No reference description available")->s_name;
        if (lookup) *lookup = 0;
    }
    if (colour) *colour = 0;
}

void inspector_getfonttarget(t_inspector *x, t_object **target, t_symbol **attribute,
                             void **extra) {
    if (target) *target = x->targets->empty() ? nullptr : x->targets->front();
    if (attribute) *attribute = S("fontname");
    if (extra) *extra = nullptr;
}

// Opens the value cell of the named attribute for editing. A name without a row does nothing, and
// the result is null either way.
void *inspector_editattr(t_inspector *x, t_symbol *name) {
    t_attreditor *r = inspector_row(&x->d.b.b_ob, name);
    if (r) jdataview_editcell(x->d.dv, S("value"), reinterpret_cast<t_rowid>(r));
    return nullptr;
}

void *inspector_getselected(t_inspector *x, t_object **row) {
    if (row) *row = nullptr;
    // The return value tells the two empty cases apart: -1 when the data view has no view, 0 with
    // a null row when nothing is selected.
    if (!jdataview_getview(x->d.dv, nullptr)) return reinterpret_cast<void *>(-1);
    t_rowid *rows = jdataview_getselectedrowsforview(nullptr, x->d.dv);
    if (row && rows) *row = reinterpret_cast<t_object *>(rows[0]);
    // Only the array of ids is freed. The row given to the caller stays the inspector's.
    if (rows) sysmem_freeptr(rows);
    return nullptr;
}

// A patcher's attributes are set through its controller, and nothing is set when it has none.
// Every other object is set directly.
void set_on(t_object *o, t_symbol *name, t_atom_long argc, t_atom *argv) {
    if (object_classname(o) == S("jpatcher")) {
        t_object *controller = object_attr_getobj(o, S("controller"));
        if (controller) jpatchercontroller_setpatcherattr_values(controller, name, argc, argv);
        return;
    }
    object_attr_setvalueof(o, name, argc, argv);
}

// Every target's value set without undo (the path "editactive" also takes).
void set_direct(const std::vector<t_object *> &list, t_symbol *name, t_atom_long argc,
                t_atom *argv) {
    // Runs over a copy of the list, because setting an attribute can set off code that changes the
    // list, which would break a loop over the original.
    for (t_object *o : std::vector<t_object *>(list))
        if (o) set_on(o, name, argc, argv);
}

// Only the first target decides: a patcher is asked for its own controller, any other object for
// that of the patcher it is in. Null when there is no target, patcher or controller.
t_object *first_patchercontroller(const std::vector<t_object *> &targets) {
    t_object *first = targets.empty() ? nullptr : targets.front();
    if (!first) return nullptr;
    t_object *patcher =
        object_classname(first) == S("jpatcher") ? first : object_attr_getobj(first, S("patcher"));
    return patcher ? object_attr_getobj(patcher, S("controller")) : nullptr;
}

bool first_is_patcher(const t_inspector *x) {
    return !x->targets->empty() && x->targets->front() &&
           object_classname(x->targets->front()) == S("jpatcher");
}

} // namespace

t_symbol *inspector_attrstyle(t_object *x, t_symbol *name) {
    t_symbol *type = x && name ? attr_type(x, name) : nullptr;
    if (!type) return nullptr;
    // A style the attribute names itself comes before one worked out from its type and size.
    t_symbol *style = inspector_attrattrsym(x, name, "style");
    if (style && style->s_name[0]) {
        if (style == S("enum") && (name == S("fontsize") || name == S("default_fontsize")))
            return S("fontsize");
        return style;
    }
    // Size goes before type: a float32 attribute of size 4 without a style is "text", one of size
    // 1 is "flonum".
    if (attr_size(x, name) > 1 || type == S("atom") || type == S("symbol")) return S("text");
    if (type == S("float32") || type == S("float64")) return S("flonum");
    if (type == S("char") || type == S("long")) return S("number");
    return S("text");
}

t_errcode inspector_getattrtext(t_object *x, t_symbol *name, char frozen, t_atom_long *length,
                                char **text) {
    // The outputs are cleared before the arguments are checked, so a caller that ignores the
    // result still finds a null text and length 0.
    if (length) *length = 0;
    if (text) *text = nullptr;
    if (!x || !name || !length || !text || !object_attr_get(x, name)) return VEK_ERR_GENERIC;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    unsigned flags = kInspectorTextFlags;
    if (frozen) {
        object_attr_getfrozenvalueof(x, name, 0, &ac, &av);
        flags = kInspectorFrozenTextFlags;
    } else {
        object_attr_getvalueof(x, name, &ac, &av);
        if (inspector_attrstyle(x, name) == S("text_onesymbol")) flags |= kInspectorOneSymbolFlag;
    }
    t_errcode err = VEK_ERR_NONE;
    // No value still gives a text: one zeroed byte from the heap, so the caller can free it like
    // any other.
    if (ac < 1 || !av) {
        *text = static_cast<char *>(sysmem_newptrclear(1));
    } else if (!frozen && atom_gettype(av) == ATOM_OBJ) {
        // A value that is an object may word its own text through "getattrtext"; without that
        // method the atom's general text is used, with no flags.
        auto *o = static_cast<t_object *>(atom_getobj(av));
        if (o && zgetfn(o, S("getattrtext")))
            object_method(o, S("getattrtext"), name, av, length, text);
        else
            err = atom_gettext(1, av, length, text, 0);
    } else {
        err = atom_gettext(ac, av, length, text, flags);
    }
    if (av) sysmem_freeptr(av);
    // The length is measured again from the text itself, so it is right whichever branch made the
    // text, including an object's own method.
    if (*text) *length = static_cast<t_atom_long>(std::strlen(*text));
    return *text ? err : VEK_ERR_GENERIC;
}

void inspector_valuecomponent(t_object *o, t_symbol *name, t_atom_long *kind,
                              t_atom_long *options) {
    t_atom_long k = INSPECTOR_CELL_NONE, opt = 0;
    if (o && name && object_attr_get(o, name)) {
        t_symbol *style = inspector_attrstyle(o, name);
        bool instance = inspector_attrattrlong(o, name, "instanceattr") != 0;
        // An attribute the user cannot set gets no editor, except that an instance attribute keeps
        // a text cell. Its options start at 0.
        if (!object_attr_usercanset(o, name)) {
            k = instance ? INSPECTOR_CELL_TEXT : INSPECTOR_CELL_NONE;
        } else {
            k = INSPECTOR_CELL_TEXT;
            t_atom_long vk = value_kind(o, name);
            // Options for a single number, 256 for floats and 512 for whole numbers, stand only
            // when no listed style matches: an "enumindex" attribute of type long starts at 512
            // and ends as a menu with 9.
            opt = vk == 2 ? 256 : vk == 1 ? 512 : 0;
            bool matched = false;
            for (const InspectorStyleComponent &s : kInspectorStyles)
                if (style == S(s.style)) {
                    k = s.kind;
                    opt = s.options;
                    matched = true;
                }
            if (!matched && style &&
                (std::strstr(style->s_name, "file") || std::strstr(style->s_name, "patcher")))
                opt = 25;
            // The font options add up: "font" starts at 10, "nofontpanel" makes it 26, and
            // "clearitem" as well makes it 58. If the attribute is also disabled, the result is
            // 4154.
            if (style == S("font")) {
                if (inspector_attrattrlong(o, name, "nofontpanel")) opt += 16;
                if (inspector_attrattrlong(o, name, "clearitem")) opt += 32;
            }
        }
        if (inspector_attrattrlong(o, name, "disabled")) opt += kInspectorOptDisabled;
    }
    if (kind) *kind = k;
    if (options) *options = opt;
}

t_object *inspector_patchercontroller(t_inspector *x) {
    return first_patchercontroller(*x->targets);
}

// Marks the targets as being edited or not. Targets without an "editactive" attribute are left
// out, and the value is set directly and not through the undoable path of inspector_setvalue.
void inspector_seteditactive(t_inspector *x, t_atom_long on) {
    t_atom a;
    atom_setlong(&a, on);
    std::vector<t_object *> boxes;
    for (t_object *o : *x->targets)
        if (o && object_attr_get(o, S("editactive"))) boxes.push_back(o);
    set_direct(boxes, S("editactive"), 1, &a);
}

void inspector_setvalue(t_inspector *x, t_attreditor *r, t_atom_long argc, t_atom *argv) {
    if (!r || r->list->empty()) return;
    if (x->boxtarget) {
        t_object *controller = inspector_patchercontroller(x);
        if (!controller) return set_direct(*r->list, r->name, argc, argv);
        // All the row's objects go to the controller in one call, so one edit of several boxes is
        // one change and not one per box.
        std::vector<t_atom> targets(r->list->size());
        for (std::size_t i = 0; i < targets.size(); ++i)
            atom_setobj(&targets[i], (*r->list)[i]);
        // With no atoms to set, the controller gets the address of this local atom in place of
        // argv, together with the count of 0.
        t_atom none;
        jpatchercontroller_setattr_objects(argc, controller,
                                           static_cast<t_atom_long>(targets.size()), targets.data(),
                                           r->name, argc > 0 ? argv : &none);
        return;
    }
    set_direct(*r->list, r->name, argc, argv);
    // A single object's own window tells the object (attached to it) what was changed.
    if (x->controller && object_classname(x->controller) == S("singleinspector"))
        object_notify(x->controller, S("inspectorchange"), r->name);
}

void inspector_beginchange(t_inspector *x, t_attreditor *r) {
    x->editing = 1;
    // The value to go back to is read before the edit changes anything, only for a row with one
    // object and only when none is held yet, so a later edit does not replace the first.
    if (!r->revert && r->list->size() == 1) attreditor_readrevert(r, r->list->front(), nullptr);
    t_object *controller = inspector_patchercontroller(x);
    if (x->boxtarget) {
        // "editactive" is switched on before the transaction opens, and inspector_endchange
        // switches it off after closing it, so neither switch falls inside the undoable step.
        inspector_seteditactive(x, 1);
        if (controller) jpatchercontroller_begintransaction_label(S("attrchange"), controller);
    } else if (first_is_patcher(x) && controller) {
        jpatchercontroller_begintransaction_label(S("patcherattrchange"), controller);
    }
}

void inspector_endchange(t_inspector *x, t_attreditor *) {
    // An end without a begin is ignored, so no transaction is closed that was not opened here. The
    // tests below must stay the same as those in inspector_beginchange, or a transaction could be
    // left open.
    if (!x->editing) return;
    // The controller is looked up again and not kept from the begin, so the pairing relies on the
    // first target staying the same during the edit.
    t_object *controller = inspector_patchercontroller(x);
    if (x->boxtarget) {
        if (controller) jpatchercontroller_endtransaction(controller);
        inspector_seteditactive(x, 0);
    } else if (first_is_patcher(x) && controller) {
        jpatchercontroller_endtransaction(controller);
    }
    x->editing = 0;
}

// Binds the cell functions to the messages the data view sends to the inspector. Names starting
// with "name_" or "value_" answer for that column alone; most others are given the column's name
// as an argument. A new cell function has to be listed here to be reached, since the functions are
// local to the unnamed namespace.
void inspector_addcellmethods(t_class *c) {
    struct Message {
        method fn;
        const char *name;
    };
    const Message messages[] = {
        {as_method(inspector_getcelltext), "getcelltext"},
        {as_method(inspector_getcelltextlength), "getcelltextlength"},
        {as_method(inspector_getcellvalue), "getcellvalue"},
        {as_method(inspector_getcellmenu), "getcellmenu"},
        {as_method(inspector_getcellfilterval), "getcellfilterval"},
        {as_method(inspector_getcellfiletypes), "getcellfiletypes"},
        {as_method(inspector_getcelldescription), "getcelldescription"},
        {as_method(inspector_getcellindentlevel), "getcellindentlevel"},
        {as_method(inspector_getrowobject), "getrowobject"},
        {as_method(inspector_selected), "selected"},
        {as_method(inspector_name_rowcomponent), "name_rowcomponent"},
        {as_method(inspector_name_textcolor), "name_textcolor"},
        {as_method(inspector_name_textstyle), "name_textstyle"},
        {as_method(inspector_value_rowcomponent), "value_rowcomponent"},
        {as_method(inspector_value_setvalue), "value_setvalue"},
        {as_method(inspector_value_beginchange), "value_beginchange"},
        {as_method(inspector_value_endchange), "value_endchange"},
        {as_method(inspector_columnheaderclue), "columnheaderclue"},
        {as_method(inspector_cell_clue), "cell_clue"},
        {as_method(inspector_getfonttarget), "getfonttarget"},
        {as_method(inspector_editattr), "editattr"},
        {as_method(inspector_getselected), "getselected"},
    };
    for (const Message &m : messages)
        class_addmethod(c, m.fn, m.name, ATOM_CCALL, 0);
}
