// defaults.h: object defaults, the saved "defaultname" attribute values of classes.
#pragma once

#include "runtime/host/servicehooks.h" // t_defaults_change
#include "vek_jgraphics.h"             // t_jrgba
#include "vek_path.h"                  // t_pathid
#include "vek_types.h"

// Registers the class's "defaultname" attributes with the object defaults.
void defaults_registerclassattr(t_class *c);
// The program-wide object-defaults object, made on first use; not owned; or null.
t_object *defaults_getobject();
// Writes to out the stored default of the class's attribute in the defaults object; 0, or
// nonzero without one.
t_errcode defaults_getattrvalue(t_symbol *classname, t_symbol *attrname, t_atom *out,
                                t_object *defaults);
// The default of the object's attribute: its class's entry in the object defaults. 0 with
// *argc atoms in *argv (the caller frees them with sysmem_freeptr), or -1 without one.
t_errcode defaults_getattratoms(t_object *x, t_symbol *attrname, t_atom_long *argc, t_atom **argv);
// 1 when the object's value of the attribute equals its default atom by atom, else 0.
t_atom_long defaults_attr_isdefault(t_object *x, t_symbol *attrname);

// 1 when the default of "default_plcolor" for the object is the colour, else 0.
t_atom_long defaults_color_isdefault(t_object *x, const t_jrgba *color);
// Reads a file of object defaults ({"defaults": {entry: value, ...}}) of the folder into the
// object defaults, each value through its entry, and keeps it until shutdown; 0, or -1 with
// nothing read (no file, a file that is not JSON, no "defaults").
t_errcode defaults_readfile(t_pathid folder, const char *name);

// Defaults of plug-in objects kept per patcher under a key; the patcher -1 holds the global one.
// Stores a copy of the atoms, replacing the patcher's earlier value of the key.
void patcher_setdefault(t_object *patcher, t_symbol *key, t_atom_long argc, t_atom *argv);
// A copy (the caller frees it with sysmem_freeptr) of the value of the patcher, else of its
// nearest parent patcher with one, else the global value; 0, or -1 when none.
t_errcode patcher_getdefault(t_object *patcher, t_symbol *key, t_atom_long *argc, t_atom **argv);
// Removes the patcher's value of the key; 0, or -1 when it has none.
t_errcode patcher_removedefault(t_object *patcher, t_symbol *key);

// Sets the object's attribute to the new default when its value still equals the old default
// atom by atom; a value of its own is kept.
void defaults_replaceifunchanged(t_object *x, t_defaults_change *change);
