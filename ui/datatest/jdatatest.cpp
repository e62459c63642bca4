// the "jdatatest" box: a data view with two sections and a column of each cell kind, whose
// client answers fixed test data and posts what it is told.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "runtime/host/nativecall.h"
#include "ui/datatest/datatest.h"
#include "ui/dataview/dataviewbox.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_jbox.h"
#include "vek_jdataview.h"
#include "vek_jgraphics.h"
#include "vek_object.h"
#include "vek_patcherview.h"
#include "vek_post.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"

namespace {

// Tries out a data view with two sections, four starting rows and five columns that are each set
// up differently: plain text, numbers, custom painting, a checkbox and a component chosen per row.
// The box is the data view's client and answers its messages by column name and row id. Texts and
// colours are computed on request, while checks and column five's values are kept in two maps.
// Further messages to the box add rows, change columns, scroll, or start an edit after a delay.
constexpr double kRowHeight = 40;
constexpr double kEditDelay = 300; // milliseconds before "editcell" edits
constexpr t_atom_long kColumnWidth = 100;
constexpr t_atom_long kColumnMinWidth = 50;
constexpr t_atom_long kColumnMaxWidth = 200;
constexpr int kRowsAtStart = 4;
constexpr double kPaintInset = 5;
constexpr double kOddShade = 0.9;
constexpr float kBorderThickness = 1;
constexpr t_jrgba kBorderColour = {0.5, 0.5, 0.5, 1};
constexpr t_jrgba kFillColour = {1, 1, 1, 1};

// The box part must stay first, as the object is handled as a box through the same pointer. The
// maps are held by pointer because object_alloc runs no C++ constructors; jdatatest_new makes them
// and jdatatest_free deletes them.
struct t_jdatatest {
    t_dataviewbox box;
    std::map<t_rowid, t_atom_long> *checks;
    std::map<t_rowid, std::vector<t_atom>> *values; // column five of rows 1 and 3
    t_clock *editclock;
    t_symbol *editcolumn;
    t_rowid editrow;
    t_rowid rows;
    t_atom_long columns; // added so far, for the default names
    char editable;       // column two's answer, flipped on every call
};

t_class *g_class = nullptr;
// The record of the sort in progress, from "sortdata": "sort3" is called with row ids alone.
t_privatesortrec *g_sort = nullptr;

// gensym returns the same pointer for the same text, so comparing pointers compares names.
bool is(t_symbol *s, const char *name) {
    return s == gensym(name);
}

// Gives 1 to 5 for the starting columns and 0 for others, such as those added by message.
int column_number(t_symbol *col) {
    const char *names[] = {"one", "two", "three", "four", "five"};
    for (int i = 0; i < 5; ++i)
        if (is(col, names[i])) return i + 1;
    return 0;
}

// Row 3 shows "1--3" in column one, "6" in column two and "3--3" in column three; the remaining
// columns show "0--3". snprintf cuts the text to the size given.
void jdatatest_getcelltext(t_jdatatest *, t_symbol *col, t_rowid id, char *text, t_atom_long size) {
    auto n = static_cast<size_t>(size);
    auto row = static_cast<long>(id);
    if (is(col, "two"))
        std::snprintf(text, n, "%ld", 2 * row);
    else if (is(col, "one") || is(col, "three"))
        std::snprintf(text, n, "%d--%ld", column_number(col), row);
    else
        std::snprintf(text, n, "0--%ld", row);
}

void jdatatest_getcellvalue(t_jdatatest *x, t_symbol *col, t_rowid id, t_atom_long *count,
                            t_atom *atoms) {
    // The count holds the room in atoms on entry and the number of atoms written on return;
    // without room nothing is touched.
    if (*count < 1) return;
    if (is(col, "two") || is(col, "four")) {
        // Column two's value is the number its text shows, 6 for row 3. For column four, looking
        // up a row that was never checked adds it to the map with 0, so rows start unchecked.
        atom_setlong(atoms, is(col, "two") ? 2 * static_cast<t_atom_long>(id) : (*x->checks)[id]);
        *count = 1;
        return;
    }
    // Testing with count first keeps a mere request from adding an empty entry to the map. A count
    // of 0 answers that the cell has no value.
    if (!is(col, "five") || !x->values->count(id)) {
        *count = 0;
        return;
    }
    const std::vector<t_atom> &v = (*x->values)[id];
    // Copies no more than the caller has room for: five stored atoms with room for three give
    // three.
    t_atom_long n = std::min(*count, static_cast<t_atom_long>(v.size()));
    std::copy(v.begin(), v.begin() + n, atoms);
    *count = n;
}

void jdatatest_getcellcolor(t_jdatatest *, t_symbol *col, t_rowid, t_atom_long odd,
                            t_jrgba *colour) {
    const double shades[][3] = {{198, 198, 198}, {215, 232, 137}, {185, 206, 226}, {239, 211, 225}};
    int n = column_number(col);
    // Columns one to three take the first three shades; four, five and unknown columns share the
    // last.
    const double *shade = shades[n >= 1 && n <= 3 ? n - 1 : 3];
    // Odd rows are darkened to nine tenths: column one's 198 / 255 is about 0.78 on even rows and
    // 0.70 on odd ones.
    double scale = odd ? kOddShade : 1.0;
    *colour = {shade[0] / 255 * scale, shade[1] / 255 * scale, shade[2] / 255 * scale, 1};
}

// The answer is a number carried in the pointer: 1 for editable, 0 for not. Asking about column
// two changes its next answer, so an extra call anywhere shifts the sequence.
void *jdatatest_getcelleditable(t_jdatatest *x, t_symbol *col, t_rowid) {
    if (!is(col, "two")) return reinterpret_cast<void *>(1);
    x->editable = !x->editable;
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(x->editable));
}

