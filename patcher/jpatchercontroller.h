// jpatchercontroller.h: the patcher controller's transactions and undo recording, as the patcher
// view, the inspectors and the controller's own editing operations call them. A controller is
// given as the object a patcher's "controller" attribute holds.
#pragma once

#include "vek_jpatchercontroller.h"
#include "vek_types.h"

struct jundo;
struct jundo_commandgroup;

// Registers "jpatchercontroller" in "nobox" once, with the undo classes.
void jpatchercontroller_initclass();

// Transactions. Each opener answers 0, or -1 when no group was made; the first one opened (none
// was open before) tells the view, or every view of the patcher when none is set,
// "begintransaction".
t_errcode jpatchercontroller_begintransaction(t_object *x, const char *name);
// Named by the label of the id in the element class "transactions" (the id's text when none).
t_errcode jpatchercontroller_begintransaction_label(t_symbol *id, t_object *x);
// Named by the label of the menu command (the empty name for an unknown one).
t_errcode jpatchercontroller_begintransaction_command(t_symbol *command, t_object *x);
// Named by the menu's label, a space and the command's label.
t_errcode jpatchercontroller_begintransaction_menu(t_symbol *menu, t_object *x, t_symbol *command);
// Closes the innermost transaction: an empty one is dropped, a nested one goes to the front of
// its parent, the outermost becomes one undo entry (then the patcher and its parents are told
// "dirty" and the views "endtransaction"). 0, or -1 when none is open.
t_errcode jpatchercontroller_endtransaction(t_object *x);
// Executes the innermost transaction's commands (reverting it) and drops it: no undo entry.
// 0, or -1 when none is open.
t_errcode jpatchercontroller_canceltransaction(t_object *x);
// The innermost open transaction (a "jundo_commandgroup" the controller owns), or null.
t_object *jpatchercontroller_currenttransaction(t_object *x);

// Undo recording: before a change, an operation adds the controller message that restores the
// old state to the innermost transaction. The command takes the objects among the atoms (make
// them with jpatcher_makereference, string_new, dictionary_new): they are freed with it, or at
// once when no transaction is open (-1). The name (null: none) shows in the copied history.
t_errcode jpatchercontroller_record(t_object *x, const char *name, t_symbol *message,
                                    t_atom_long argc, const t_atom *argv);
// Adds a made command or group to the innermost transaction, which then owns it; -1 (item freed)
// when none is open.
t_errcode jpatchercontroller_recorditem(t_object *x, t_object *item);
// The controller's undo manager, or null.
struct jundo *jpatchercontroller_getundo(t_object *x);
// Nonzero while an undo or redo replays commands.
t_atom_long jpatchercontroller_replaying(t_object *x);
// The object an atom names in the controller's patcher: a box, cord or object atom (a reference
// dictionary resolved) or a box's "id" symbol; null when it names nothing there.
t_object *jpatchercontroller_resolve(t_object *x, const t_atom *a);

// Attribute changes with undo. "setattr" records, per target, "setattr" with the old values and
// a reference; "setpatcherattr" records "setpatcherattr" with the old values.
t_errcode jpatchercontroller_setattr_objects(t_atom_long count, t_object *x, t_atom_long ntargets,
                                             t_atom *targets, t_symbol *attr, t_atom *values);
t_errcode jpatchercontroller_setpatcherattr_values(t_object *x, t_symbol *attr, t_atom_long count,
                                                   t_atom *values);
// Record the current values of the attribute, of the objects or of the patcher, into the
// innermost transaction.
t_errcode jpatchercontroller_saveattr(t_object *x, t_atom_long count, t_atom *objects,
                                      t_symbol *attr);
t_errcode jpatchercontroller_savepatcherattr(t_object *x, t_symbol *attr);

// Labels of menus and menu commands, which the application's command table knows: the label, or
// null when there is none. Until it is set, there is none.
using t_jpatchercontroller_labelfn = const char *(*)(t_symbol *kind, t_symbol *name);
// kind is "command" or "menu".
void jpatchercontroller_setlabelfunction(t_jpatchercontroller_labelfn fn);
