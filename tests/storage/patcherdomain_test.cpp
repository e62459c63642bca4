// patcher domain tests: graph nodes per patcher, cords accepted, added, refused and sorted,
// proxy and outlet arrays made, resized and freed, and domain namespaces.
// They run in the storage binary, whose process leaves the "box" names "newobj" and "comment"
// to the stand-in box classes (the runtime binary's old-style tests define a "newobj" of their
// own).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/class_internal.h"
#include "runtime/core/liveobjects_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "standins/patcher_line.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "ui/ui_init.h"
#include "vek_class.h"
#include "vek_inout.h"
#include "vek_multigraph.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_patcherdomain.h"
#include "vek_symbol.h"

namespace {

// The class has no constructor and is not registered; objects come straight from object_alloc.
// Both fixtures share it, as the owner of ports here and as the patcher in the graph tests.
t_class *owner_class() {
    static t_class *c = class_new("pdtest_owner", nullptr, nullptr,
                                  static_cast<t_atom_long>(sizeof(t_object)), nullptr, 0);
    return c;
}

class PatcherDomainTest : public ::testing::Test {
  protected:
    void SetUp() override { x = static_cast<t_object *>(object_alloc(owner_class())); }
    void TearDown() override { object_free(x); }
    t_object *inlet_target(t_atom_long n) { return inlet_nth(x, n)->i_target; }
    t_object *x = nullptr;
};

TEST_F(PatcherDomainTest, ThreeInletsGiveProxiesOneAndTwoInOrderAndResizingToTwoDeletesTwo) {
    t_proxy **a = nullptr;
    t_atom_long where = -1;
    // Inlet 0 is the object's own, so three inlets need only two proxies, numbered 1 and 2,
    // followed by a null that ends the array.
    ASSERT_EQ(patcherdomain_makeinlets(x, 3, &a, &where), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[0]->p_number, 1);
    EXPECT_EQ(a[1]->p_number, 2);
    EXPECT_EQ(a[2], nullptr);
    EXPECT_EQ(inlet_count(x), 3);
    EXPECT_EQ(inlet_target(1), &a[0]->p_ob);
    EXPECT_EQ(inlet_target(2), &a[1]->p_ob);
    t_proxy *one = a[0];
    // The last argument is the present inlet count. Going from 3 to 2 removes the highest proxy
    // and keeps the first at its address, so pointers to surviving proxies stay valid.
    ASSERT_EQ(patcherdomain_inlets_resize(x, 2, &a, 3), 0);
    EXPECT_EQ(a[0], one);
    EXPECT_EQ(a[1], nullptr);
    EXPECT_EQ(inlet_count(x), 2);
    // Growing from 2 to 4 adds proxies 2 and 3 after the one that was kept.
    ASSERT_EQ(patcherdomain_inlets_resize(x, 4, &a, 2), 0);
    EXPECT_EQ(a[0], one);
    EXPECT_EQ(a[1]->p_number, 2);
    EXPECT_EQ(a[2]->p_number, 3);
    EXPECT_EQ(inlet_target(3), &a[2]->p_ob); // appended
    EXPECT_EQ(patcherdomain_freeinlets(x, a), 0);
}

TEST_F(PatcherDomainTest, BelowTwoInletsThereIsNoArray) {
    // Any non-null value serves here: it shows that the call itself sets the array to null when no
    // proxy is needed.
    t_proxy **a = reinterpret_cast<t_proxy **>(this);
    EXPECT_EQ(patcherdomain_makeinlets(x, 1, &a, nullptr), 0);
    EXPECT_EQ(a, nullptr);
    // Even a request for 0 leaves one inlet, because the object's own inlet cannot be removed.
    EXPECT_EQ(patcherdomain_inlets_resize(x, 0, &a, 1), 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(inlet_count(x), 1);
}

TEST_F(PatcherDomainTest, OutletsAreHeldInPositionOrderAndResizedFromTheLast) {
    t_outlet **a = nullptr;
    ASSERT_EQ(patcherdomain_makeoutlets(x, 3, &a, "bang"), 0);
    // Index i of the array is the outlet at position i, counted the same way as outlet_nth, and a
    // null follows the last.
    for (short i = 0; i < 3; ++i)
        EXPECT_EQ(outlet_nth(x, i), a[i]);
    EXPECT_EQ(a[3], nullptr);
    EXPECT_EQ(a[0]->o_type, gensym("bang"));
    t_outlet *first = a[0];
    // From 3 to 1 the outlets go from the end, so the first keeps its address.
    ASSERT_EQ(patcherdomain_outlets_resize(x, 1, &a, 3, nullptr), 0);
    EXPECT_EQ(outlet_count(x), 1);
    EXPECT_EQ(a[0], first);
    // The null type passed here applies to the added outlet, so a[1] has no type.
    ASSERT_EQ(patcherdomain_outlets_resize(x, 2, &a, 1, nullptr), 0);
    EXPECT_EQ(outlet_nth(x, 1), a[1]);
    EXPECT_EQ(a[1]->o_type, nullptr);
    // At 0 the array itself goes and the pointer is set to null; later calls may start again from
    // it.
    ASSERT_EQ(patcherdomain_outlets_resize(x, 0, &a, 2, nullptr), 0);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(outlet_count(x), 0);
    EXPECT_EQ(patcherdomain_makeoutlets(x, 0, &a, nullptr), 0);
    EXPECT_EQ(a, nullptr);
    ASSERT_EQ(patcherdomain_makeoutlets(x, 1, &a, nullptr), 0);
    // Frees only the array that lists the outlets.
    EXPECT_EQ(patcherdomain_freeoutlets(x, a), 0);
    EXPECT_EQ(outlet_count(x), 1); // the outlet goes with its owner
}

// A domain object: one node for all its ports.
struct DomainNode {
    t_object ob;
    t_symbol *domain;
    t_multinode *node;
    t_multigraph *graph;
};

t_symbol *dn_getdomain(DomainNode *x, t_ptr_int, t_ptr_int) {
    return x->domain;
}

t_multinode *dn_getnode(DomainNode *x, t_symbol *domain, t_ptr_int, t_ptr_int) {
    // A domain other than the object's own is answered with null.
    return domain == x->domain ? x->node : nullptr;
}

t_multigraph *dn_getgraph(DomainNode *x, t_symbol *domain) {
    return domain == x->domain ? x->graph : nullptr;
}

t_class *node_class() {
    static t_class *c = [] {
        t_class *k = class_new("pdtest_node", nullptr, nullptr,
                               static_cast<t_atom_long>(sizeof(DomainNode)), nullptr, 0);
        // The patcherdomain_simple calls are handed plain objects, so these three methods are how
        // an object's domain, node and graph can be found. The port arguments go unused because
        // one node serves every port.
        class_addmethod(k, as_method(dn_getdomain), "patcherdomain_getdomain", ATOM_CCALL, 0);
        class_addmethod(k, as_method(dn_getnode), "patcherdomain_getmultinode", ATOM_CCALL, 0);
        class_addmethod(k, as_method(dn_getgraph), "patcherdomain_getmultigraph", ATOM_CCALL, 0);
        return k;
    }();
    return c;
}

class PatcherDomainGraphTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = static_cast<t_object *>(object_alloc(owner_class()));
        // A new domain name for each test keeps its graph apart from those of the others.
        domain = gensym(unique_name("pdgraph").c_str());
    }
    void TearDown() override {
        // Each node is freed before its object, because the node's m_data points at that object.
        // The patcher goes last, since the objects hold a reference to it.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            patcherdomain_node_free(&(*it)->ob, domain, (*it)->node);
            object_free(*it);
        }
        for (t_object *l : lines)
            object_free(l);
        object_free(patcher);
    }
    DomainNode *node(t_atom_long inlets = 1, t_atom_long outlets = 1) {
        auto *x = static_cast<DomainNode *>(object_alloc(node_class()));
        // Must come before the node is made: patcherdomain_node_new gets no patcher argument, so
        // it can reach the patcher only through the object. The reference does not own it;
        // TearDown frees it.
        object_obex_storeflags(&x->ob, gensym("#P"), patcher, OBJ_FLAG_REF);
        x->domain = domain;
        x->node = patcherdomain_node_new(&x->ob, domain, inlets, outlets, &x->graph);
        nodes.push_back(x);
        return x;
    }
    t_atom_long cord(DomainNode *a, DomainNode *b, double x = 0, double y = 0,
                     t_atom_long inlet = 0) {
        // x and y are the end point of the cord, by which an outlet's edges are ordered. The cord
        // is kept in lines so that a test can name it again when removing it.
        t_object *line = jpatchline_standin_new(x, y);
        lines.push_back(line);
        return patcherdomain_simple_patchlineupdate(&a->ob, line, 1, &a->ob, 0, &b->ob, inlet);
    }
    t_object *patcher = nullptr;
    t_symbol *domain = nullptr;
    std::vector<DomainNode *> nodes;
    std::vector<t_object *> lines;
};

