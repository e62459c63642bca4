// jpatchline.h: what the patcher view calls of patch cords (the runtime reads a cord's end
// point through the exported accessor, vek_jpatcher.h).
#pragma once

#include "vek_types.h"

// Whether the views show the cord pulsing (its "pulsate"); 0 for a null cord.
char jpatchline_get_pulsate(t_object *line);
