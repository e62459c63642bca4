// jcommandid.h: the toolkit's standard ids of the editing commands, so that its own text editors
// handle the commands of those names.
#pragma once

#include "vek_types.h"

// The standard id of "cut", "copy", "paste", "selectall", "undo" or "redo"; 0 for any other
// name and for null.
t_atom_long jcommand_standardcommandid(t_symbol *command);
