// platform_dynlib.h: dynamic libraries: open with every symbol resolved at once, the program's
// own handle, find a symbol, close.
#pragma once

#include <string>

// The library's handle, or null with the system's reason in *reason.
void *dynlib_open(const char *fullname, std::string *reason);
// The same with the library's symbols open to every library loaded after it, which then find it
// by its soname (support libraries that plug-ins need).
void *dynlib_openglobal(const char *fullname, std::string *reason);
// The running program's own handle (whose symbols are those of the program and of the libraries
// it loaded globally), the same for every call.
void *dynlib_self();
// The address of an exported symbol, or null.
void *dynlib_symbol(void *library, const char *name);
// Unloads a library that dynlib_open opened.
void dynlib_close(void *library);
