// The rows of a data view: sections of row ids, the row lookup and the rows' text.
#include <algorithm>
#include <string>

#include "ui/dataview/jdataview_internal.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Keeps the row ids of a data view in sections, each with its own index map, and converts between
// ids, positions and text. Changes to rows or to a section's open state end in one
// "numrowschanged" notification, after the maps are up to date. The calls that name no section
// work on the first one, so the section list must never be empty. Id 0 ends the id lists given out
// and read here, so it cannot serve as a row id in them.
void rows_changed(t_jdataview *x) {
    jdataview_notify(x, gensym("numrowschanged"), nullptr);
}

t_jdataview_section *first_section(t_jdataview *x) {
    return x->sections->front();
}

// One cleared element more than the ids gives the closing 0: ids 5 and 9 become 5, 9, 0. An empty
// list gives null, as does a failed allocation, and the caller owns the block.
t_rowid *zero_terminated(const std::vector<t_rowid> &ids) {
    if (ids.empty()) return nullptr;
    auto *out = static_cast<t_rowid *>(
        sysmem_newptrclear(static_cast<t_ptr_size>((ids.size() + 1) * sizeof(t_rowid))));
    if (out) std::copy(ids.begin(), ids.end(), out);
    return out;
}

std::string row_text(t_jdataview *x, t_rowid id) {
    std::string line;
    // Going through getnthcolumn puts the texts in the header's order when there is a view.
    for (t_atom_long i = 0; i < jdataview_getnumcolumns(x); ++i) {
        t_jcolumn *col = jdataview_getnthcolumn(x, i);
        if (!col || col->hidden) continue;
        std::string text = jdataview_celltext(x, col->name, id, 512);
        if (text.empty()) continue;
        // The separator depends on the text gathered so far, so skipped cells leave no gap: "a",
        // an empty cell and "b" give "a: b" and a line end. A row with no text at all adds no
        // line.
        if (!line.empty()) line += ": ";
        line += text;
    }
    return line.empty() ? line : line + "\r\n";
}

} // namespace

// The section owns its index map, so the map goes first, while the section can still be read.
void jdataview_freesection(t_jdataview_section *section) {
    if (section->rows) object_free(section->rows);
    delete section;
}

void jdataview_addrow(t_jdataview *x, t_rowid id) {
    jdataview_addrowtosection(id, first_section(x), x);
}

void jdataview_addrows(t_jdataview *x, t_atom_long count, const t_rowid *ids) {
    jdataview_addrowstosection(count, x, first_section(x), ids);
}

void jdataview_addrowtosection(t_rowid id, t_jdataview_section *section, t_jdataview *x) {
    indexmap_append(section->rows, id);
    rows_changed(x);
}

void jdataview_addrowstosection(t_atom_long count, t_jdataview *x, t_jdataview_section *section,
                                const t_rowid *ids) {
    // A null list adds nothing. The notification waits until the loop is done, so a batch of 100
    // rows sends one, not 100.
    for (t_atom_long i = 0; ids && i < count; ++i)
        indexmap_append(section->rows, ids[i]);
    rows_changed(x);
}

t_jdataview_section *jdataview_addsection(t_jdataview *x, const char *name, void *assoc,
                                          char hasheader) {
    t_indexmap *rows = indexmap_new();
    if (!rows) return nullptr;
    // The section starts open and empty. No notification is sent, as the number of rows has not
    // changed.
    auto *section = new t_jdataview_section{gensym(name ? name : ""), 1, hasheader, rows, assoc};
    x->sections->push_back(section);
    return section;
}

void jdataview_setsectionopen(char open, t_jdataview_section *section, t_jdataview *x) {
    if (section->open == open) return;
    section->open = open;
    rows_changed(x);
}

t_jdataview_section *jdataview_getsection(t_jdataview *x, t_atom_long index) {
    if (index < 0 || index >= jdataview_getnumsections(x)) return nullptr;
    return (*x->sections)[static_cast<size_t>(index)];
}

