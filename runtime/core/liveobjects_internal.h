// live-object registry: every object from its allocation until it is freed, so that validity
// checks never read the memory of an object that may be gone.
#pragma once

#include "runtime/host/liveobjects.h"

// Enters an object; called once its header is written.
void liveobject_add(const void *x);
// Takes the object out; called before its memory is freed.
void liveobject_remove(const void *x);
