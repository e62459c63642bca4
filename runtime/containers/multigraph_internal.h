// multigraph_internal.h: the graph classes' set-up and what the graph, node and scheduler files
// share: the edges of a node and the dependency chain from a set of starting nodes.
#pragma once

#include <vector>

#include "vek_multigraph.h"

// Builds and registers "graph", "multinode", "multiedge" and "multigraph_scheduler" once; run
// by obex_init and on first use.
void multigraph_initclass();
t_class *multinode_class();
t_class *multiedge_class();
t_class *multigraph_scheduler_class();

// The constructors' arguments from a message: a long (0 when absent), an object (null).
t_atom_long multigraph_arglong(t_atom_long argc, t_atom *argv, t_atom_long i);
void *multigraph_argobj(t_atom_long argc, t_atom *argv, t_atom_long i);
// Frees data by a node's or an edge's free mode.
void multigraph_freedata(void *data, t_atom_long flags);
// The edges of every input (upstream) or output port of the node, port by port in list order.
std::vector<t_multiedge *> multinode_edges(t_multinode *x, bool upstream);
// The starting nodes and all that feed them, each after its feeders, in a new list that never
// frees its items; null on a cycle, with a node of the cycle in *cycle (when not null).
t_linklist *multigraph_chain(const std::vector<t_multinode *> &starts, t_multinode **cycle);
