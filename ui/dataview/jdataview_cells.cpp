// Redrawing, enabling, selecting and editing the cells of a data view.
#include "runtime/host/nativecall.h"
#include "ui/dataview/jdataview_internal.h"
#include "vek_atom.h"
#include "vek_qelem.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"
#include "vek_systhread.h"

namespace {

// Turns row ids and column names into cell references and sends these out as notifications, or
// hands them straight to a view. The redraw of one row or cell is carried out at once on the main
// thread and queued with defer_low from other threads, while an edit waits for a delay. Both
// queued routes pack column id, row index and section into three atoms, which cellref_of unpacks.
// The row index is looked up when the request is made, not when the queued call runs.
constexpr t_atom_long kEditDelay = 300;

bool names_nothing(t_symbol *colname) {
    return !colname || colname == gensym("");
}

// The atoms hold the column id first and the row index second, but the reference starts with the
// row: atoms 3 and 7 become row 7, column 3.
t_jdataview_cellref cellref_of(const t_atom *argv) {
    auto *section = static_cast<t_jdataview_section *>(atom_getobj(argv + 2));
    return {atom_getlong(argv + 1), atom_getlong(argv), section, 0};
}

// Column id, row index and section, as queued.
void redraw_handle(t_jdataview *x, t_symbol *s, short argc, t_atom *argv) {
    if (argc < 3) return;
    t_jdataview_cellref ref = cellref_of(argv);
    // A cell whose column was not found (-1) is widened to a notification without a reference. The
    // selector is tested too because a row redraw also passes column -1 and must still go out as
    // "rowchanged".
    bool whole = ref.row == -1 || (s == gensym("1cellchanged") && ref.column == -1);
    if (whole) return jdataview_notify(x, gensym("cellschanged"), nullptr);
    jdataview_notify(x, s, &ref);
}

void redraw_request(t_jdataview *x, t_symbol *s, t_atom_long column, t_rowid id) {
    t_jdataview_section *section = nullptr;
    t_atom_long row = jdataview_row2id(x, id, &section);
    t_atom av[3];
    atom_setlong(av, column);
    atom_setlong(av + 1, row);
    atom_setobj(av + 2, section);
    if (systhread_ismainthread()) return redraw_handle(x, s, 3, av);
    defer_low(x, as_method(redraw_handle), s, 3, av);
}

void edit_now(t_jdataview *x, t_symbol *, short argc, t_atom *argv) {
    if (argc < 3) return;
    t_jdataview_cellref ref = cellref_of(argv);
    jdataview_notify(x, gensym("editcell"), &ref);
}

} // namespace

t_jdataview_cellref jdataview_cellref(t_jdataview *x, t_symbol *colname, t_rowid id) {
    t_jcolumn *col = colname ? jdataview_getnamedcolumn(x, colname) : nullptr;
    // An id found in no section comes back as row 0 of the first section, so the reference does
    // not show that the id is unknown.
    t_jdataview_cellref ref{0, col ? col->id : -1, nullptr, 0};
    ref.row = jdataview_row2id(x, id, &ref.section);
    return ref;
}

void jdataview_redrawrow(t_jdataview *x, t_rowid id) {
    // Setting the qelem again before it has run adds no second run, so a burst of these requests
    // is cheap.
    if (!id) return qelem_set(x->redrawqelem);
    redraw_request(x, gensym("rowchanged"), -1, id);
}

void jdataview_redrawcell(t_jdataview *x, t_symbol *colname, t_rowid id) {
    if (!id || names_nothing(colname)) return qelem_set(x->redrawqelem);
    t_jcolumn *col = jdataview_getnamedcolumn(x, colname);
    redraw_request(x, gensym("1cellchanged"), col ? col->id : -1, id);
}

void jdataview_enablerow(t_rowid id, t_jdataview *x, t_atom_long enable) {
    t_jdataview_cellref ref = jdataview_cellref(x, nullptr, id);
    ref.flag = enable;
    jdataview_notify(x, gensym("rowenabled"), &ref);
    // The flag carries the new state for the first message only and is cleared before the
    // reference is reused for the redraw.
    ref.flag = 0;
    jdataview_notify(x, gensym("rowchanged"), &ref);
}

void jdataview_enablecell(t_rowid id, t_jdataview *x, t_symbol *colname, t_atom_long enable) {
    t_jdataview_cellref ref = jdataview_cellref(x, colname, id);
    ref.flag = enable;
    jdataview_notify(x, gensym("cellenabled"), &ref);
    ref.flag = 0;
    jdataview_notify(x, gensym("1cellchanged"), &ref);
}

void jdataview_selectcell(t_jdataview *x, t_symbol *colname, t_rowid id) {
    t_jdataview_cellref ref = jdataview_cellref(x, colname, id);
    jdataview_notify(x, gensym("selectcell"), &ref);
    jdataview_clientcell(x, gensym("selected"), colname, id);
}

void jdataview_selectcellinview(t_jdataview *x, t_object *pv, t_symbol *colname, t_rowid id) {
    if (DataViewPeer *view = jdataview_getview(x, pv)) {
        t_jdataview_cellref ref = jdataview_cellref(x, colname, id);
        view->selectrow(ref.section, ref.row);
    }
    // Runs without a matching view too, so the selection is still notified and passed to the
    // client.
    jdataview_selectcell(x, colname, id);
}

void jdataview_selectallforview(t_object *pv, t_jdataview *x) {
    if (DataViewPeer *view = jdataview_getview(x, pv)) view->selectall();
}

t_atom_long jdataview_getnumselectedrowsforview(t_object *pv, t_jdataview *x) {
    DataViewPeer *view = jdataview_getview(x, pv);
    return view ? static_cast<t_atom_long>(view->selectedrows().size()) : 0;
}

t_atom_long jdataview_getnumselectedrows(t_jdataview *x) {
    return jdataview_getnumselectedrowsforview(nullptr, x);
}

void jdataview_forcecellvisible(t_jdataview *x, t_symbol *colname, t_rowid id) {
    // One lookup serves all views, since sections and row indexes belong to the data view.
    t_jdataview_cellref ref = jdataview_cellref(x, colname, id);
    for (DataViewPeer *view : *x->views)
        view->forcecellvisible(ref);
}

void jdataview_editcell(t_jdataview *x, t_symbol *colname, t_rowid id) {
    t_jdataview_cellref ref = jdataview_cellref(x, colname, id);
    t_atom av[3];
    atom_setlong(av, ref.column);
    atom_setlong(av + 1, ref.row);
    atom_setobj(av + 2, ref.section);
    schedule_defer(x, as_method(edit_now), kEditDelay, nullptr, 3, av);
}
