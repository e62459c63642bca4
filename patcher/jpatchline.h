// jpatchline.h: what the patcher view calls of patch cords (the runtime reads a cord's end
// point through the exported accessor, vek_jpatcher.h).
#pragma once

#include "vek_types.h"

// Whether the views show the cord pulsing (its "pulsate"); 0 for a null cord.
char jpatchline_get_pulsate(t_object *line);
// Sets the cord's "wiretap_info" to the id and flags (0 0 removes its watchpoint) through its
// patcher's controller, as one undoable step named by the "transactions" label of the id label.
void jpatchline_setwatchpoint(t_object *line, t_atom_long id, t_atom_long flags, t_symbol *label);
