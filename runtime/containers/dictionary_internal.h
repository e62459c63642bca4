// dictionary_internal.h: the class set-up of dictionaries and their entries.
#pragma once

#include "vek_dictionary.h"

// Builds and registers the classes "dictionary" and "dictionary_entry" once; run by obex_init
// and on first use.
void dictionary_initclass();
// A dictionary already read-only, whose containers make their critical regions only once it
// stops being read-only ("readonly" 0); for a maker that keeps it private until then. The
// caller owns it.
t_dictionary *dictionary_newreadonly();
