// jsonwriter_internal.h: the JSON writer's record, its class set-up and the calls the storage code
// makes on it directly (the same as its messages).
#pragma once

#include "storage/storage_init.h"
#include "vek_dictionary.h"
#include "vek_json.h"
#include "vek_sysmem.h"

// A writer (class "jsonwriter").
typedef struct jsonwriter {
    t_object header;
    t_atom_long depth;    // indentation depth
    t_handle *output;     // NUL-terminated output text
    t_ptr_int length;     // bytes of text in the output
    t_atom_long separate; // 1 once an entry is written at this dictionary level
    char detached;        // nonzero: the caller owns the output
} t_jsonwriter;

// A new writer with an empty output (free with object_free), or null.
t_jsonwriter *jsonwriter_new();
// Append a value; 0, or -1 for the atoms that "writeatom" refuses.
t_ptr_int jsonwriter_writedictionary(t_jsonwriter *x, t_dictionary *d);
t_ptr_int jsonwriter_writeatomarray(t_jsonwriter *x, t_atomarray *a);
t_ptr_int jsonwriter_writeatom(t_jsonwriter *x, const t_atom *a);
// Stores the output handle (still the writer's) in *h; 0.
t_ptr_int jsonwriter_getoutput(t_jsonwriter *x, t_handle **h);
// The dictionary's whole JSON text as a handle the caller frees; null when any part of it could
// not be made (memory ran out on the way), so that no saver writes a shortened text.
t_handle *jsonwriter_text(t_dictionary *d);
// Nonzero: the caller owns the output from now on. 0.
t_ptr_int jsonwriter_detachoutput(t_jsonwriter *x, t_ptr_int detached);
