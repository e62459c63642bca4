// jbox.h: what the runtime asks of a patcher's boxes: the object an object box holds.
#pragma once

#include "vek_types.h"

// The object an object box ("newobj") holds, or null.
t_object *jbox_get_object(t_object *box);
