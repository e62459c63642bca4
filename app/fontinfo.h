// fontinfo.h: the old-style font numbers, their family names and the font map.
#pragma once

#include "vek_types.h"

// The family name registered for the old-style font number; "Arial" when it has no entry.
t_symbol *fontinfo_getname(short number);

// The old-style number of the named family (any case); -1 when no entry has the name.
short fontinfo_getnumber(t_symbol *name);

// The name the font map puts in place of `name`, with *mapped set to 1; without a mapping the
// name itself and *mapped 0.
t_symbol *fontmap_getmapping(t_symbol *name, long *mapped);
