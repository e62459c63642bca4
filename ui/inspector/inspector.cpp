// inspector box: the box class "inspector", a data view whose rows are the attributes of its
// target objects ("inspectees"); its attributes, columns, making and freeing, and how it follows
// changes of its targets. The rows are inspector_rows.cpp's, the cells inspector_cells.cpp's.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "runtime/host/nativecall.h"
#include "runtime/host/servicehooks.h"
#include "ui/dataview/jdataview.h"
#include "ui/inspector/inspector.h"
#include "ui/inspector/inspector_internal.h"
#include "ui/ui_init.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_jbox.h"
#include "vek_newobject.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

t_class *g_inspector_class = nullptr;

// One column's symbol name, its label before translation, and pointers to the box members that
// hold its widths, so that x->*c.width reads the given box's own value and one table serves every
// box.
struct InspectorColumn {
    const char *name;
    const char *label;
    double t_inspector::*width;
    double t_inspector::*minwidth;
    double t_inspector::*maxwidth;
};

// The order is the order in which the columns are added, and also the index into
// InspectorBoxSyms::column, whose initialisers must follow it.
constexpr InspectorColumn kInspectorColumns[] = {
    {"attrname", "Attribute", &t_inspector::attrname_width, &t_inspector::attrname_minwidth,
     &t_inspector::attrname_maxwidth},
    {"name", "Setting", &t_inspector::name_width, &t_inspector::name_minwidth,
     &t_inspector::name_maxwidth},
    {"value", "Value", &t_inspector::value_width, &t_inspector::value_minwidth,
     &t_inspector::value_maxwidth},
};

// The names an opening box uses, made once: the columns' in the order of kInspectorColumns.
static_assert(std::size(kInspectorColumns) == 3, "a name for each column");
struct InspectorBoxSyms {
    t_symbol *column[std::size(kInspectorColumns)] = {gensym(kInspectorColumns[0].name),
                                                      gensym(kInspectorColumns[1].name),
                                                      gensym(kInspectorColumns[2].name)};
    t_symbol *attrname = gensym("attrname");
    t_symbol *value_rowcomponent = gensym("value_rowcomponent");
    t_symbol *value_setvalue = gensym("value_setvalue");
    t_symbol *value_beginchange = gensym("value_beginchange");
    t_symbol *value_endchange = gensym("value_endchange");
    t_symbol *cell_clue = gensym("cell_clue");
    t_symbol *name_sort = gensym("name_sort");
    t_symbol *name_rowcomponent = gensym("name_rowcomponent");
    t_symbol *name_setvalue = gensym("name_setvalue");
    t_symbol *name_textcolor = gensym("name_textcolor");
    t_symbol *name_textstyle = gensym("name_textstyle");
    t_symbol *inspectees = gensym("inspectees");
    t_symbol *columnheaderclue = gensym("columnheaderclue");
    t_symbol *inspector_customize = gensym("inspector_customize");
    t_symbol *name = gensym("name");
    t_symbol *box = gensym("box");
    t_symbol *inspector = gensym("inspector");
    t_symbol *empty = gensym("");
};

const InspectorBoxSyms &inspector_boxsyms() {
    static const InspectorBoxSyms s;
    return s;
}

// Finds the index by pointer distance, so c must be an element of kInspectorColumns itself and not
// a copy; the loops take it by reference for this. The third entry gives 2 and so the symbol
// "value".
t_symbol *inspector_columnsym(const InspectorColumn &c) {
    return inspector_boxsyms().column[&c - kInspectorColumns];
}

// Asks the attribute object that comes with a notification for its name; no object gives null,
// which the callers take as no name.
t_symbol *attr_name_of(void *data) {
    static t_symbol *const getname = gensym("getname");
    return data ? static_cast<t_symbol *>(object_method(data, getname)) : nullptr;
}

t_atom_long whole(double v) {
    return static_cast<t_atom_long>(v);
}

