// msgstack_internal.h: the message-stack monitor as the send functions see it: what they tell it,
// and its switches they read. While no monitor exists the switches stay off and the calls do
// nothing.
#pragma once

#include "vek_inout.h"

struct t_msg_stack;

// The monitor's debugging switch, kept in the send path's flag word so that a send reads it
// with the stop tests in one load.
bool msg_stack_debugging();
void msg_stack_setdebugging(bool on);
// The monitor's other switches.
bool msg_stack_aborting(); // the application quit during a pause: sends unwind
bool msg_stack_inloop();   // the nested event loop of a pause runs: sends are suppressed
void msg_stack_clearabort();

// The calling thread's message stack, or null.
t_msg_stack *msg_stack_getcurrent();
// Pushes a record of the message leaving the outlet.
void msg_stack_pushmessage(t_atom *argv, t_atom_long argc, t_msg_stack *stack, t_outlet *outlet,
                           t_symbol *selector);
// Notes the connection the top message enters (may pause at a breakpoint).
void msg_stack_enterconnection(t_msg_stack *stack, t_dll *connection);
void msg_stack_popmessage(t_msg_stack *stack);
// Pops every record.
void msg_stack_clear(t_msg_stack *stack);
// The sender of the top record, or null.
t_object *msg_stack_topsender(t_msg_stack *stack);
