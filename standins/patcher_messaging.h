// patcher_messaging.h: stand-ins for the patcher services the outlets use: an object's
// top-level patcher and the patcher's outlets-disabled flag.
#pragma once

#include "vek_types.h"

// The top-level patcher of an object: the patcher in its extras under "#P", or the object
// itself when its class is "jpatcher", then that patcher's top-level patcher (here what its
// "toppatcher" method answers, the patcher itself when it has none); null when neither.
t_object *object_gettoppatcher(t_object *x);
// The outlets-disabled flag of a top-level patcher (a byte of the patcher record).
char jpatcher_getoutletsdisabled(t_object *patcher);
void jpatcher_setoutletsdisabled(t_object *patcher, char disabled);