void jdatatest_paint3(t_jdatatest *, t_object *view, t_symbol *, t_rowid, double width,
                      double height, t_atom_long) {
    t_jgraphics *g = patcherview_get_jgraphics(view);
    // Without a graphics context there is nothing to draw on.
    if (!g) return;
    // A cell of 100 by 40 gets a rectangle of 90 by 30 that starts at 5, 5; the inset also serves
    // as the corner radius.
    jgraphics_rectangle_rounded(g, kPaintInset, kPaintInset, width - 2 * kPaintInset,
                                height - 2 * kPaintInset, kPaintInset, kPaintInset);
    jgraphics_set_source_rgba(g, 0.9, 0.9, 0.9, 1);
    // Keeps the path, which the stroke below needs to outline the same rectangle.
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgba(g, 0, 0, 0, 1);
    jgraphics_stroke(g);
}

// The same frame and fill whatever the patcher's defaults.
void jdatatest_getdrawparams(t_jdatatest *, t_object *, t_boxdrawparams *params) {
    params->d_cornersize = 0;
    params->d_borderthickness = kBorderThickness;
    params->d_bordercolor = kBorderColour;
    params->d_fillcolor = kFillColour;
}

// Keeps a pointer to the data view's record, not a copy, so the direction can be read during the
// comparisons that follow.
void jdatatest_sortdata(t_jdatatest *, t_symbol *, t_privatesortrec *rec) {
    g_sort = rec;
}

// Column three's values are its row ids: nonzero puts the first row first.
t_atom_long jdatatest_sort3(t_rowid a, t_rowid b) {
    // Ascending when no record has arrived. Rows 2 and 3 give 1 when ascending and 0 when
    // descending.
    bool ascending = !g_sort || g_sort->p_fwd;
    return ascending ? a <= b : a >= b;
}

// The stored state is what jdatatest_getcellvalue answers for column four.
void jdatatest_check4(t_jdatatest *x, t_symbol *, t_rowid id, t_atom_long argc, t_atom *argv) {
    if (argc > 0) (*x->checks)[id] = atom_getlong(argv);
}

// The kind equals the row id for rows 1 to 4, so each starting row tries a different one; rows
// added later get 0.
void jdatatest_rowcomp5(t_jdatatest *, t_symbol *, t_rowid id, t_atom_long *kind,
                        t_atom_long *options) {
    *kind = id >= 1 && id <= kRowsAtStart ? static_cast<t_atom_long>(id) : 0;
    *options = 0;
}

