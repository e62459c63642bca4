// old-style classes, internal: the class-building context that definitions and plug-in loading
// open and close, and what class registration reads from it.
#pragma once

#include "runtime/host/oldstyle.h"
#include "vek_oldstyle.h"

// Numbered inlets run from 1 to this.
constexpr int kInletsMax = 9;

// Sets the box-class flag on the class being defined (lazy built-in definitions).
void setup_setbox();
// True while a definition is open; its file name (null for built-ins) and path id out.
bool setup_current(t_symbol **filename, short *path);
// The external time in milliseconds, unrounded (what getexttime truncates).
double exttime_get();
