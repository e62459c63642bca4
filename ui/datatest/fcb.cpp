// the "fcb" box: an editable grid of numbers in a data view, for trying the data view by hand.
#include <cstdio>
#include <utility>
#include <vector>

#include "runtime/host/nativecall.h"
#include "ui/datatest/datatest.h"
#include "ui/dataview/dataviewbox.h"
#include "vek_atom.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

// Shows a grid of numbers in a data view, where cells can be edited by hand or by message. The
// numbers live in the box's own vectors; the data view asks for each cell's text and colour by
// column name and row id, and cell_of turns that pair back into indices. Row ids count from 1,
// while indices and column names count from 0. Rows and columns are added in grow alone, which
// keeps the numbers, the marks and the data view the same size.
constexpr int kStartSize = 10;
constexpr double kStartBase = 20;

// The box part must stay first, as the object is handled as a box through the same pointer. The
// vectors are held by pointer because object_alloc runs no C++ constructors; fcb_new makes them
// and fcb_free deletes them.
struct t_fcb {
    t_dataviewbox box;
    std::vector<std::vector<double>> *grid; // [row][column]
    std::vector<std::vector<char>> *selected;
    t_outlet *out;
};

t_class *g_fcb = nullptr;

// Column 3 is named "c 3", which also serves as its label. cell_of parses this format, so the two
// must change together.
t_symbol *column_name(size_t j) {
    char name[32];
    std::snprintf(name, sizeof name, "c %zu", j);
    return gensym(name);
}

// The row and column of a cell, false outside the grid.
bool cell_of(t_fcb *x, t_symbol *col, t_rowid id, size_t *i, size_t *j) {
    // Column "c 3" with id 5 gives j = 3 and i = 4. An id below 1 is refused before 1 is
    // subtracted, because the result becomes an unsigned index.
    unsigned long column = 0;
    if (!col || std::sscanf(col->s_name, "c %lu", &column) != 1 || id < 1) return false;
    *i = static_cast<size_t>(id - 1);
    *j = column;
    return *i < x->grid->size() && *j < (*x->grid)[*i].size();
}

void add_column(t_fcb *x, size_t j) {
    t_jcolumn *col = jdataview_addcolumn(x->box.dv, column_name(j), nullptr);
    if (!col) return;
    jcolumn_setlabel(col, column_name(j));
    jcolumn_setsortable(col, 0);
    jcolumn_sethideable(col, 0);
    jcolumn_setdraggable(col, 0);
    // Edits made in the column come back as "setcellvalue", which writes them to the grid.
    jcolumn_setvaluemsg(col, gensym("setcellvalue"), nullptr, nullptr);
}

// Keeps the old numbers and fills new cells with 0. Neither size may be smaller than the present
// one: the vectors would lose columns that the data view still has.
void grow(t_fcb *x, size_t rows, size_t columns) {
    // Read before the rows are widened; afterwards the last loop would find no columns to add. On
    // the first call the grid is empty, so it starts at "c 0".
    size_t oldcolumns = x->grid->empty() ? 0 : x->grid->front().size();
    for (std::vector<double> &row : *x->grid)
        row.resize(columns, 0);
    for (std::vector<char> &row : *x->selected)
        row.resize(columns, 0);
    while (x->grid->size() < rows) {
        x->grid->emplace_back(columns, 0);
        x->selected->emplace_back(columns, 0);
        // The new size is the new row's id, so the first row gets 1. The row is already in the
        // grid when the data view hears of it, so a request for its cells finds them.
        jdataview_addrow(x->box.dv, static_cast<t_rowid>(x->grid->size()));
    }
    for (size_t j = oldcolumns; j < columns; ++j)
        add_column(x, j);
}

void fcb_getcelltext(t_fcb *x, t_symbol *col, t_rowid id, char *text, t_atom_long size) {
    size_t i = 0, j = 0;
    if (cell_of(x, col, id, &i, &j))
        std::snprintf(text, static_cast<size_t>(size), "%.2f", (*x->grid)[i][j]);
}

// The count holds the room in atoms on entry and the number written on return. The grid's numbers
// reach the screen through fcb_getcelltext instead.
void fcb_getcellvalue(t_fcb *, t_symbol *, t_rowid, t_atom_long *count, t_atom *atoms) {
    if (*count < 1) return;
    atom_setlong(atoms, 0);
    *count = 1;
}

void fcb_setcellvalue(t_fcb *x, t_symbol *col, t_rowid id, t_atom_long argc, t_atom *argv) {
    size_t i = 0, j = 0;
    if (argc > 0 && cell_of(x, col, id, &i, &j)) (*x->grid)[i][j] = atom_getfloat(argv);
}

void fcb_getcellcolor(t_fcb *x, t_symbol *col, t_rowid id, t_atom_long, t_jrgba *colour) {
    size_t i = 0, j = 0;
    if (!cell_of(x, col, id, &i, &j)) return;
    // A mark wins over the pattern of rows and columns below.
    if ((*x->selected)[i][j]) {
        *colour = {0.67, 0.67, 0.67, 1};
        return;
    }
    // Even rows are darker, and odd columns lose 0.1 of red: cell (0, 0) is 0.8 throughout, cell
    // (1, 1) is 0.9, 1, 1.
    double grey = i % 2 ? 1.0 : 0.8;
    *colour = {j % 2 ? grey - 0.1 : grey, grey, grey, 1};
}

