// atomtext internals: the va_list form of atom_setformat for the other variadic builders.
#pragma once

#include <cstdarg>

#include "vek_types.h"

// atom_setformat with the arguments already started.
t_errcode atom_setformat_va(t_atom_long *argc, t_atom **argv, const char *fmt, va_list args);
