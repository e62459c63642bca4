// toolpatcher.h: the patcher of a tool window (documentation, reference, object explorer, help
// bubbles): made from an attribute dictionary, without scroll bars, and locked when asked.
#pragma once

#include "vek_types.h"

struct dictionary;

// A "jpatcher" (namespace "nobox") made from the attribute dictionary, which is freed here in
// every case; its scroll bars are off and, when locked is set, it is locked. Null for a null
// dictionary or when the patcher cannot be made. The caller owns the patcher.
t_object *toolpatcher_new(struct dictionary *d, bool locked);
