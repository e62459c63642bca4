// storage.h: stand-ins for storage: the name table, the plug-in loader and the dictionaries
// classes use. Nothing is ever found.
#pragma once

#include "vek_types.h"

// Copies the class name into buf (at most 511 characters) and returns 0: no table entry.
short nametab_filename(char *buf, t_symbol *classname);
// Gives the file's base name as the class name and returns 0.
short nametab_resolvename(char *filename, t_symbol **classname);
// -1: nothing loaded.
t_atom_long loader_loadexternal(char *filename, short path, t_symbol *classname);

// Class prototypes and attribute defaults in dictionaries do not exist yet: null, -1 or nothing
// done.
t_object *dictionary_prototypefromclass(t_class *c);
t_errcode dictionary_appendattribute(t_object *d, t_symbol *key, t_symbol *attrname, t_object *obj);
t_errcode dictionary_defaultsprototype(t_object *d, t_class *c);

// Name-table lookups of class files made since the start of the process.
t_atom_long storage_nametabcount();
