// message-stack monitor, for the host: the monitor's switches and the debugger's commands while
// paused.
#pragma once

#include "vek_types.h"

// The debugging switch (tracing), kept in the send path's flag word so that a send reads it with
// the stop tests in one load; set and cleared by the watchpoints.
bool msg_stack_debugging();
void msg_stack_setdebugging(bool on);
// The monitor's switches.
bool msg_stack_aborting(); // the application quit during a pause: sends unwind
bool msg_stack_inloop();   // the nested event loop of a pause runs: sends are suppressed
bool msg_stack_paused();   // from a pause until continue: every connection pauses (stepping)
void msg_stack_clearabort();
// 1 when o is the sender of the bottom record or the receiver of any record of this thread's
// message stack (a stack without records uses nothing).
t_atom_long msg_stack_isinuse(t_object *o);
// The debugger's commands while paused: continue (run on, switching debugging off once the
// stack empties) and step (end this pause only).
void msg_stack_continue();
void msg_stack_exitdebugloop();
