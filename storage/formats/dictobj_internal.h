// dictobj_internal.h: sending atoms out of an outlet with a selector, without object pointers.
#pragma once

#include "vek_dictionary.h"

// As dictobj_outlet_atoms; a selector that is neither null nor the empty symbol sends the atoms
// as a message with that selector.
void dictobj_outlet_anything(struct outlet *x, t_symbol *s, t_atom_long argc, t_atom *argv);
