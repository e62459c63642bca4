// event contexts, internal: what the freeing of an object does to the records naming it.
#pragma once

#include "vek_types.h"

// The calling thread's records that name x name no object from now on: work that runs on after
// x is freed (a box retyped while its own edit is being handled) must not reach x through them.
void eventcontext_forgetobject(const t_object *x);
