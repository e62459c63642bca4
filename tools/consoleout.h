// consoleout.h: console rows written to standard error by a writer thread, so that a poster or
// the drain never waits for the stream.
#pragma once

#include "vek_types.h"

// The label standard error shows before a text of the kind ("error: ", "warning: ", "bug: ",
// nothing for a post).
const char *consoleout_kindlabel(t_atom_long kind);
// Queues the line label + text + "\n" for the writer.
void consoleout_write(const char *label, const char *text);
