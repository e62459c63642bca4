// dictionary_internal.h: the class set-up of dictionaries and their entries.
#pragma once

#include "runtime/host/dictionary.h"
#include "vek_dictionary.h"

// Builds and registers the classes "dictionary" and "dictionary_entry" once; run by obex_init
// and on first use.
void dictionary_initclass();
