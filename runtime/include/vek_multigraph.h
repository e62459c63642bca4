/* vek_multigraph.h: directed graphs of nodes with numbered input and output ports joined by
   edges, kept free of cycles, with dependency chains and a scheduler that hands ready nodes to
   parallel workers.
   Threads: graph, node and edge calls on one thread at a time (the main thread for patchers);
   the scheduler's acquire and release from any number of workers at once. */
#ifndef VEK_MULTIGRAPH_H
#define VEK_MULTIGRAPH_H

#include "vek_types.h"
#include "vek_critical.h"
#include "vek_linklist.h"
#include "vek_sysparallel.h"
#include "vek_systhread.h"

VEK_BEGIN_C

/* Free modes of a node's or an edge's data: never (0x1, 0x2), sysmem_freeptr (0x4), else
   object_free. */
enum { MULTIGRAPH_DATA_OBJ = 0x1, MULTIGRAPH_DATA_REF = 0x2, MULTIGRAPH_DATA_FREEPTR = 0x4 };

/* Walk flags of multinode_iterfun. */
enum {
    MULTINODE_ITER_UPSTREAM = 0x1, /* along incoming edges (else outgoing) */
    MULTINODE_ITER_EDGES = 0x2,    /* call with each edge instead of the node it leads to */
    MULTINODE_ITER_DATA = 0x4,     /* call with the node's data instead of the node */
    MULTINODE_ITER_ONCE = 0x8,     /* visit each node once */
    MULTINODE_ITER_BREAK = 0x10,   /* a nonzero result ends the walk of the node's other edges */
    MULTINODE_ITER_DIRECT = 0x20,  /* only the direct neighbours */
    MULTINODE_ITER_SELF = 0x40     /* call with the start node first (not with 0x2) */
};

/* A node (class "multinode"); free it with object_free once it is out of every graph. */
typedef struct multinode {
    t_object m_ob;
    t_atom_long m_flags; /* MULTIGRAPH_DATA_ free mode of m_data */
    void *m_data;
    t_atom_long m_numinputs;
    t_linklist **m_inputs; /* per input port, its incoming edges */
    t_atom_long m_incount; /* incoming edges over all ports */
    t_atom_long m_numoutputs;
    t_linklist **m_outputs;
    t_atom_long m_outcount;
    t_atom_long m_inputsdone; /* the scheduler's count of finished sources in this run */
} t_multinode;

/* An edge from an output of one node to an input of another (class "multiedge"). */
typedef struct multiedge {
    t_object e_ob;
    t_atom_long e_flags; /* MULTIGRAPH_DATA_ free mode of e_data */
    void *e_data;
    t_multinode *e_src; /* both null once a node of the edge has been freed */
    t_atom_long e_outlet;
    t_multinode *e_dst;
    t_atom_long e_inlet;
} t_multiedge;

/* A graph (class "graph", namespace "nobox"); its attached clients are notified "add",
   "remove", "connect" and "disconnect". Freeing it frees its nodes and edges. */
typedef struct multigraph {
    t_object g_ob;
    t_atom_long g_flags;
    void *g_owner;
    t_linklist *g_nodes;
    t_linklist *g_edges;
    t_linklist *g_sources; /* nodes without incoming edges */
    t_linklist *g_sinks;   /* nodes without outgoing edges */
} t_multigraph;

/* Hands a graph's nodes out in dependency order (class "multigraph_scheduler"). */
typedef struct multigraph_scheduler {
    t_object s_ob;
    t_critical s_lock;
    t_systhread_cond s_cond;
    t_multigraph *s_graph;
    t_linklist *s_pending; /* nodes still to run, in dependency order */
    t_linklist *s_done;    /* nodes handed out in this run, in that order */
    t_atom_long s_active;  /* workers not waiting */
    t_atom_long s_ready;   /* nodes ready and not handed out; -1 once the run is over */
} t_multigraph_scheduler;

/* Called by a parallel iteration for each node, on the worker that acquired it. */
typedef void (*t_multigraph_nodefn)(t_sysparallel_worker *worker, t_multinode *node, void *data);

/* A parallel iteration over a scheduler's nodes; free it with
   multigraph_parallel_iterator_free. */
typedef struct multigraph_parallel_iterator {
    t_sysparallel_task *i_task;
    t_multigraph_scheduler *i_scheduler;
    void *i_data; /* the client's data, or the iterator itself */
    t_multigraph_nodefn i_fn;
} t_multigraph_parallel_iterator;

/* Called by multinode_iterfun with a node, its data or an edge. */
typedef t_atom_long (*t_multinode_iterfn)(void *item, void *data);

/* A node with one empty edge list per port (negative counts are 0), or null. */
VEK_EXPORT t_multinode *multinode_new(t_atom_long numinputs, t_atom_long numoutputs, void *data,
                                      t_atom_long flags);
/* Replaces the port arrays: kept ports keep their edges, new ports start empty; the edges of
   dropped ports are left as they are (disconnect them first). */
VEK_EXPORT void multinode_resizeio(t_multinode *x, t_atom_long numinputs, t_atom_long numoutputs);
/* Makes an edge (multiedge_new) and counts it in both nodes; the edge (owned by the caller or
   the graph), or null. */
VEK_EXPORT t_multiedge *multinode_connect(t_multinode *src, t_atom_long outlet, t_multinode *dst,
                                          t_atom_long inlet, void *data, t_atom_long flags);