t_atom_long jdataview_getnumsections(t_jdataview *x) {
    return static_cast<t_atom_long>(x->sections->size());
}

void jdataview_deleterow(t_jdataview *x, t_rowid id) {
    indexmap_delete(first_section(x)->rows, id);
    rows_changed(x);
}

void jdataview_deleterows(t_jdataview *x, t_atom_long count, const t_rowid *ids) {
    indexmap_delete_multiple(first_section(x)->rows, count, ids);
    rows_changed(x);
}

void jdataview_deleteselectedrowsforview(t_object *pv, t_jdataview *x) {
    DataViewPeer *view = jdataview_getview(x, pv);
    if (!view) return;
    // Holds the ids in a local list, which supplies both the pointer and the count for the
    // deletion. Only rows of the first section are removed.
    std::vector<t_rowid> selected = view->selectedrows();
    jdataview_deleterows(x, static_cast<t_atom_long>(selected.size()), selected.data());
    if (DataViewPeer *first = jdataview_getview(x, nullptr)) first->deselectall();
}

void jdataview_deleteselectedrows(t_jdataview *x) {
    jdataview_deleteselectedrowsforview(nullptr, x);
}

void jdataview_clear(t_jdataview *x) {
    for (t_jdataview_section *section : *x->sections)
        indexmap_clear(section->rows);
    // Frees sections from the back and stops at the first, which first_section relies on. Pointers
    // that callers hold to the later sections are invalid afterwards.
    while (x->sections->size() > 1) {
        jdataview_freesection(x->sections->back());
        x->sections->pop_back();
    }
    rows_changed(x);
}

t_atom_long jdataview_getnumrows(t_jdataview *x) {
    t_atom_long count = 0;
    for (t_jdataview_section *section : *x->sections)
        count += indexmap_getcount(section->rows);
    return count;
}

// The index counts within the section, not over the whole view: with sections of 3 and 2 rows, the
// last row gives 1 and the second section. An unknown id gives 0 and the first section, the same
// answer as that section's first row, so the result cannot serve as a test for existence.
t_atom_long jdataview_row2id(t_jdataview *x, t_rowid id, t_jdataview_section **section) {
    for (t_jdataview_section *s : *x->sections) {
        t_atom_long index = indexmap_getindex(s->rows, id);
        if (index < 0) continue;
        if (section) *section = s;
        return index;
    }
    if (section) *section = first_section(x);
    return 0;
}

t_rowid *jdataview_getallrowids(t_jdataview *x) {
    std::vector<t_rowid> ids;
    // Rows of closed sections are included, in section order.
    for (t_jdataview_section *section : *x->sections)
        for (t_atom_long i = 0; i < indexmap_getcount(section->rows); ++i)
            ids.push_back(indexmap_getid(section->rows, i));
    return zero_terminated(ids);
}

void jdataview_getrowstext(t_jdataview *x, const t_rowid *ids, char **text) {
    std::string all;
    for (const t_rowid *id = ids; id && *id; ++id)
        all += row_text(x, *id);
    // With no text or a failed allocation *text is not written, so the caller should set it to
    // null beforehand.
    if (all.empty() || !text) return;
    // The extra byte holds the terminating zero, which the copy below takes from c_str().
    auto *block = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_size>(all.size() + 1)));
    if (!block) return;
    std::copy(all.c_str(), all.c_str() + all.size() + 1, block);
    *text = block;
}

void jdataview_showrow(t_jdataview *x, t_rowid id) {
    // The id itself travels in the pointer argument; it is not an address to read from.
    jdataview_notify(x, gensym("showrow"), reinterpret_cast<void *>(id));
}

void jdataview_scrolltotop(t_jdataview *x) {
    for (DataViewPeer *view : *x->views)
        view->scrolltotop();
}

t_rowid *jdataview_getselectedrowsforview(t_object *pv, t_jdataview *x) {
    DataViewPeer *view = jdataview_getview(x, pv);
    // Null means either no such view or nothing selected.
    return view ? zero_terminated(view->selectedrows()) : nullptr;
}
