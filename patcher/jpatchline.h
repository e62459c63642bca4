// jpatchline.h: what the runtime and the patcher view call of patch cords.
#pragma once

#include "vek_types.h"

// Stores the cord's end point in patcher coordinates; 0, or -1 for a null cord or out pointer.
t_errcode jpatchline_get_endpoint(t_object *line, double *x, double *y);
// Whether the views show the cord pulsing (its "pulsate"); 0 for a null cord.
char jpatchline_get_pulsate(t_object *line);
