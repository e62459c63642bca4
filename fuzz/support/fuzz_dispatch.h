// fuzz_dispatch.h: the choice of the fuzz target the one fuzz program runs.
#pragma once

#include <cstddef>
#include <cstdint>

// Chooses the target that the program's name (the last part of argv0) or VEK_FUZZ_TARGET names
// and runs its set-up; an unknown name prints the targets and ends the process with status 2.
// Called once, from libFuzzer's initialisation, after the runtime's start-up.
void fuzz_dispatch_choose(const char *argv0);
