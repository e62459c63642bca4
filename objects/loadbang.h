// loadbang.h: the loadbang queue, which holds back the loadbangs of patchers made while loading is
// under way and sends them, oldest first, when it ends; and the walk that loadbangs a patcher.
#pragma once

#include "vek_types.h"

// Sends "loadbang" and then "clean" to every sub-patcher of the patcher, inner ones first, then
// to the patcher.
void loadbang_patcher(t_object *patcher);
// Sends the queued patchers "loadbang" and "clean", in the order they were queued, and empties
// the queue; patchers queued meanwhile start a new queue.
void loadbang_dequeue();
// Empties the queue, unless it is being dequeued.
void loadbang_clearqueue();
// True while loadbang_dequeue runs.
bool loadbang_dequeuerunning();
// The head of the loadbang queue (the patcher queued last, followed through "getnextloadbang"),
// or null.
t_object *loadbang_queuehead();
// Makes the patcher, already linked to the old head, the head of the loadbang queue.
void loadbang_setqueuehead(t_object *patcher);
// Unlinks the patcher from the queue and from a dequeue under way (called when it is freed).
void loadbang_removepatcher(t_object *patcher);
// Replaces the query of whether Ctrl and Shift are both held (the keyboard's by default; null
// restores it).
void loadbang_setheldkeys(bool (*held)());

VEK_BEGIN_C
// Queues the patcher for the next dequeue; a patcher already queued stays where it is.
VEK_EXPORT void loadbang_queueobject(t_object *patcher);
VEK_END_C
