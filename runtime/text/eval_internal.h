// message evaluation: sends atom lists and packed message buffers as messages to their receivers.
#pragma once

#include "runtime/host/eval.h"
#include "vek_binbuf.h"

// Evaluates the buffer's storage with a scratch array of 4096 atoms.
void *binbuf_evalraw(t_atom_long argc, const t_atom *argv, t_object *receiver, t_binbuf *b);
// As binbuf_evalraw with a scratch array of scratchsize atoms: a message longer than that is
// dropped with "Message stack overflow". Messages of up to 256 atoms are collected on the stack;
// only a longer one takes a block from the heap, freed before the return.
void *binbuf_evalraw_scratch(t_atom_long argc, const t_atom *argv, t_object *receiver, t_binbuf *b,
                             t_atom_long scratchsize);
