// queue elements, for the host: the main queue's service and its waiting count.
#pragma once

#include "vek_qelem.h"

// The body of one queue service (main thread): runs at most throttle elements, each unset
// just before its function runs with the queue lock released, inside an event context of kind
// queue whose object is the element's owner.
void qelem_service(t_atom_long throttle);
// The number of elements waiting in the main queue, counting at most max.
t_atom_long qelem_countwaiting(t_atom_long max);
