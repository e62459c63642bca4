/* vek_jaudiowrapper.h: what code outside the program needs to drive the audio device wrapper.
   The classes "jaw_typelist" and "jaudiowrapper" live in "nobox"; they are made with object_new
   ("jaudiowrapper" with the owner pointer and the device type's name symbol, the empty symbol for
   the first type) and driven with object_method. Every method is called from code only: results
   are written through the pointers given, and arrays handed out are the caller's to free with
   sysmem_freeptr (but the type list's, which is shared).
   "setsamplerate" takes a double, which object_method cannot pass: call the function that
   object_getmethod answers through t_jaudiowrapper_setsamplerate_fn.
   Threads: the io callback runs on the device's audio thread, the hardware callback where the
   toolkit reports device-list changes; every method on the caller's thread. */
#ifndef VEK_JAUDIOWRAPPER_H
#define VEK_JAUDIOWRAPPER_H

#include "vek_types.h"

VEK_BEGIN_C

/* Called for each block of the running device with the owner given at creation, the input
   channels (read-only), the output channels and the block's length in samples. */
typedef void (*t_jaudiowrapper_iocallback)(void *owner, const float *const *inputs,
                                           t_atom_long numinputs, float *const *outputs,
                                           t_atom_long numoutputs, t_atom_long numsamples);
/* Called with the owner when the device type's list of devices changes. */
typedef void (*t_jaudiowrapper_hardwarecallback)(void *owner);
/* The signature of the method "setsamplerate". */
typedef void *(*t_jaudiowrapper_setsamplerate_fn)(t_object *x, double rate);

VEK_END_C

#endif