TEST_F(PatcherDomainGraphTest, NodesOfOnePatcherShareItsGraph) {
    DomainNode *a = node(), *b = node();
    ASSERT_NE(a->node, nullptr);
    EXPECT_EQ(a->graph, b->graph);
    EXPECT_EQ(linklist_getsize(a->graph->g_nodes), 2);
    EXPECT_EQ(a->node->m_data, &a->ob);
}

TEST_F(PatcherDomainGraphTest, ACordBackToAFeederIsRefusedAndAnAddedLoopPosted) {
    DomainNode *a = node(), *b = node();
    EXPECT_EQ(patcherdomain_simple_connectionaccept(&a->ob, &b->ob, 0, 0), 1);
    // With a feeding b, a cord from b to a would close a loop, so the check turns from 1 to 0. A
    // cord from a to itself is refused even without other cords.
    EXPECT_EQ(cord(a, b), 0);
    EXPECT_EQ(patcherdomain_simple_connectionaccept(&b->ob, &a->ob, 0, 0), 0);
    EXPECT_EQ(patcherdomain_simple_connectionaccept(&a->ob, &a->ob, 0, 0), 0);
    ConsoleCapture capture;
    // Adds the cord without asking first, to show that the update guards the graph too: it returns
    // -1, posts the loop and leaves the single edge from a to b.
    EXPECT_EQ(cord(b, a), -1);
    EXPECT_TRUE(capture.posted("infinite loop connecting outlet 0 to (pdtest_node) inlet 0"));
    EXPECT_EQ(linklist_getsize(a->graph->g_edges), 1);
    // The 0 after the line means removal, where cord() passes 1. lines[0] is the first cord, from
    // a to b, whose edge then leaves the graph.
    EXPECT_EQ(patcherdomain_simple_patchlineupdate(&a->ob, lines[0], 0, &a->ob, 0, &b->ob, 0), 0);
    EXPECT_EQ(linklist_getsize(a->graph->g_edges), 0);
}

