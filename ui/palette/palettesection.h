// palettesection.h: the sections the object palettes show, built from a category query's result,
// and the program-wide tables of which categories a user left open.
#pragma once

#include <map>

#include "storage/qlookup/qlookup.h"

// One category of a palette and the item objects made from its entries.
struct t_palettesection {
    t_symbol *name;
    t_object **items; // owned, count of them
    char open;        // 1: the section shows its items
    char showall;     // 1: all items are shown, 0: only the first kListFamilyItemLimit
    t_atom_long fill; // the next item to fill while the array is being made
    t_atom_long count;
};

// The name of the section that always comes first.
constexpr const char *kPaletteFirstCategory = "Basic";

// Makes the item object of an entry; null leaves the slot empty.
using t_palette_makeitem = t_object *(*)(t_dictionary *entry);

// A new array of one section per category of the result, "Basic" first and the others in
// ascending byte order of their names, each item made by make in the category's order. A section
// takes the open and show-all flags of the previous section of its name, else starts open and
// showing all. Null with *count 0 for an empty result; the caller frees it with
// palettesection_free.
t_palettesection *palettesection_build(t_hashtab *result, const t_palettesection *previous,
                                       t_atom_long previouscount, t_palette_makeitem make,
                                       t_atom_long *count);
// Runs the category query and replaces the sections with the ones built from its result (as
// palettesection_build, the old sections being the previous ones), freeing the old sections.
void palettesection_filter(t_palettesection **sections, t_atom_long *count, t_palette_makeitem make,
                           t_qlookup_filter filter, void *data, t_atom_long flags,
                           t_atom_long queries, t_object **objects);
// Frees the sections with their item objects.
void palettesection_free(t_palettesection *sections, t_atom_long count);
// The answer to "getcategories": *n the section count and, when not zero, *names a new array of
// the section names in order (the caller frees it with sysmem_freeptr); untouched when zero.
void palettesection_names(const t_palettesection *sections, t_atom_long count, t_atom_long *n,
                          t_symbol ***names);
// The section of the name, or null.
t_palettesection *palettesection_find(t_palettesection *sections, t_atom_long count,
                                      t_symbol *name);

// Which categories were open, by name: one table per kind of palette, kept for the whole run.
using PaletteOpenStates = std::map<t_symbol *, bool>;
void palettesection_remember(PaletteOpenStates &states, const t_palettesection *sections,
                             t_atom_long count);
