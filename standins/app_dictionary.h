// app_dictionary.h: what the stand-in of the application core's debug tracking records for
// tests ("l" longs only).
#pragma once

#include <string>

#include "app/vekdebug.h"

// The last value set under the name: its values as text separated by spaces, or empty.
std::string vekdebug_lastvalue(t_symbol *name);
