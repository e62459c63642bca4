// multigraph: nodes and edges kept with their sources and sinks, connections that would close a
// cycle refused, notifications to attached clients, and the graph classes' set-up.
#include "runtime/core/class_internal.h"
#include "vek_multigraph.h"

#include "runtime/containers/multigraph_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

struct Notices {
    t_symbol *add = gensym("add");
    t_symbol *remove = gensym("remove");
    t_symbol *connect = gensym("connect");
    t_symbol *disconnect = gensym("disconnect");
};

// A function-local static creates the symbols on first use, so no gensym call runs during static
// initialisation.
const Notices &notices() {
    static const Notices n;
    return n;
}

// Whether a node had incoming and outgoing edges before a change.
struct Before {
    bool in;
    bool out;
    // The counts must be read before the edge change, because graph_update can see only the state
    // after it.
    explicit Before(const t_multinode *n) : in(n->m_incount > 0), out(n->m_outcount > 0) {}
};

// Keeps the sources and sinks lists right after a node's edges changed.
void graph_update(t_multigraph *x, t_multinode *n, Before before) {
    // Only a count that crosses zero moves the node: a drop in m_incount from 1 to 0 appends it to
    // g_sources, while 2 to 1 changes nothing. That keeps an edge change from listing a node
    // twice.
    bool in = n->m_incount > 0, out = n->m_outcount > 0;
    if (before.in && !in) linklist_append(x->g_sources, n);
    if (!before.in && in) linklist_chuckobject(x->g_sources, n);
    if (before.out && !out) linklist_append(x->g_sinks, n);
    if (!before.out && out) linklist_chuckobject(x->g_sinks, n);
}

t_linklist *list_new(t_atom_long flags) {
    t_linklist *l = linklist_new();
    if (l) linklist_flags(l, flags);
    return l;
}

// The nodes are freed before the edges: each node takes its edges out of the other nodes'
// ports as it goes, and the edges, now loose, go last.
void graph_free(t_multigraph *x) {
    // Sources and sinks only borrow their nodes, so these lists go without touching the items. The
    // null checks serve graph_init, which frees a graph whose lists could not all be made.
    if (x->g_sources) linklist_chuck(x->g_sources);
    if (x->g_sinks) linklist_chuck(x->g_sinks);
    if (x->g_nodes) object_free(x->g_nodes);
    if (x->g_edges) object_free(x->g_edges);
}

t_multigraph *graph_init(t_multigraph *x, void *owner, t_atom_long flags) {
    x->g_flags = flags;
    x->g_owner = owner;
    // All four lists are tried before the check, so on failure graph_free finds each field either
    // a list or null. OBJ_FLAG_OBJ keeps a list from freeing its items; the two lists with flags 0
    // own theirs.
    x->g_nodes = list_new(0);
    x->g_edges = list_new(0);
    x->g_sources = list_new(OBJ_FLAG_OBJ);
    x->g_sinks = list_new(OBJ_FLAG_OBJ);
    if (x->g_nodes && x->g_edges && x->g_sources && x->g_sinks) return x;
    object_free(x);
    return nullptr;
}

// Constructor from a message: owner object and flags.
void *graph_new_message(t_symbol *, t_atom_long argc, t_atom *argv) {
    return multigraph_new(multigraph_argobj(argc, argv, 0), multigraph_arglong(argc, argv, 1));
}

t_class *graph_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k = class_new("graph", as_method(graph_new_message), as_method(graph_free),
                               sizeof(t_multigraph), nullptr, ATOM_LISTARGS, 0);
        if (k) class_register(gensym("nobox"), k);
        return k;
    });
}

bool graph_holds(t_multigraph *x, t_multinode *n) {
    return linklist_objptr2index(x->g_nodes, n) >= 0;
}

} // namespace

void multigraph_initclass() {
    graph_class();
    multinode_class();
    multiedge_class();
    multigraph_scheduler_class();
}

t_multigraph *multigraph_new(void *owner, t_atom_long flags) {
    auto *x = static_cast<t_multigraph *>(object_alloc(graph_class()));
    return x ? graph_init(x, owner, flags) : nullptr;
}

// Returns the new node count, or -1 for a null argument or a node already held. A node without
// edges goes into both g_sources and g_sinks, a connected one only where that side has no edges.
t_atom_long multigraph_add(t_multigraph *x, t_multinode *node) {
    if (!x || !node || graph_holds(x, node)) return -1;
    linklist_append(x->g_nodes, node);
    if (node->m_incount == 0) linklist_append(x->g_sources, node);
    if (node->m_outcount == 0) linklist_append(x->g_sinks, node);
    object_notify(x, notices().add, node);
    return linklist_getsize(x->g_nodes);
}

