// method objects, internal: making their class and copying attributes between them.
#pragma once

#include "runtime/host/method_object.h"
#include "vek_types.h"

// Makes and registers the class "method_object" (obex_init); classes given methods before it
// exists have no method objects for them.
void method_object_initclass();
// Gives to clones of the instance attributes of from (nothing for null).
void method_object_copyattrs(t_object *to, t_object *from);
// Makes and registers the class "object_reference" (obex_init).
void object_reference_initclass();
