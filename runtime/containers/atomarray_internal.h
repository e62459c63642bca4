// atomarray_internal.h: the atom array's class set-up and the step that takes over a parsed JSON
// array.
#pragma once

#include "vek_atomarray.h"

// Builds and registers the class "atomarray" once; run by obex_init and on first use.
void atomarray_initclass();
// Takes the contents of the atom array held by parsed (a reader's result), which is then freed;
// any other object held by parsed is freed and x is left as it was.
void atomarray_takeparsed(t_atomarray *x, const t_atom *parsed);
