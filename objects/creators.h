// creators.h: the creators of the built-in object names, one per entry of the object-creator's
// table. A creator that takes the whole argument list gets the name it was called with, the count
// and the atoms; a typed creator gets its converted arguments (absent optional longs and floats
// as 0, an absent optional symbol as the empty symbol). Each answers the new object or null.
#pragma once

#include "vek_types.h"

// Load, close and free notifiers; the console printer and error listener; buses and values.
void *loadbang_new();
void *closebang_new();
void *freebang_new();
void *print_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *error_new(t_atom_long listen);
void *send_new(t_symbol *name);
void *receive_new(t_symbol *name);
void *value_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *pvar_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *comlet_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *vtable_new(t_symbol *s, t_ptr_int argc, t_atom *argv);

// MIDI input and output: each parses its port argument and integers; tcin makes no object.
void *notein_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *polyin_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *ctlin_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *bendin_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *touchin_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *pgmin_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *midiin_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *sysexin_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *rtin_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *tcin_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *noteout_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *polyout_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *ctlout_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *bendout_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *touchout_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *pgmout_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *midiout_new(t_symbol *s, t_ptr_int argc, t_atom *argv);

// Operators, numbers and lists.
void *operator_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *int_new(t_atom_long value);
void *float_new(double value);
void *abs_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *accum_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *change_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *random_new(t_atom_long range, t_atom_long seed);
void *pack_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *unpack_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *trigger_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *bag_new(t_symbol *mode);

// Flow control, routing, keys, the menu bar and patcher access.
void *gate_new(t_atom_long outlets, t_atom_long open);
void *switch_new(t_atom_long inlets, t_atom_long open);
void *swap_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *bangbang_new(t_atom_long outlets);
void *grab_new(t_atom_long outlets, t_symbol *name);
void *stripnote_new();
void *select_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *route_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *messfilt_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *key_new();
void *keyup_new();
void *thispatcher_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
// The patcher utility objects: opened files, patcher control, window activation, pictures.
void *opened_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *pcontrol_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *active_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *picture_new(t_symbol *s, t_ptr_int argc, t_atom *argv);

// The MIDI formatter and parser, the sequencer and the score follower.
void *midiformat_new(t_atom_long channel);
void *midiparse_new();
void *seq_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *follow_new(t_symbol *s, t_ptr_int argc, t_atom *argv);

// The expression and condition objects.
void *exprobj_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
void *if_new(t_symbol *s, t_ptr_int argc, t_atom *argv);
