// app_dictionary.h: stand-in for the application core's debug tracking, which keeps named values
// (the number of dictionaries among them) on the debug object.
#pragma once

#include <string>

#include "vek_types.h"

// Stores the formatted values under the name; here the last call is recorded ("l" longs only).
void vekdebug_setformat(t_symbol *name, const char *format, ...);

// The last value set under the name: its values as text separated by spaces, or empty.
std::string vekdebug_lastvalue(t_symbol *name);
