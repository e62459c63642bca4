// jnewobj.h: what the runtime calls of the object box ("newobj"): the object it holds.
#pragma once

#include "vek_types.h"

// The object an object box of class "newobj" holds, or null (also for any other object).
t_object *jnewobj_getobject(t_object *box);
