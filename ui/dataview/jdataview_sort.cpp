// Sorting the rows of a data view by a column: by the cells' values, texts or the client's
// own comparison.
#include <strings.h>

#include "ui/dataview/jdataview_internal.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

constexpr t_atom_long kSortTextSize = 512;

// The one record a client's "sortdata" receives: sorting is not reentrant.
t_privatesortrec g_sortrec;

using t_clientcompare = t_atom_long (*)(t_rowid, t_rowid);

t_atom_long compare_values(void *context, t_rowid a, t_rowid b) {
    auto *rec = static_cast<t_privatesortrec *>(context);
    double first = jdataview_cellvalue(rec->p_dv, rec->p_col->name, a);
    double second = jdataview_cellvalue(rec->p_dv, rec->p_col->name, b);
    bool greater = second > first;
    return rec->p_fwd ? greater : !greater;
}

t_atom_long compare_texts(void *context, t_rowid a, t_rowid b) {
    auto *rec = static_cast<t_privatesortrec *>(context);
    std::string first = jdataview_celltext(rec->p_dv, rec->p_col->name, a, kSortTextSize);
    std::string second = jdataview_celltext(rec->p_dv, rec->p_col->name, b, kSortTextSize);
    int order = strcasecmp(first.c_str(), second.c_str());
    return rec->p_fwd ? order <= 0 : order >= 0;
}

t_atom_long compare_by_client(void *context, t_rowid a, t_rowid b) {
    return reinterpret_cast<t_clientcompare>(context)(a, b);
}

void sort_section(t_jdataview *x, t_jcolumn *col, t_jdataview_section *section) {
    if (!col->customsort)
        return indexmap_sort(section->rows, col->numeric ? compare_values : compare_texts,
                             &g_sortrec);
    method compare = jdataview_clientmethod(x, col->customsort);
    if (!compare) return;
    if (jdataview_clientmethod(x, gensym("sortdata")))
        object_method(x->client, gensym("sortdata"), col->name, &g_sortrec);
    if (!col->overridesort)
        indexmap_sort(section->rows, compare_by_client, reinterpret_cast<void *>(compare));
}

} // namespace

void jdataview_sort(t_jdataview *x, t_symbol *colname, t_atom_long fwd) {
    t_jcolumn *col = colname ? jdataview_getnamedcolumn(x, colname) : nullptr;
    if (!col || !col->sortable) return;
    g_sortrec = {col, static_cast<char>(fwd != 0), x->client, x};
    for (t_jdataview_section *section : *x->sections)
        sort_section(x, col, section);
    col->sortdirection = fwd;
}

void jdataview_resort(t_jdataview *x) {
    jdataview_notify(x, gensym("resort"), nullptr);
}

void jdataview_sortcolumn(t_symbol *colname, t_jdataview *x) {
    t_jcolumn *col = colname ? jdataview_getnamedcolumn(x, colname) : nullptr;
    if (!col) return;
    col->sortdirection = 1;
    if (x->views->empty()) {
        x->pendingsortcolumn = col;
        return;
    }
    jdataview_notify(x, gensym("sortcolumn"), col);
}