void jdatatest_value5(t_jdatatest *x, t_symbol *, t_rowid id, t_atom_long argc, t_atom *argv) {
    // Only rows 1 and 3 keep their values, replacing the whole earlier list. Other rows just post
    // their id in hexadecimal, so row 16 shows as 10.
    if (id != 1 && id != 3) {
        post("some other value row %lx", static_cast<unsigned long>(id));
        return;
    }
    (*x->values)[id].assign(argv, argv + argc);
    post(id == 1 ? "row one value5" : "row three value5");
}

void jdatatest_addrow(t_jdatatest *x) {
    // Ids go on from the starting rows, so the first added row is 5.
    jdataview_addrow(x->box.dv, ++x->rows);
}

// name [label [width [minimum width [maximum width]]]]
void jdatatest_addcolumn(t_jdatatest *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    char name[32];
    // The number advances even when the message gives a name, so default names can skip numbers.
    // The text serves as both the default name and the default label.
    std::snprintf(name, sizeof name, "col %ld", static_cast<long>(++x->columns));
    t_symbol *colname = argc > 0 ? atom_getsym(argv) : gensym(name);
    t_jcolumn *col = jdataview_addcolumn(x->box.dv, colname, nullptr);
    if (!col) return;
    jcolumn_setlabel(col, argc > 1 ? atom_getsym(argv + 1) : gensym(name));
    // Each argument left out falls back to its constant, so a message with a name alone gives a
    // column 100 wide that can vary from 50 to 200.
    jcolumn_setwidth(col, argc > 2 ? atom_getlong(argv + 2) : kColumnWidth);
    jcolumn_setminwidth(col, argc > 3 ? atom_getlong(argv + 3) : kColumnMinWidth);
    jcolumn_setmaxwidth(col, argc > 4 ? atom_getlong(argv + 4) : kColumnMaxWidth);
}

void jdatatest_colname(t_jdatatest *x) {
    // The column is found by its name, which the label does not affect, so the message can be
    // repeated. Nothing happens once the column has been deleted.
    if (t_jcolumn *col = jdataview_getnamedcolumn(x->box.dv, gensym("three")))
        jcolumn_setlabel(col, gensym("oof!"));
}

// column name [value]: forwarded to the column.
void jdatatest_column(t_jdatatest *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    // No argument or an unknown name ends the call here.
    t_jcolumn *col = argc > 0 ? jdataview_getnamedcolumn(x->box.dv, atom_getsym(argv)) : nullptr;
    if (!col) return;
    // A missing value counts as 0, so "setcolumnvisible two" hides column two.
    t_atom_long value = argc > 1 ? atom_getlong(argv + 1) : 0;
    if (is(s, "deletecolumn")) {
        jdataview_deletecolumn(x->box.dv, col); // which leaves the column object to us
        object_free(col);
        // The tests below must not be reached, since the column has just been freed.
        return;
    }
    if (is(s, "setcolumnvisible")) jcolumn_setvisible(col, value);
    if (is(s, "setcolumndraggable")) jcolumn_setdraggable(col, value);
    if (is(s, "setcolumnsortable")) jcolumn_setsortable(col, value);
    if (is(s, "setcolumnhideable")) jcolumn_sethideable(col, value);
    if (is(s, "setcolumnwidth")) jcolumn_setwidth(col, value);
}

// Runs when the clock fires and edits the cell that jdatatest_editcell stored.
void jdatatest_edit(t_jdatatest *x) {
    jdataview_editcell(x->box.dv, x->editcolumn, x->editrow);
}

// Column and row are stored for the clock's callback, which gets the box alone. A second message
// within the 300 milliseconds replaces the cell and restarts the delay, so just the later cell is
// edited.
void jdatatest_editcell(t_jdatatest *x, t_symbol *col, t_atom_long row) {
    x->editcolumn = col;
    x->editrow = static_cast<t_rowid>(row);
    clock_fdelay(x->editclock, kEditDelay);
}

void jdatatest_scrollstuff(t_jdatatest *x) {
    double v[4] = {0, 0, 0, 0};
    // The array is filled again for each direction, so the horizontal values must be posted before
    // the vertical ones are read.
    jdataview_gethorizscrollvalues(x->box.dv, v, v + 1, v + 2, v + 3);
    post("horiz %.2f %.2f %.2f %.2f", v[0], v[1], v[2], v[3]);
    jdataview_getvertscrollvalues(x->box.dv, v, v + 1, v + 2, v + 3);
    post("vert %.2f %.2f %.2f %.2f", v[0], v[1], v[2], v[3]);
}

