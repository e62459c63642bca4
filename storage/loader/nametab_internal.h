// nametab_internal.h: the name table's entries and lookups, the "vpatcher" creator and the
// name table's counters.
#pragma once

#include "storage/loader/nametab.h"
#include "vek_loading.h"
#include "vek_types.h"

// One class recorded with its file; helpname is the file name when none was given.
struct t_nametabentry {
    t_symbol *classname;
    t_symbol *filename;
    t_symbol *helpname;
};

// Records an entry (helpname null or empty: the file name). A class added again replaces its
// class-table entry; the file's list keeps both.
void nametab_add(t_symbol *classname, t_symbol *filename, t_symbol *helpname);
// The help name of the class into buf (511 characters at most) and 1, or an empty buf and 0.
short nametab_lookupfilename(t_symbol *classname, char *buf);
// The file table's list for the file name without its suffix (stored in *base), or null. The
// table owns the list.
struct linklist *nametab_lookupbasename(char *filename, t_symbol **base);
// Unless a box class of the entry's name exists, registers it as an alias of the class being
// defined.
void nametab_aliasentry(t_nametabentry *entry);
// Class-table lookups by nametab_filename since the start of the process.
t_atom_long nametab_lookupcount();

// The "vpatcher" method of the object-creator: the object bound to "#PO" (unbound), else a
// new empty "jpatcher" with that rectangle; null on failure.
t_object *patcher_vpatcher(t_atom_long left, t_atom_long top, t_atom_long right, t_atom_long bottom,
                           t_atom_long extra);
