// dependencylist.h: the files a patcher needs, gathered for a collective, as the patcher asks.
#pragma once

#include "vek_types.h"

// Register the classes "dependencylist" and "dependency" (namespace "nobox"); the patcher's
// start-up calls them.
void dependencylist_initclass();
void dependency_initclass();
// A dependency list for the patcher, already refreshed; free it with object_free, which frees
// its dependencies. Null when the classes are not registered.
t_object *dependencylist_new(t_object *root);
