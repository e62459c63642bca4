// vekdebug.h: debug tracking, named values (the number of dictionaries among them) kept on the
// debug object.
#pragma once

#include "vek_types.h"

// Stores the formatted values under the name.
void vekdebug_setformat(t_symbol *name, const char *format, ...);
