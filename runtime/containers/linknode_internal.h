// linknode_internal.h: the nodes of the lists, 32-byte pieces with no header of their own.
#pragma once

#include "vek_linklist.h"

// A node whose fields the caller sets, or null when no memory is left; from any thread. Free it
// with linknode_free, never with sysmem_freeptr.
t_linklist_node *linknode_new();
// Gives back a node of linknode_new for reuse (null is ignored); from any thread. A second free
// of a node is refused with a message to the debugger output.
void linknode_free(t_linklist_node *node);

// The carved nodes: handed out and not given back, waiting on the free list for reuse, and the
// chunks cut so far (kept for the life of the process).
struct LinknodeCounts {
    t_ptr_int inuse;
    t_ptr_int spare;
    t_ptr_int chunks;
};
LinknodeCounts linknode_counts();
