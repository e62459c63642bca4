// multigraph tests: ports and edges, sources and sinks, cycle refusal, walks, dependency
// chains, notifications, freeing, and parallel runs through the scheduler.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "tests/support/unique_name.h"
#include "vek_class.h"
#include "vek_multigraph.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

using Nodes = std::vector<t_multinode *>;

// Copies the item pointers in list order, so the caller may drop the list afterwards; a null list
// gives an empty vector.
Nodes items(t_linklist *l) {
    Nodes out;
    for (t_linklist_node *p = l ? l->l_head : nullptr; p; p = p->n_next)
        out.push_back(static_cast<t_multinode *>(p->n_item));
    return out;
}

// The index is 0 for the first item, so 0 counts as found and a negative result means absent.
bool holds(t_linklist *l, t_multinode *n) {
    return linklist_objptr2index(l, n) >= 0;
}

// A graph of named nodes, freed with everything in it.
struct Graph {
    t_multigraph *g = multigraph_new(nullptr, 0);
    std::map<std::string, t_multinode *> nodes;
    // The map holds bare pointers, so freeing the graph is what frees the nodes. A node that a
    // test takes out of the graph has to be freed by that test, as
    // ClientsAreNotifiedAndAMissingEdgeNotifiesNothing does with a.
    ~Graph() { object_free(g); }

    // Two ports each way by default, so a test can lay a second edge on port 1 beside the one
    // connect() makes on port 0. The node has no data of its own; WalksFollowTheirFlags sets some
    // later.
    t_multinode *add(const std::string &name, t_atom_long ins = 2, t_atom_long outs = 2) {
        t_multinode *n = multinode_new(ins, outs, nullptr, MULTIGRAPH_DATA_REF);
        multigraph_add(g, n);
        nodes[name] = n;
        return n;
    }
    // at() throws on a misspelt name, where the map's own operator[] would insert a null node and
    // hide the mistake.
    t_multinode *operator[](const std::string &name) { return nodes.at(name); }
    // Joins output 0 of a to input 0 of b and passes on the graph's own result, so tests can check
    // for a refusal (-1) as well as for success (0).
    t_errcode connect(const std::string &a, const std::string &b) {
        return multigraph_connect(g, nodes.at(a), 0, nodes.at(b), 0, nullptr, 0);
    }
    // Searches the map by pointer; a node that is not in it, null included, comes back as "?".
    std::string name(const t_multinode *n) const {
        for (const auto &[k, v] : nodes)
            if (v == n) return k;
        return "?";
    }
    // Runs the names together without a separator, so one-letter names turn an order of nodes into
    // a short string such as "abc". An empty list gives "".
    std::string names(const Nodes &ns) const {
        std::string s;
        for (t_multinode *n : ns)
            s += name(n);
        return s;
    }
};

// A client attached to a graph that records the notifications it gets.
struct Listener {
    // The object header comes first so that a Listener pointer can be passed where the object
    // system expects an object.
    t_object ob;
};
// Message name and data pointer of each notification, in order of arrival. It is global because
// listener_notify keeps nothing in the listener itself.
std::vector<std::pair<std::string, void *>> g_notices;

void *listener_notify(Listener *, t_symbol *, t_symbol *msg, t_object *, void *data) {
    g_notices.emplace_back(msg->s_name, data);
    return nullptr;
}

