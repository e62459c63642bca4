// defaults_internal.h: what the object defaults' files share: the entries and the file forms.
#pragma once

#include "vek_types.h"

struct dictionary;

// The name of the entry for a class's attribute, "<class>_<attribute>".
t_symbol *defaults_entryname(t_symbol *classname, t_symbol *attrname);
// The class shown for an entry: "Patcher" for "jpatcher", else the class name.
t_symbol *defaults_category(t_symbol *classname);
// Adds an entry of the object defaults with its description and value (an object value as a
// clone, which the entry owns) and stores the value in the prototype of class "defaults".
// Nothing when the entry exists already.
void defaults_newentry(t_symbol *classname, t_symbol *attrname, t_symbol *label, t_symbol *style,
                       t_symbol *category, t_atom_long enumc, t_atom *enumv, t_atom_long valuec,
                       t_atom *valuev);
// The entry's current value atoms (an object value's own atoms) into a new array the caller frees
// with sysmem_freeptr; 0, or -1 without entry or value.
t_errcode defaults_entryvalue(t_object *defaults, t_symbol *entry, t_atom_long *argc,
                              t_atom **argv);
// Whether an entry of the object defaults was set since start-up (then it is saved at shutdown).
bool defaults_changed();
// Adds "loadskin", "saveskin" and "dumpclass" to the class "defaults".
void defaults_addfilemethods(t_class *c);
// Reads the entries of the definition files of "default-definitions".
void defaults_readdefinitions();
// Reads a definitions dictionary ({"definitions": [...]}) into entries; malformed ones skipped.
void defaults_readdefinitiondictionary(struct dictionary *d);
