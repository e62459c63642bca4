// The columns of a data view and the setters of one column.
#include <algorithm>
#include <atomic>

#include "ui/dataview/jdataview_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Creates, finds, removes and adjusts the columns of a data view. The view keeps them in a vector
// with a separate count, and each column points back to its view, which is how a column setter
// reaches jdataview_notify. Setters for what is displayed send a notification when the value
// really changes; those that hold message names or sort options just store them for later use.
// Widths can be saved to a dictionary and restored from it by column name, with 0 standing for a
// hidden column.
std::atomic<t_atom_long> g_nextcolumnid{1};

// Gives null when the class is not registered or the allocation fails; insert_column then leaves
// the view untouched.
t_jcolumn *column_new(t_jdataview *x, t_symbol *name, t_symbol *before) {
    t_class *c = class_findbyname(gensym("nobox"), gensym("jcolumn"));
    auto *col = c ? static_cast<t_jcolumn *>(object_alloc(c)) : nullptr;
    if (!col) return nullptr;
    col->name = name;
    col->dataview = x;
    // One atomic counter serves all data views and starts at 1, so an id never meets the -1 that
    // cell references use for no column.
    col->id = g_nextcolumnid++;
    col->width = 50;
    col->maxwidth = 100;
    col->minwidth = 50;
    col->label = gensym("");
    col->sortable = 1;
    col->sortdirection = 1;
    col->draggable = 1;
    col->insertbefore = before;
    return col;
}

t_jcolumn *insert_column(t_jdataview *x, t_symbol *name, t_symbol *before, bool hidden) {
    t_jcolumn *col = column_new(x, name, before);
    if (!col) return nullptr;
    std::vector<t_jcolumn *> &columns = *x->columns;
    t_jcolumn *next = before ? jdataview_getnamedcolumn(x, before) : nullptr;
    // A null or unknown name in before appends the column. With columns a and b, inserting c
    // before b gives a, c, b.
    columns.insert(next ? std::find(columns.begin(), columns.end(), next) : columns.end(), col);
    col->hidden = hidden;
    // The column is already in the vector with its hidden flag set when this goes out, but
    // columncount still has the old number.
    jdataview_notify(x, gensym(hidden ? "columnadded_hidden" : "columnadded"), col);
    ++x->columncount;
    return col;
}

void column_changed(t_jcolumn *c, const char *notification) {
    if (c->dataview) jdataview_notify(c->dataview, gensym(notification), c);
}

// Field and value must have the same type T, which is why flags pass through as_flag first. An
// equal value returns early, so repeating a setting causes no notification.
template <typename T> void set_notifying(t_jcolumn *c, T &field, T value, const char *s) {
    if (field == value) return;
    field = value;
    column_changed(c, s);
}

// Comparing with 0 before the cast matters: 256 cast straight to char would become 0. It also
// makes 5 equal to a stored 1, so set_notifying sees no change.
char as_flag(t_atom_long flag) {
    return static_cast<char>(flag != 0);
}

} // namespace

void jdataview_freecolumns(t_jdataview *x) {
    if (!x->columns) return;
    for (t_jcolumn *col : *x->columns)
        object_free(col);
    delete x->columns;
    // Makes a second call return at the check above. The lookups dereference the vector without a
    // check, so they must not be called after this.
    x->columns = nullptr;
}

t_jcolumn *jdataview_addcolumn(t_jdataview *x, t_symbol *name, t_symbol *before) {
    return insert_column(x, name, before, false);
}

t_jcolumn *jdataview_addcolumn_hidden(t_jdataview *x, t_symbol *name, t_symbol *before) {
    return insert_column(x, name, before, true);
}

void jdataview_deletecolumn(t_jdataview *x, t_jcolumn *col) {
    std::vector<t_jcolumn *> &columns = *x->columns;
    // The pointer is only compared here, so a column that is not in this view is ignored without
    // being read.
    if (std::find(columns.begin(), columns.end(), col) == columns.end()) return;
    // Sent while the column is still in the vector and counted, so a receiver can still look it
    // up.
    jdataview_notify(x, gensym("columndeleted"), col);
    columns.erase(std::remove(columns.begin(), columns.end(), col), columns.end());
    --x->columncount;
    // The view must not keep pointing at a removed column, so its three column pointers are
    // cleared if they match.
    if (x->typeselectcolumn == col) jdataview_settypeselectcolumn(x, nullptr);
    if (x->returnkeycolumn == col) x->returnkeycolumn = nullptr;
    if (x->pendingsortcolumn == col) x->pendingsortcolumn = nullptr;
}

t_jcolumn *jdataview_getnamedcolumn(t_jdataview *x, t_symbol *name) {
    // Symbols are unique per string, so comparing pointers compares names. With duplicate names
    // the first column in the vector wins.
    for (t_jcolumn *col : *x->columns)
        if (col->name == name) return col;
    return nullptr;
}

t_jcolumn *jdataview_getcolumnbyid(t_jdataview *x, t_atom_long id) {
    for (t_jcolumn *col : *x->columns)
        if (col->id == id) return col;
    return nullptr;
}

t_jcolumn *jdataview_getnthcolumn(t_jdataview *x, t_atom_long index) {
    // The header's order comes first, as it can differ from the order of insertion. Without a
    // view, or with an index outside the header, the vector's own order decides.
    if (DataViewPeer *view = jdataview_getview(x, nullptr)) {
        std::vector<t_jcolumn *> header = view->headercolumns();
        if (index >= 0 && index < static_cast<t_atom_long>(header.size()))
            return header[static_cast<size_t>(index)];
    }
    if (index < 0 || index >= static_cast<t_atom_long>(x->columns->size())) return nullptr;
    return (*x->columns)[static_cast<size_t>(index)];
}

