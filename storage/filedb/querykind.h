// querykind.h: the canned queries of the file database ("querykind" objects): ten named kinds
// with a translated label and a fixed statement each, and the query by role. Every answer lists
// file names with their role names.
#pragma once

#include "vek_linklist.h"
#include "vek_types.h"

struct t_querykind;
// Runs a kind's statement; 0 on success with *result the engine's result object (the caller
// frees it), else nonzero with *result null.
typedef t_errcode (*t_querykind_fn)(t_querykind *x, t_object **result);

struct t_querykind {
    t_object ob;
    t_symbol *name;  // the kind's key
    t_symbol *label; // shown to the user, translated
    t_querykind_fn query;
};

// Registers "querykind" in "nobox" with "execute" and "getlabel"; once.
void querykind_initclass();
// A new kind (object_free frees it); registers the class first when needed. Null without memory.
t_querykind *querykind_new(t_symbol *name, t_symbol *label, t_querykind_fn query);
// Stores in *list a new list (the caller frees it with its kinds) of the ten kinds in display
// order; the list is empty while the file database has no engine.
void querykind_getlist(t_linklist **list);
// With kind set, runs the kind named rolename when there is one; otherwise the query by role,
// the role name bound as a value. -1 without a file database; else what the query answers.
// The caller frees *result.
t_errcode querykind_queryrole(t_object **result, const char *rolename, t_atom_long kind);
