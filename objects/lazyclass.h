// lazyclass: the old-style built-in classes, each set up once, on the first creation of one of
// its objects, with the old class interface.
#pragma once

#include "vek_oldstyle.h"

// Sets up the class named name when *ident is still null: opens a class-building record, lets
// define call setup (with ident) and add the methods, and finishes it, which registers the class
// in "box". Answers *ident, null when the class could not be made. Main thread only.
t_oldclass lazyclass_setup(t_oldclass *ident, const char *name, void (*define)());

// f truncated toward zero; NaN and values outside the 32-bit range give -2^31.
t_atom_long lazyclass_truncate(double f);
