// keys.h: the shared sources of the key and keyup objects, through which the application's key
// routing sends every key event to all of them at once.
#pragma once

#include "vek_inout.h"

// The four sources of key-down (up false) or key-up events: 0 the character code, 1 the
// platform-specific code, 2 the modifiers, 3 the platform-independent code. The entries are null
// until the first key (keyup) object is made, then stay for the process; owned here.
t_outlet *const *key_sources(bool up);
