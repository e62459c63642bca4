// multigraph nodes and edges: ports of edge lists, connecting and disconnecting, walks along
// the edges, and dependency chains.
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "runtime/containers/multigraph_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Null means no ports, either because count is 0 or less or because memory ran out; callers then
// set their own count to 0. The lists only borrow their edges.
t_linklist **ports_new(t_atom_long count) {
    if (count <= 0) return nullptr;
    auto *ports = static_cast<t_linklist **>(
        sysmem_newptrclear(static_cast<t_ptr_int>(count * sizeof(t_linklist *))));
    if (!ports) return nullptr;
    for (t_atom_long i = 0; i < count; ++i) {
        ports[i] = linklist_new();
        linklist_flags(ports[i], OBJ_FLAG_OBJ);
    }
    return ports;
}

void ports_free(t_linklist **ports, t_atom_long count) {
    if (!ports) return;
    for (t_atom_long i = 0; i < count; ++i)
        if (ports[i]) linklist_chuck(ports[i]);
    sysmem_freeptr(ports);
}

// Ports first..count-1 of the old array carried into a new one of count ports.
t_linklist **ports_resize(t_linklist **old, t_atom_long oldcount, t_atom_long count) {
    count = std::max<t_atom_long>(count, 0);
    t_linklist **ports = ports_new(count);
    for (t_atom_long i = 0; i < std::min(oldcount, count) && ports; ++i) {
        // A kept port moves over as a whole list, edges included, and its old slot is nulled so
        // that ports_free does not free a list now in use. Growing from 2 to 3 reuses lists 0 and
        // 1 and leaves the new list 2 empty.
        linklist_chuck(ports[i]);
        ports[i] = old[i];
        old[i] = nullptr;
    }
    ports_free(old, oldcount);
    return ports;
}

t_linklist *port_of(t_linklist **ports, t_atom_long count, t_atom_long index) {
    return ports && index >= 0 && index < count ? ports[index] : nullptr;
}

t_linklist *edge_outport(const t_multiedge *e) {
    t_multinode *n = e->e_src;
    return n ? port_of(n->m_outputs, n->m_numoutputs, e->e_outlet) : nullptr;
}

t_linklist *edge_inport(const t_multiedge *e) {
    t_multinode *n = e->e_dst;
    return n ? port_of(n->m_inputs, n->m_numinputs, e->e_inlet) : nullptr;
}

// A node going away takes its edges out of the other nodes' ports, so that no list holds an
// edge that leads to freed memory; the edges are left loose, leading nowhere.
void multinode_detach(t_multinode *x) {
    // The edges come as a copy, so the ports may shrink during the loop. linklist_chuckobject
    // returns 0 when it found the edge, and only then is the neighbour's count lowered. Clearing
    // both ends keeps a later multiedge_free from following them.
    for (t_multiedge *e : multinode_edges(x, true)) {
        t_linklist *port = edge_outport(e);
        if (port && linklist_chuckobject(port, e) == 0) e->e_src->m_outcount--;
        e->e_src = e->e_dst = nullptr;
    }
    for (t_multiedge *e : multinode_edges(x, false)) {
        t_linklist *port = edge_inport(e);
        if (port && linklist_chuckobject(port, e) == 0) e->e_dst->m_incount--;
        e->e_src = e->e_dst = nullptr;
    }
}

void multinode_free(t_multinode *x) {
    // Detaching reads the ports, so it must run before they are freed.
    multinode_detach(x);
    ports_free(x->m_inputs, x->m_numinputs);
    ports_free(x->m_outputs, x->m_numoutputs);
    multigraph_freedata(x->m_data, x->m_flags);
}

// An edge freed while still in its nodes' ports leaves them first.
void multiedge_free(t_multiedge *x) {
    // After multinode_disconnect the edge still names its ends but is in neither port, so the
    // chuck does not return 0 and the counts, already lowered there, stay as they are.
    t_linklist *out = edge_outport(x);
    if (out && linklist_chuckobject(out, x) == 0) x->e_src->m_outcount--;
    t_linklist *in = edge_inport(x);
    if (in && linklist_chuckobject(in, x) == 0) x->e_dst->m_incount--;
    multigraph_freedata(x->e_data, x->e_flags);
}

