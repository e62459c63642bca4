// jclassfactory.h: the object that makes the objects of a patcher's object boxes.
#pragma once

#include "vek_jpatcher.h"

// The class factory of the patcher's class namespace: for no patcher or the namespace "box",
// the object maker bound to "#N"; null for a namespace without one.
t_object *jpatcher_getclassfactory(t_jpatcher *x);
