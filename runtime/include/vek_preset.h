/* vek_preset.h: what objects call to take part in the slots of a preset box. A box stores a slot
   by sending "preset" (no arguments) to each object that takes part; the object answers by
   describing its state with one or more of these calls, each of which adds one record: the
   object, its class name, the selector that restores the state and its arguments. Recalling the
   slot sends each record back to its object as that message.
   While a store is in progress the buffer collecting the records is the thing of the symbol
   "_preset"; with none the calls do nothing. Threads: main thread only. */
#ifndef VEK_PRESET_H
#define VEK_PRESET_H

#include "vek_types.h"

VEK_BEGIN_C

/* Adds one record of the letters of fmt: 'l' a t_atom_long, 'f' a double, 's' a symbol, 'o' an
   object; other characters are skipped. The record begins "oss" (object, class name, selector).
   At most 100 bytes of arguments are read: 25 words, of which a float takes two. */
VEK_EXPORT void preset_store(const char *fmt, ...);
/* Adds the record: obj, the class name of obj, "set", value. */
VEK_EXPORT void preset_set(t_object *obj, t_atom_long value);
/* Adds the record: obj, the class name of obj, "int", value. */
VEK_EXPORT void preset_int(t_object *obj, t_atom_long value);

VEK_END_C

#endif
