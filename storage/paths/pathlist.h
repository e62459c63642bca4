// pathlist.h: what the runtime's plug-in helpers read of the folder lists.
#pragma once

#include "vek_path.h"

// Head of the default list.
t_pathnode *pathlist_default();
// True when a collective named after the program lay in the application folder at start-up.
bool pathlist_standalone();
