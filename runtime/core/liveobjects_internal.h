// live-object registry: every object from its allocation until it is freed, so that validity
// checks never read the memory of an object that may be gone.
#pragma once

// Enters an object; called once its header is written.
void liveobject_add(const void *x);
// Takes the object out; called before its memory is freed.
void liveobject_remove(const void *x);
// True while x is an allocated, not yet freed object; never allocates.
bool liveobject_contains(const void *x);
