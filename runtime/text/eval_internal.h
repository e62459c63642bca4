// message evaluation: sends atom lists and packed message buffers as messages to their receivers.
#pragma once

#include "vek_binbuf.h"

// Evaluates count atoms; argv holds argc + 1 atoms, element 0 being "$0". The result of the last
// message sent, or null.
void *atoms_eval(const t_atom *atoms, t_atom_long count, t_atom_long argc, const t_atom *argv,
                 t_object *receiver);
// Evaluates the buffer's storage with a scratch array of 4096 atoms on the stack.
void *binbuf_evalraw(t_atom_long argc, const t_atom *argv, t_object *receiver, t_binbuf *b);
// As binbuf_evalraw with the caller's scratch array of scratchsize atoms.
void *binbuf_evalraw_scratch(t_atom_long argc, const t_atom *argv, t_object *receiver, t_binbuf *b,
                             t_atom *scratch, t_atom_long scratchsize);
