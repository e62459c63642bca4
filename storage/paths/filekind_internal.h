// filekind_internal.h: how the file-type registry hands its suffix and type pairs to the file
// kinds.
#pragma once

#include "vek_fileformat.h"

// Maps the (lower-case) suffix and type to the kind, made when needed, unless that pair is
// mapped already.
void filekind_addmapping(t_symbol *kind, t_symbol *suffix, t_fourcc type);
