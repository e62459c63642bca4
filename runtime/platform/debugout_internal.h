// debugout_internal.h: the debugger output, where internal faults and mirrored console text go;
// standard error shows it when VEK_DEBUG_OUTPUT is set, and a listener (tests) may read all of it.
#pragma once

// Writes the text as it is.
void debugout_write(const char *text);
// Writes the text followed by a line end, in one piece.
void debugout_writeline(const char *text);

// Receives every piece written; called under the output's lock, so it must not write itself.
using debugout_listener = void (*)(void *arg, const char *text);
// Installs the listener (null removes it).
void debugout_setlistener(debugout_listener fn, void *arg);
