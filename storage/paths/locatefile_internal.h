// locatefile_internal.h: file location with flags, the form that the symbol
// "__locatefile_extended_flags__" is bound to.
#pragma once

#include "vek_path.h"

// Flags of locatefile_extended_flags.
enum {
    LOCATEFILE_SKIP_COLLECTIVES = 1,
    LOCATEFILE_RESTRICTED = 2 // as when searching for missing files is off
};

// locatefile_extended without asking a project first; 0 found, 1 not found. A name searched for
// and not found is not searched again while nothing the search reads has changed.
short locatefile_extended_flags(char *name, t_pathid *path, t_fourcc *outtype, t_fourcc *typelist,
                                short numtypes, t_atom_long flags);
// Tells file location that what it searches changed (the folder lists, the path cache, the open
// collectives or the file formats), so that names not found before are searched again. Any
// thread.
void locatefile_searchchanged();
// Open and close the span of one load (they nest): while it is open, the answer of a search for
// a name without a folder is kept and given again to the same search, until the outermost load
// closes or what the search reads changes. Main thread.
void locatefile_loadbegin();
void locatefile_loadend();
