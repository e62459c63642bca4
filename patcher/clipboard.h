// clipboard.h: what the program sets of the class "clipboard".
#pragma once

#include "vek_types.h"

// Sets what names a window "newfrom" makes: the next untitled name, or null to leave the name
// alone (the default); null restores the default.
void clipboard_setnextuntitled(t_symbol *(*next)());
// The data types a "clipboard" object says it has, of 1, 2, 4, 8 and 16, as a bit mask; 0 when
// none can be made.
t_atom_long clipboard_datatypes();
