// live-object registry: every object from its allocation until it is freed, so that validity
// checks never read the memory of an object that may be gone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/host/liveobjects.h"

// Enters an object; called once its header is written. False when the registry has no room
// for it: the object cannot be used.
bool liveobject_add(const void *x);
// Takes the object out; called before its memory is freed.
void liveobject_remove(const void *x);
// The registry's byte of x (not zero while x is live), or null where no object was ever entered.
// It stays in place while x is live, so that a free that found x live takes it out by a store.
std::atomic<uint8_t> *liveobject_slot(const void *x);
// Gives back the registry's memory for the addresses of the range, whose objects are all gone
// and where none is made until this returns.
void liveobject_forget(const void *start, size_t bytes);
// The bytes the registry's map of addresses holds now.
size_t liveobject_mapbytes();
