// indexmap.h: the rows of a data view section: row ids in display order, with a table from
// row id to position. Every operation but creation and freeing holds the map's own lock.
#pragma once

#include <unordered_map>

#include "vek_critical.h"
#include "vek_types.h"

// A row id: a value chosen by the data view's client, usually a pointer; 0 is never a row.
using t_rowid = t_ptr_int;

struct t_indexmap_entry {
    t_atom_long index; // equal to the entry's position in the array after every operation
    t_rowid id;
    t_atom_long deleted; // set while a batch delete runs
};

struct t_indexmap {
    t_object ob;
    std::unordered_map<t_rowid, t_indexmap_entry> *table; // holds the entries
    t_indexmap_entry **entries;                           // the same, in display order
    t_atom_long capacity;
    t_atom_long count;
    t_critical lock;
};

// Registers the class "indexmap" once; indexmap_new calls it too.
void indexmap_initclass();

t_indexmap *indexmap_new();
// Frees every entry and starts again with room for 100 rows.
void indexmap_clear(t_indexmap *x);
// Adds the id at the end; an id the map holds already is not added again.
void indexmap_append(t_indexmap *x, t_rowid id);
// 0, or -1 when the id is not in the map.
t_atom_long indexmap_delete(t_indexmap *x, t_rowid id);
// Removes every listed id the map holds, in one pass; 0.
t_atom_long indexmap_delete_multiple(t_indexmap *x, t_atom_long count, const t_rowid *ids);
// Compares two row ids: nonzero when the first goes before the second.
using t_indexmap_cmpfn = t_atom_long (*)(void *context, t_rowid a, t_rowid b);
// Reorders the rows by the list's stable merge sort, which takes the left row first whenever
// cmp(left, right) is nonzero.
void indexmap_sort(t_indexmap *x, t_indexmap_cmpfn cmp, void *context);

// Reorders the rows: the row at old index from[i] goes to index i. Refused (false) unless from
// is a permutation of the current indexes.
bool indexmap_permute(t_indexmap *x, const t_atom_long *from, t_atom_long count);

t_atom_long indexmap_getcount(const t_indexmap *x);
// The id at the index, or 0 outside the rows.
t_rowid indexmap_getid(const t_indexmap *x, t_atom_long index);
// The index of the id, or -1 when the map does not hold it.
t_atom_long indexmap_getindex(const t_indexmap *x, t_rowid id);
