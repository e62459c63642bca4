// message evaluation, for the host: evaluating atom lists.
#pragma once

#include "vek_binbuf.h"

// Evaluates count atoms; argv holds argc + 1 atoms, element 0 being "$0". The result of the last
// message sent, or null.
void *atoms_eval(const t_atom *atoms, t_atom_long count, t_atom_long argc, const t_atom *argv,
                 t_object *receiver);
