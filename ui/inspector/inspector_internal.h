// inspector_internal.h: what the inspector box's files share: the box and row records, the
// categories, and the functions one file of the family calls in another.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/host/ptrtable.h"
#include "ui/dataview/dataviewbox.h"
#include "vek_jdataview.h"
#include "vek_types.h"

struct t_inspector;

// One row: an attribute name and the objects it edits (the targets or their inner objects). A
// plain record the inspector keeps in its row store; its address is the data view's row id.
struct t_attreditor {
    t_object *attribute; // the first object's attribute of the name, when the row was made
    t_inspector *inspector;
    std::vector<t_object *> *list;
    t_symbol *name;
    t_atom *revert; // owned, unless it points at revertroom
    t_atom_long revertcount;
    // The revert values of most attributes, one or two atoms, without an array of their own.
    t_atom revertroom[2];
    t_symbol *filestyle;
    char hasclassdefault;
    char shown;
    char boxattr;
    char basic;
    // Read once when the row is made: they order and file the row on every view.
    t_atom_long order;
    t_symbol *label;
    t_symbol *category;
};

// The inspector's rows: records in blocks that never move, so that a row's address stays its
// id while it lives; a block holds the rows of a whole build, and a freed row's place is taken
// by the next row made.
class InspectorRowStore {
  public:
    InspectorRowStore() = default;
    InspectorRowStore(const InspectorRowStore &) = delete;
    InspectorRowStore &operator=(const InspectorRowStore &) = delete;
    ~InspectorRowStore() { clear(); }
    // Room for n more rows in one block.
    void reserve(std::size_t n);
    // A new row, all zero; null when there is no memory for it.
    t_attreditor *make();
    // Frees what the row owns and gives its place back.
    void release(t_attreditor *r);
    // Releases every row made.
    void clear();

