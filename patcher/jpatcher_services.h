// jpatcher_services.h: what the patcher offers the rest of the system: its help file's name,
// reloading a box's file-based content, searching its boxes and listing the files it uses.
#pragma once

#include <string>
#include <vector>

#include "vek_jpatcher.h"
#include "vek_types.h"

// The name of the patcher's help file (at most 511 characters): the name without its patcher
// suffix, else the title, else "patcher"; in a box, when neither "<name>.vekhelp" nor
// "<name>.help" is found on the search path, the box's class name ("patcher" for an object box).
t_symbol *jpatcher_helpname(t_jpatcher *x);
// Sends the box "pupdate" (box, source) with the patcher's folder as the default folder and its
// top patcher as the event context; nothing without a box.
void jpatcher_pupdate(t_jpatcher *x, t_object *box, t_jpatcher *source);
// Whether the patcher is an instance of a file (an abstraction): "setclass" marks it and every
// patcher below it, "clearclass" clears the mark.
bool jpatcher_isclassinstance(t_jpatcher *x);
// The collective the patcher was read from: the previous one loses the patcher's reference, the
// new one gains it (and so stays open). Null: none.
void jpatcher_setcollective(t_jpatcher *x, t_object *collective);
// Setter of the attribute "collective": an object atom, else -1.
void *jpatcher_collective_set(t_object *x, void *attr, t_atom_long ac, t_atom *av);

// What "find" answers: the ids of the patcher's own matching boxes (symbols), and for each
// subpatcher with matches its unique id and the number of matches.
struct JpatcherFindResult {
    std::vector<t_atom> boxes;
    std::vector<t_atom> subpatchers;
};
// Searches the boxes by class name (flag 1), text (2) and scripting name (4); 0x10000 is case
// sensitive, 0x20000 asks for equal texts in place of containing ones.
JpatcherFindResult jpatcher_find(t_jpatcher *x, const char *text, t_atom_long flags);
// The text "listfiles" shows: the abstraction files and plug-in classes the patcher uses.
std::string jpatcher_listfiles_text(t_jpatcher *x);

// A box got (addpvars) or lost (removepvars) the scripting name: every "pvar" of the patcher's
// pvar list with that name takes the object of the box now registered under it, or lets go.
void jpatcher_addpvars(t_jpatcher *x, t_symbol *name);
void jpatcher_removepvars(t_jpatcher *x, t_symbol *name);
// Queues (defer_low) the pvar update for the name when the patcher has pvars; assigned chooses
// jpatcher_addpvars over jpatcher_removepvars.
void jpatcher_queuepvarupdate(t_jpatcher *x, t_symbol *name, bool assigned);
// Appends the object to the list when its class came from a plug-in file ("filevolume") whose
// object property "kvofactoryexternal" is not "yes", unless an object of the same class name is
// in the list already. The list does not own the objects.
void jpatcher_collectexternals(t_linklist *list, t_object *x);

// Adds "helpname", "pupdate", "filechanged", "classupdate", "addpvar", "deletepvar",
// "contextmenu", "find", the collective's "frontcoll" and "setcoll", "setclass", "clearclass",
// "updatepathids" and the listing family.
void jpatcher_addservicemethods(t_class *c);
// Adds "listfiles", "dependency", "updatedependencies" and "getdependencylist".
void jpatcher_addlistingmethods(t_class *c);
// The patcher's dependency list, made or (when the patcher is dirty) refreshed.
t_object *jpatcher_getdependencylist(t_jpatcher *x);
// Tells the patcher's "dependencies_editor", when it has one, "updatedependencies".
void jpatcher_updatedependencies(t_jpatcher *x);