/* An edge in the source's output list and the destination's input list, or null when a node is
   null or a port does not exist. */
VEK_EXPORT t_multiedge *multiedge_new(t_multinode *src, t_atom_long outlet, t_multinode *dst,
                                      t_atom_long inlet, void *data, t_atom_long flags);
/* Takes the edge with these four values out of both nodes and uncounts it; the edge (not
   freed), or null when there is none. */
VEK_EXPORT t_multiedge *multinode_disconnect(t_multinode *src, t_atom_long outlet, t_multinode *dst,
                                             t_atom_long inlet);
/* Takes the edge out of its nodes' port lists, skipping the side of node (may be null). */
VEK_EXPORT void multiedge_disconnect(t_multiedge *x, t_multinode *node);
/* Walks the graph from the node by the MULTINODE_ITER_ flags calling fn; 0. A walk never follows
   an edge back onto its own path, so cycles end it. */
VEK_EXPORT t_atom_long multinode_iterfun(t_multinode *x, t_atom_long flags, t_multinode_iterfn fn,
                                         void *data);
/* 1 when other is reachable from x along outgoing edges, else 0. */
VEK_EXPORT t_atom_long multinode_hasdescendant(t_multinode *x, t_multinode *other);
/* The node and every node that feeds it, each after its feeders, in a new list (chuck it), or
   null on a cycle, with a node of the cycle in *cycle when cycle is not null. */
VEK_EXPORT t_linklist *multinode_dependency_chain(t_multinode *x, t_multinode **cycle);

/* A graph with empty lists, or null. */
VEK_EXPORT t_multigraph *multigraph_new(void *owner, t_atom_long flags);
/* Adds the node (owned by the graph from now on); the number of nodes, or -1. */
VEK_EXPORT t_atom_long multigraph_add(t_multigraph *x, t_multinode *node);
/* Disconnects and removes the node (not freed, the caller's again); the nodes left, or -1. */
VEK_EXPORT t_atom_long multigraph_remove(t_multigraph *x, t_multinode *node);
/* Connects unless the edge would close a cycle (the source reachable from the destination,
   or the same node): 0, or -1. */
VEK_EXPORT t_errcode multigraph_connect(t_multigraph *x, t_multinode *src, t_atom_long outlet,
                                        t_multinode *dst, t_atom_long inlet, void *data,
                                        t_atom_long flags);
/* Connects without the cycle test: 0, or -1 when the edge cannot be made. */
VEK_EXPORT t_errcode multigraph_connect_relaxed(t_multigraph *x, t_multinode *src,
                                                t_atom_long outlet, t_multinode *dst,
                                                t_atom_long inlet, void *data, t_atom_long flags);
/* Removes and frees the matching edge: 0, or -1 (nothing notified) when there is none. */
VEK_EXPORT t_errcode multigraph_disconnect(t_multigraph *x, t_multinode *src, t_atom_long outlet,
                                           t_multinode *dst, t_atom_long inlet);
/* Disconnects every edge of the node; 0. */
VEK_EXPORT t_errcode multigraph_disconnectnode(t_multigraph *x, t_multinode *node);
/* The whole graph in dependency order in a new list (chuck it), or null on a cycle with a node
   of the cycle in *cycle. */
VEK_EXPORT t_linklist *multigraph_dependency_chain(t_multigraph *x, t_multinode **cycle);

/* A scheduler over the graph's dependency chain, or null. Free it with object_free. */
VEK_EXPORT t_multigraph_scheduler *multigraph_scheduler_new(t_multigraph *graph);
/* The next ready node, waiting until one is ready; null once the run is over. */
VEK_EXPORT t_multinode *multigraph_scheduler_acquire(t_multigraph_scheduler *x);
/* Marks the node finished; how many nodes it made ready. */
VEK_EXPORT t_atom_long multigraph_scheduler_release(t_multigraph_scheduler *x, t_multinode *node);
/* Prepares the next run. */
VEK_EXPORT void multigraph_scheduler_complete(t_multigraph_scheduler *x);

/* An iteration calling fn(worker, node, data) on count workers (0 or less: one per processor,
   at most 64) with the task's priority flags, or null. */
VEK_EXPORT t_multigraph_parallel_iterator *
multigraph_parallel_iterator_new(t_multigraph_scheduler *scheduler, void *data,
                                 t_multigraph_nodefn fn, t_atom_long count, t_atom_long priority);
/* Replace the scheduler / the data; the value set. */
VEK_EXPORT t_multigraph_scheduler *
multigraph_parallel_iterator_scheduler(t_multigraph_parallel_iterator *x,
                                       t_multigraph_scheduler *scheduler);
VEK_EXPORT void *multigraph_parallel_iterator_data(t_multigraph_parallel_iterator *x, void *data);
/* Runs every worker until the scheduler's run is over (at once when nothing is left); 0, or -1
   when the pool is busy. */
VEK_EXPORT t_errcode multigraph_parallel_iterator_execute(t_multigraph_parallel_iterator *x);
/* A worker's loop: acquire, call, release, until no node is left. */
VEK_EXPORT void multigraph_parallel_iterator_workerproc(t_sysparallel_worker *worker);
VEK_EXPORT void multigraph_parallel_iterator_free(t_multigraph_parallel_iterator *x);

VEK_END_C

#endif