// Each setter also takes the value its getter returns fourth, so that one is read first and handed
// back unchanged.
void jdatatest_setscroll(t_jdatatest *x, double horizontal, double vertical) {
    double v[4] = {0, 0, 0, 0};
    jdataview_gethorizscrollvalues(x->box.dv, v, v + 1, v + 2, v + 3);
    jdataview_sethorizscrollvalues(x->box.dv, horizontal, v[3]);
    jdataview_getvertscrollvalues(x->box.dv, v, v + 1, v + 2, v + 3);
    jdataview_setvertscrollvalues(x->box.dv, vertical, v[3]);
}

void jdatatest_bang(t_jdatatest *) {
    post("test");
}

void jdatatest_key(t_jdatatest *, t_symbol *, t_atom_long, t_atom *) {
    post("key!");
}

// Shared by the three mouse messages. They arrive with the view but without their own name, so the
// small functions below supply it for the post.
void jdatatest_mouse(t_jdatatest *, t_symbol *s, t_object *view) {
    post("%s %lx", s->s_name, static_cast<unsigned long>(reinterpret_cast<t_ptr_uint>(view)));
}

void jdatatest_boxmouseenter(t_jdatatest *x, t_object *view) {
    jdatatest_mouse(x, gensym("boxmouseenter"), view);
}
void jdatatest_boxmousemove(t_jdatatest *x, t_object *view) {
    jdatatest_mouse(x, gensym("boxmousemove"), view);
}
void jdatatest_boxmouseleave(t_jdatatest *x, t_object *view) {
    jdatatest_mouse(x, gensym("boxmouseleave"), view);
}

void jdatatest_nothing(t_jdatatest *, t_symbol *, t_atom_long, t_atom *) {}

// The names given here are the keys by which the answering functions tell columns apart. Renaming
// one means changing column_number and the tests in those functions too.
void add_columns(t_jdatatest *x) {
    t_jdataview *dv = x->box.dv;
    jdataview_addcolumn(dv, gensym("one"), nullptr);
    // Sorting by number puts row 5's 10 after row 4's 8; sorted as text, "10" would come first.
    jcolumn_setnumeric(jdataview_addcolumn(dv, gensym("two"), nullptr), 1);
    t_jcolumn *three = jdataview_addcolumn(dv, gensym("three"), nullptr);
    // The message names set on the columns must be those registered in jdatatest_initclass, or the
    // data view's calls find no method.
    jcolumn_setcustompaint(three, gensym("paint3"));
    jcolumn_setcustomsort(three, gensym("sort3"));
    jcolumn_setsortable(three, 0);
    jcolumn_sethideable(three, 1);
    t_jcolumn *four = jdataview_addcolumn(dv, gensym("four"), nullptr);
    jcolumn_setlabel(four, gensym("checked?"));
    jcolumn_setcheckbox(four, gensym("check4"));
    t_jcolumn *five = jdataview_addcolumn(dv, gensym("five"), nullptr);
    // The data view asks "rowcomp5" which component a row gets, and sends edits made in it as
    // "value5".
    jcolumn_setrowcomponentmsg(five, gensym("rowcomp5"));
    jcolumn_setvaluemsg(five, gensym("value5"), nullptr, nullptr);
    jcolumn_setdraggable(five, 0);
    // Column four is left out because it already has the label "checked?".
    for (const char *name : {"one", "two", "three", "five"})
        jcolumn_setlabel(jdataview_getnamedcolumn(dv, gensym(name)), gensym(name));
}

void add_sections(t_jdatatest *x) {
    const t_rowid first[] = {1, 2}, second[] = {3, 4};
    t_jdataview_section *one = jdataview_addsection(x->box.dv, "section one", nullptr, 1);
    t_jdataview_section *two = jdataview_addsection(x->box.dv, "section two", nullptr, 1);
    // The leading 2 is the length of the id array and must change with it.
    jdataview_addrowstosection(2, x->box.dv, one, first);
    jdataview_addrowstosection(2, x->box.dv, two, second);
    // Set to the last id in use, from which jdatatest_addrow counts on.
    x->rows = kRowsAtStart;
}