t_atom_long jdataview_getnumcolumns(t_jdataview *x) {
    return x->columncount;
}

void jdataview_savecolumnwidths(t_jdataview *x, t_dictionary **d) {
    if (!d) return;
    *d = dictionary_new();
    // The new dictionary is already stored in *d, so without a view the caller gets an empty one.
    DataViewPeer *view = jdataview_getview(x, nullptr);
    if (!view || !*d) return;
    for (t_jcolumn *col : view->headercolumns())
        dictionary_appendlong(*d, col->name, col->hidden ? 0 : col->width);
}

void jdataview_restorecolumnwidths(t_jdataview *x, t_dictionary *d) {
    t_atom_long count = 0;
    t_symbol **keys = nullptr;
    if (!d || dictionary_getkeys_ordered(d, &count, &keys) != 0) return;
    for (t_atom_long i = 0; i < count; ++i) {
        t_jcolumn *col = jdataview_getnamedcolumn(x, keys[i]);
        t_atom_long width = 0;
        if (!col || dictionary_getlong(d, keys[i], &width) != 0) continue;
        // A saved 0 hides the column and leaves its width alone; a saved 80 shows it and sets the
        // width to 80. Names that match no column are skipped, so columns may have come or gone
        // since the save.
        jcolumn_setvisible(col, width != 0);
        if (width) jcolumn_setwidth(col, width);
    }
    dictionary_freekeys(d, count, keys);
}

void jcolumn_setwidth(t_jcolumn *c, t_atom_long width) {
    set_notifying(c, c->width, width, "columnwidthchanged");
}

// Shares its notification with the minimum; neither setter clamps the current width to the new
// limit.
void jcolumn_setmaxwidth(t_jcolumn *c, t_atom_long width) {
    set_notifying(c, c->maxwidth, width, "columnminmaxchanged");
}

void jcolumn_setminwidth(t_jcolumn *c, t_atom_long width) {
    set_notifying(c, c->minwidth, width, "columnminmaxchanged");
}

void jcolumn_setlabel(t_jcolumn *c, t_symbol *label) {
    set_notifying(c, c->label, label, "columnnamechanged");
}

void jcolumn_setsortable(t_jcolumn *c, t_atom_long flag) {
    set_notifying(c, c->sortable, as_flag(flag), "sortablechanged");
}

void jcolumn_setdraggable(t_jcolumn *c, t_atom_long flag) {
    set_notifying(c, c->draggable, as_flag(flag), "draggablechanged");
}

void jcolumn_sethideable(t_jcolumn *c, t_atom_long flag) {
    set_notifying(c, c->hideable, as_flag(flag), "hideablechanged");
}

void jcolumn_setvisible(t_jcolumn *c, t_atom_long flag) {
    // Values other than 0 and 1 are ignored rather than taken as true. The field stores the
    // opposite sense, so flag 1 writes hidden 0.
    if (flag != 0 && flag != 1) return;
    set_notifying(c, c->hidden, static_cast<char>(!flag), "visibilitychanged");
}

t_atom_long jcolumn_getvisible(t_jcolumn *c) {
    return !c->hidden;
}

t_symbol *jcolumn_getname(t_jcolumn *c) {
    return c->name;
}

t_atom_long jcolumn_getid(t_jcolumn *c) {
    return c->id;
}

t_atom_long jcolumn_getreference(t_jcolumn *c) {
    return c->reference;
}

// Read at the next sort: without a custom sort message, a numeric column is ordered by cell values
// and others by cell texts. Rows are not reordered here.
void jcolumn_setnumeric(t_jcolumn *c, t_atom_long flag) {
    c->numeric = as_flag(flag);
}

void jcolumn_setcustomsort(t_jcolumn *c, t_symbol *msg) {
    c->customsort = msg;
}

// When set, a custom sort still sends "sortdata" to a client that has it, but the section's own
// sort is skipped and the order is left to the client.
void jcolumn_setoverridesort(t_jcolumn *c, t_atom_long flag) {
    c->overridesort = as_flag(flag);
}

void jcolumn_setcustompaint(t_jcolumn *c, t_symbol *msg) {
    c->custompaint = msg;
}

void jcolumn_setinitiallysorted(t_jcolumn *c, t_atom_long sorted) {
    c->initiallysorted = sorted;
}

void jcolumn_setreference(t_jcolumn *c, t_atom_long reference) {
    c->reference = reference;
}

void jcolumn_setrowcomponentmsg(t_jcolumn *c, t_symbol *msg) {
    c->rowcomponentmsg = msg;
}

void jcolumn_setindentspacing(t_jcolumn *c, double spacing) {
    c->indentspacing = spacing;
}

void jcolumn_setcellcluemsg(t_jcolumn *c, t_symbol *msg) {
    c->cellcluemsg = msg;
}

void jcolumn_setcelltextstylemsg(t_jcolumn *c, t_symbol *msg) {
    c->celltextstylemsg = msg;
}

// A message also makes the column numeric, so it sorts by value; null clears the message and both
// flags.
void jcolumn_setcheckbox(t_jcolumn *c, t_symbol *msg) {
    c->valuemsg = msg;
    c->numeric = msg ? 1 : 0;
    c->component = msg ? 1 : 0;
}

void jcolumn_setvaluemsg(t_jcolumn *c, t_symbol *msg, t_symbol *beginmsg, t_symbol *endmsg) {
    c->valuemsg = msg;
    c->beginchangemsg = beginmsg;
    c->endchangemsg = endmsg;
}

// The symbol's name itself becomes the notification, sent even though no field has changed.
void jcolumn_update(t_jcolumn *c, t_symbol *msg) {
    if (msg) column_changed(c, msg->s_name);
}
