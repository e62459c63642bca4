// fontinfo.h: the old-style font numbers and their family names, and the font map that puts one
// family name in place of another. Both live for the whole run; what plug-ins call of them is in
// the plug-in interface (vek_oldgraphics.h).
#pragma once

#include "vek_oldgraphics.h"
#include "vek_types.h"

// Start-up steps: the table of the built-in font numbers, and the empty font maps.
void fontinfo_init();
void fontmap_init();

// Registers the number and name (the message "fontinfo"); a later entry under the same number
// or the same name (any case) replaces the earlier one there.
void fontinfo_store(t_atom_long number, t_symbol *name);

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