// Constructor from a message: input count, output count, data object and flags.
void *multinode_new_message(t_symbol *, t_atom_long argc, t_atom *argv) {
    return multinode_new(multigraph_arglong(argc, argv, 0), multigraph_arglong(argc, argv, 1),
                         multigraph_argobj(argc, argv, 2), multigraph_arglong(argc, argv, 3));
}

// Constructor from a message: an edge belongs between nodes, so a message makes a loose one.
void *multiedge_new_message(t_symbol *, t_atom_long, t_atom *) {
    return object_alloc(multiedge_class());
}

// Without MULTINODE_ITER_ONCE a node is met once per path: with A feeding B and C, and both
// feeding D, a walk from A calls fn for B, D, C, D. With the flag the second D is left out.
struct Walk {
    t_atom_long flags;
    t_multinode_iterfn fn;
    void *data;
    std::unordered_set<t_multinode *> visited; // with MULTINODE_ITER_ONCE
    std::unordered_set<t_multinode *> onpath;  // the nodes being walked, to end cycles

    bool has(t_atom_long bit) const { return (flags & bit) != 0; }
    t_multinode *across(const t_multiedge *e) const {
        return has(MULTINODE_ITER_UPSTREAM) ? e->e_src : e->e_dst;
    }
    t_atom_long call(t_multiedge *e, t_multinode *n) const {
        // MULTINODE_ITER_EDGES wins over MULTINODE_ITER_DATA. An edge is reported only when admits
        // lets its far node in, so with MULTINODE_ITER_ONCE a second edge into the same node is
        // not.
        if (has(MULTINODE_ITER_EDGES)) return fn(e, data);
        return fn(has(MULTINODE_ITER_DATA) ? n->m_data : n, data);
    }
    // Whether the walk goes on to the node across an edge.
    bool admits(t_multinode *n) {
        if (!n) return false;
        // The insertion both tests and marks. The start is not marked beforehand, so a cycle
        // leading back to it reports it once.
        if (has(MULTINODE_ITER_ONCE)) return visited.insert(n).second;
        return !onpath.count(n);
    }
    void from(t_multinode *node);
};

// A node being walked, with a copy of its edges and the index of the next to follow. fn must not
// free an edge still waiting in a frame.
struct WalkFrame {
    t_multinode *node;
    std::vector<t_multiedge *> edges;
    size_t next = 0;
};

// Depth first without recursion, so that long chains cannot exhaust the stack.
void Walk::from(t_multinode *start) {
    std::vector<WalkFrame> stack;
    stack.push_back({start, multinode_edges(start, has(MULTINODE_ITER_UPSTREAM))});
    onpath.insert(start);
    while (!stack.empty()) {
        // This reference may dangle once push_back moves the frames, so f is not used after a
        // push.
        WalkFrame &f = stack.back();
        if (f.next >= f.edges.size()) {
            onpath.erase(f.node);
            stack.pop_back();
            continue;
        }
        t_multiedge *e = f.edges[f.next++];
        t_multinode *n = across(e);
        if (!admits(n)) continue;
        t_atom_long result = call(e, n);
        if (has(MULTINODE_ITER_BREAK) && result) {
            // A nonzero result ends only this node's remaining edges; the walk goes on in the
            // frames below. A callback that wants to stop everything has to keep returning
            // nonzero.
            f.next = f.edges.size();
            continue;
        }
        if (has(MULTINODE_ITER_DIRECT)) continue;
        onpath.insert(n);
        stack.push_back({n, multinode_edges(n, has(MULTINODE_ITER_UPSTREAM))});
    }
}

struct Descendant {
    t_multinode *target;
    bool found = false;
};

t_atom_long descendant_test(void *item, void *data) {
    auto *d = static_cast<Descendant *>(data);
    // Once set, found makes later calls return 1 as well, so each frame left on the stack ends at
    // its next call.
    if (item == d->target) d->found = true;
    return d->found ? 1 : 0;
}

