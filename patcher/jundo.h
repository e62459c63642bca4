// jundo.h: the undo manager of a patcher controller, its command groups and undo commands, and
// the history written into dictionaries.
#pragma once

#include "vek_linklist.h"
#include "vek_types.h"

struct dictionary;

// A named group of undo commands and nested groups (class "jundo_commandgroup" in "nobox").
struct jundo_commandgroup {
    t_object g_ob;
    char *g_name;        // owned, may be null
    t_linklist *g_items; // newest at position 0; frees its items with itself
    t_atom_long g_serialnumber;
};
using t_jundo_commandgroup = jundo_commandgroup;

// One controller message to replay (class "jundo_command" in "nobox").
struct jundo_command {
    t_object c_ob;
    char *c_name;        // owned, usually null
    t_symbol *c_message; // the controller selector sent when executed
    t_atom_long c_argc;
    t_atom *c_argv; // owned; the objects the atoms hold are freed with the command
    t_atom_long c_serialnumber;
};
using t_jundo_command = jundo_command;

// The undo and redo stacks of one controller (class "jundo" in "nobox").
struct jundo {
    t_object u_ob;
    t_object *u_owner;
    t_jundo_commandgroup *u_undostack; // "undostack"; newest entry at position 0
    t_jundo_commandgroup *u_redostack; // "redostack"; newest entry at position 0
    int u_pushtarget;                  // 0: closed transactions go to undo, 1: to redo
    int u_redoing;
    int u_undoing;
    int u_nextserial;                  // for the next new undo entry; starts at 1
    t_jundo_commandgroup *u_gathering; // the opposite entry an undo or redo gathers, or null
};
using t_jundo = jundo;

// Registers "jundo", "jundo_commandgroup" and "jundo_command" once.
void jundo_initclass();

// A new manager for the controller, with empty stacks; null when the classes are missing.
t_jundo *jundo_new(t_object *owner);
void jundo_free(t_jundo *x);

// A new command: copies the name (null: none), and the atoms, whose objects it then owns (they
// are freed with the command even when none is made).
t_jundo_command *jundo_command_new(const char *name, t_symbol *message, t_atom_long argc,
                                   const t_atom *argv);
// A new empty group with a copy of the name (null: none).
t_jundo_commandgroup *jundo_commandgroup_new(const char *name);
// Inserts the command or group at position 0; the group then owns it.
void jundo_commandgroup_append(t_object *item, t_jundo_commandgroup *group);
// Takes position 0 off into *item (the caller owns it); -1 when the group is empty.
t_errcode jundo_commandgroup_pop(t_object **item, t_jundo_commandgroup *group);
t_atom_long jundo_commandgroup_size(t_jundo_commandgroup *group);
// The item at position 0, still owned by the group, or null.
t_object *jundo_commandgroup_top(t_jundo_commandgroup *group);
// The name of a command or group ("getname"), or null.
const char *jundo_getname(t_object *item);
// Sends a command's message to the controller, or a group's items "execute" newest first.
void jundo_execute(t_object *item, t_object *controller);

// Puts a finished outermost transaction on the undo stack (target 0: the redo stack is emptied
// unless a redo runs, and the group gets the next serial number) or the redo stack (target 1).
// The stack owns it; -1 (group freed) for another target.
t_errcode jundo_push(t_jundo *x, t_atom_long target, t_jundo_commandgroup *group);
// Runs the newest undo (redo) entry, gathering what its commands record as the opposite entry;
// 0, or -1 when the stack is empty or an undo or redo is running.
t_errcode jundo_undo(t_jundo *x);
t_errcode jundo_redo(t_jundo *x);
// The group gathering the opposite entry while an undo or redo runs (the manager owns it), else
// null.
t_jundo_commandgroup *jundo_gathering(t_jundo *x);
// The newest entry of the undo (redo) stack, or null.
t_jundo_commandgroup *jundo_topundo(t_jundo *x);
t_jundo_commandgroup *jundo_topredo(t_jundo *x);
// An atom the caller may own: dictionaries, strings and atom arrays among object atoms are
// cloned, any other object becomes its class name; other atoms are the same.
t_atom jundo_copyatom(const t_atom *a);
// The "appendtodictionary" of a command ("command": {"name", "message", "argv"}) and of a group
// ("commandgroup": {"name"} and "commands": one dictionary per item, newest first); the atoms
// are written as copies.
void *jundo_command_appendtodictionary(t_jundo_command *x, struct dictionary *d);
void *jundo_commandgroup_appendtodictionary(t_jundo_commandgroup *x, struct dictionary *d);
// Adds "undo": {"undostack": ..., "redostack": ...} to the dictionary; -1 when one is missing.
t_errcode jundo_appendtodictionary(struct dictionary *d, t_jundo *x);
