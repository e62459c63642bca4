// patcherview_init.h: the patcher view's start-up step, run once by the start-up sequence of a
// program that shows windows.
#pragma once

// Registers the class "patcherview" in "nobox" once; the first call starts the toolkit's user
// interface for the program (typeface, look and feel, tooltip window, event contexts) and
// installs the quit task that takes it down.
void patcherview_initclass();
