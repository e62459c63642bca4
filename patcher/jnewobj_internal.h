// jnewobj_internal.h: the object box's class set-up, its old-format records and its completion
// helpers.
#pragma once

#include <string>
#include <vector>

#include "vek_jbox.h"
#include "vek_types.h"

// Registers the box class "newobj" (alias "newex") in "box" once.
void newobj_initclass();
// Fills the box dictionary of an old-format object-box record ("newex" or "newobj": x, y,
// width, font number, then the text atoms) for the patcher loading it (bound to "#P"); 0, or -1
// for a record too short.
t_errcode jnewobj_oldformat(struct dictionary *d, t_symbol *selector, t_atom_long argc,
                            t_atom *argv);
// The object box an old-format "newex" or "newobj" record makes in the patcher, placed, added
// to its new objects and hidden as "newobject" does (a placeholder when no box can be made);
// null for a record too short.
t_object *jnewobj_newoldbox(struct jpatcher *x, t_symbol *selector, t_atom_long argc, t_atom *argv);

// Whether the word is one that makes a subpatcher in an object box ("p" or "patcher").
bool jnewobj_patcherword(t_symbol *s);

// What the caret at that offset of object-box text completes: 0 the class name, 1 an argument,
// 2 an attribute (a later word begins with "@"); rest receives the text after its blanks.
t_atom_long jnewobj_tokenmode(const char *text, t_atom_long caret, const char **rest);
// The pattern for a LIKE with ESCAPE '?': "?", "%" and "_" escaped with "?".
std::string jnewobj_likepattern(const char *pattern);
// The name-completion statement of the mode (0 prefix, 1 contains, 2 description) with one
// parameter, and the value bound to it (the escaped pattern with the mode's wildcards).
std::string jnewobj_completionsql(t_atom_long mode);
std::string jnewobj_completionvalue(const char *pattern, t_atom_long mode);

// One name the completion found, with its role.
struct JnewobjMatch {
    t_symbol *name;
    t_symbol *role;
};
// The names the completion offers for the pattern in the box's patcher (mode 0 prefix, 1
// contains, 2 description), in the order the popup shows them: from the file database when it
// answers any, otherwise from the classes registered in the patcher's namespace.
std::vector<JnewobjMatch> jnewobj_complete(t_jbox *b, const char *pattern, t_atom_long mode);