// The width attributes have no setter, so a new value reaches its column when this next runs.
// Values are cut to whole numbers, 120.9 to 120.
void inspector_setwidths(t_inspector *x, const InspectorColumn &c) {
    t_jcolumn *col = jdataview_getnamedcolumn(x->d.dv, inspector_columnsym(c));
    if (!col) return;
    jcolumn_setminwidth(col, whole(x->*c.minwidth));
    jcolumn_setmaxwidth(col, whole(x->*c.maxwidth));
    jcolumn_setwidth(col, whole(x->*c.width));
}

// Called before the box's attributes are applied, so the widths used here are those of
// inspector_defaults; inspector_showcolumns later brings in the box's own.
void inspector_addcolumns(t_inspector *x) {
    const InspectorBoxSyms &s = inspector_boxsyms();
    for (const InspectorColumn &c : kInspectorColumns) {
        t_jcolumn *col = jdataview_addcolumn(x->d.dv, inspector_columnsym(c), nullptr);
        if (!col) continue;
        jcolumn_setlabel(col, inspector_tr(c.label));
        inspector_setwidths(x, c);
        // The value column is finished here: it gets a cell component and change messages but no
        // sorting.
        if (std::strcmp(c.name, "value") == 0) {
            jcolumn_setrowcomponentmsg(col, s.value_rowcomponent);
            jcolumn_setvaluemsg(col, s.value_setvalue, s.value_beginchange, s.value_endchange);
            jcolumn_setcellcluemsg(col, s.cell_clue);
            continue;
        }
        // The columns attrname and name share one sort message. Of the two, only attrname is made
        // hideable, and only name has a row component and takes edits, which arrive in
        // inspector_name_setvalue.
        jcolumn_setsortable(col, 1);
        jcolumn_setcustomsort(col, s.name_sort);
        if (std::strcmp(c.name, "attrname") == 0) jcolumn_sethideable(col, 1);
        if (std::strcmp(c.name, "name") == 0) {
            jcolumn_setrowcomponentmsg(col, s.name_rowcomponent);
            jcolumn_setvaluemsg(col, s.name_setvalue, nullptr, nullptr);
            col->celltextcolormsg = s.name_textcolor;
            jcolumn_setcelltextstylemsg(col, s.name_textstyle);
        }
    }
}

// Shows attrname by the attrvisible flag and applies its width only when it is shown; the other
// columns are made visible and get their limits and widths again. It runs near the end of
// inspector_new and, once there is a data view, whenever attrvisible is set.
void inspector_showcolumns(t_inspector *x) {
    if (t_jcolumn *col = jdataview_getnamedcolumn(x->d.dv, inspector_boxsyms().attrname)) {
        jcolumn_setvisible(col, x->attrvisible ? 1 : 0);
        if (x->attrvisible) jcolumn_setwidth(col, whole(x->attrname_width));
    }
    for (const InspectorColumn &c : kInspectorColumns)
        if (std::strcmp(c.name, "attrname") != 0) {
            if (t_jcolumn *col = jdataview_getnamedcolumn(x->d.dv, inspector_columnsym(c)))
                jcolumn_setvisible(col, 1);
            inspector_setwidths(x, c);
        }
}

// Detaches the box from the objects it listens to. The targets list is emptied but kept, while
// inner is deleted and set to null. Both callers free the rows first, since rows are made with a
// pointer to a target list.
void inspector_detachtargets(t_inspector *x) {
    for (t_object *o : *x->targets)
        if (o) object_detach_byptr(x, o);
    x->targets->clear();
    if (x->inner) {
        for (t_object *o : *x->inner)
            if (o) object_detach_byptr(x, o);
        delete x->inner;
        x->inner = nullptr;
    }
}

// "inspectees": object atoms (a pointer is wider than a long atom); anything else is no target.
t_errcode inspector_setinspectees(t_inspector *x, void *, t_atom_long argc, t_atom *argv) {
    if (x->d.dv && x->rows) inspector_freerows(x);
    inspector_detachtargets(x);
    for (t_atom_long i = 0; argv && i < argc; ++i)
        if (atom_gettype(argv + i) == ATOM_OBJ)
            x->targets->push_back(static_cast<t_object *>(atom_getobj(argv + i)));
    // While the box is being made, ready is 0 and inspector_new builds the rows itself once the
    // attributes are set. Later sets rebuild the rows at once and return to the view that was
    // selected.
    if (x->ready) {
        inspector_buildrows(x);
        inspector_selectview(x, x->view);
    }
    return VEK_ERR_NONE;
}

