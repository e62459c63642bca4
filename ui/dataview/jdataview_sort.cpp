// Sorting the rows of a data view by a column: by the cells' values, texts or the client's
// own comparison.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "runtime/host/text.h"
#include "ui/dataview/jdataview_internal.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

constexpr t_atom_long kSortTextSize = 512;

// The one record a client's "sortdata" receives: sorting is not reentrant.
t_privatesortrec g_sortrec;

using t_clientcompare = t_atom_long (*)(t_rowid, t_rowid);

using t_getcellvalue = void (*)(t_object *, t_symbol *, t_rowid, t_atom_long *, t_atom *);
using t_getcelltext = void (*)(t_object *, t_symbol *, t_rowid, char *, t_atom_long);

// Each row's key is asked of the client once, and the keys are sorted as the list's merge sort
// orders the rows with the comparisons of the rows' keys: ascending values go first only when
// strictly smaller, so that equal values come out in reverse order; descending values and texts
// in both directions keep the order of equal keys. Values that are not numbers go first.
using ValueKeys = std::vector<std::pair<double, t_atom_long>>;
using TextKeys = std::vector<std::pair<std::string, t_atom_long>>;

void sort_keys(ValueKeys &keys, bool fwd) {
    if (fwd) std::reverse(keys.begin(), keys.end());
    auto isnan = [](const auto &key) { return std::isnan(key.first); };
    auto numbers = keys.begin();
    if (std::any_of(keys.begin(), keys.end(), isnan))
        numbers = std::stable_partition(keys.begin(), keys.end(), isnan);
    if (fwd)
        std::stable_sort(numbers, keys.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
    else
        std::stable_sort(numbers, keys.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
}

void sort_keys(TextKeys &keys, bool fwd) {
    std::stable_sort(keys.begin(), keys.end(), [fwd](const auto &a, const auto &b) {
        t_atom_long order = text_casecompare_lowered(a.first.c_str(), b.first.c_str());
        return fwd ? order < 0 : order > 0;
    });
}

template <typename Key>
void place(t_indexmap *rows, const std::vector<std::pair<Key, t_atom_long>> &keys) {
    // Sorting runs on the main thread; its scratch arrays are kept for the next sort.
    static std::vector<t_atom_long> from;
    from.clear();
    for (const auto &key : keys)
        from.push_back(key.second);
    indexmap_permute(rows, from.data(), static_cast<t_atom_long>(from.size()));
}

void sort_by_values(t_jdataview *x, t_jcolumn *col, t_indexmap *rows, bool fwd) {
    auto get = method_as<t_getcellvalue>(jdataview_clientmethod(x, gensym("getcellvalue")));
    static ValueKeys keys;
    keys.resize(static_cast<size_t>(indexmap_getcount(rows)));
    for (size_t i = 0; i < keys.size(); ++i) {
        auto index = static_cast<t_atom_long>(i);
        t_atom_long count = 1;
        t_atom value;
        atom_setlong(&value, 0);
        t_rowid id = indexmap_getid(rows, index);
        if (get && id) get(x->client, col->name, id, &count, &value);
        keys[i] = {get && id && count > 0 ? atom_getfloat(&value) : 0.0, index};
    }
    sort_keys(keys, fwd);
    place(rows, keys);
}

void sort_by_texts(t_jdataview *x, t_jcolumn *col, t_indexmap *rows, bool fwd) {
    auto get = method_as<t_getcelltext>(jdataview_clientmethod(x, gensym("getcelltext")));
    TextKeys keys(static_cast<size_t>(indexmap_getcount(rows)));
    char buffer[kSortTextSize + 1];
    for (size_t i = 0; i < keys.size(); ++i) {
        auto index = static_cast<t_atom_long>(i);
        buffer[0] = '\0';
        t_rowid id = indexmap_getid(rows, index);
        if (get && id) get(x->client, col->name, id, buffer, kSortTextSize);
        buffer[kSortTextSize] = '\0';
        keys[i] = {buffer, index};
    }
    sort_keys(keys, fwd);
    place(rows, keys);
}

t_atom_long compare_by_client(void *context, t_rowid a, t_rowid b) {
    return reinterpret_cast<t_clientcompare>(context)(a, b);
}

void sort_section(t_jdataview *x, t_jcolumn *col, t_jdataview_section *section) {
    if (!col->customsort) {
        bool fwd = g_sortrec.p_fwd != 0;
        if (col->numeric) return sort_by_values(x, col, section->rows, fwd);
        return sort_by_texts(x, col, section->rows, fwd);
    }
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
