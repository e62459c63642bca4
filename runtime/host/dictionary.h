// dictionaries, for the host: private making, sharing, reserving room and reading the keys in
// order.
#pragma once

#include <vector>

#include "vek_atomarray.h"
#include "vek_dictionary.h"

// A dictionary already read-only, whose containers make their critical regions only once it
// stops being read-only ("readonly" 0); for a maker that keeps it private until then. The
// caller owns it. Given the number of entries it will hold, its table is sized for them.
t_dictionary *dictionary_newreadonly(t_atom_long entries = -1);
// Ends the private time of a dictionary made by dictionary_newreadonly: from now on every call
// on it takes its containers' regions, each made on its first use. The maker calls it before
// any other thread can reach the dictionary.
void dictionary_share(t_dictionary *d);
// Makes room for more entries, so that storing that many new keys allocates nothing; false
// without memory (the entries are as they were).
bool dictionary_reserve(t_dictionary *d, t_atom_long more);
// Stores pairs of atoms (a symbol key, then its value) in order, as dictionary_appendatom
// would one by one, the room for all of them made first: 0, or -1 with nothing stored when a key
// is not a symbol or there is no memory. Objects among the values become the dictionary's.
t_errcode dictionary_appendpairs(t_dictionary *d, t_atom_long pairs, const t_atom *atoms);
// Appends the keys in storing order to keys, read under one hold of the lock.
void dictionary_appendkeys(t_dictionary *d, std::vector<t_symbol *> &keys);
// Calls f with each atom of the array stored under key; nothing when key holds no array.
template <typename F> void dictionary_eachatom(t_dictionary *d, t_symbol *key, F f) {
    t_atomarray *array = nullptr;
    if (dictionary_getatomarray(d, key, &array) != VEK_ERR_NONE || !array) return;
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(array, &ac, &av);
    for (t_atom_long i = 0; i < ac; ++i)
        f(av + i);
}
