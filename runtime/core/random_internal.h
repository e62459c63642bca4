// random_internal.h: seeding of the shared generator at start-up.
#pragma once

// Seeds the shared generator with the millisecond tick count and makes one draw, so that
// every run of the program gets a different sequence.
void rerand_seed_from_ticks();
