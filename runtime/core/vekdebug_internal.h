// vekdebug_internal.h: the hook through which a test watches the debug tracking calls.
#pragma once

#include <cstdarg>

#include "vek_application.h"

using t_vekdebug_hook = void (*)(t_symbol *name, const char *format, va_list ap);
// Installs the hook (null removes it).
void vekdebug_sethook(t_vekdebug_hook hook);
// True while a hook is installed: a caller may skip working out a value nobody watches.
bool vekdebug_hooked();