t_errcode inspector_setattrvisible(t_inspector *x, void *, t_atom_long argc, t_atom *argv) {
    x->attrvisible = argc > 0 && argv && atom_getlong(argv) ? 1 : 0;
    if (x->d.dv) inspector_showcolumns(x);
    return VEK_ERR_NONE;
}

t_errcode inspector_settopinset(t_inspector *x, void *, t_atom_long argc, t_atom *argv) {
    x->top_inset = argc > 0 && argv ? atom_getlong(argv) : 0;
    if (x->d.dv) {
        x->d.dv->rowfilltopinset = x->top_inset;
        x->d.dv->inset = x->top_inset;
    }
    return VEK_ERR_NONE;
}

// Runs when an attribute of a target has changed. It redraws just the value cell of that
// attribute's row, and only if the row is shown, so the other rows are left as they are.
void inspector_targetchanged(t_inspector *x, t_object *sender, t_symbol *name) {
    t_attreditor *row = name ? inspector_row(&x->d.b.b_ob, name) : nullptr;
    if (row && row->shown)
        jdataview_redrawcell(x->d.dv, gensym("value"), reinterpret_cast<t_rowid>(row));
    // Needs a controller, an attribute that is shown for the sender, and x->editing to be clear.
    // The sender's class and the jboxattr flag are passed on with the name.
    if (x->controller && name && inspector_attrshown(sender, name) && !x->editing) {
        bool boxattr = inspector_attrattrlong(sender, name, "jboxattr") != 0;
        inspector_recentadd(object_classname(sender), name, boxattr);
    }
    if (name == gensym("parameter_enable") && x->controller)
        object_method(x->controller, gensym("inspectagain"));
}

void inspector_targetfreed(t_inspector *x, t_object *sender) {
    // The whole view is emptied first, even if other targets remain, so that no row is drawn from
    // the object that is going away.
    jdataview_clear(x->d.dv);
    object_detach_byptr(x, sender);
    // std::erase takes out every entry equal to the sender, so an object listed twice goes
    // completely.
    for (std::vector<t_object *> *list : {x->targets, x->inner})
        if (list) std::erase(*list, sender);
}

bool inspector_istarget(t_inspector *x, t_object *o) {
    for (std::vector<t_object *> *list : {x->targets, x->inner})
        if (list && std::find(list->begin(), list->end(), o) != list->end()) return true;
    return false;
}

// The notifications the box hears, named once.
struct InspectorNotifySyms {
    t_symbol *attr_modified = gensym("attr_modified");
    t_symbol *free = gensym("free");
    t_symbol *fontname = gensym("fontname");
    t_symbol *fontsize = gensym("fontsize");
};

const InspectorNotifySyms &inspector_notifysyms() {
    static const InspectorNotifySyms s;
    return s;
}

// Hears two kinds of sender. Its own changes, which arrive because inspector_new attaches the box
// to itself, go to jbox_notify and then carry the font settings into the data view. Changes and
// frees of targets go to inspector_targetchanged and inspector_targetfreed; other senders are
// ignored.
void *inspector_notify(t_inspector *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
    const InspectorNotifySyms &n = inspector_notifysyms();
    auto *from = static_cast<t_object *>(sender);
    if (from == &x->d.b.b_ob) {
        jbox_notify(&x->d.b, s, msg, sender, data);
        if (msg == n.attr_modified) {
            t_symbol *name = attr_name_of(data);
            if (name == n.fontname && x->d.b.b_fontname)
                jdataview_setfontname(x->d.dv, x->d.b.b_fontname);
            if (name == n.fontsize) jdataview_setfontsize(x->d.dv, x->d.b.b_fontsize);
        }
        return nullptr;
    }
    if (!from || !inspector_istarget(x, from)) return nullptr;
    if (msg == n.attr_modified) inspector_targetchanged(x, from, attr_name_of(data));
    if (msg == n.free) inspector_targetfreed(x, from);
    return nullptr;
}