// Builds a dependency chain: a depth-first walk upstream finds the nodes and any cycle; each
// node's depth is its longest path down to a node of the set without consumers in it; deeper
// nodes come first, and among equal depths the later found.
class ChainBuilder {
  public:
    // Runs for each start before chain is called. False means a cycle; order_ is then incomplete,
    // so chain must not follow.
    bool visit(t_multinode *start);
    t_multinode *cycle() const { return cycle_; }
    t_linklist *chain();

  private:
    // An Open node is on the path being walked; a Done node already stands in order_, after its
    // feeders.
    enum class Mark { Open, Done };
    struct Frame {
        t_multinode *node;
        std::vector<t_multiedge *> edges;
        size_t next = 0;
    };
    void discover(t_multinode *n) { found_.emplace(n, found_.size()); }
    void open(std::vector<Frame> &stack, t_multinode *n);

    std::unordered_map<t_multinode *, Mark> marks_;
    std::unordered_map<t_multinode *, size_t> found_;
    std::vector<t_multinode *> order_; // feeders before their consumers
    t_multinode *cycle_ = nullptr;
};

// Opens a node: its sources not yet found are found now, in port order.
void ChainBuilder::open(std::vector<Frame> &stack, t_multinode *n) {
    marks_[n] = Mark::Open;
    stack.push_back({n, multinode_edges(n, true)});
    // The direct sources get their numbers before any of them is walked. For a start numbered 0
    // with new sources P and Q, P is 1 and Q is 2, and a feeder of P found next is 3.
    for (t_multiedge *e : stack.back().edges)
        if (e->e_src && !found_.count(e->e_src)) discover(e->e_src);
}

bool ChainBuilder::visit(t_multinode *start) {
    if (marks_.count(start)) return true;
    discover(start);
    std::vector<Frame> stack;
    open(stack, start);
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next >= f.edges.size()) {
            marks_[f.node] = Mark::Done;
            // A node is appended only when its sources are finished, which puts feeders ahead of
            // consumers.
            order_.push_back(f.node);
            stack.pop_back();
            continue;
        }
        t_multinode *src = f.edges[f.next++]->e_src;
        if (!src) continue;
        auto mark = marks_.find(src);
        if (mark == marks_.end()) {
            open(stack, src);
        } else if (mark->second == Mark::Open) {
            // A source still open lies on the current path, so it feeds itself. With A and B
            // feeding each other, a visit from A opens B, meets A again and stores A.
            cycle_ = src;
            return false;
        }
    }
    return true;
}

t_linklist *ChainBuilder::chain() {
    std::unordered_map<t_multinode *, t_atom_long> depth;
    // Read backwards, order_ gives consumers before their feeders, so the depths below a node are
    // known when it is reached. If A feeds B and C, and B feeds C, then C gets 0, B 1 and A 2, by
    // the longer way.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        t_atom_long d = 0;
        for (t_multiedge *e : multinode_edges(*it, false)) {
            auto below = depth.find(e->e_dst);
            if (below != depth.end()) d = std::max(d, below->second + 1);
        }
        depth[*it] = d;
    }
    std::vector<t_multinode *> nodes = order_;
    // A feeder is at least one deeper than its consumer, so it sorts first. The found_ numbers are
    // unique, so hash map order has no effect: a sink S fed only by P and then Q gives Q, P, S.
    std::sort(nodes.begin(), nodes.end(), [&](t_multinode *a, t_multinode *b) {
        if (depth[a] != depth[b]) return depth[a] > depth[b];
        return found_[a] > found_[b];
    });
    t_linklist *list = linklist_new();
    if (!list) return nullptr;
    linklist_flags(list, OBJ_FLAG_OBJ);
    for (t_multinode *n : nodes)
        linklist_append(list, n);
    return list;
}

t_class *node_class_new() {
    t_class *c = class_new("multinode", as_method(multinode_new_message), as_method(multinode_free),
                           sizeof(t_multinode), nullptr, ATOM_LISTARGS, 0);
    if (c) class_register(gensym("nobox"), c);
    return c;
}