// Marks add up, as selecting another cell does not clear earlier ones.
void fcb_selected(t_fcb *x, t_symbol *col, t_rowid id) {
    size_t i = 0, j = 0;
    if (!cell_of(x, col, id, &i, &j)) return;
    (*x->selected)[i][j] = 1;
    jdataview_redrawrow(x->box.dv, id);
}

// The cell that a message's row and column (from 0) name, false outside the grid.
bool cell_at(t_fcb *x, const t_atom *argv, t_rowid *id, size_t *i, size_t *j) {
    *id = static_cast<t_rowid>(atom_getlong(argv)) + 1;
    // Row 0 and column 2 become id 1 and "c 2", so messages pass the same bounds checks as the
    // data view's requests.
    return cell_of(x, column_name(static_cast<size_t>(atom_getlong(argv + 1))), *id, i, j);
}

// row column value: the cell's new value.
void fcb_setcell(t_fcb *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    size_t i = 0, j = 0;
    t_rowid id = 0;
    if (argc < 3 || !cell_at(x, argv, &id, &i, &j)) return;
    (*x->grid)[i][j] = atom_getfloat(argv + 2);
    jdataview_redrawrow(x->box.dv, id);
}

// row column: sends row, column and value, and marks the cell.
void fcb_list(t_fcb *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    size_t i = 0, j = 0;
    t_rowid id = 0;
    if (argc < 2 || !cell_at(x, argv, &id, &i, &j)) return;
    (*x->selected)[i][j] = 1;
    t_atom out[3];
    // Row and column go out as they came in, counted from 0, not as a row id.
    atom_setlong(out, atom_getlong(argv));
    atom_setlong(out + 1, atom_getlong(argv + 1));
    atom_setfloat(out + 2, (*x->grid)[i][j]);
    outlet_list(x->out, nullptr, 3, out);
}

void fcb_addrow(t_fcb *x) {
    // front needs at least one row, which holds because fcb_new starts with ten and rows are never
    // removed.
    grow(x, x->grid->size() + 1, x->grid->front().size());
}

void fcb_addcolumn(t_fcb *x) {
    grow(x, x->grid->size(), x->grid->front().size() + 1);
}

void fcb_setscroll(t_fcb *x, t_atom_long show) {
    if (jdataview_setscrollvisible(x->box.dv, show, show) == 0)
        post("scroller call succeeded");
    else
        post("scroller call problematic");
}

void fcb_nothing(t_fcb *) {}

void *fcb_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_fcb *>(object_alloc(g_fcb));
    if (!x) return nullptr;
    // Made before the first step that can fail, since object_free runs fcb_free, which deletes
    // both.
    x->grid = new std::vector<std::vector<double>>();
    x->selected = new std::vector<std::vector<char>>();
    if (!dataviewbox_begin(&x->box)) {
        object_free(x);
        return nullptr;
    }
    jdataview_setborderthickness(x->box.dv, 1);
    grow(x, kStartSize, kStartSize);
    // Cell (3, 4) starts as 20 + 12 and shows 32.00; row 0 and column 0 start at 20.00 throughout.
    for (size_t i = 0; i < kStartSize; ++i)
        for (size_t j = 0; j < kStartSize; ++j)
            (*x->grid)[i][j] = kStartBase + static_cast<double>(i * j);
    dataviewbox_end(&x->box, argc, argv);
    x->out = static_cast<t_outlet *>(outlet_new(x, nullptr));
    return x;
}

void fcb_free(t_fcb *x) {
    // The data view goes before the vectors that its requests read.
    dataviewbox_free(&x->box);
    delete x->grid;
    delete x->selected;
}

} // namespace

void fcb_initclass() {
    if (g_fcb) return;
    t_class *c = class_new("fcb", as_method(fcb_new), as_method(fcb_free),
                           static_cast<t_atom_long>(sizeof(t_fcb)), nullptr, ATOM_LISTARGS, 0);
    dataviewbox_initclass(c);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0,
                             "0. 0. 200. 200.");
    const std::pair<method, const char *> cells[] = {{as_method(fcb_getcelltext), "getcelltext"},
                                                     {as_method(fcb_getcellvalue), "getcellvalue"},
                                                     {as_method(fcb_setcellvalue), "setcellvalue"},
                                                     {as_method(fcb_getcellcolor), "getcellcolor"},
                                                     {as_method(fcb_selected), "selected"}};
    // These take plain C arguments, pointers included, with no type checking, so each signature
    // must match what the data view passes.
    for (const auto &m : cells)
        class_addmethod(c, m.first, m.second, ATOM_CCALL, 0);
    class_addmethod(c, as_method(fcb_setcell), "setcell", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(fcb_list), "list", ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(fcb_addrow), "addrow", 0);
    class_addmethod(c, as_method(fcb_addcolumn), "addcolumn", 0);
    class_addmethod(c, as_method(fcb_setscroll), "setscroll", ATOM_LONG, 0);
    // Accepted so that sending them is no error, but they change nothing.
    for (const char *s : {"deleterow", "deletecolumn", "bang"})
        class_addmethod(c, as_method(fcb_nothing), s, 0);
    class_register(gensym("box"), c);
    g_fcb = c;
}
