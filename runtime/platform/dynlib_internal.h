// dynlib_internal.h: dynamic libraries: open with every symbol resolved at once, find a symbol,
// close.
#pragma once

#include <string>

// The library's handle, or null with the system's reason in *reason.
void *dynlib_open(const char *fullname, std::string *reason);
// The same with the library's symbols open to every library loaded after it, which then find it
// by its soname (support libraries that plug-ins need).
void *dynlib_openglobal(const char *fullname, std::string *reason);
// The address of an exported symbol, or null.
void *dynlib_symbol(void *library, const char *name);
// Unloads a library that dynlib_open opened.
void dynlib_close(void *library);
