// patcher_box.h: stand-in for the object box ("newobj") holding the object made from its text.
#pragma once

#include "vek_types.h"

// The object an object box of class "newobj" holds, or null (also for any other object).
t_object *jnewobj_getobject(t_object *box);
// A new object box holding inner (not owned: the caller frees inner after the box); free it
// with object_free.
t_object *jnewobj_standin_new(t_object *inner);