  private:
    struct Block {
        std::unique_ptr<t_attreditor[]> rows;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    std::vector<Block> blocks_;
    std::vector<t_attreditor *> free_;
};

struct t_inspector_category {
    t_jdataview_section *section; // of the current view, or null
    bool hasshown;
};

struct t_inspector {
    t_dataviewbox d; // box header, data view, row colours, row height
    std::vector<t_object *> *targets;
    std::vector<t_object *> *inner;    // null when the targets hold no other objects
    std::vector<t_attreditor *> *rows; // in making order
    InspectorRowStore *store;
    PtrTable<t_attreditor *> *byname;
    double name_width, name_minwidth, name_maxwidth;
    double attrname_width, attrname_minwidth, attrname_maxwidth;
    double value_width, value_minwidth, value_maxwidth;
    char autosize, boxtarget, attrvisible, cluelookupattr, showsaveable;
    t_atom_long untitled;
    t_symbol *clueclass;
    char objtype, modal;
    t_atom_long top_inset, bottom_inset;
    char savelasttab;
    char editing;
    t_object *controller;
    t_symbol *category;
    std::map<std::string, t_inspector_category> *categories;
    t_symbol *filter;
    t_atom_long view;       // the view shown, 0..4
    char ready;             // made: a new target list rebuilds the rows at once
    t_atom_ulong lastpopup; // when the last category popup closed, in ms; 0 for none
};

// The views a tab chooses.
enum : t_atom_long {
    INSPECTOR_VIEW_BASIC = 0,
    INSPECTOR_VIEW_COMMON = 1,
    INSPECTOR_VIEW_RECENT = 2,
    INSPECTOR_VIEW_ALL = 3,
    INSPECTOR_VIEW_CATEGORY = 4
};

// The text in the user's language.
t_symbol *inspector_tr(const char *s);
// The All tab's name: "All", a space and a black down-pointing triangle, translated.
t_symbol *inspector_alltab();
// The filter of the common tab: 1 for a box attribute's row other than "ignoreclick",
// "varname", "hint" and "annotation".
t_atom_long inspector_commontabfilter(t_attreditor *r);

// Rows (inspector_rows.cpp). The drag item of a row (attreditor_drag.cpp): an object of class
// "attreditor" holding a copy of the row, its list and revert values, that outlives the row and
// answers a drag's messages and its "dragrole". Null when none could be made; object_free frees
// it.
t_object *attreditor_dragcopy(const t_attreditor *r);
t_class *attreditor_initclass();
// A new row of the store of x for the attribute, or null when the first object has none.
t_attreditor *attreditor_new(t_inspector *x, std::vector<t_object *> *list, t_symbol *name);
// Reads o's value of the row's attribute as the row's revert values (the row has none yet): into
// the row's own room when they fit, else into an array the row owns. attr, when not null, is the
// attribute object_attr_get(o, name) finds.
void attreditor_readrevert(t_attreditor *r, t_object *o, t_object *attr);
// Frees the row's revert values; it has none after.
void attreditor_freerevert(t_attreditor *r);
void inspector_buildrows(t_inspector *x);
void inspector_freerows(t_inspector *x);
// Whether the inspector shows the object's attribute at all.
bool inspector_attrshown(t_object *o, t_symbol *name);
// The row's first object, or null.
t_object *attreditor_object(const t_attreditor *r);
// The attribute-attribute of the first object's attribute as a symbol, or null.
t_symbol *inspector_attrattrsym(t_object *o, t_symbol *name, const char *attrattr);
t_atom_long inspector_attrattrlong(t_object *o, t_symbol *name, const char *attrattr);
// The label: the "label" attribute-attribute when set and not empty, else the name.
t_symbol *attreditor_label(const t_attreditor *r);
t_symbol *attreditor_category(const t_attreditor *r);
// Adds a row made after the build (an added or reappearing attribute) to the current view.
void inspector_addrow(t_inspector *x, t_attreditor *r);
void inspector_removerow(t_inspector *x, t_attreditor *r);
void inspector_selectview(t_inspector *x, t_atom_long view);
void inspector_selectcategory(t_inspector *x, t_symbol *category);
// The name of the view's tab: for the common tab the controller's, for a category its name.
t_symbol *inspector_tabname(t_inspector *x, t_atom_long view);
bool inspector_filtermatch(t_inspector *x, const t_attreditor *r);
// Row order: negative when a sorts before b.
int inspector_ordercompare(const t_attreditor *a, const t_attreditor *b);
// The recent lists (inspector_recent.cpp): the name moves to the front of the box-attribute
// list or its class's list.
void inspector_recentadd(t_symbol *classname, t_symbol *name, bool boxattr);
bool inspector_recenthas(t_symbol *classname, t_symbol *name, bool boxattr);
void inspector_addsortmethods(t_class *c);

// Categories (inspector_tabs.cpp): one named after a picture file (it holds ".svg") shows the
// name without its last four characters and the picture as its section's icon.
std::string inspector_categorytext(const std::string &category);
// The category's picture drawn into an image (a juce::Image the program keeps), or null.
void *inspector_categoryicon(const std::string &category);
// A new open section of the view for the category, its text and icon as above.
t_jdataview_section *inspector_addcategorysection(t_inspector *x, const std::string &category);

// Tabs (inspector_tabs.cpp): with "savelasttab", the tab's name is remembered for the targets'
// class and on a single target.
void inspector_remembertab(t_inspector *x, t_symbol *tab);

// The window controller (inspectorcontroller.cpp), registered with the box class.
void inspectorcontroller_initclass();

// The parts of an inspector window (inspectorwindow.cpp): a locked grey patcher, the view tabs
// and the filter field in a header, and the inspector box below.
constexpr int kInspectorWindowTabs = 4;
// The window at the rectangle, the attacher attached to it; null when none could be made.
t_object *inspectorwindow_new(t_object *attacher, const double rect[4], t_symbol *title,
                              const char *toolbarid);
// The tabs of those names and the filter field in the window, the attacher attached to each.
void inspectorwindow_makeheader(t_object *patcher, t_object *attacher,
                                t_symbol *const names[kInspectorWindowTabs],
                                t_object *tabs[kInspectorWindowTabs], t_object **filter);
// The inspector box of the targets below the header, owned by the controller (attached, and
// its "controller"); null, with the error "could not make inspector", when it could not be made.
t_inspector *inspectorwindow_makebox(t_object *patcher, t_object *controller,
                                     const std::vector<t_object *> &targets, double header,
                                     double w, double h, int boxtarget, long attrvisible);
// The size of the window's view, or of the fallback rectangle while it has no size.
void inspectorwindow_size(t_object *view, const double fallback[4], double *w, double *h);
// Column widths by column name.
using InspectorWidths = std::map<std::string, t_atom_long>;
// Adds the widths of the box's shown columns as its view shows them (a column the user dragged
// keeps its new width) to the widths, replacing those of the same names.
void inspectorwindow_savewidths(t_inspector *box, InspectorWidths *widths);
// Gives the box's columns the widths of their names.
void inspectorwindow_applywidths(t_inspector *box, const InspectorWidths &widths);
// The tabs and the filter take the application's "system_fontname", when it has one.
void inspectorwindow_usesystemfont(t_object *const tabs[kInspectorWindowTabs], t_object *filter);
// Places the parts in a window of width w and height h.
void inspectorwindow_layout(t_object *const tabs[kInspectorWindowTabs], t_object *filter,
                            t_inspector *box, double header, double w, double h);

// Cells and editing (inspector_cells.cpp).
void inspector_addcellmethods(t_class *c);
void inspector_setvalue(t_inspector *x, t_attreditor *r, t_atom_long argc, t_atom *argv);
void inspector_beginchange(t_inspector *x, t_attreditor *r);
void inspector_endchange(t_inspector *x, t_attreditor *r);
// The patcher controller of the first target's patcher, or null.
t_object *inspector_patchercontroller(t_inspector *x);
// Sets "editactive" on the targets through the value path.
void inspector_seteditactive(t_inspector *x, t_atom_long on);

// The clipboard (inspector_clip.cpp). Whether the first view has an open cell editor (open), or
// one holding text.
bool inspector_celltextselected(t_inspector *x, bool open);
// Copies the open cell editor's text when it holds any, else the row's value as an attribute
// dictionary.
void inspector_copyrow(t_inspector *x, t_attreditor *r);
// Whether "paste" has something for the row: an attribute dictionary, or text for an open cell
// editor.
bool inspector_canpaste(t_inspector *x);
// Pastes the clipboard's attribute dictionary into the row (one undoable step), else its text into
// the open cell editor.
void inspector_pasterow(t_inspector *x, t_attreditor *r);
void inspector_addclipmethods(t_class *c);
