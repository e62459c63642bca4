// live-object registry, for the host: whether an object is still allocated.
#pragma once

// True while x is an allocated, not yet freed object; never allocates.
bool liveobject_contains(const void *x);
