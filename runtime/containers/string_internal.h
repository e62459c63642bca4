// string_internal.h: the string object's class set-up.
#pragma once

#include "runtime/host/stringobj.h"
#include "vek_stringobj.h"

// Builds and registers the class "string" once; run by obex_init and on first use.
void string_initclass();
