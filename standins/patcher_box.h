// patcher_box.h: stand-in object box ("newobj") that only holds its inner object.
#pragma once

#include "patcher/jnewobj.h"
#include "vek_types.h"

// A new object box holding inner (not owned: the caller frees inner after the box); free it
// with object_free.
t_object *jnewobj_standin_new(t_object *inner);
// Makes jnewobj_getobject give held for a box of another class named "newobj" (null: none
// again), as a patcher does for the boxes it made.
void jnewobj_standin_sethold(t_object *box, t_object *held);
