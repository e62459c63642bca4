// quickmap_internal.h: the quick map's class set-up.
#pragma once

#include "vek_quickmap.h"

// Builds and registers the class "quickmap" once; run by obex_init and on first use.
void quickmap_initclass();
