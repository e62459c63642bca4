// errorbroadcast.h: relaying of error texts to the error subscribers.
#pragma once

#include "vek_types.h"

// The atoms a relayed error has room for, the poster's name included.
constexpr t_atom_long kErrorBroadcastAtoms = 254;

// Relays an error text of the object (or of no object) to the error subscribers, as the message
// "error" with the poster's name and a colon, then the words of the text.
void error_broadcast(t_object *x, const char *text);

VEK_BEGIN_C
// Adds the object to the head of the subscribers; twice subscribed, it hears each error twice.
VEK_EXPORT void error_subscribe(t_object *x);
// Takes out the first subscription of the object; nothing when there is none.
VEK_EXPORT void error_unsubscribe(t_object *x);
VEK_END_C
