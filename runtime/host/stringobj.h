// string objects, for the host: making one from bytes that are not zero-terminated.
#pragma once

#include <cstddef>

#include "vek_stringobj.h"

// A new string object (free with object_free) holding a copy of the length bytes at text, which
// hold no 0 byte; null without memory or when the text is too long for a string.
t_string *string_newbytes(const char *text, size_t length);
