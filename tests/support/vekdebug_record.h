// vekdebug_record.h: what the debug tracking calls received, as tests read it ("l" longs only).
#pragma once

#include <string>

#include "vek_types.h"

// The last value set under the name: its values as text separated by spaces, or empty.
std::string vekdebug_lastvalue(t_symbol *name);
