// idle_internal.h: the idle pass, the event timer that drives it and the "vekapplication" object
// with its nested run loops.
#pragma once

#include "vek_types.h"

// One idle pass (main thread); a pass started inside another returns at once.
void main_idle();
// Idle passes begun so far (refused nested ones not counted).
t_atom_ulong idle_passcount();

// The idle pass asks the message debugger whether it holds execution and ends its nested loop
// through these (null: the debugger's own); tests stand in for the debugger.
using t_debuggerhold = bool (*)();
using t_debuggerexit = void (*)();
void idle_setdebuggerhooks(t_debuggerhold held, t_debuggerexit exitloop);

// Hands the event message to the main thread's message loop; the loop calls eventtimer_handle.
using t_eventposter = void (*)();
void eventtimer_setposter(t_eventposter poster);
// Starts (or restarts) the event timer with the application object's "eventinterval" (at least
// 1 ms); stops it.
void eventtimer_start();
void eventtimer_stop();
// The period of the running event timer in ms, 0 when stopped.
unsigned eventtimer_period();
// The timer's decision at one tick (any thread): posts the event message unless one is pending
// or at most 1 ms has passed since the last idle pass of an event message ended.
void eventtimer_tick();
// On the main thread, for each event message: one idle pass, then the pass's end is noted.
void eventtimer_handle();
// Event messages posted and not yet handled (0 or 1).
t_atom_long eventtimer_pending();
// When the timer is next needed, in ms of systimer_rawms: when the earliest work of a pass is
// due (queue elements, the system queue's next service, the auxiliary scheduler's and, with
// overdrive off, the main scheduler's first clock, the debugger's timed pause), and not within
// 1 ms of the last pass; infinity while a message is pending (its pass's end wakes the timer),
// without a poster, or with nothing due. Until then the timer rests.
double eventtimer_nextdue();
// When the last event-message pass ended, in ms of systimer_rawms.
double eventtimer_lastend();

// The class "vekapplication" and its one object bound to "vekapplication"; runs once.
void vekapplication_init();
// One slice of a nested run loop (about 10 ms of the toolkit's dispatch loop; tests and
// programs without the toolkit serve one queue element). Returns false when the application
// quits.
using t_dispatchslice = bool (*)();
void vekapplication_setdispatch(t_dispatchslice slice);
// Ends the application: the toolkit's quit when a toolkit application runs.
using t_applicationquit = void (*)();
void vekapplication_setquit(t_applicationquit quit);
// The nesting depth of run loops.
t_atom_long vekapplication_depth();
// "quit" with its 16-bit flag.
void vekapplication_quitflag(t_atom_long flag);
