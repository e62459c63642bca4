// fontinfo.h: the old-style font numbers and their family names, and the font map that puts one
// family name in place of another. Both live for the whole run.
#pragma once

#include "vek_types.h"

// Start-up steps: the table of the built-in font numbers, and the empty font maps.
void fontinfo_init();
void fontmap_init();

// The family name registered for the old-style font number; "Arial" when it has no entry or its
// name is empty.
t_symbol *fontinfo_getname(short number);
// The old-style number of the named family (any case); -1 when no entry has the name.
short fontinfo_getnumber(t_symbol *name);
// The size as the old interface keeps it: truncated to 16 bits.
short fontinfo_getsize(t_atom_long size);
// Registers the number and name (the message "fontinfo"); a later entry under the same number
// or the same name (any case) replaces the earlier one there.
void fontinfo_store(t_atom_long number, t_symbol *name);

// The name the font map puts in place of `name`, with *mapped set to 1; without a mapping the
// name itself and *mapped 0.
t_symbol *fontmap_getmapping(t_symbol *name, long *mapped);
// "fontmap" and "genericfontmap": maps from to to; an existing entry for from keeps its generic
// flag and takes the new name.
void fontmap_set(t_symbol *from, t_symbol *to, bool generic);
// "savefontmap" and "genericsavefontmap": appends an entry to the saved font map.
void fontmap_addsaved(t_symbol *from, t_symbol *to, bool generic);
// The saved font map's entries in order, for the writer of the preferences.
struct FontMapEntry {
    t_symbol *from;
    t_symbol *to;
    t_atom_long generic;
};
const FontMapEntry *fontmap_saved(size_t *count);