// The static initialiser builds and registers the class on the first call, and later calls return
// the same class.
t_class *listener_class() {
    static t_class *c = [] {
        t_class *k = class_new(unique_name("multigraph_listener").c_str(), nullptr, nullptr,
                               sizeof(Listener), nullptr, 0);
        class_addmethod(k, as_method(listener_notify), "notify", ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The notices are cleared on both sides of a test, since the log outlives the graph and would
// otherwise carry pointers to freed nodes and edges into the next one.
class MultigraphTest : public ::testing::Test {
  protected:
    void SetUp() override { g_notices.clear(); }
    void TearDown() override { g_notices.clear(); }
};

TEST_F(MultigraphTest, ClassesAreRegisteredInNobox) {
    for (const char *name : {"graph", "multinode", "multiedge", "multigraph_scheduler"})
        EXPECT_NE(class_findbyname(gensym("nobox"), gensym(name)), nullptr) << name;
}

TEST_F(MultigraphTest, NodesHaveOneEmptyListPerPort) {
    // A negative port count is taken as 0, so -3 inputs give none, while 2 outputs give an empty
    // list at index 1.
    t_multinode *n = multinode_new(-3, 2, nullptr, 0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->m_numinputs, 0);
    EXPECT_EQ(n->m_numoutputs, 2);
    EXPECT_EQ(linklist_getsize(n->m_outputs[1]), 0);
    object_free(n);
}

TEST_F(MultigraphTest, EdgesNeedNodesAndExistingPorts) {
    // With one port each way, index 0 is the only valid one, so 1, 2 and -1 below are all out of
    // range.
    t_multinode *a = multinode_new(1, 1, nullptr, 0);
    t_multinode *b = multinode_new(1, 1, nullptr, 0);
    EXPECT_EQ(multiedge_new(nullptr, 0, b, 0, nullptr, 0), nullptr);
    EXPECT_EQ(multiedge_new(a, 1, b, 0, nullptr, 0), nullptr);
    EXPECT_EQ(multiedge_new(a, 0, b, -1, nullptr, 0), nullptr);
    EXPECT_EQ(multinode_connect(a, 0, b, 2, nullptr, 0), nullptr);
    // The refused attempts must leave no trace in the counts, or the checks for 1 below would
    // fail.
    EXPECT_EQ(a->m_outcount, 0);
    t_multiedge *e = multinode_connect(a, 0, b, 0, nullptr, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(a->m_outcount, 1);
    EXPECT_EQ(b->m_incount, 1);
    // A disconnect has to name the exact ports. This one misses and returns null, leaving the edge
    // for the next call.
    EXPECT_EQ(multinode_disconnect(a, 0, b, 1), nullptr);
    // The removed edge is handed back rather than freed, which is why the test frees it below.
    EXPECT_EQ(multinode_disconnect(a, 0, b, 0), e);
    EXPECT_EQ(a->m_outcount, 0);
    EXPECT_EQ(b->m_incount, 0);
    EXPECT_EQ(linklist_getsize(b->m_inputs[0]), 0);
    object_free(e);
    object_free(a);
    object_free(b);
}

TEST_F(MultigraphTest, EdgeDataIsFreedByItsFlags) {
    // The plain memory blocks are handed over with the FREEPTR flag. The data of b is an object
    // passed with flags 0, and the test leaves the freeing of that inner node to b.
    t_multinode *a = multinode_new(1, 1, sysmem_newptr(8), MULTIGRAPH_DATA_FREEPTR);
    t_multinode *b = multinode_new(1, 1, multinode_new(0, 0, nullptr, 0), 0);
    t_multiedge *e = multinode_connect(a, 0, b, 0, sysmem_newptr(4), MULTIGRAPH_DATA_FREEPTR);
    object_free(e); // still connected: it leaves both ports
    EXPECT_EQ(a->m_outcount, 0);
    EXPECT_EQ(b->m_incount, 0);
    object_free(a);
    object_free(b);
}

TEST_F(MultigraphTest, AFreedNodeTakesItsEdgesOutOfTheOtherNodes) {
    t_multinode *a = multinode_new(1, 1, nullptr, 0);
    t_multinode *b = multinode_new(1, 1, nullptr, 0);
    t_multiedge *e = multinode_connect(a, 0, b, 0, nullptr, 0);
    // Freeing one end detaches the edge from both. The edge object itself survives with null ends,
    // so it still has to be freed separately.
    object_free(a);
    EXPECT_EQ(b->m_incount, 0);
    EXPECT_EQ(linklist_getsize(b->m_inputs[0]), 0);
    EXPECT_EQ(e->e_src, nullptr);
    EXPECT_EQ(e->e_dst, nullptr);
    object_free(e);
    object_free(b);
}

TEST_F(MultigraphTest, ResizeKeepsTheEdgesOfKeptPorts) {
    t_multinode *a = multinode_new(1, 1, nullptr, 0);
    t_multinode *b = multinode_new(1, 1, nullptr, 0);
    t_multiedge *e = multinode_connect(a, 0, b, 0, nullptr, 0);
    // Inputs grow from 1 to 3 and outputs shrink from 1 to 0. The edge must still sit on input 0,
    // and the new input 2 must have a list of its own that is empty and usable.
    multinode_resizeio(b, 3, 0);
    EXPECT_EQ(b->m_numinputs, 3);
    EXPECT_EQ(b->m_numoutputs, 0);
    EXPECT_EQ(linklist_getindex(b->m_inputs[0], 0), e);
    EXPECT_EQ(linklist_getsize(b->m_inputs[2]), 0);
    t_multiedge *e2 = multinode_connect(a, 0, b, 2, nullptr, 0);
    EXPECT_NE(e2, nullptr);
    EXPECT_EQ(b->m_incount, 2);
    // The nodes may go before their edges, because a freed node clears the ends of the edges it
    // had.
    object_free(a);
    object_free(b);
    object_free(e);
    object_free(e2);
}

// The plain connect refuses a closing edge, a self edge and a null node with -1. The relaxed one
// accepts the closing edge, which gives the dependency chain a real cycle to report.
TEST_F(MultigraphTest, AConnectionThatClosesACycleIsRefused) {
    Graph g;
    g.add("a");
    g.add("b");
    EXPECT_EQ(g.connect("a", "b"), 0);
    EXPECT_EQ(g.connect("b", "a"), -1);
    EXPECT_EQ(g.connect("a", "a"), -1);
    EXPECT_EQ(multigraph_connect(g.g, g["a"], 0, nullptr, 0, nullptr, 0), -1);
    // Only a to b got in; the three refused calls added nothing.
    EXPECT_EQ(linklist_getsize(g.g->g_edges), 1);
    EXPECT_EQ(multigraph_connect_relaxed(g.g, g["b"], 0, g["a"], 0, nullptr, 0), 0);
    // Starts as a non-null pointer that is no node, so the check below passes only if the call
    // writes its result here. Either node of the cycle is a fair answer.
    t_multinode *cycle = reinterpret_cast<t_multinode *>(&g);
    EXPECT_EQ(multigraph_dependency_chain(g.g, &cycle), nullptr);
    EXPECT_TRUE(cycle == g["a"] || cycle == g["b"]);
    // Reset so that the second call cannot pass on the answer of the first.
    cycle = nullptr;
    EXPECT_EQ(multinode_dependency_chain(g["a"], &cycle), nullptr);
    EXPECT_TRUE(cycle == g["a"] || cycle == g["b"]);
}

TEST_F(MultigraphTest, ACycleBehindAnAcyclicPartIsFound) {
    Graph g;
    for (const char *n : {"a", "b", "c", "d"})
        g.add(n);
    g.connect("a", "b");
    g.connect("b", "c");
    g.connect("c", "d");
    // Ports 1 carry the edge back from c to b. Of the four nodes only b and c lie on the cycle: a
    // leads into it and d hangs off it, so neither may be reported.
    multigraph_connect_relaxed(g.g, g["c"], 1, g["b"], 1, nullptr, 0);
    t_multinode *cycle = nullptr;
    EXPECT_EQ(multigraph_dependency_chain(g.g, &cycle), nullptr);
    EXPECT_TRUE(cycle == g["b"] || cycle == g["c"]) << g.name(cycle);
}

TEST_F(MultigraphTest, DependencyChainsPutEveryNodeAfterItsFeeders) {
    struct Case {
        const char *edges; // pairs of node names
        const char *chain;
    };
    const Case cases[] = {
        {"abbc", "abc"},      // a chain
        {"abacbdcd", "acbd"}, // a diamond: a first, d last
        {"", "x"},            // a lone node
        {"bcab", "abc"},      // connected out of order
        {"acbc", "bac"},      // two sources
    };
    for (const Case &c : cases) {
        Graph g;
        std::string names = c.chain;
        // Nodes are added in the order of the expected chain, so where the edges leave a choice,
        // the node added first must come first. The diamond adds c before b and expects "acbd",
        // although a to b was connected before a to c.
        for (char n : names)
            g.add(std::string(1, n));
        std::string edges = c.edges;
        // Takes two letters at a time: "abbc" gives a to b, then b to c. The empty string fails
        // the test i + 1 < 0 at once and makes no edges.
        for (size_t i = 0; i + 1 < edges.size(); i += 2)
            ASSERT_EQ(g.connect(edges.substr(i, 1), edges.substr(i + 1, 1)), 0);
        // Non-null at the start, to show that a successful chain sets it to null.
        t_multinode *cycle = reinterpret_cast<t_multinode *>(&g);
        t_linklist *chain = multigraph_dependency_chain(g.g, &cycle);
        EXPECT_EQ(cycle, nullptr);
        EXPECT_EQ(g.names(items(chain)), c.chain) << c.edges;
        // Drops the list but not its nodes, which still belong to the graph.
        linklist_chuck(chain);
    }
}

TEST_F(MultigraphTest, ANodesChainHoldsItAndItsFeedersOnly) {
    Graph g;
    for (const char *n : {"a", "b", "c", "d"})
        g.add(n);
    g.connect("a", "b");
    g.connect("b", "c");
    g.connect("c", "d");
    // The walk goes back from c through b to a, so d, which c feeds, stays out. The cycle pointer
    // is optional and is null here.
    t_linklist *chain = multinode_dependency_chain(g["c"], nullptr);
    EXPECT_EQ(g.names(items(chain)), "abc");
    linklist_chuck(chain);
}

TEST_F(MultigraphTest, ANewNodeIsSourceAndSinkUntilConnected) {
    Graph g;
    t_multinode *a = g.add("a");
    t_multinode *b = g.add("b");
    EXPECT_TRUE(holds(g.g->g_sources, b));
    EXPECT_TRUE(holds(g.g->g_sinks, b));
    // The edge gives b a feeder and a an outlet, so b leaves the sources and a leaves the sinks.
    // The other two memberships stay, and the disconnect brings both lost ones back.
    ASSERT_EQ(g.connect("a", "b"), 0);
    EXPECT_FALSE(holds(g.g->g_sources, b));
    EXPECT_TRUE(holds(g.g->g_sinks, b));
    EXPECT_TRUE(holds(g.g->g_sources, a));
    EXPECT_FALSE(holds(g.g->g_sinks, a));
    EXPECT_EQ(multigraph_disconnect(g.g, a, 0, b, 0), 0);
    EXPECT_TRUE(holds(g.g->g_sources, b));
    EXPECT_TRUE(holds(g.g->g_sinks, a));
    EXPECT_EQ(linklist_getsize(g.g->g_edges), 0);
}

TEST_F(MultigraphTest, ClientsAreNotifiedAndAMissingEdgeNotifiesNothing) {
    Graph g;
    auto *client = static_cast<Listener *>(object_alloc(listener_class()));
    // Registered before the first node is added, so that the two "add" notices are recorded as
    // well.
    ASSERT_EQ(object_attach_byptr_register(client, g.g, gensym("nobox")), 0);
    t_multinode *a = g.add("a");
    t_multinode *b = g.add("b");
    ASSERT_EQ(g.connect("a", "b"), 0);
    // Kept as an address to compare with the notices; the edge is not read through this pointer
    // after the removal.
    t_multiedge *e = static_cast<t_multiedge *>(linklist_getindex(g.g->g_edges, 0));
    // The right nodes in the wrong direction, then the right direction from the wrong port: both
    // find no edge, return -1 and must stay silent.
    EXPECT_EQ(multigraph_disconnect(g.g, b, 0, a, 0), -1);
    EXPECT_EQ(multigraph_disconnect(g.g, a, 1, b, 0), -1);
    std::vector<std::pair<std::string, void *>> expected = {{"add", a}, {"add", b}, {"connect", e}};
    EXPECT_EQ(g_notices, expected);
    EXPECT_EQ(multigraph_remove(g.g, a), 1);
    // Removing a node first takes off its edges, so the "disconnect" notice comes before "remove".
    expected.emplace_back("disconnect", e);
    expected.emplace_back("remove", a);
    EXPECT_EQ(g_notices, expected);
    EXPECT_EQ(b->m_incount, 0);
    EXPECT_EQ(multigraph_remove(g.g, a), -1);
    // Once removed, a no longer belongs to the graph, so the graph's destructor will not free it.
    object_free(a);
    object_detach_byptr(client, g.g);
    object_free(client);
}

TEST_F(MultigraphTest, AddingANodeTwiceIsRefused) {
    Graph g;
    t_multinode *a = g.add("a");
    EXPECT_EQ(multigraph_add(g.g, a), -1);
    EXPECT_EQ(multigraph_add(g.g, nullptr), -1);
    // The refused second add must not leave a second entry in the node list.
    EXPECT_EQ(linklist_getsize(g.g->g_nodes), 1);
}

TEST_F(MultigraphTest, DisconnectnodeRemovesEveryEdgeOfTheNode) {
    Graph g;
    for (const char *n : {"a", "b", "c"})
        g.add(n);
    g.connect("a", "b");
    g.connect("b", "c");
    multigraph_connect(g.g, g["a"], 1, g["b"], 1, nullptr, 0);
    // b has an edge going out and two coming in, one of them on ports 1, so this covers both
    // directions and a parallel edge. With no edges left, all three nodes are sources and sinks
    // again.
    EXPECT_EQ(multigraph_disconnectnode(g.g, g["b"]), 0);
    EXPECT_EQ(linklist_getsize(g.g->g_edges), 0);
    EXPECT_EQ(g["b"]->m_incount + g["b"]->m_outcount + g["a"]->m_outcount + g["c"]->m_incount, 0);
    EXPECT_EQ(items(g.g->g_sources).size(), 3u);
    EXPECT_EQ(items(g.g->g_sinks).size(), 3u);
}

// Returning 0 lets a walk go on.
t_atom_long collect(void *item, void *data) {
    static_cast<std::vector<void *> *>(data)->push_back(item);
    return 0;
}

// The caller must put the data pointer to look for into the vector first. The item is recorded
// before the comparison, so the stopping node is in the result too.
t_atom_long stop_at_b(void *item, void *data) {
    auto *seen = static_cast<std::vector<void *> *>(data);
    seen->push_back(item);
    return static_cast<t_multinode *>(item)->m_data == seen->front() ? 1 : 0;
}

TEST_F(MultigraphTest, WalksFollowTheirFlags) {
    // a -> b -> d, a -> c -> d
    Graph g;
    for (const char *n : {"a", "b", "c", "d"})
        g.add(n);
    g.connect("a", "b");
    g.connect("a", "c");
    g.connect("b", "d");
    g.connect("c", "d");
    auto walk = [&](const char *start, t_atom_long flags) {
        std::vector<void *> seen;
        EXPECT_EQ(multinode_iterfun(g[start], flags, collect, &seen), 0);
        Nodes ns;
        for (void *p : seen)
            ns.push_back(static_cast<t_multinode *>(p));
        return g.names(ns);
    };
    // The plain walk goes depth first and follows every path: b, its d, then c and d again. ONCE
    // drops the second d, DIRECT stops after the neighbours and SELF puts the start in front.
    // UPSTREAM follows the inputs instead, so from d it reaches a twice.
    EXPECT_EQ(walk("a", 0), "bdcd");
    EXPECT_EQ(walk("a", MULTINODE_ITER_ONCE), "bdc");
    EXPECT_EQ(walk("a", MULTINODE_ITER_DIRECT), "bc");
    EXPECT_EQ(walk("a", MULTINODE_ITER_SELF | MULTINODE_ITER_DIRECT), "abc");
    EXPECT_EQ(walk("d", MULTINODE_ITER_UPSTREAM), "baca");
    EXPECT_EQ(walk("d", MULTINODE_ITER_UPSTREAM | MULTINODE_ITER_ONCE), "bac");
    // The start node is not an edge, so SELF adds nothing here and a's two direct edges remain.
    std::vector<void *> edges;
    multinode_iterfun(g["a"], MULTINODE_ITER_EDGES | MULTINODE_ITER_DIRECT | MULTINODE_ITER_SELF,
                      collect, &edges);
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(static_cast<t_multiedge *>(edges[0])->e_dst, g["b"]);
    // Only b gets data, so the DATA walk over b and c yields b's pointer and then null: a node
    // without data still gets its call.
    g["b"]->m_data = g["b"];
    std::vector<void *> datas;
    multinode_iterfun(g["a"], MULTINODE_ITER_DATA | MULTINODE_ITER_DIRECT, collect, &datas);
    EXPECT_EQ(datas, (std::vector<void *>{g["b"], nullptr}));
    // The leading entry is the value stop_at_b compares with. The walk adds b and stops, which
    // makes two entries.
    std::vector<void *> stopped{g["b"]};
    multinode_iterfun(g["a"], MULTINODE_ITER_BREAK, stop_at_b, &stopped);
    EXPECT_EQ(stopped.size(), 2u); // b ends the walk of a's other edges and is not entered
    // Cleared so that b is not its own data when the graph frees it.
    g["b"]->m_data = nullptr;
}

TEST_F(MultigraphTest, WalksEndOnCyclesAndHasdescendantFollowsEdges) {
    Graph g;
    for (const char *n : {"a", "b", "c"})
        g.add(n);
    g.connect("a", "b");
    g.connect("b", "c");
    EXPECT_EQ(multinode_hasdescendant(g["a"], g["c"]), 1);
    EXPECT_EQ(multinode_hasdescendant(g["c"], g["a"]), 0);
    // Without a cycle a node is not its own descendant; the relaxed edge from c to a below changes
    // the answer to 1.
    EXPECT_EQ(multinode_hasdescendant(g["a"], g["a"]), 0);
    multigraph_connect_relaxed(g.g, g["c"], 0, g["a"], 0, nullptr, 0);
    std::vector<void *> seen;
    multinode_iterfun(g["a"], 0, collect, &seen);
    // The walk calls b and c and ends on coming back to a, even without the ONCE flag.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(multinode_hasdescendant(g["a"], g["a"]), 1);
}

// What a parallel run did: the order the nodes finished in and each node's call count.
struct RunLog {
    std::mutex lock;
    std::vector<t_multinode *> finished;
    std::map<t_multinode *, int> calls;
    std::atomic<int> workers_seen{0};
};

// May run on several workers at once, so the lock covers both the vector and the map; the order of
// taking it is the order recorded.
void log_node(t_sysparallel_worker *, t_multinode *node, void *data) {
    auto *log = static_cast<RunLog *>(data);
    std::lock_guard<std::mutex> guard(log->lock);
    log->finished.push_back(node);
    log->calls[node]++;
}

// Every edge's source finished before its destination.
bool in_dependency_order(const RunLog &log, t_multigraph *g) {
    // Gives the first position of a node, or the size of the log if it is absent. The log must
    // therefore hold one complete run, which is why the lattice test checks the size first and
    // clears the log after each run.
    auto position = [&](t_multinode *n) {
        return std::find(log.finished.begin(), log.finished.end(), n) - log.finished.begin();
    };
    for (t_linklist_node *p = g->g_edges->l_head; p; p = p->n_next) {
        auto *e = static_cast<t_multiedge *>(p->n_item);
        if (position(e->e_src) >= position(e->e_dst)) return false;
    }
    return true;
}

TEST_F(MultigraphTest, AParallelRunCallsEachNodeOnceInDependencyOrder) {
    Graph g;
    for (const char *n : {"a", "b", "c"})
        g.add(n);
    g.connect("a", "b");
    g.connect("b", "c");
    t_multigraph_scheduler *s = multigraph_scheduler_new(g.g);
    ASSERT_NE(s, nullptr);
    // Only a has no feeder, so one node is ready at the start.
    EXPECT_EQ(s->s_ready, 1);
    RunLog log;
    t_multigraph_parallel_iterator *it = multigraph_parallel_iterator_new(s, &log, log_node, 4, 0);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->i_task->t_workercount, 4);
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(multigraph_parallel_iterator_execute(it), 0);
        // A finished run leaves -1 ready and nothing pending. Completing it sets the ready count
        // back to 1 and fills the pending list again, so the same iterator can run once more.
        EXPECT_EQ(s->s_ready, -1);
        EXPECT_EQ(linklist_getsize(s->s_pending), 0);
        multigraph_scheduler_complete(s);
        EXPECT_EQ(s->s_ready, 1);
        EXPECT_EQ(g.names(items(s->s_pending)), "abc");
    }
    // The chain allows one order however many workers there are. The log is not cleared, so it
    // holds all three runs.
    EXPECT_EQ(g.names(log.finished), "abcabcabc");
    multigraph_parallel_iterator_free(it);
    object_free(s);
}

TEST_F(MultigraphTest, AParallelRunOverALatticeKeepsEveryDependency) {
    Graph g;
    constexpr int kSide = 12;
    // The comma keeps names apart: without it, row 1 column 11 and row 11 column 1 would both be
    // "111".
    auto name = [](int r, int c) { return std::to_string(r) + "," + std::to_string(c); };
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            g.add(name(r, c));
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            // Right neighbours use ports 0 and lower ones ports 1, so an inner node waits for two
            // feeders. Nodes on the same diagonal do not depend on one another, which gives the
            // four workers something to do side by side.
            if (c + 1 < kSide)
                multigraph_connect(g.g, g[name(r, c)], 0, g[name(r, c + 1)], 0, nullptr, 0);
            if (r + 1 < kSide)
                multigraph_connect(g.g, g[name(r, c)], 1, g[name(r + 1, c)], 1, nullptr, 0);
        }
    t_multigraph_scheduler *s = multigraph_scheduler_new(g.g);
    RunLog log;
    t_multigraph_parallel_iterator *it = multigraph_parallel_iterator_new(s, &log, log_node, 4, 0);
    for (int run = 0; run < 5; ++run) {
        ASSERT_EQ(multigraph_parallel_iterator_execute(it), 0);
        ASSERT_EQ(log.finished.size(), size_t(kSide * kSide));
        EXPECT_TRUE(in_dependency_order(log, g.g));
        for (const auto &[n, calls] : log.calls)
            EXPECT_EQ(calls, 1);
        log.finished.clear();
        log.calls.clear();
        multigraph_scheduler_complete(s);
    }
    multigraph_parallel_iterator_free(it);
    object_free(s);
}

TEST_F(MultigraphTest, AnIterationWithNothingLeftReturnsAtOnce) {
    Graph g;
    t_multigraph_scheduler *s = multigraph_scheduler_new(g.g);
    RunLog log;
    t_multigraph_parallel_iterator *it =
        multigraph_parallel_iterator_new(s, nullptr, log_node, 2, 0);
    // With null data the iterator passes itself as the data.
    EXPECT_EQ(it->i_data, it);
    EXPECT_EQ(multigraph_parallel_iterator_data(it, &log), &log);
    // An empty graph is a successful run without calls, whereas an iterator whose scheduler was
    // set to null returns -1.
    EXPECT_EQ(multigraph_parallel_iterator_execute(it), 0);
    EXPECT_TRUE(log.finished.empty());
    EXPECT_EQ(multigraph_parallel_iterator_scheduler(it, nullptr), nullptr);
    EXPECT_EQ(multigraph_parallel_iterator_execute(it), -1);
    multigraph_parallel_iterator_free(it);
    object_free(s);
}

TEST_F(MultigraphTest, AnUnfinishableRunEndsInsteadOfWaitingForever) {
    Graph g;
    g.add("a");
    g.add("b");
    g.connect("a", "b");
    t_multigraph_scheduler *s = multigraph_scheduler_new(g.g);
    // b waits on an edge from a node the scheduler never hands out
    t_multinode *stray = multinode_new(1, 1, nullptr, 0);
    // Made on the nodes directly, so the graph does not list this edge, yet b now has two feeders
    // and the run can satisfy only one.
    t_multiedge *e = multinode_connect(stray, 0, g["b"], 1, nullptr, 0);
    RunLog log;
    t_multigraph_parallel_iterator *it = multigraph_parallel_iterator_new(s, &log, log_node, 3, 0);
    // The run still returns 0; only the log shows that b was not called.
    EXPECT_EQ(multigraph_parallel_iterator_execute(it), 0);
    EXPECT_EQ(g.names(log.finished), "a");
    multigraph_parallel_iterator_free(it);
    object_free(s);
    // Freed while b still exists, so that the edge can leave b's input before the graph goes.
    object_free(e);
    object_free(stray);
}

TEST_F(MultigraphTest, ReleaseCountsTheNodesItMadeReady) {
    Graph g;
    for (const char *n : {"a", "b", "c", "d"})
        g.add(n);
    g.connect("a", "b");
    g.connect("a", "c");
    g.connect("b", "d");
    g.connect("c", "d");
    t_multigraph_scheduler *s = multigraph_scheduler_new(g.g);
    EXPECT_EQ(multigraph_scheduler_acquire(s), g["a"]);
    EXPECT_EQ(multigraph_scheduler_release(s, g["a"]), 2);
    // Both b and c are ready, and the test does not fix which comes first. Releasing the first
    // makes nothing ready, as d still waits for the other; releasing the second frees d and counts
    // 1.
    t_multinode *first = multigraph_scheduler_acquire(s);
    t_multinode *second = multigraph_scheduler_acquire(s);
    EXPECT_EQ(multigraph_scheduler_release(s, first), 0);
    EXPECT_EQ(multigraph_scheduler_release(s, second), 1);
    EXPECT_EQ(multigraph_scheduler_acquire(s), g["d"]);
    EXPECT_EQ(multigraph_scheduler_release(s, g["d"]), 0);
    EXPECT_EQ(s->s_ready, -1);
    EXPECT_EQ(multigraph_scheduler_acquire(s), nullptr);
    object_free(s);
}

} // namespace
