// queue elements, internal: the start-up step, the main queue's service and purge, used by the
// scheduler core's idle pass and by the object teardown.
#pragma once

#include "runtime/host/qelem.h"
#include "runtime/runtime_init.h"
#include "vek_qelem.h"

// Sets the element's purge owner and marks the owner's class with the purge bit; a non-object
// owner is reported ("trying to set purgebit on non object") and left out.
void qelem_setowner(t_qelem *q, t_object *owner);
// Removes the object's waiting queue elements (freeing its deferred calls) when its class has
// the purge bit; the object teardown calls it.
void sched_purgequeue(t_object *o);
// With the queue lock held, for an element the purge took out: frees the deferred call whose
// element it is (the element with it); a plain element is left alone.
void defer_purge(t_qelem *q);
