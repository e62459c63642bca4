// lists, for the host: lists private to their maker.
#pragma once

#include "vek_linklist.h"

// A read-only list whose region is made only when an operation first locks it (after
// linklist_readonly(x, 0), or by a flag operation); for lists private to their maker until
// then. The caller owns the list.
t_linklist *linklist_newreadonly();
