// oldclass.h: the lazy set-up of the built-in classes made with the old class interface.
#pragma once

#include "vek_oldstyle.h"

// Sets the class up on its first use: define names it (setup) and adds its methods, and the class
// joins "box"; later calls find it made. A new instance of it, or null.
void *oldclass_newobject(t_oldclass *ident, const char *name, void (*define)(t_oldclass *ident));
