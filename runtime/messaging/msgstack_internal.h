// msgstack_internal.h: the message-stack monitor, the runtime side of the patcher debugger:
// the per-thread stacks of messages in progress that the send functions push and pop while
// debugging is on, the pause at breakpoints and while stepping, and the debugger's switches.
#pragma once

#include "runtime/host/msgstack.h"
#include "runtime/runtime_init.h"
#include "vek_critical.h"
#include "vek_inout.h"

// A record of one message in progress (class "msg_stack_node", namespace "nobox").
struct t_msg_stack_node {
    t_object n_ob;
    t_msg_stack_node *n_prev; // towards the bottom
    t_msg_stack_node *n_next; // towards the top
    t_symbol *n_selector;
    t_atom_long n_argc;   // at most kMsgStackAtomsMax
    t_atom *n_argv;       // a copy of the atoms
    t_object *n_sender;   // the owner of the sending outlet
    t_object *n_receiver; // set when the message enters a connection; an inlet's owner
    t_atom_long n_outlet; // the sending outlet's position
    t_atom_long n_inlet;  // always 0
    t_atom_long n_reserved;
    t_atom_long n_watchpoint; // the "id" of the watchpoint on the cord, 0 until one is found
};

// One thread's stack (class "msg_stack", namespace "nobox"); its methods, for code only:
// "getstackbase", "getstacktop", "addclient", "removeclient".
struct t_msg_stack {
    t_object s_ob;
    t_atom_long s_thread;
    t_atom_long s_clients;
    t_msg_stack_node *s_bottom;
    t_msg_stack_node *s_top;
    t_atom_long s_stats1; // reserved for statistics, never filled
    t_atom_long s_stats2;
    t_object *s_statslist;
    t_critical s_lock;
};

// The atoms a record keeps of a message; more are cut.
constexpr t_atom_long kMsgStackAtomsMax = 256;

// The calling thread's stack, made and registered in "stack" on first use; null without memory.
t_msg_stack *msg_stack_getcurrent();
// Pushes a record of the message leaving the outlet: sender its owner, its position.
void msg_stack_pushmessage(t_atom *argv, t_atom_long argc, t_msg_stack *stack, t_outlet *outlet,
                           t_symbol *selector);
// Notes the receiver of the connection the top message enters, and pauses at a breakpoint
// (unless a continue was asked for) or while stepping.
void msg_stack_enterconnection(t_msg_stack *stack, t_dll *connection);
// Pops the top record; once the stack is empty ends a continued run.
void msg_stack_popmessage(t_msg_stack *stack);
// Pops every record.
void msg_stack_clear(t_msg_stack *stack);
// The sender of the top record, or null.
t_object *msg_stack_topsender(t_msg_stack *stack);
// The list operations, under the stack's lock.
void msg_stack_pushnode(t_msg_stack *stack, t_msg_stack_node *node);
t_msg_stack_node *msg_stack_popnode(t_msg_stack *stack);
t_msg_stack_node *msg_stack_top(t_msg_stack *stack);
// 1 when debugging is on and the calling thread's stack holds a record.
t_atom_long msg_stack_isdebugging();
