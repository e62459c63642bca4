// errorbroadcast.h: relaying of error texts to the error subscribers.
#pragma once

#include "vek_types.h"

// Relays an error text of the object to the error subscribers.
void error_broadcast(t_object *x, const char *text);