void *inspector_selectview_method(t_inspector *x, t_atom_long view) {
    if (view >= INSPECTOR_VIEW_BASIC && view <= INSPECTOR_VIEW_CATEGORY)
        inspector_selectview(x, view);
    return nullptr;
}

void *inspector_selectcategory_method(t_inspector *x, t_symbol *category) {
    if (category) inspector_selectcategory(x, category);
    return nullptr;
}

// One row stands for all targets, which is why it gets the whole list. Without targets, or without
// a row from attreditor_new, nothing is added.
void *inspector_attr_added(t_inspector *x, t_symbol *name) {
    if (!name || x->targets->empty()) return nullptr;
    if (t_attreditor *r = attreditor_new(x, x->targets, name)) inspector_addrow(x, r);
    return nullptr;
}

void *inspector_attr_deleted(t_inspector *x, t_symbol *name) {
    if (t_attreditor *r = inspector_row(&x->d.b.b_ob, name)) inspector_removerow(x, r);
    return nullptr;
}

// An instance attribute of type atom on the object, marked as one, holding the value.
void inspector_addinstanceattr(t_object *o, t_symbol *name, t_atom_long argc, t_atom *argv) {
    object_attr_enforcelocal(o, name);
    object_addattr(o, attribute_new(name->s_name, gensym("atom"), 0, nullptr, nullptr));
    t_atom one;
    atom_setlong(&one, 1);
    // inspector_name_setvalue and inspector_removeattr check this mark and leave attributes
    // without it alone.
    object_attr_addattr_atoms(o, name, "instanceattr", gensym("long"), 0, 1, &one);
    if (argc > 0 && argv) object_attr_setvalueof(o, name, argc, argv);
}

// A new untitled instance attribute of type atom on every target, with its row.
void *inspector_addattr(t_inspector *x) {
    if (x->targets->empty()) return nullptr;
    char name[64];
    // The counter starts at 1 and is not turned back when an attribute is removed, so within one
    // box the names run untitled_attr_1, untitled_attr_2 and so on.
    std::snprintf(name, sizeof name, "untitled_attr_%ld", static_cast<long>(x->untitled++));
    t_symbol *s = gensym(name);
    for (t_object *o : *x->targets)
        if (o) inspector_addinstanceattr(o, s, 0, nullptr);
    return inspector_attr_added(x, s);
}

// Renaming an instance attribute: the value moves to an attribute of the new name. An empty or
// unchanged name changes nothing (an attribute without a name could not be reached again).
void inspector_name_setvalue(t_inspector *x, t_symbol *, t_rowid id, t_atom_long argc,
                             t_atom *argv) {
    auto *r = reinterpret_cast<t_attreditor *>(id);
    // A value that is no symbol becomes the empty name, which the test below turns away. That test
    // also refuses a name the first object already has.
    t_symbol *name =
        argc > 0 && argv && atom_gettype(argv) == ATOM_SYM ? atom_getsym(argv) : gensym("");
    t_object *first = r ? attreditor_object(r) : nullptr;
    if (!first || name == r->name || !name->s_name[0] ||
        !inspector_attrattrlong(first, r->name, "instanceattr") || object_attr_get(first, name))
        return;
    // The old name, then the new one. They are sent before anything changes, so a listener can
    // still read the attribute under its old name.
    t_atom change[2];
    atom_setsym(change, r->name);
    atom_setsym(change + 1, name);
    for (t_object *o : *r->list)
        object_notify(o, gensym("attr_renamed"), change);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // The first object's value is read once, before the old attribute is deleted, and then given
    // to every object of the row.
    object_attr_getvalueof(first, r->name, &ac, &av);
    // Loops over a copy, so that a change of the row's list during these calls cannot upset the
    // iteration.
    for (t_object *o : std::vector<t_object *>(*r->list)) {
        inspector_addinstanceattr(o, name, ac, av);
        object_deleteattr(o, r->name);
    }
    if (av) sysmem_freeptr(av);
    // The table entry is erased while r->name still holds the old key; the row is then put back
    // under the new one.
    x->byname->erase(r->name);
    if (r->label == r->name) r->label = name;
    r->name = name;
    x->byname->put(name, r);
    // The old attribute object was deleted in the loop, so the row's pointer to it has to be
    // fetched anew.
    r->attribute = object_attr_get(first, name);
    jdataview_redrawrow(x->d.dv, id);
}