t_class *edge_class_new() {
    t_class *c = class_new("multiedge", as_method(multiedge_new_message), as_method(multiedge_free),
                           sizeof(t_multiedge), nullptr, ATOM_LISTARGS, 0);
    if (c) class_register(gensym("nobox"), c);
    return c;
}

} // namespace

t_atom_long multigraph_arglong(t_atom_long argc, t_atom *argv, t_atom_long i) {
    return argv && i < argc ? atom_getlong(argv + i) : 0;
}

void *multigraph_argobj(t_atom_long argc, t_atom *argv, t_atom_long i) {
    return argv && i < argc ? atom_getobj(argv + i) : nullptr;
}

t_class *multinode_class() {
    static t_class *c = node_class_new();
    return c;
}

t_class *multiedge_class() {
    static t_class *c = edge_class_new();
    return c;
}

void multigraph_freedata(void *data, t_atom_long flags) {
    // Either of these two flags wins over MULTIGRAPH_DATA_FREEPTR. With none of the three set, the
    // data is taken for an object and goes to object_free.
    if (!data || (flags & (MULTIGRAPH_DATA_OBJ | MULTIGRAPH_DATA_REF))) return;
    if (flags & MULTIGRAPH_DATA_FREEPTR)
        sysmem_freeptr(data);
    else
        object_free(data);
}

// The result is a copy of the pointers, so callers may unlink edges while going through it. A null
// node gives an empty vector.
std::vector<t_multiedge *> multinode_edges(t_multinode *x, bool upstream) {
    std::vector<t_multiedge *> edges;
    if (!x) return edges;
    t_linklist **ports = upstream ? x->m_inputs : x->m_outputs;
    t_atom_long count = upstream ? x->m_numinputs : x->m_numoutputs;
    for (t_atom_long i = 0; ports && i < count; ++i)
        for (t_linklist_node *p = ports[i]->l_head; p; p = p->n_next)
            edges.push_back(static_cast<t_multiedge *>(p->n_item));
    return edges;
}

t_linklist *multigraph_chain(const std::vector<t_multinode *> &starts, t_multinode **cycle) {
    if (cycle) *cycle = nullptr;
    ChainBuilder builder;
    for (t_multinode *n : starts) {
        if (builder.visit(n)) continue;
        if (cycle) *cycle = builder.cycle();
        return nullptr;
    }
    // When the list cannot be made this returns null too, but *cycle stays null, which tells it
    // from a cycle.
    return builder.chain();
}

t_multinode *multinode_new(t_atom_long numinputs, t_atom_long numoutputs, void *data,
                           t_atom_long flags) {
    auto *x = static_cast<t_multinode *>(object_alloc(multinode_class()));
    if (!x) return nullptr;
    x->m_flags = flags;
    x->m_data = data;
    x->m_numinputs = std::max<t_atom_long>(numinputs, 0);
    x->m_numoutputs = std::max<t_atom_long>(numoutputs, 0);
    x->m_inputs = ports_new(x->m_numinputs);
    x->m_outputs = ports_new(x->m_numoutputs);
    // ports_resize reads old slots up to this count, so a missing array must go with 0.
    if (!x->m_inputs) x->m_numinputs = 0;
    if (!x->m_outputs) x->m_numoutputs = 0;
    return x;
}

void multinode_resizeio(t_multinode *x, t_atom_long numinputs, t_atom_long numoutputs) {
    if (!x) return;
    x->m_inputs = ports_resize(x->m_inputs, x->m_numinputs, numinputs);
    x->m_numinputs = x->m_inputs ? std::max<t_atom_long>(numinputs, 0) : 0;
    x->m_outputs = ports_resize(x->m_outputs, x->m_numoutputs, numoutputs);
    x->m_numoutputs = x->m_outputs ? std::max<t_atom_long>(numoutputs, 0) : 0;
}

