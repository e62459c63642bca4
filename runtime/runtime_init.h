// runtime_init.h: the object runtime's start-up and shutdown steps, the only runtime calls the
// start-up sequence makes. Its order: sysinfo_acquire, systhread_init, mess_init, utils_init,
// obex_init, charset_init, then among the storage steps msg_stack_init and proxy_init, then
// sched_init, sched_start and defer_init; symbols come before pools because the symbol tables'
// first records are heap blocks. Main thread only.
// Every runtime singleton lives until the process ends and is never destroyed, since threads
// may still run while exit destroys static objects: a global whose type has a destructor is
// made with new and held by reference; atomics, plain records and std::mutex (constant
// initialised, with nothing to destroy) stay plain globals, so that they are ready before any
// static initialiser runs.
#pragma once

#include "vek_connection.h" // globalsymbol_initclass, an exported step
#include "vek_systimer.h"   // sched_start, an exported step
#include "vek_types.h"

// Start-up step: stores the program's file name without its folder and its display name.
void sysinfo_acquire();
// Start-up step "systhread_init": records the main thread and makes the timer-thread mark.
// Runs once; later calls do nothing.
void systhread_init();

// Symbol tables; fills the common-symbol table last.
void mess_init();
// The two memory pools; interns "willfree".
void utils_init();
// The object system: class namespaces, registration tables and the core classes; 0 or -1.
t_errcode obex_init();
// Start-up step: registers "charset_converter" in "nobox" and makes the encoding symbols.
// Runs once; the family's functions run it themselves when start-up has not.
void charset_init();
// Start-up step "sched_init": makes the main scheduler and binds "##suspend##",
// "##_initialenable_##", "sched_start", "__takeover", "sched_midipacket_scheduler",
// "sched_disablequeue" and "clock_setowner", and registers the class "setclock". Runs once;
// later calls do nothing.
void sched_init();
// Start-up step "defer_init": empties the main queue and binds "qelem_setowner". Runs once;
// qelem_new runs it too.
void defer_init();

// Shutdown steps, in this order.
// Shutdown step: stops the scheduler timer and lets the MIDI layer save and stop its drivers.
void sched_shutdown();
// Shutdown step: runs and frees every quit task, the last installed first (the background
// workers end by theirs).
void quittask_runall();
// The background workers' quit task: refuses further tasks, asks each worker to finish the
// task it runs and waits for it to end; tasks still waiting are freed without running. Later
// calls do nothing.
void backgroundtask_shutdown();

// Start-up step "msg_stack_init": registers the message-stack classes, makes the thread table
// and binds "__MSG_STACK_CURRENT__" to msg_stack_getcurrent. Runs once.
void msg_stack_init();
// Start-up step "proxy_init": registers the proxy class and binds "__proxy_getinlet__" to
// proxy_getinlet.
void proxy_init();
