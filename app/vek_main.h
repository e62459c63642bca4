// vek_main.h: the program's entry into the library.
#pragma once

#include "vek_types.h"

VEK_BEGIN_C
// Runs the start-up steps that exist and the program; returns the process's exit code.
VEK_EXPORT int vek_main(int argc, char **argv);
VEK_END_C