t_multiedge *multiedge_new(t_multinode *src, t_atom_long outlet, t_multinode *dst,
                           t_atom_long inlet, void *data, t_atom_long flags) {
    if (!src || !dst) return nullptr;
    t_linklist *out = port_of(src->m_outputs, src->m_numoutputs, outlet);
    t_linklist *in = port_of(dst->m_inputs, dst->m_numinputs, inlet);
    // Both ports are checked before the edge is made, so a bad outlet or inlet leaves nothing to
    // undo. The nodes' edge counts are left to multinode_connect.
    if (!out || !in) return nullptr;
    auto *e = static_cast<t_multiedge *>(object_alloc(multiedge_class()));
    if (!e) return nullptr;
    e->e_flags = flags;
    e->e_data = data;
    e->e_src = src;
    e->e_outlet = outlet;
    e->e_dst = dst;
    e->e_inlet = inlet;
    linklist_append(out, e);
    linklist_append(in, e);
    return e;
}

t_multiedge *multinode_connect(t_multinode *src, t_atom_long outlet, t_multinode *dst,
                               t_atom_long inlet, void *data, t_atom_long flags) {
    t_multiedge *e = multiedge_new(src, outlet, dst, inlet, data, flags);
    if (!e) return nullptr;
    src->m_outcount++;
    dst->m_incount++;
    return e;
}

t_multiedge *multinode_disconnect(t_multinode *src, t_atom_long outlet, t_multinode *dst,
                                  t_atom_long inlet) {
    if (!src) return nullptr;
    t_linklist *out = port_of(src->m_outputs, src->m_numoutputs, outlet);
    for (t_linklist_node *p = out ? out->l_head : nullptr; p; p = p->n_next) {
        auto *e = static_cast<t_multiedge *>(p->n_item);
        // All four values must match, and only the first match is taken out, so of two identical
        // edges one stays.
        if (e->e_src != src || e->e_outlet != outlet || e->e_dst != dst || e->e_inlet != inlet)
            continue;
        src->m_outcount--;
        if (dst) dst->m_incount--;
        // The counts are lowered above because multiedge_disconnect changes only the port lists.
        // It takes p out of the list being walked, so the loop has to end here. The edge is not
        // freed; that falls to the caller.
        multiedge_disconnect(e, nullptr);
        return e;
    }
    return nullptr;
}

// The port at the end named by node is left alone; null handles both ends. The edge's own fields
// and the nodes' counts stay unchanged.
void multiedge_disconnect(t_multiedge *x, t_multinode *node) {
    if (!x) return;
    t_linklist *out = x->e_src != node ? edge_outport(x) : nullptr;
    if (out) linklist_chuckobject(out, x);
    t_linklist *in = x->e_dst != node ? edge_inport(x) : nullptr;
    if (in) linklist_chuckobject(in, x);
}

t_atom_long multinode_iterfun(t_multinode *x, t_atom_long flags, t_multinode_iterfn fn,
                              void *data) {
    if (!x || !fn) return 0;
    Walk walk{flags, fn, data, {}, {}};
    // The start is reported first and its result ignored, so MULTINODE_ITER_BREAK has no effect
    // here. With MULTINODE_ITER_EDGES it is left out, there being no edge to pass.
    if (walk.has(MULTINODE_ITER_SELF) && !walk.has(MULTINODE_ITER_EDGES))
        fn(walk.has(MULTINODE_ITER_DATA) ? x->m_data : x, data);
    walk.from(x);
    return 0;
}

t_atom_long multinode_hasdescendant(t_multinode *x, t_multinode *other) {
    if (!x || !other) return 0;
    Descendant d{other};
    // The walk begins with the outgoing edges of x, so x counts as its own descendant only when a
    // cycle leads back to it. MULTINODE_ITER_ONCE keeps shared branches from being walked again.
    multinode_iterfun(x, MULTINODE_ITER_ONCE | MULTINODE_ITER_BREAK, descendant_test, &d);
    return d.found ? 1 : 0;
}

t_linklist *multinode_dependency_chain(t_multinode *x, t_multinode **cycle) {
    if (cycle) *cycle = nullptr;
    if (!x) return nullptr;
    // The other nodes in the chain all feed x, so x alone has depth 0 and ends the list.
    return multigraph_chain({x}, cycle);
}