void *inspector_removeattr(t_inspector *x, t_symbol *name) {
    t_attreditor *r = inspector_row(&x->d.b.b_ob, name);
    // Only instance attributes can be removed; for an unknown name or any other attribute nothing
    // happens.
    if (!r || !inspector_attrattrlong(attreditor_object(r), r->name, "instanceattr"))
        return nullptr;
    for (t_object *o : std::vector<t_object *>(*r->list))
        if (o) object_deleteattr(o, r->name);
    // This comes last, because the loop above still reads the row's name and list.
    inspector_removerow(x, r);
    return nullptr;
}

// A copy of the row for a drag out of the data view, which frees it with the drag.
void *inspector_getdragobject(t_inspector *, t_rowid id) {
    return attreditor_dragcopy(reinterpret_cast<const t_attreditor *>(id));
}

// A press with the popup button on a row: the window's controller shows the row's commands.
void *inspector_contextualclick(t_inspector *x, t_symbol *, t_rowid id) {
    if (id && x->controller && zgetfn(x->controller, gensym("rowmenu")))
        object_method(x->controller, gensym("rowmenu"));
    return nullptr;
}

// Also runs for a box whose data view could not be made, hence the test of dv. The rows go first
// as they refer to the target list, inspector_seteditactive is called while the targets are still
// known, then these are detached, and the containers are deleted last.
void inspector_free(t_inspector *x) {
    if (x->d.dv) inspector_freerows(x);
    if (!x->targets->empty()) inspector_seteditactive(x, 0);
    inspector_detachtargets(x);
    dataviewbox_free(&x->d);
    delete x->targets;
    delete x->rows;
    delete x->byname;
    delete x->store;
    delete x->categories;
}

// Must run right after allocation: inspector_free dereferences targets even for a box that fails
// to open, and the attribute setters use these containers. The widths repeat the defaults in
// inspector_addattributes, so a change belongs in both places.
void inspector_defaults(t_inspector *x) {
    x->targets = new std::vector<t_object *>;
    x->inner = nullptr;
    x->rows = new std::vector<t_attreditor *>;
    x->store = new InspectorRowStore;
    x->byname = new PtrTable<t_attreditor *>;
    x->categories = new std::map<std::string, t_inspector_category>;
    x->name_width = 160, x->name_minwidth = 100, x->name_maxwidth = 550;
    x->attrname_width = 120, x->attrname_minwidth = 60, x->attrname_maxwidth = 450;
    x->value_width = 180, x->value_minwidth = 100, x->value_maxwidth = 450;
    x->untitled = 1;
    x->clueclass = inspector_boxsyms().inspector;
    x->filter = inspector_boxsyms().empty;
    x->category = nullptr;
    x->view = INSPECTOR_VIEW_ALL;
    x->ready = 0;
    x->lastpopup = 0;
}

