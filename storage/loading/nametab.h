// nametab.h: the name table of classes and the files that define them, the "onecopy" class,
// the "vpatcher" creator and the name table's counters.
#pragma once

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
// The first class recorded for the file and 1, or the file's base name and 0.
short nametab_resolvename(char *filename, t_symbol **classname);
// Unless a box class of the entry's name exists, registers it as an alias of the class being
// defined.
void nametab_aliasentry(t_nametabentry *entry);
// nametab_aliasentry for every entry recorded for the file name.
void nametab_aliasfile(t_symbol *filename);
// Class-table lookups by nametab_filename since the start of the process.
t_atom_long nametab_lookupcount();

// Start-up step: registers the box class "onecopy" once.
void onecopy_init();
// The "vpatcher" method of the object-creator: the object bound to "#PO" (unbound), else a
// new empty "jpatcher" with that rectangle; null on failure.
t_object *patcher_vpatcher(t_atom_long left, t_atom_long top, t_atom_long right, t_atom_long bottom,
                           t_atom_long extra);
