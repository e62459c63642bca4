// patcher_box.h: object box stand-ins: the text field class, the class factory, and object boxes
// as tests make them.
#pragma once

#include "patcher/jnewobj.h"
#include "vek_types.h"

// A box of an unregistered class named "newobj" holding inner (not owned: the caller frees inner
// after the box); free it with object_free.
t_object *jnewobj_standin_new(t_object *inner);
// Makes jnewobj_getobject give held for a box of another class named "newobj" (null: none
// again).
void jnewobj_standin_sethold(t_object *box, t_object *held);
// Registers the box class "newobj" (in "box") and the "textfield" class once.
void jnewobj_standin_initclass();
