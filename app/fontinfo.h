// fontinfo.h: the old-style font numbers and their family names.
#pragma once

#include "vek_types.h"

// The family name registered for the old-style font number; "Arial" when it has no entry.
t_symbol *fontinfo_getname(short number);
