// registration, internal: the start-up of the registration tables and classes, and the
// detaching of a client that goes away.
#pragma once

#include "vek_types.h"

// Makes the registration-namespace table, the pointer map and the subscription table; 0, or -1
// after posting the error.
t_errcode registry_init();
// Makes the classes of the registration records.
void registry_initclass();
// Detaches the client from every registered object it is attached to.
void registry_detach_client(t_object *client);