TEST_F(PatcherDomainGraphTest, ACordIntoANodeWithoutInputsIsIgnored) {
    DomainNode *a = node(), *sink = node(0, 1);
    ConsoleCapture capture;
    EXPECT_EQ(cord(a, sink), -1);
    EXPECT_TRUE(capture.posted("pdtest_node inlet 0 ignored"));
    // The sink is told of a cord whose two ends are both a. It takes no part in that cord, so the
    // update returns 0, even with no line given.
    EXPECT_EQ(patcherdomain_simple_patchlineupdate(&sink->ob, nullptr, 1, &a->ob, 0, &a->ob, 0), 0);
}

TEST_F(PatcherDomainGraphTest, AnOutletsEdgesFollowTheCordsEndPoints) {
    DomainNode *a = node(), *b = node(), *c = node(), *d = node();
    // The edges are ordered by x, then by y: d at (20, 5), c at (20, 30), b at (50, 10). That is
    // the reverse of the order of adding, so a list that merely appended would fail.
    cord(a, b, 50, 10);
    cord(a, c, 20, 30);
    cord(a, d, 20, 5);
    t_linklist *out = a->node->m_outputs[0];
    ASSERT_EQ(linklist_getsize(out), 3);
    auto dst = [&](t_atom_long i) {
        return static_cast<t_multiedge *>(linklist_getindex(out, i))->e_dst;
    };
    EXPECT_EQ(dst(0), d->node);
    EXPECT_EQ(dst(1), c->node);
    EXPECT_EQ(dst(2), b->node);
}

TEST_F(PatcherDomainGraphTest, FreeingTheLastNodeFreesTheGraphAndTheNextMakesANewOne) {
    DomainNode *a = node();
    t_multigraph *first = a->graph;
    patcherdomain_node_free(&a->ob, domain, a->node);
    // Cleared so that TearDown does not free the same node twice.
    a->node = nullptr;
    // Asked before the next node is made, as a new graph could be given the same address.
    EXPECT_FALSE(liveobject_contains(first));
    DomainNode *b = node();
    ASSERT_NE(b->graph, nullptr);
    EXPECT_EQ(linklist_getsize(b->graph->g_nodes), 1);
}

TEST(PatcherDomainNamespace, CopiesTheBoxClassesOnce) {
    // The box classes have to exist before the namespace is set up, since their copies are made
    // from them.
    uiboxes_initclass();
    BoxClassesRecord box = jbox_standin_registerclasses();
    ASSERT_NE(box.newobj, nullptr);
    ASSERT_NE(box.comment, nullptr);
    t_symbol *ns = gensym(unique_name("pddomain").c_str());
    EXPECT_EQ(patcherdomain_namespace_init(ns, nullptr), 0);
    t_class *newobj = class_findregistered(ns, gensym("newobj"), false);
    ASSERT_NE(newobj, nullptr);
    // The namespace holds a class of its own, not the box class under a second name, and the copy
    // still counts as a box.
    EXPECT_NE(newobj, box.newobj);
    EXPECT_EQ(class_is_box(newobj), 1);
    EXPECT_NE(class_findregistered(ns, gensym("comment"), false), nullptr);
    // A second call must succeed without replacing the copy, so class pointers already held stay
    // current.
    EXPECT_EQ(patcherdomain_namespace_init(ns, nullptr), 0);
    EXPECT_EQ(class_findregistered(ns, gensym("newobj"), false), newobj);
}

TEST(PatcherDomainNamespace, RegisteringKeepsTheBoxFlag) {
    // Registered classes outlast the test, so both the namespace and the class get names not used
    // before.
    t_symbol *ns = gensym(unique_name("pdclasses").c_str());
    std::string name = unique_name("pdclass");
    t_class *c = class_new(name.c_str(), nullptr, nullptr,
                           static_cast<t_atom_long>(sizeof(t_object)), nullptr, 0);
    EXPECT_EQ(patcherdomain_class_register(ns, c), 0);
    EXPECT_EQ(class_findregistered(ns, gensym(name.c_str()), false), c);
    // Nothing here marks the class as a box, and class_new is given no flags, yet it counts as one
    // once registered in the domain.
    EXPECT_EQ(class_is_box(c), 1);
}

} // namespace
