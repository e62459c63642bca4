// patcher_views.h: the views the patcher stand-in reports for a patcher, as tests set them.
#pragma once

#include "patcher/jpatcher.h"

// Makes jpatcher_getviews answer the list for the patcher (null forgets it); the list stays
// the caller's.
void patcher_setviews(t_object *patcher, struct linklist *views);