void *jdatatest_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_jdatatest *>(object_alloc(g_class));
    if (!x) return nullptr;
    // The maps and the clock are made before the first step that can fail, so the early
    // object_free leaves their release to jdatatest_free.
    x->checks = new std::map<t_rowid, t_atom_long>();
    x->values = new std::map<t_rowid, std::vector<t_atom>>();
    x->editclock = clock_new(x, as_method(jdatatest_edit));
    if (!dataviewbox_begin(&x->box)) {
        object_free(x);
        return nullptr;
    }
    add_columns(x);
    add_sections(x);
    dataviewbox_end(&x->box, argc, argv);
    x->box.rowheight = kRowHeight; // its own rows, whatever the box's attribute says
    // The height goes to the data view as well as into the box's field, so the two agree. Both
    // follow dataviewbox_end, which is given the creation arguments.
    jdataview_setheight(x->box.dv, static_cast<t_atom_long>(kRowHeight));
    return x;
}

void jdatatest_free(t_jdatatest *x) {
    // The clock goes first, so a pending edit cannot fire once the data view is gone.
    if (x->editclock) object_free(x->editclock);
    dataviewbox_free(&x->box);
    delete x->checks;
    delete x->values;
}

} // namespace

void jdatatest_initclass() {
    if (g_class) return;
    t_class *c =
        class_new("jdatatest", as_method(jdatatest_new), as_method(jdatatest_free),
                  static_cast<t_atom_long>(sizeof(t_jdatatest)), nullptr, ATOM_LISTARGS, 0);
    dataviewbox_initclass(c);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0,
                             "0. 0. 320. 240.");
    const std::pair<method, const char *> client[] = {
        {as_method(jdatatest_getcelltext), "getcelltext"},
        {as_method(jdatatest_getcellvalue), "getcellvalue"},
        {as_method(jdatatest_getcellcolor), "getcellcolor"},
        {as_method(jdatatest_getcelleditable), "getcelleditable"},
        {as_method(jdatatest_paint3), "paint3"},
        {as_method(jdatatest_getdrawparams), "getdrawparams"},
        {as_method(jdatatest_sortdata), "sortdata"},
        {as_method(jdatatest_sort3), "sort3"},
        {as_method(jdatatest_check4), "check4"},
        {as_method(jdatatest_rowcomp5), "rowcomp5"},
        {as_method(jdatatest_value5), "value5"},
        {as_method(jdatatest_boxmouseenter), "boxmouseenter"},
        {as_method(jdatatest_boxmousemove), "boxmousemove"},
        {as_method(jdatatest_boxmouseleave), "boxmouseleave"}};
    // The table mixes the data view's fixed requests with the names that add_columns sets on
    // columns. They take plain C arguments without type checking, so each signature must match the
    // call.
    for (const auto &m : client)
        class_addmethod(c, m.first, m.second, ATOM_CCALL, 0);
    // One function serves all six: with ATOM_LISTARGS it receives the message name as its symbol
    // and picks the action from that.
    for (const char *s : {"deletecolumn", "setcolumnvisible", "setcolumndraggable",
                          "setcolumnsortable", "setcolumnhideable", "setcolumnwidth"})
        class_addmethod(c, as_method(jdatatest_column), s, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(jdatatest_addcolumn), "addcolumn", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(jdatatest_addrow), "addrow", 0);
    class_addmethod(c, as_method(jdatatest_colname), "colname", 0);
    class_addmethod(c, as_method(jdatatest_editcell), "editcell", ATOM_SYM, ATOM_LONG, 0);
    class_addmethod(c, as_method(jdatatest_scrollstuff), "scrollstuff", 0);
    class_addmethod(c, as_method(jdatatest_setscroll), "setscroll", ATOM_FLOAT, ATOM_FLOAT, 0);
    class_addmethod(c, as_method(jdatatest_bang), "bang", 0);
    class_addmethod(c, as_method(jdatatest_key), "key", ATOM_LISTARGS, 0);
    // Accepted with any arguments, but it changes nothing.
    class_addmethod(c, as_method(jdatatest_nothing), "setcolumnresizable", ATOM_LISTARGS, 0);
    class_register(gensym("box"), c);
    // Set once registration is complete, so a later call returns at the top and the class is
    // registered just once.
    g_class = c;
}
