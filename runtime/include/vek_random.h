/* vek_random.h: the shared pseudo-random generator.
   Threads: any thread. */
#ifndef VEK_RANDOM_H
#define VEK_RANDOM_H

#include "vek_types.h"

VEK_BEGIN_C

/* The next value of the shared generator, 1 to 2147483646. */
VEK_EXPORT t_atom_long rerand(void);
/* Advances a caller-owned state (seed, 32-entry table, last output); the output is in *last. */
VEK_EXPORT void rerand_seeded(t_atom_long *seed, t_atom_long *table, t_atom_long *last);

VEK_END_C

#endif
