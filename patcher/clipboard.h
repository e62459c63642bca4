// clipboard.h: what the program sets of the class "clipboard".
#pragma once

#include "vek_types.h"

// Sets what names a window "newfrom" makes: the next untitled name, or null to leave the name
// alone (the default); null restores the default.
void clipboard_setnextuntitled(t_symbol *(*next)());