t_atom_long multigraph_remove(t_multigraph *x, t_multinode *node) {
    if (!x || !node || !graph_holds(x, node)) return -1;
    // Disconnecting comes first because it appends the node to g_sources and g_sinks as its last
    // edges go; both lists are cleared of it afterwards. The node is taken out, not freed, so
    // clients can still read it when notified.
    multigraph_disconnectnode(x, node);
    linklist_chuckobject(x->g_nodes, node);
    linklist_chuckobject(x->g_sources, node);
    linklist_chuckobject(x->g_sinks, node);
    object_notify(x, notices().remove, node);
    return linklist_getsize(x->g_nodes);
}

t_errcode multigraph_connect(t_multigraph *x, t_multinode *src, t_atom_long outlet,
                             t_multinode *dst, t_atom_long inlet, void *data, t_atom_long flags) {
    if (!x || !src || !dst) return VEK_ERR_GENERIC;
    // With A feeding B and B feeding C, joining C to A is refused because A already reaches C.
    // Only a path from dst back to src could be closed by the new edge.
    if (src == dst || multinode_hasdescendant(dst, src)) return VEK_ERR_GENERIC;
    return multigraph_connect_relaxed(x, src, outlet, dst, inlet, data, flags);
}

t_errcode multigraph_connect_relaxed(t_multigraph *x, t_multinode *src, t_atom_long outlet,
                                     t_multinode *dst, t_atom_long inlet, void *data,
                                     t_atom_long flags) {
    if (!x || !src || !dst) return VEK_ERR_GENERIC;
    Before src_before(src), dst_before(dst);
    t_multiedge *e = multinode_connect(src, outlet, dst, inlet, data, flags);
    if (!e) return VEK_ERR_GENERIC;
    linklist_append(x->g_edges, e);
    graph_update(x, src, src_before);
    // An edge from a node to itself changes both counts of that one node, and the first update has
    // handled both sides.
    if (dst != src) graph_update(x, dst, dst_before);
    object_notify(x, notices().connect, e);
    return VEK_ERR_NONE;
}

t_errcode multigraph_disconnect(t_multigraph *x, t_multinode *src, t_atom_long outlet,
                                t_multinode *dst, t_atom_long inlet) {
    if (!x || !src || !dst) return VEK_ERR_GENERIC;
    Before src_before(src), dst_before(dst);
    t_multiedge *e = multinode_disconnect(src, outlet, dst, inlet);
    if (!e) return VEK_ERR_GENERIC;
    // The edge has left its ports but still carries its ends, so clients can read them here. It
    // must leave g_edges before object_free, or the list would hold a freed edge.
    object_notify(x, notices().disconnect, e);
    linklist_chuckobject(x->g_edges, e);
    object_free(e);
    graph_update(x, src, src_before);
    if (dst != src) graph_update(x, dst, dst_before);
    return VEK_ERR_NONE;
}

t_errcode multigraph_disconnectnode(t_multigraph *x, t_multinode *node) {
    if (!x || !node) return VEK_ERR_NONE;
    // multinode_edges returns a copy, so freeing edges does not upset the loop. The second copy is
    // taken after this loop, so an edge from the node to itself, freed here, is not met again.
    for (t_multiedge *e : multinode_edges(node, true))
        multigraph_disconnect(x, e->e_src, e->e_outlet, node, e->e_inlet);
    for (t_multiedge *e : multinode_edges(node, false))
        multigraph_disconnect(x, node, e->e_outlet, e->e_dst, e->e_inlet);
    return VEK_ERR_NONE;
}

t_linklist *multigraph_dependency_chain(t_multigraph *x, t_multinode **cycle) {
    if (cycle) *cycle = nullptr;
    if (!x) return nullptr;
    // From every sink, then from the nodes no sink is fed by: only a cycle keeps a node from
    // reaching a sink.
    std::vector<t_multinode *> starts;
    for (t_linklist_node *p = x->g_sinks->l_head; p; p = p->n_next)
        starts.push_back(static_cast<t_multinode *>(p->n_item));
    // Nodes already reached from a sink are passed over by the chain builder, so listing them
    // again adds nothing.
    for (t_linklist_node *p = x->g_nodes->l_head; p; p = p->n_next)
        starts.push_back(static_cast<t_multinode *>(p->n_item));
    return multigraph_chain(starts, cycle);
}
