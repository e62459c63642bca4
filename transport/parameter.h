// parameter.h: the parameter system's calls made when classes and objects are made.
#pragma once

#include "vek_parameter.h"
#include "vek_types.h"

// class_parameter_init prepares a box class to publish a parameter and object_parameter_autoinit
// the parameter of a new object of such a class (vek_parameter.h).

// Class initialiser of "param_object".
void param_object_initclass();
// True while x publishes a parameter: its "parameter_enable" is set and it has its record.
bool object_parameter_isenabled(t_object *x);
// The patcher's parameter hub (made when create is nonzero), or null.
t_object *param_hub_get(t_object *toppatcher, t_atom_long create);
// The object whose parameter the record is, or null once it is gone.
t_object *param_record_owner(t_object *record);
// Nonzero when the record's object lies in a sub-patcher saved in a file of its own.
t_atom_long param_record_in_file_patcher(t_object *record);

// The menu items the plug device offers for the box's automated parameter (the locked patcher's
// box menu): up to max names written into the 256-byte buffers of names, with an enable flag
// each; *count their number (0 without). 0, or -1 without a device or an automated parameter.
t_errcode object_parameter_contextmenu_items(t_object *box, t_atom_long *count, char **names,
                                             char *enabled, t_atom_long max);
// Performs item action (from 0) of those items through the plug device; 0, or -1.
t_errcode object_parameter_contextmenu_action(t_object *box, t_atom_long action);

// What the parameter hub needs of boxes beyond the record's hooks (a box's path), filled by the
// application's start. Until filled no path finds a box and a box holds no object.
struct ParamHubHooks {
    // The box at that path below the patcher, or null.
    t_object *(*resolve_boxpath)(t_object *patcher, t_symbol *path);
    // The object the box holds, or null.
    t_object *(*box_object)(t_object *box);
};
ParamHubHooks &param_hub_hooks();

// What the record asks of the patchers and boxes above it. Until filled: a name is unique as it
// is, a box has no path, and no patcher is replacing a box.
struct ParameterPatcherHooks {
    // A scripting name based on name that no box of the patcher holds yet.
    t_symbol *(*uniqueboxname)(t_object *patcher, t_symbol *name);
    // The box's path from its top patcher (the empty symbol when it has none).
    t_symbol *(*boxpath)(t_object *box);
    // Whether the innermost open transaction of the patcher's controller is a "replace".
    t_atom_long (*replacing)(t_object *patcher);
};
ParameterPatcherHooks &parameter_patcher_hooks();
