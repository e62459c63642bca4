// message buffers, for the host: recognising and evaluating a loaded document.
#pragma once

#include "vek_binbuf.h"

// True when the first atom is one of the symbols "vek", "#N", "new" or "table".
bool binbuf_isdocument(t_binbuf *x);
// Evaluates a loaded file: null for a table, else the messages with argv (argc + 1 atoms, element
// 0 being $0) and no first receiver; the last result.
void *binbuf_evalfile(t_binbuf *x, t_atom_long argc, t_atom *argv);
// Fills padded[0..9]: a long from a counter that starts at 1000 and grows by one per call, up to
// nine of the atoms, then longs 0.
void argpad(t_atom_long argc, const t_atom *argv, t_atom *padded);