// Makes a box from the dictionary in its arguments; one without an "inspectees" entry gives no
// box. The order matters: the columns are added to the data view, dataviewbox_end then applies the
// attributes and so fills the targets, and the rows, column widths, sorting and view are built
// from these.
void *inspector_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *d = reinterpret_cast<t_dictionary *>(object_dictionaryarg(argc, argv));
    const InspectorBoxSyms &s = inspector_boxsyms();
    if (!d || !dictionary_hasentry(d, s.inspectees)) return nullptr;
    auto *x = static_cast<t_inspector *>(object_alloc(g_inspector_class));
    if (!x) return nullptr;
    inspector_defaults(x);
    if (!dataviewbox_begin(&x->d)) {
        object_free(x);
        return nullptr;
    }
    x->d.frgba = {0.95, 0.95, 0.95, 1.};
    x->d.rowheight = 18;
    // The window's controller places the box; a data view sizing its box after the canvas would
    // grow the canvas, which would grow the box again.
    jdataview_setautosizeright(x->d.dv, 0);
    jdataview_setautosizebottom(x->d.dv, 0);
    jdataview_setautosizerightcolumn(x->d.dv, 1);
    jdataview_setdragenabled(x->d.dv, 1);
    jdataview_setcolumnheadercluemsg(x->d.dv, s.columnheaderclue);
    inspector_addcolumns(x);
    dataviewbox_end(&x->d, argc, argv);
    t_object *first = x->targets->empty() ? nullptr : x->targets->front();
    // The first target may adjust the box here, before the rows are built, so that what it changes
    // is already in force for them.
    if (first && zgetfn(first, s.inspector_customize))
        object_method(first, s.inspector_customize, x);
    inspector_buildrows(x);
    inspector_showcolumns(x);
    jdataview_sortcolumn(s.name, x->d.dv);
    inspector_selectview(x, x->view);
    // The box listens to itself, so that changes of its own font reach the first branch of
    // inspector_notify.
    object_attach_byptr_register(x, x, s.box);
    x->ready = 1;
    return x;
}

void inspector_attr(t_class *c, const char *name, const char *type, std::size_t offset,
                    method setter, const char *defaults) {
    class_addattr(
        c, attr_offset_new(name, gensym(type), 0, nullptr, setter, static_cast<t_ptr_int>(offset)));
    if (defaults) class_attr_addattr_parse(c, name, "default", gensym(type), 0, defaults);
}

void inspector_addattributes(t_class *c) {
    using X = t_inspector;
    // This attribute has no offset into the box: its value is a list of objects, which the setter
    // puts into x->targets.
    class_addattr(c, attribute_new("inspectees", gensym("atom"), 512, nullptr,
                                   as_method(inspector_setinspectees)));
    struct Plain {
        const char *name;
        const char *type;
        std::size_t offset;
        method setter;
        const char *defaults;
    };
    const Plain plain[] = {
        {"autosize", "char", offsetof(X, autosize), nullptr, "0"},
        {"boxtarget", "char", offsetof(X, boxtarget), nullptr, "0"},
        {"attrvisible", "char", offsetof(X, attrvisible), as_method(inspector_setattrvisible), "0"},
        {"name_width", "float64", offsetof(X, name_width), nullptr, "160."},
        {"name_minwidth", "float64", offsetof(X, name_minwidth), nullptr, "100."},
        {"name_maxwidth", "float64", offsetof(X, name_maxwidth), nullptr, "550."},
        {"attrname_width", "float64", offsetof(X, attrname_width), nullptr, "120."},
        {"attrname_minwidth", "float64", offsetof(X, attrname_minwidth), nullptr, "60."},
        {"attrname_maxwidth", "float64", offsetof(X, attrname_maxwidth), nullptr, "450."},
        {"value_width", "float64", offsetof(X, value_width), nullptr, "180."},
        {"value_minwidth", "float64", offsetof(X, value_minwidth), nullptr, "100."},
        {"value_maxwidth", "float64", offsetof(X, value_maxwidth), nullptr, "450."},
        {"clueclass", "symbol", offsetof(X, clueclass), nullptr, "inspector"},
        {"cluelookupattr", "char", offsetof(X, cluelookupattr), nullptr, "0"},
        {"showsaveable", "char", offsetof(X, showsaveable), nullptr, "0"},
        {"objtype", "char", offsetof(X, objtype), nullptr, nullptr},
        {"top_inset", "long", offsetof(X, top_inset), as_method(inspector_settopinset), nullptr},
        {"bottom_inset", "long", offsetof(X, bottom_inset), nullptr, nullptr},
        {"savelasttab", "char", offsetof(X, savelasttab), nullptr, "0"},
        {"controller", "object", offsetof(X, controller), nullptr, nullptr},
        {"modal", "char", offsetof(X, modal), nullptr, nullptr},
    };
    for (const Plain &p : plain)
        inspector_attr(c, p.name, p.type, p.offset, p.setter, p.defaults);
    // The attributes from here on are not added by this function, so they must already be in the
    // class; inspector_initclass calls dataviewbox_initclass first for that reason. The values for
    // frgba and rowheight repeat what inspector_new sets.
    class_attr_addattr_parse(c, "frgba", "default", gensym("float64"), 0, "0.95 0.95 0.95 1.");
    class_attr_addattr_parse(c, "rowheight", "default", gensym("float64"), 0, "18");
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0,
                             "0. 0. 200. 200.");
    class_attr_addattr_parse(c, "fontname", "default", gensym("symbol"), 0, "Arial");
    class_attr_addattr_parse(c, "fontsize", "default", gensym("float64"), 0, "10.");
}

