// sectionedlist_internal.h: the parts of a sectioned list box that "querylist" and "refbar"
// share: their methods, attributes, construction and freeing.
#pragma once

#include "ui/querylist/querylist.h"
#include "vek_class.h"

// Box flags of both classes.
constexpr t_atom_long kSectionedListBoxFlags = 0x43;

// Starts the box from its creation atoms (the box dictionary) without applying attributes.
void sectionedlist_new(t_sectionedlist *x, t_atom_long argc, t_atom *argv);
// Applies the dictionary's attributes and finishes the box.
void sectionedlist_ready(t_sectionedlist *x, t_atom_long argc, t_atom *argv);
// Forgets every list the box made (deleting those no view took) and frees the box.
void sectionedlist_free(t_sectionedlist *x);
// Applies both filters' current texts again and updates the lists.
void sectionedlist_applyfilters(t_sectionedlist *x);
// The messages and attributes both classes have; the model maker makes each view's model.
typedef std::unique_ptr<SectionedListModel> (*t_listmodelmaker)(t_sectionedlist *x);
void sectionedlist_addmethods(t_class *c, t_listmodelmaker maker);
// The section of that name, or null.
t_listsection *sectionedlist_find(t_sectionedlist *x, t_symbol *name);
