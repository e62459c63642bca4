// loadbang.h: the loadbang queue of the built-in loadbang objects, which the patcher loader
// drives.
#pragma once

#include "vek_types.h"

// Sends "loadbang" to every sub-patcher of the patcher and then to the patcher.
void loadbang_patcher(t_object *patcher);
// Runs the queued loadbangs.
void loadbang_dequeue();
// Empties the queue.
void loadbang_clearqueue();
// True while loadbang_dequeue runs.
bool loadbang_dequeuerunning();
// The head of the loadbang queue (a patcher, followed through "getnextloadbang"), or null.
t_object *loadbang_queuehead();
// Makes the patcher the head of the loadbang queue.
void loadbang_setqueuehead(t_object *patcher);
// Unlinks the patcher from the queue (called early when a patcher is freed).
void loadbang_removepatcher(t_object *patcher);