void inspector_addmethods(t_class *c) {
    struct Message {
        method fn;
        const char *name;
        short type;
    };
    // A column calls its handlers by symbol, so a name here must match the one in
    // InspectorBoxSyms, as "name_setvalue" does.
    const Message messages[] = {
        {as_method(inspector_notify), "notify", ATOM_CCALL},
        {as_method(inspector_selectview_method), "selectview", ATOM_LONG},
        {as_method(inspector_selectcategory_method), "selectcategory", ATOM_SYM},
        {as_method(inspector_attr_added), "attr_added", ATOM_CCALL},
        {as_method(inspector_attr_deleted), "attr_deleted", ATOM_CCALL},
        {as_method(inspector_addattr), "addattr", ATOM_CCALL},
        {as_method(inspector_removeattr), "removeattr", ATOM_CCALL},
        {as_method(inspector_name_setvalue), "name_setvalue", ATOM_CCALL},
        {as_method(inspector_getdragobject), "getdragobject", ATOM_CCALL},
        {as_method(inspector_contextualclick), "contextualclick", ATOM_CCALL},
    };
    for (const Message &m : messages)
        class_addmethod(c, m.fn, m.name, m.type, 0);
    inspector_addcellmethods(c);
    inspector_addsortmethods(c);
    inspector_addclipmethods(c);
}

} // namespace

// Takes over box: it is freed here if no wrapper can be made, and is otherwise put into the
// wrapper, which is freed once the new box exists. A null box gives null.
t_object *inspector_newbox(t_object *patcher, t_dictionary *box,
                           const std::vector<t_object *> &targets) {
    t_dictionary *wrapper = box ? dictionary_new() : nullptr;
    if (!wrapper) {
        if (box) object_free(box);
        return nullptr;
    }
    std::vector<t_atom> atoms(targets.size());
    for (std::size_t i = 0; i < atoms.size(); ++i)
        atom_setobj(&atoms[i], targets[i]);
    // inspector_new refuses to open without this entry. It is flagged as not owned because the
    // wrapper is freed below while the targets live on.
    dictionary_appendatoms_flags(box, gensym("inspectees"), static_cast<t_atom_long>(atoms.size()),
                                 atoms.data(), DICTIONARY_ENTRY_FLAG_NOTOWNED);
    dictionary_appenddictionary(wrapper, gensym("box"), box);
    t_object *made = newobject_fromdictionary(patcher, wrapper);
    object_free(wrapper);
    return made;
}

// Looks the text up through the host's translation hook; with no hook, or no result from it, the
// text itself becomes the symbol.
t_symbol *inspector_tr(const char *s) {
    auto tr = translation_hooks().gensym_tr;
    t_symbol *t = tr ? tr(s) : nullptr;
    return t ? t : gensym(s);
}

// The suffix is part of the symbol, so a comparison with this tab needs this function and not the
// translated "All" alone.
t_symbol *inspector_alltab() {
    std::string all = inspector_tr("All")->s_name;
    return gensym((all + " \xE2\x96\xBC").c_str());
}

void inspector_initclass() {
    if (g_inspector_class) return;
    t_class *c = class_new("inspector", as_method(inspector_new), as_method(inspector_free),
                           sizeof(t_inspector), nullptr, ATOM_LISTARGS, 0);
    dataviewbox_initclass(c);
    inspector_addattributes(c);
    inspector_addmethods(c);
    class_register(gensym("box"), c);
    g_inspector_class = c;
    attreditor_initclass();
    inspectorcontroller_initclass();
}
