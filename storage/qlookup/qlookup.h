// qlookup.h: the quick-lookup table of object classes, read once from a JSON file of entries
// keyed by class name; the category index built while reading; and the category query from
// which the palettes build their sections.
#pragma once

#include "vek_dictionary.h"
#include "vek_hashtab.h"
#include "vek_linklist.h"
#include "vek_path.h"
#include "vek_types.h"

// Entry flags, stored under "flags" in each entry.
enum : t_atom_long {
    QLOOKUP_FLAG_PALETTE = 1, // the entry has a "palette" dictionary: its categories come from it
    QLOOKUP_FLAG_QUERY = 2,   // made from a query object's result, never read from the file
    QLOOKUP_FLAG_AUDIO = 8,   // a category names "Xol" or "Audio"
    QLOOKUP_FLAG_VIDEO = 16,  // a category names "Vantel"
};

// Query flags: the query objects are asked too.
constexpr t_atom_long QLOOKUP_QUERY_RUNQUERIES = 2;

// The file the user-interface start-up reads from the "interfaces" folder.
constexpr const char *kQlookupFile = "obj-qlookup.json";

// One category and its entry dictionaries, in ascending case-insensitive order of their "name"
// (equal names in the order they came). An object of class "qlookupcategory": freeing it frees the
// list and the entries made from query results, never the table's entries.
struct t_qlookupcategory {
    t_object ob;
    t_symbol *name;
    t_linklist *entries;
};

// The filter of a query: nonzero accepts the entry.
using t_qlookup_filter = t_atom_long (*)(void *data, t_symbol *name, t_symbol *digest,
                                         t_atom_long flags, t_symbol *role);

// Reads the table from the file of the folder, completes every entry in place and builds the
// category index, replacing any table read before. 0, or -1 (after a line on the debugger output)
// when the file cannot be read as a JSON dictionary, which leaves the table empty.
t_errcode qlookup_readfile(const char *name, t_pathid folder);
// Forgets the table and its index.
void qlookup_free();

// The table (owned here), or null before a successful read.
t_dictionary *qlookup_table();
// The category index: t_qlookupcategory records in ascending case-insensitive name order (owned
// here), or null before a successful read.
t_linklist *qlookup_categories();
// The index's record of the category, or null.
t_qlookupcategory *qlookup_findcategory(t_symbol *category);
// The entry of the class listed under the category, or null.
t_dictionary *qlookup_findentry(t_symbol *category, t_symbol *name);

// Runs the filter over every entry of the table and, with QLOOKUP_QUERY_RUNQUERIES, over the
// results of the count query objects ("execute" and "getlabel"; an object that answers neither
// adds nothing). A new hash table from category name to t_qlookupcategory; the caller frees it.
t_hashtab *qlookup_query(t_qlookup_filter filter, void *data, t_atom_long flags, t_atom_long count,
                         t_object **objects);

// The text of an atom holding a symbol or a string object, else null.
t_symbol *qlookup_atomtext(const t_atom *a);
// The text of the entry's value under the key, as qlookup_atomtext; null when absent.
t_symbol *qlookup_entrytext(t_dictionary *entry, t_symbol *key);
// Case-insensitive comparison of two names by bytes: <0, 0, >0.
int qlookup_namecompare(t_symbol *a, t_symbol *b);
