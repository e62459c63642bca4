// jnewobj.h: what the runtime calls of the object box ("newobj"): the object it holds.
#pragma once

#include "vek_types.h"

// The object an object box of class "newobj" holds, or null (also for any other object).
t_object *jnewobj_getobject(t_object *box);
// Makes jnewobj_getobject give held for a box of another class named "newobj" (an old-style
// box of that name); null: none again.
void jnewobj_setheld(t_object *box, t_object *held);
