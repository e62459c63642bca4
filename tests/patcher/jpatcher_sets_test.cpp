// patcher set and notification tests: reference dictionaries, the new-object collection, cords
// between and touching boxes, bagging and restoring cords, the subset writers, the order of an
// outlet's connections, inlet geometry, box listeners, moved-box marks, iolets taken away while
// running, and a box freed on another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jnewobj_internal.h"
#include "patcher/jpatchline_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/time/sched_internal.h"
#include "storage/loader/nametab_internal.h"
#include "tests/patcher/cord_test_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/window_list.h"
#include "vek.h"
#include "vek_loading.h"
#include "tests/support/atoms.h"

using cordtest::cord;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// A box that is its own object, with one inlet (itself) and two outlets.
struct Hop {
    // The box record comes first so that one address serves as Hop, t_jbox and t_object. hop()
    // hands the new object out as a t_jbox, and hop_free gets the same address back as a Hop.
    t_jbox b;
    t_outlet *out;
};

// Filled in by the first call of hop(), before the first box of the class is made, since hop_new
// allocates from it.
t_class *g_hop = nullptr;

// The order matters: jbox_new sets up the box record from the creation arguments, then the first
// inlet and the two outlets are put in place, and jbox_ready comes last so that it sees a box with
// its iolets. Pointing b_firstin at the box itself makes the box its own receiver, so cords into
// it have the box as d_receiver.
void *hop_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<Hop *>(object_alloc(g_hop));
    if (!x) return nullptr;
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, static_cast<t_atom_long>(argc), argv);
    x->b.b_firstin = &x->b.b_ob;
    x->out = outlet_append(&x->b.b_ob, nullptr, nullptr);
    outlet_append(&x->b.b_ob, nullptr, nullptr);
    jbox_ready(&x->b);
    return x;
}

// Undoes jbox_new. The outlets and the memory of the object are left to object_free, which calls
// this.
void *hop_free(Hop *x) {
    jbox_free(&x->b);
    return nullptr;
}

// Gives the inlet one message it understands. The value is dropped, because the tests look at how
// cords are built and not at what travels along them.
void *hop_int(Hop *, t_atom_long) {
    return nullptr;
}

// Makes a Hop in p through the same JSON route as a loaded box. The class is registered once per
// process, as later tests share it. The height is fixed at 22, and std::to_string writes six
// decimals, so hop(x, 10, 100) asks for the rectangle 10.000000, 100.000000, 60.000000, 22.
t_jbox *hop(t_jpatcher *p, double x, double y, double width = 60) {
    static std::once_flag once;
    std::call_once(once, [] {
        g_hop =
            class_new("jstest_hop", reinterpret_cast<method>(hop_new),
                      reinterpret_cast<method>(hop_free), sizeof(Hop), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(g_hop, 0);
        class_addmethod(g_hop, reinterpret_cast<method>(hop_int), "int", ATOM_LONG, 0);
        class_register(gensym("box"), g_hop);
    });
    return new_box(p, "{\"vekclass\": \"jstest_hop\", \"patching_rect\": [" + std::to_string(x) +
                          ", " + std::to_string(y) + ", " + std::to_string(width) + ", 22]}");
}

// A patcher may have no cord list at all, which counts as 0 cords.
t_atom_long cord_count(t_jpatcher *x) {
    return x->p_lines ? linklist_getsize(x->p_lines) : 0;
}

// Turns an answer of atoms into pointers that can be compared with ==. With n at 0 the atoms are
// not touched, so a null array is fine. The array stays with the caller, who still has to free it.
std::vector<t_object *> objects_of(t_atom_long n, t_atom *atoms) {
    std::vector<t_object *> v;
    for (t_atom_long i = 0; i < n; ++i)
        v.push_back(static_cast<t_object *>(atom_getobj(atoms + i)));
    return v;
}

// Counts the log lines equal to the whole of line. A line that merely begins with the text adds
// nothing, so the full "message name" pair has to be given.
t_atom_long count_of(RecordingView *v, const std::string &line) {
    t_atom_long n = 0;
    for (const std::string &l : *v->log)
        n += l == line;
    return n;
}

// Three boxes: a -> b -> c.
class Chain : public ::testing::Test {
  protected:
    void SetUp() override {
        x = new_patcher();
        a = hop(x, 10, 10);
        b = hop(x, 10, 100);
        c = hop(x, 10, 200);
        ab = cord(x, a, 0, b, 0);
        bc = cord(x, b, 0, c, 0);
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, so tests
        // may use both cords without checking them again.
        ASSERT_TRUE(ab && bc);
    }
    void TearDown() override { object_free(x); }

    t_jpatcher *x = nullptr;
    t_jbox *a = nullptr, *b = nullptr, *c = nullptr;
    t_object *ab = nullptr, *bc = nullptr;
};

} // namespace

// A reference holds names and not pointers. It therefore resolves to nothing while no box has the
// id, and resolves again once a new box takes that id, even though it is a different object.
TEST_F(Chain, AReferenceOutlivesTheBoxAndResolvesToTheOneMadeWithItsId) {
    t_dictionary *ref = jpatcher_makereference(&b->b_ob);
    t_dictionary *lref = jpatcher_makereference(ab);
    ASSERT_TRUE(ref && lref);
    EXPECT_EQ(dictionary_getentrycount(ref), 2); // no "isfirstin" for the box itself
    EXPECT_EQ(jpatcher_resolvereference(&ref->d_ob, x), &b->b_ob);
    EXPECT_EQ(jpatcher_resolvereference(&lref->d_ob, x), ab);
    // The symbol is taken while the box is alive. Symbols outlast the objects that use them, so it
    // can still name the new box after b is gone.
    t_symbol *id = b->b_id;
    // Freeing b also takes the cords at both its sides, which is why the reference to ab stops
    // resolving along with the one to b.
    object_free(b);
    EXPECT_EQ(jpatcher_resolvereference(&ref->d_ob, x), nullptr);
    EXPECT_EQ(jpatcher_resolvereference(&lref->d_ob, x), nullptr);
    t_jbox *again =
        new_box(x, "{\"vekclass\": \"jstest_hop\", \"id\": \"" + std::string(id->s_name) + "\"}");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(jpatcher_resolvereference(&ref->d_ob, x), &again->b_ob);
    EXPECT_EQ(jpatcher_makereference(&x->p_ob), nullptr); // neither a box nor a cord
    t_atom idatom;
    atom_setsym(&idatom, id);
    EXPECT_EQ(jpatcher_atomtobox(x, &idatom), again);
    object_free(ref);
    object_free(lref);
}

// "Between" wants both ends of a cord named, "touching" wants one. Naming a and c gives no cord
// between them, since ab and bc both have b as an end, while naming b alone touches both cords.
TEST_F(Chain, CordsBetweenAndTouchingTheNamedBoxes) {
    struct Case {
        std::vector<t_jbox *> named;
        bool between;
        std::vector<t_object *> expected;
    };
    const Case cases[] = {
        {{a, b}, true, {ab}},   {{a, c}, true, {}}, {{a, b, c}, true, {ab, bc}},
        {{b}, false, {ab, bc}}, {{a}, false, {ab}}, {{}, false, {}},
    };
    for (const Case &k : cases) {
        std::vector<t_atom> atoms;
        for (t_jbox *box : k.named)
            atoms.push_back(aobj(box));
        t_atom_long n = -1;
        t_atom *lines = nullptr;
        t_atom_long argc = static_cast<t_atom_long>(atoms.size());
        ASSERT_EQ(k.between ? jpatcher_getlinesbetween(x, &n, argc, atoms.data(), &lines)
                            : jpatcher_getlinestouching(x, &n, argc, atoms.data(), &lines),
                  0);
        EXPECT_EQ(objects_of(n, lines), k.expected);
        // The answer is an array the caller owns. It may be left null when no cord matches, so it
        // is freed only if it was made.
        if (lines) sysmem_freeptr(lines);
    }
    // Without a place to put the count and the array the call refuses with -1 instead of answering
    // 0.
    EXPECT_EQ(jpatcher_getlinesbetween(x, nullptr, 0, nullptr, nullptr), -1);
}

// Bagging describes the cords at a box as dictionaries that do not depend on the cords themselves,
// so they can be freed and later made again from the descriptions.
TEST_F(Chain, BaggedCordsAreMadeAgainByRestorelines) {
    t_atom_long n = 0;
    t_atom *dicts = nullptr;
    EXPECT_EQ(object_method(x, S("baglines"), b, &n, &dicts), nullptr); // 0: done
    // Both cords have b as an end, one arriving and one leaving, so two dictionaries come back.
    ASSERT_EQ(n, 2);
    ASSERT_NE(dicts, nullptr);
    object_free(ab);
    object_free(bc);
    ASSERT_EQ(cord_count(x), 0);
    // object_method passes its arguments as pointers, so the count travels as an integer cast to a
    // pointer.
    object_method(x, S("restorelines"), reinterpret_cast<void *>(static_cast<t_ptr_int>(n)), dicts);
    // restorelines reads the dictionaries but does not take them over. They are released here
    // together with the array that holds them, which needs the same count that baglines gave.
    jpatcher_freedictionaries(n, dicts);
    EXPECT_NE(jpatcher_findline(x, a, 0, b, 0), nullptr);
    EXPECT_NE(jpatcher_findline(x, b, 0, c, 0), nullptr);
    EXPECT_EQ(cord_count(x), 2);
    // No array and a count of 0 is answered with -1, again as an integer carried in the returned
    // pointer.
    EXPECT_EQ(object_method(x, S("restorelines"), nullptr, nullptr),
              reinterpret_cast<void *>(static_cast<t_ptr_int>(-1)));
}

// The atoms come in two forms, the id symbol of c and a reference dictionary for bc. The line
// writer is given both atoms and has to pass over the one that names a box.
TEST_F(Chain, TheSubsetWritersWriteOnlyWhatTheAtomsName) {
    t_dictionary *d = dictionary_new();
    t_atom named[2];
    atom_setsym(named, c->b_id);
    t_dictionary *lref = jpatcher_makereference(bc);
    atom_setobj(named + 1, lref);
    EXPECT_EQ(jpatcher_appendboxsubset(x, d, 1, named), 0);
    EXPECT_EQ(jpatcher_appendlinesubset(x, d, 2, named), 0);
    // The writers mark what they are to write with a temporary bit. The mask must be back at 0
    // afterwards, or the next pass would start with a bit still in use.
    EXPECT_EQ(x->p_tempmask, 0);
    std::string json = json_write(d);
    EXPECT_NE(json.find("\"id\" : \"" + std::string(c->b_id->s_name) + "\""), std::string::npos);
    EXPECT_EQ(json.find("\"id\" : \"" + std::string(a->b_id->s_name) + "\""), std::string::npos);
    // The cord bc starts at outlet 0 of b, so b's id followed by 0 has to appear as a source
    // although b itself is not among the boxes asked for. The check on a's id below shows that ab
    // was left out.
    EXPECT_NE(json.find("\"source\" : [ \"" + std::string(b->b_id->s_name) + "\", 0 ]"),
              std::string::npos)
        << json;
    EXPECT_EQ(json.find("\"source\" : [ \"" + std::string(a->b_id->s_name) + "\""),
              std::string::npos);
    object_free(lref);
    object_free(d);
}

// Boxes are gathered between the begin and end calls, in the order they are made. Asking outside
// that span, or before a box has been made in it, gives -1 and not an empty list.
TEST(JpatcherNewObjects, TheCollectionGathersNewBoxesUntilItEnds) {
    t_jpatcher *x = new_patcher();
    t_atom_long n = 0;
    t_atom *atoms = nullptr;
    EXPECT_EQ(jpatcher_getnewobjects(x, &n, &atoms), -1);
    t_jbox *before = hop(x, 0, 0);
    jpatcher_beginnewobjects(x);
    EXPECT_EQ(jpatcher_getnewobjects(x, &n, &atoms), -1); // empty
    t_jbox *one = hop(x, 0, 40);
    t_jbox *two = hop(x, 0, 80);
    jpatcher_addnewobject(two, x); // already the last entry
    ASSERT_EQ(jpatcher_getnewobjects(x, &n, &atoms), 0);
    EXPECT_EQ(objects_of(n, atoms), (std::vector<t_object *>{&one->b_ob, &two->b_ob}));
    sysmem_freeptr(atoms);
    object_free(one); // a freed box leaves the collection
    ASSERT_EQ(jpatcher_getnewobjects(x, &n, &atoms), 0);
    EXPECT_EQ(objects_of(n, atoms), (std::vector<t_object *>{&two->b_ob}));
    sysmem_freeptr(atoms);
    // Ending drops the collection but not the boxes: "before" and "two" are still in the patcher,
    // which makes the count of 2 below.
    jpatcher_endnewobjects(x);
    EXPECT_EQ(x->p_newobjects, nullptr);
    EXPECT_EQ(jpatcher_count(x), 2);
    (void)before;
    object_free(x);
}

// An outlet's connection list is kept in the order of the receivers' horizontal positions,
// rightmost first. The box at 300 therefore comes ahead of the one at 100, and moving the latter
// to 400 swaps them.
TEST(JboxIolets, ConnectionsAreOrderedByTheirInletsFromRightToLeft) {
    t_jpatcher *x = new_patcher();
    t_jbox *src = hop(x, 100, 10);
    t_jbox *left = hop(x, 100, 100);
    t_jbox *right = hop(x, 300, 100);
    ASSERT_TRUE(cord(x, src, 0, right, 0) && cord(x, src, 0, left, 0));
    auto *out = static_cast<t_outlet *>(jbox_getoutlet(src, 0));
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->o_connections, nullptr);
    EXPECT_EQ(out->o_connections->d_receiver, &right->b_ob);
    EXPECT_EQ(out->o_connections->d_next->d_receiver, &left->b_ob);
    object_attr_setdouble_array(&left->b_ob, S("patching_rect"), 4,
                                std::vector<double>{400, 100, 60, 22}.data());
    EXPECT_EQ(out->o_connections->d_receiver, &left->b_ob); // moving re-sorts
    // A re-sort relinks a doubly linked list, so the back links are checked as well: the head has
    // nothing before it, and its successor points back to it.
    EXPECT_EQ(out->o_connections->d_prev, nullptr);
    EXPECT_EQ(out->o_connections->d_next->d_prev, out->o_connections);
    object_free(x);
}

// Indexes count from 0 and the last argument chooses the side, 0 for inlets and 1 for outlets.
// Index 1 is therefore refused with -1 for the single inlet but is valid for the second of the two
// outlets.
TEST(JboxIolets, ANarrowBoxWithOneInletGetsASmallUncentredInlet) {
    t_jpatcher *x = new_patcher();
    t_jbox *b = hop(x, 0, 0, 5);
    ASSERT_NE(b, nullptr);
    b->b_patching_rect.width = 5; // below what the rectangle rule keeps
    t_rect r{};
    ASSERT_EQ(jbox_getioletrect(b, nullptr, 0, &r, nullptr, 0), 0);
    // The usual inlet width from the patcher's settings, half the target width plus the inset. The
    // expected width is this or 4.0, whichever is smaller; in a box 5 wide, 4.0 starting at 0.5
    // leaves 0.5 free at the right as well.
    double g = x->p_inlettargetwidth * 0.5 + x->p_inletinset;
    EXPECT_DOUBLE_EQ(r.x, 0.5);
    EXPECT_DOUBLE_EQ(r.width, std::min(4.0, g));
    EXPECT_EQ(jbox_getioletrect(b, nullptr, 1, &r, nullptr, 0), -1);
    b->b_patching_rect.width = 60;
    // The width was written straight into the record, past the attribute that would react to a
    // change, so the iolets have to be laid out again by hand.
    jbox_layoutiolets(b);
    ASSERT_EQ(jbox_getioletrect(b, nullptr, 1, &r, nullptr, 1), 0);
    // jbox_ioletx gives the left edge as a whole number, which is the rectangle's x with its
    // fraction cut off.
    EXPECT_EQ(jbox_ioletx(b, 1, 1), static_cast<t_atom_long>(r.x));
    object_free(x);
}

// Two dictionaries serve as listeners, since an object of some kind is all that is needed here.
// Taking away the last listener sets the list pointer back to null, so code that reads
// p_boxlisteners has to expect null.
TEST(JpatcherListeners, TheListExistsOnlyWhileAListenerIsRegistered) {
    t_jpatcher *x = new_patcher();
    t_object *one = reinterpret_cast<t_object *>(dictionary_new());
    t_object *two = reinterpret_cast<t_object *>(dictionary_new());
    jpatcher_removeboxlistener(x, one); // never added: nothing changes
    EXPECT_EQ(x->p_boxlisteners, nullptr);
    jpatcher_addboxlistener(x, one);
    jpatcher_addboxlistener(x, two);
    EXPECT_EQ(linklist_getsize(x->p_boxlisteners), 2);
    jpatcher_removeboxlistener(x, one);
    EXPECT_EQ(linklist_getsize(x->p_boxlisteners), 1);
    jpatcher_removeboxlistener(x, two);
    EXPECT_EQ(x->p_boxlisteners, nullptr);
    object_free(one);
    object_free(two);
    object_free(x);
}

// While p_markmoved is set, moving a box only marks it, and its cords are updated in one later
// pass. That pass finds its work through the marks, so the temporary bit must be pushed and
// cleared before the move and popped only after jpatcher_updatemarkedlines.
TEST_F(Chain, WhileMovesAreMarkedCordsWaitForTheClosingPass) {
    RecordingView *v = view_new(x);
    jpatcher_box_pushtemp(x);
    jpatcher_box_cleartemp(x);
    x->p_markmoved = 1;
    // Making the view can log lines of its own, so the log is emptied just before the move that is
    // being measured.
    v->log->clear();
    object_attr_setdouble_array(&b->b_ob, S("patching_rect"), 4,
                                std::vector<double>{50, 100, 60, 22}.data());
    EXPECT_EQ(count_of(v, "linenotify linechanged"), 0);
    EXPECT_NE(jpatcher_box_istemp(b, x), 0);
    x->p_markmoved = 0;
    jpatcher_updatemarkedlines(x);
    jpatcher_box_poptemp(x);
    EXPECT_GT(count_of(v, "linenotify linechanged"), 0);
    double end[2] = {0, 0};
    object_attr_getdouble_array(ab, S("endpoint"), 2, end);
    // The box now starts at x = 50 and its inlet lies at or to the right of that edge, so an end
    // point below 50 would be the one from the old position at 10.
    EXPECT_GE(end[0], 50); // the cord's end is at the moved box's inlet
    v->log->clear();
    object_attr_setdouble_array(&a->b_ob, S("patching_rect"), 4,
                                std::vector<double>{20, 10, 60, 22}.data());
    EXPECT_GT(count_of(v, "linenotify linechanged"), 0); // at once when not marking
    view_free(v, x);
}

// Removing an outlet in the middle removes its own cord and moves the numbers of later ones down
// by one. Cord "two" goes from outlet 2 to 1, and then to 0 when outlet 0 is deleted as well.
TEST(JpatcherFreelines, AnOutletTakenAwayTakesItsCordsAndRenumbersTheRest) {
    t_jpatcher *x = new_patcher();
    // No class has this name, so a placeholder box is made whose outlets can be added at run time.
    // It begins with one outlet, and the two added next give it the indexes 0, 1 and 2.
    t_jbox *p =
        new_box(x, R"({"vekclass": "jstest_nosuchclass", "patching_rect": [0, 0, 80, 20]})");
    t_jbox *dst = hop(x, 0, 100);
    ASSERT_TRUE(p && dst);
    ASSERT_NE(jbogus_addoutlets(p, 2), nullptr);
    t_object *one = cord(x, p, 1, dst, 0);
    t_object *two = cord(x, p, 2, dst, 0);
    ASSERT_TRUE(one && two);
    RecordingView *v = view_new(x);
    void *gone = jbox_getoutlet(p, 1);
    object_method(x, S("freelinesconnectedto"), p, reinterpret_cast<void *>(1), gone);
    EXPECT_EQ(jbox_countoutlets(p), 2);
    EXPECT_EQ(cord_count(x), 1);
    EXPECT_EQ(object_attr_getlong(two, S("outletnum")), 1);
    EXPECT_GE(count_of(v, "boxnotify inletoutlet"), 1);
    EXPECT_EQ(p->b_redrawrequest, 2);
    // The runtime's own deletion asks before it unlinks: the numbers already leave it out.
    outlet_delete(static_cast<t_outlet *>(jbox_getoutlet(p, 0)));
    EXPECT_EQ(object_attr_getlong(two, S("outletnum")), 0);
    // With the old first outlet gone, index 0 has to be the head of the object's own outlet list,
    // so the box's numbering and the list agree.
    EXPECT_EQ(jbox_getoutlet(p, 0), static_cast<t_outlet *>(p->b_ob.o_outlet));
    view_free(v, x);
    object_free(x);
}

// Work is split by thread. The cords and the name table entry go at once on the freeing thread,
// since they must not refer to a dead box, while the views hear of it later from the queue.
TEST(JpatcherNotify, ABoxFreedOnAnotherThreadTakesItsCordsAtOnceAndTellsTheViewsLater) {
    t_jpatcher *x = new_patcher();
    t_jbox *hub = hop(x, 100, 100);
    t_jbox *a = hop(x, 10, 10);
    t_jbox *b = hop(x, 10, 200);
    ASSERT_TRUE(cord(x, a, 0, hub, 0) && cord(x, hub, 0, b, 0));
    object_attr_setsym(&hub->b_ob, S("varname"), S("jstest_hub"));
    RecordingView *v = view_new(x);
    v->log->clear();
    std::thread other([hub] { object_free(hub); });
    // Joining first means the free has finished before the checks start, so a missing "boxnotify
    // free" shows a deferred message and not a race.
    other.join();
    EXPECT_EQ(cord_count(x), 0);
    EXPECT_EQ(object_method(x, S("getnamedbox"), S("jstest_hub")), nullptr);
    EXPECT_EQ(count_of(v, "boxnotify free"), 0);
    // Runs the queued work on this thread. The views are told exactly once, here and not during
    // the free.
    sched_dequeue();
    EXPECT_EQ(count_of(v, "boxnotify free"), 1);
    view_free(v, x);
    object_free(x);
}

// A leading number in the "view" message picks one view, counted from 0, so 1 means the second.
// Without a number the message goes to both views.
TEST(JpatcherViews, ViewMessagesReachOneViewOrAll) {
    t_jpatcher *x = new_patcher();
    RecordingView *first = view_new(x);
    RecordingView *second = view_new(x);
    first->log->clear();
    second->log->clear();
    std::vector<t_atom> msg(4);
    atom_setlong(&msg[0], 1);
    atom_setsym(&msg[1], S("patchernotify"));
    atom_setsym(&msg[2], S("jstest_hello"));
    atom_setobj(&msg[3], x);
    typedmess(&x->p_ob, S("view"), 4, msg.data());
    EXPECT_EQ(*first->log, std::vector<std::string>{});
    EXPECT_EQ(*second->log, std::vector<std::string>{"patchernotify jstest_hello"});
    // Starting one atom further on leaves out the index and turns the same message into one for
    // both views. The second view then has two copies, having received the first one too.
    typedmess(&x->p_ob, S("view"), 3, msg.data() + 1);
    EXPECT_EQ(count_of(first, "patchernotify jstest_hello"), 1);
    EXPECT_EQ(count_of(second, "patchernotify jstest_hello"), 2);
    EXPECT_EQ(object_method(x, S("getnthview"), reinterpret_cast<void *>(1)), second);
    EXPECT_EQ(jpatcher_findview(x, 1), &first->ob);
    // jpatcher_findview with 1 passes over a view that is not visible, so hiding the first makes
    // it answer with the second. getnthview above goes by position.
    first->visible = 0;
    EXPECT_EQ(jpatcher_findview(x, 1), &second->ob);
    view_free(first, x);
    view_free(second, x);
    object_free(x);
}

// The callback is called for the patcher before its boxes, so a nonzero answer there ends the walk
// with one call although the patcher holds a box.
TEST(JpatcherTraverse, ATopPatcherAnsweringNonzeroVisitsNoBoxAndClassFactories) {
    t_jpatcher *x = new_patcher();
    hop(x, 0, 0);
    int calls = 0;
    auto stop = [](void *, void *arg) -> void * {
        ++*static_cast<int *>(arg);
        return reinterpret_cast<void *>(static_cast<t_ptr_int>(7));
    };
    t_ptr_int out = 0;
    // The unary plus turns the lambda without captures into a plain function pointer, which is
    // what the cast to method needs.
    jpatcher_traverse(x, reinterpret_cast<method>(+stop), &calls, &out);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(calls, 1);
    t_jpatcherset visited;
    jpatcher_traverseunique(x, reinterpret_cast<method>(+stop), &calls, &visited, &out);
    // The patcher is already in the visited set from the call before, so the callback is not run.
    // calls therefore stops at 2, and out is set to 0 instead of keeping the earlier 7.
    jpatcher_traverseunique(x, reinterpret_cast<method>(+stop), &calls, &visited, &out);
    EXPECT_EQ(calls, 2); // once per patcher
    EXPECT_EQ(out, 0);
    EXPECT_EQ(jpatcher_getclassfactory(x), S("#N")->s_thing);
    EXPECT_EQ(jpatcher_getclassfactory(nullptr), S("#N")->s_thing);
    object_free(x);
}

// The walk over the open windows sends "traverseunique" with a hash table of the patchers reached
// and a long stop flag: each patcher is visited once however often its window is listed, and an
// answer other than 0 ends the walk.
TEST(JpatcherTraverse, EachDoReachesEveryOpenPatcherOnceThroughTheMessageForm) {
    patcher_test_initclasses();
    t_jpatcher *x = new_patcher();
    t_jpatcher *y = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "newobj", "text": "p inner"})");
    ASSERT_TRUE(b && b->b_firstin);
    auto *sub = reinterpret_cast<t_jpatcher *>(b->b_firstin);
    // Listing x twice gives three window entries for two patchers. The inner patcher has no entry
    // of its own and is reached through x.
    for (t_jpatcher *open : {x, y, x})
        ui_openpatcherwindow(&open->p_ob);
    struct Walk {
        std::vector<t_object *> seen;
        // The patcher at which the walk is to stop. Null matches no patcher, which makes the
        // callback answer 0 throughout.
        t_object *last;
    };
    auto visit = [](t_object *p, void *arg) -> t_atom_long {
        auto *walk = static_cast<Walk *>(arg);
        walk->seen.push_back(p);
        return p == walk->last ? 1 : 0;
    };
    Walk all{{}, nullptr};
    patcher_eachdo(visit, &all);
    EXPECT_EQ(all.seen, (std::vector<t_object *>{&x->p_ob, &sub->p_ob, &y->p_ob}));
    Walk stopped{{}, &sub->p_ob};
    // Stopping inside x must also end the walk over the windows, so y is not reached.
    patcher_eachdo(visit, &stopped);
    EXPECT_EQ(stopped.seen, (std::vector<t_object *>{&x->p_ob, &sub->p_ob}));
    // The window list refers to the patchers, so it is emptied before they are freed.
    ui_closepatcherwindows();
    object_free(y);
    object_free(x);
}

namespace {

// An object with one outlet that object boxes and shells hold.
struct Inner {
    t_object ob;
    void *obex; // holds "#B", the box it was made in
};

t_class *g_inner = nullptr;
t_class *g_shell = nullptr;

void *inner_new(t_symbol *, t_ptr_int, t_atom *) {
    auto *x = static_cast<Inner *>(object_alloc(g_inner));
    if (x) outlet_append(&x->ob, nullptr, nullptr);
    return x;
}

// A box of no iolets of its own, waiting for an object to attach.
void *shell_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<t_jbox *>(object_alloc(g_shell));
    if (!x) return nullptr;
    // No flags are given and b_firstin is not set, so the box has no receiver and no outlets until
    // jbox_attachobject fills them in.
    jbox_new(x, 0, static_cast<t_atom_long>(argc), argv);
    jbox_ready(x);
    return x;
}

void *shell_free(t_jbox *x) {
    jbox_free(x);
    return nullptr;
}

// Registers both classes under "box", so that an object box can find jstest_inner by its text and
// new_box can find jstest_shell by its class name. Tests that use either call this first, and
// repeated calls do nothing.
void init_inner() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_inner = class_new("jstest_inner", reinterpret_cast<method>(inner_new), nullptr,
                            sizeof(Inner), nullptr, ATOM_LISTARGS, 0);
        // Tells the runtime where in the record the obex pointer lies. Without it,
        // object_obex_store could not keep "#B" in an Inner. It is set before the class is
        // registered and used.
        class_obexoffset_set(g_inner, offsetof(Inner, obex));
        class_register(gensym("box"), g_inner);
        g_shell = class_new("jstest_shell", reinterpret_cast<method>(shell_new),
                            reinterpret_cast<method>(shell_free), sizeof(t_jbox), nullptr,
                            ATOM_LISTARGS, 0);
        jbox_initclass(g_shell, 0);
        class_register(gensym("box"), g_shell);
    });
}

} // namespace

// The object in an object box has no id of its own. Its reference is the box's id with "isfirstin"
// set to 1, and the link from the object to its box comes from the "#B" entry stored below.
TEST(JpatcherReferences, TheObjectInsideABoxIsNamedAsItsFirstInlet) {
    init_inner();
    patcher_test_initclasses();
    t_jpatcher *x =
        patcher_fromjson(R"({"patcher": {"boxes": [{"box": {"vekclass": "newobj", "id": "obj-7",)"
                         R"( "text": "jstest_inner", "patching_rect": [10, 10, 80, 22]}}]}})");
    ASSERT_NE(x, nullptr);
    t_jbox *b = jpatcher_boxbyid(x, S("obj-7"));
    ASSERT_TRUE(b && b->b_firstin && b->b_firstin != &b->b_ob);
    // The registration the object maker gives objects it makes for a box.
    object_obex_store(b->b_firstin, S("#B"), &b->b_ob);
    t_dictionary *ref = jpatcher_makereference(b->b_firstin);
    ASSERT_NE(ref, nullptr);
    t_atom_long firstin = 0;
    dictionary_getlong(ref, S("isfirstin"), &firstin);
    EXPECT_EQ(firstin, 1);
    EXPECT_EQ(jpatcher_resolvereference(&ref->d_ob, x), b->b_firstin);
    t_atom a = aobj(ref);
    EXPECT_EQ(jpatcher_atomtobox(x, &a), nullptr); // names the object, not a box
    object_free(ref);
    object_free(x);
}

// A box is named by an object atom only when it is in the patcher's box list: the object inside
// an object box (of a class registered as a box, but no box itself), a box of another patcher,
// the patcher, a cord and an object too small for a box record are not, and a freed box leaves
// the list.
TEST(JpatcherBoxLookup, OnlyTheBoxesInThePatchersListAreItsBoxes) {
    init_inner();
    patcher_test_initclasses();
    t_jpatcher *x =
        patcher_fromjson(R"({"patcher": {"boxes": [{"box": {"vekclass": "newobj", "id": "obj-7",)"
                         R"( "text": "jstest_inner", "patching_rect": [10, 10, 80, 22]}}]}})");
    ASSERT_NE(x, nullptr);
    t_jpatcher *other = new_patcher();
    t_jbox *objectbox = jpatcher_boxbyid(x, S("obj-7"));
    t_jbox *own = hop(x, 10, 100), *target = hop(x, 10, 200), *foreign = hop(other, 10, 10);
    // Outlet 1 is used here so that the loop below can join outlet 0 of the same box to the same
    // target without asking for a cord that already exists.
    t_object *line = cord(x, own, 1, target, 0);
    ASSERT_TRUE(objectbox && objectbox->b_firstin != &objectbox->b_ob && own && target && foreign &&
                line);
    struct Case {
        const char *what;
        void *object;
        t_jbox *box;
    };
    const Case cases[] = {
        {"a box of the patcher", own, own},
        {"an object box of the patcher", objectbox, objectbox},
        {"the object inside an object box", objectbox->b_firstin, nullptr},
        {"a box of another patcher", foreign, nullptr},
        {"the patcher", x, nullptr},
        {"a cord", line, nullptr},
        {"an object smaller than a box", x->p_boxes, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const t_atom a = aobj(c.object);
        EXPECT_EQ(jpatcher_atomtobox(x, &a), c.box);
        EXPECT_EQ(jpatcher_holdsbox(x, c.object), c.box != nullptr);
        // Counted anew on each pass, because the two rows that name real boxes each add a cord
        // that stays for the rows after them.
        const t_atom_long cords = cord_count(x);
        // The arguments of "connect" are source, outlet, destination and inlet. The destination is
        // good in each row, so whether a cord appears depends on the source alone.
        t_atom args[4] = {a, {}, aobj(target), {}};
        atom_setlong(args + 1, 0);
        atom_setlong(args + 3, 0);
        object_method_typed(&x->p_ob, S("connect"), 4, args, nullptr);
        EXPECT_EQ(cord_count(x), cords + (c.box ? 1 : 0));
    }
    const void *gone = own;
    object_free(own);
    EXPECT_FALSE(jpatcher_holdsbox(x, gone)); // the address is compared, never read
    EXPECT_TRUE(jpatcher_holdsbox(x, target));
    object_free(other);
    object_free(x);
}

// A box without iolets takes over those of the object attached to it: its first inlet becomes that
// object, and its outlet list is the object's.
TEST(JboxIolets, AnAttachedObjectGivesTheBoxItsInletsAndOutlets) {
    init_inner();
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "jstest_shell", "patching_rect": [0, 0, 60, 22]})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(jbox_countoutlets(b), 0);
    auto *o = static_cast<t_object *>(object_new(S("box"), S("jstest_inner")));
    ASSERT_NE(o, nullptr);
    // jbox_attachobject takes no object argument and picks up the newest one from this slot. The
    // test puts its object there by hand and puts the old value back afterwards, so that later
    // object making is not affected.
    t_object **newest = objectcreator_newestslot();
    t_object *kept = *newest;
    *newest = o;
    jbox_attachobject(b);
    *newest = kept;
    EXPECT_EQ(b->b_firstin, o);
    EXPECT_EQ(b->b_drawfirstin, 1);
    EXPECT_EQ(jbox_countinlets(b), 1);
    EXPECT_EQ(jbox_countoutlets(b), 1);
    EXPECT_EQ(jbox_getoutlet(b, 0), static_cast<void *>(o->o_outlet));
    EXPECT_EQ(b->b_redrawrequest, 2);
    // The box still points at the object through b_firstin, so the patcher and its box go first.
    // Attaching does not pass ownership in this test, which is why the object is freed separately.
    object_free(x);
    object_free(o);
}

// The name table must follow both a rename and a free. An entry left under the old name would
// still lead to the box, and after the free it would lead to released memory.
TEST(JpatcherNotify, RenamingABoxLeavesOnlyTheNewNameInTheTable) {
    t_jpatcher *x = new_patcher();
    t_jbox *b = hop(x, 0, 0);
    object_attr_setsym(&b->b_ob, S("varname"), S("jstest_old"));
    EXPECT_EQ(object_method(x, S("getnamedbox"), S("jstest_old")), b);
    object_attr_setsym(&b->b_ob, S("varname"), S("jstest_new"));
    EXPECT_EQ(object_method(x, S("getnamedbox"), S("jstest_old")), nullptr);
    EXPECT_EQ(object_method(x, S("getnamedbox"), S("jstest_new")), b);
    object_free(b);
    EXPECT_EQ(object_method(x, S("getnamedbox"), S("jstest_new")), nullptr);
    object_free(x);
}

namespace {

// A view with a selection, a mode and a lock, logging "tinge" (with the number of boxes) and
// "fadetinge" (with the answer its "tinge" gave).
struct TingeView {
    t_object ob;
    t_atom_long locked;
    t_atom_long presentation;
    t_atom_long answer;
    // The two vectors are held by pointer because object_alloc gives raw memory and runs no
    // constructors. tingeview makes them with new and tingeview_free deletes them.
    std::vector<t_object *> *selected;
    std::vector<std::string> *log;
};

t_class *g_tingeview = nullptr;

// Getter of "selectedboxes". atom_alloc_array uses the caller's array if there is one or allocates
// it, and on failure nothing is written. The count is then set to the number of boxes held, since
// a caller's array may be larger.
void *tingeview_selected(TingeView *v, void *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    auto n = static_cast<t_atom_long>(v->selected->size());
    if (atom_alloc_array(n, ac, av, &alloc) != 0) return nullptr;
    *ac = n;
    for (t_atom_long i = 0; i < n; ++i)
        atom_setobj(*av + i, (*v->selected)[static_cast<size_t>(i)]);
    return nullptr;
}

// Receives the selected boxes as its arguments, so argc is their number. The answer goes back
// through rv, which the class entry asks for with ATOM_LISTRESULT.
void *tingeview_tinge(TingeView *v, t_symbol *, t_ptr_int argc, t_atom *, t_atom *rv) {
    v->log->push_back("tinge " + std::to_string(argc));
    atom_setlong(rv, v->answer);
    return nullptr;
}

// Logs the first argument, or -1 if none came, so the log shows whether the patcher handed back
// the answer given to "tinge".
void *tingeview_fade(TingeView *v, t_symbol *, t_ptr_int argc, t_atom *argv) {
    v->log->push_back("fadetinge " + std::to_string(argc > 0 ? atom_getlong(argv) : -1));
    return nullptr;
}

void *tingeview_free(TingeView *v) {
    delete v->selected;
    delete v->log;
    return nullptr;
}

TingeView *tingeview(t_jpatcher *x, t_atom_long presentation, t_atom_long answer) {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c =
            class_new("jstest_tingeview", nullptr, reinterpret_cast<method>(tingeview_free),
                      sizeof(TingeView), nullptr, 0);
        class_addattr(c, attr_offset_new("locked", S("long"), 0, nullptr, nullptr,
                                         offsetof(TingeView, locked)));
        class_addattr(c, attr_offset_new("presentation", S("long"), 0, nullptr, nullptr,
                                         offsetof(TingeView, presentation)));
        class_addattr(c, attribute_new("selectedboxes", S("atom"), 0,
                                       reinterpret_cast<method>(tingeview_selected), nullptr));
        class_addmethod(c, reinterpret_cast<method>(tingeview_tinge), "tinge", ATOM_LISTRESULT, 0);
        class_addmethod(c, reinterpret_cast<method>(tingeview_fade), "fadetinge", ATOM_LISTARGS, 0);
        class_register(S("nobox"), c);
        g_tingeview = c;
    });
    auto *v = static_cast<TingeView *>(object_alloc(g_tingeview));
    v->presentation = presentation;
    v->answer = answer;
    v->selected = new std::vector<t_object *>;
    v->log = new std::vector<std::string>;
    // The view is put straight into the patcher's list, so the patcher finds it when it looks for
    // views to tell. The test that makes it has to take it out again before freeing it.
    linklist_append(x->p_views, v);
    return v;
}

// Plays the part of a view that notifies the patcher: v is the sender and data goes with the
// message, such as the attribute object for "attr_modified".
void *view_says(t_jpatcher *x, TingeView *v, const char *msg, t_object *data = nullptr) {
    return object_method(x, S("notify"), S("view"), S(msg), v, data);
}

} // namespace

// One view is in patching mode and two are in presentation mode, one of them locked. A selection
// in the first is mirrored to the unlocked view of the other mode and to no other.
TEST(JpatcherNotify, SelectionsAreMirroredToTheViewsOfTheOtherMode) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = hop(x, 0, 0);
    TingeView *patching = tingeview(x, 0, 11);
    TingeView *presenting = tingeview(x, 1, 22);
    TingeView *locked = tingeview(x, 1, 33);
    locked->locked = 1;
    patching->selected->push_back(&a->b_ob);
    t_object *attr = object_attr_get(&patching->ob, S("selectedboxes"));
    ASSERT_NE(attr, nullptr);
    view_says(x, patching, "attr_modified", attr);
    EXPECT_EQ(*presenting->log, std::vector<std::string>{"tinge 1"});
    EXPECT_TRUE(locked->log->empty());
    EXPECT_TRUE(patching->log->empty()); // never to itself or a view of its own mode
    presenting->log->clear();
    view_says(x, patching, "startdrag");
    view_says(x, patching, "attr_modified", attr); // held while a drag runs
    EXPECT_TRUE(presenting->log->empty());
    // The selection change held back during the drag is sent once the drag ends, without a new
    // "attr_modified".
    view_says(x, patching, "enddrag");
    EXPECT_EQ(*presenting->log, std::vector<std::string>{"tinge 1"});
    presenting->log->clear();
    view_says(x, patching, "startmoveboxes");
    view_says(x, patching, "endmoveboxes");
    // The 22 is the value the presenting view gave as its answer to "tinge". The patcher keeps it
    // during the move and returns it with "fadetinge", so the view can tell which highlight to
    // end.
    EXPECT_EQ(*presenting->log, (std::vector<std::string>{"tinge 1", "fadetinge 22"}));
    for (TingeView *v : {patching, presenting, locked}) {
        // Takes the view out of the list without freeing it, so the free that follows is the only
        // one and the patcher is not left with a dead view.
        linklist_chuckobject(x->p_views, v);
        object_free(v);
    }
    object_free(x);
}

namespace {

// Stands in for a "thispatcher" object: its two outlets reach a recorder of every message.
struct Heard {
    t_object ob;
    std::vector<std::string> *log;
};

t_class *g_heard = nullptr;

// Writes the message as one line, selector first and then the arguments with a space before each.
// Arguments that are not symbols are logged as whole numbers, so a float would lose its fraction
// here.
void *heard_anything(Heard *x, t_symbol *s, t_ptr_int argc, t_atom *argv) {
    std::string line = s->s_name;
    for (t_ptr_int i = 0; i < argc; ++i)
        line += " " + (argv[i].a_type == ATOM_SYM ? std::string(argv[i].a_value.w_sym->s_name)
                                                  : std::to_string(atom_getlong(argv + i)));
    x->log->push_back(line);
    return nullptr;
}

class ThisPatcher : public ::testing::Test {
  protected:
    void SetUp() override {
        static std::once_flag once;
        std::call_once(once, [] {
            g_heard = class_new("jstest_heard", nullptr, nullptr, sizeof(Heard), nullptr, 0);
            class_addmethod(g_heard, reinterpret_cast<method>(heard_anything), "anything",
                            ATOM_LISTARGS, 0);
            class_register(gensym("nobox"), g_heard);
        });
        ear = static_cast<Heard *>(object_alloc(g_heard));
        ear->log = &log;
        out = outlet_append(&ear->ob, nullptr, nullptr);
        out2 = outlet_append(&ear->ob, nullptr, nullptr);
        // Both outlets are wired back to the object that owns them, so whatever is sent out of
        // either lands in the same log.
        outlet_add(out, &ear->ob);
        outlet_add(out2, &ear->ob);
        // The symbols name the places that hold the outlets of the object passing a message.
        passing = out;
        passing2 = out2;
        // The symbol holds the address of the member and not the outlet itself. A test can thus
        // set passing to null to mean that no object is passing a message, which is a different
        // case from a null s_thing.
        S("g_thispatcher_out")->s_thing = reinterpret_cast<t_object *>(&passing);
        S("g_thispatcher_out2")->s_thing = reinterpret_cast<t_object *>(&passing2);
        x = new_patcher();
    }
    void TearDown() override {
        // The symbols outlive the fixture but point into it, so they are cleared before anything
        // else is torn down.
        S("g_thispatcher_out")->s_thing = nullptr;
        S("g_thispatcher_out2")->s_thing = nullptr;
        object_free(x);
        object_free(ear);
    }
    void window(std::vector<t_atom> atoms) {
        typedmess(&x->p_ob, S("window"), static_cast<short>(atoms.size()), atoms.data());
    }
    static t_atom sym(const char *s) {
        t_atom a;
        atom_setsym(&a, S(s));
        return a;
    }
    static t_atom num(t_atom_long n) {
        t_atom a;
        atom_setlong(&a, n);
        return a;
    }
    static t_atom flt(double f) {
        t_atom a;
        atom_setfloat(&a, f);
        return a;
    }

    std::vector<std::string> log;
    Heard *ear = nullptr;
    t_outlet *out = nullptr, *out2 = nullptr;
    t_outlet *passing = nullptr, *passing2 = nullptr;
    t_jpatcher *x = nullptr;
};

} // namespace

TEST_F(ThisPatcher, GetsizeWithoutAViewAnswersTheDefaultRectangle) {
    x->p_defrect = t_rect{10.7, 20, 300.5, 200};
    window({sym("getsize")});
    // The answer is left, top, right and bottom. The sum is made before the fraction is cut: 10.7
    // + 300.5 = 311.2 gives 311, where cutting first would give 10 + 300 = 310.
    EXPECT_EQ(log, std::vector<std::string>{"window size 10 20 311 220"});
    passing = nullptr; // sent by other means: no answer, and nothing kept for a view
    window({sym("getsize")});
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(x->p_pendingviewcommands, nullptr);
    passing = out;
    // With a view the view answers, not the patcher.
    RecordingView *v = view_new(x);
    log.clear();
    window({sym("getsize")});
    EXPECT_EQ(log, std::vector<std::string>{});
    view_free(v, x);
}

// "setfont" fills the font record that old text boxes read, never the patcher's default font.
TEST_F(ThisPatcher, SetfontFillsTheOldTextFontRecord) {
    t_symbol *fontname = x->p_default_fontname;
    double fontsize = x->p_default_fontsize;
    const t_jpatcher_oldstate *font = x->p_oldstate;
    ASSERT_NE(font, nullptr);
    window({sym("setfont"), sym("Sans Serif"), num(14)});
    // "Sans Serif" is replaced by the name of the patcher's default font, while "Courier" further
    // down is stored as it was given.
    EXPECT_EQ(font->o_name, fontname); // the default font's name
    EXPECT_STREQ(fontname->s_name, "Arial");
    EXPECT_EQ(font->o_value, 139); // the last row of the font table with that name
    EXPECT_EQ(font->o_number, 14);
    window({sym("setfont"), sym("Courier"), flt(9.5)});
    EXPECT_EQ(font->o_name, S("Courier"));
    EXPECT_EQ(font->o_value, -100); // no font table row is named "Courier"
    EXPECT_EQ(font->o_number, 9.5);
    window({sym("setfont"), sym("Monaco")}); // no size: the size stays
    EXPECT_EQ(font->o_name, S("Monaco"));
    EXPECT_EQ(font->o_number, 9.5);
    window({sym("setfont"), num(3)}); // not a name: nothing
    EXPECT_EQ(font->o_name, S("Monaco"));
    EXPECT_EQ(x->p_default_fontname, fontname);
    EXPECT_EQ(x->p_default_fontsize, fontsize);
    // An old text box made while this patcher loads takes the record's font.
    t_object *kept = S("#P")->s_thing;
    // The old format reader finds the patcher being loaded through "#P". The symbol is shared by
    // the whole process, so the earlier value is put back right after the call.
    S("#P")->s_thing = &x->p_ob;
    std::vector<t_atom> record = {num(10), num(20), num(60), num(10)};
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(jnewobj_oldformat(d, S("newex"), 4, record.data()), 0);
    S("#P")->s_thing = kept;
    t_symbol *name = nullptr;
    double size = 0;
    dictionary_getsym(d, S("fontname"), &name);
    dictionary_getfloat(d, S("fontsize"), &size);
    EXPECT_EQ(name, S("Monaco"));
    EXPECT_EQ(size, 9.5);
    object_free(d);
}

// The answer goes out of the second outlet, unlike the one to "getsize", which uses the first.
// Without a file there is no answer.
TEST_F(ThisPatcher, PathAnswersTheFolderOfTheFileWithATrailingSlash) {
    typedmess(&x->p_ob, S("path"), 0, nullptr);
    EXPECT_EQ(log, std::vector<std::string>{}); // no file yet
    TempTree tree;
    std::string app = tree.folder("app");
    PathSystemScope scope(app);
    x->p_filename = S("p.vekpat");
    x->p_path = folder_id(app);
    typedmess(&x->p_ob, S("path"), 0, nullptr);
    EXPECT_EQ(log, std::vector<std::string>{app + "/"});
    passing2 = nullptr; // no object is passing a message
    // Both ways of having no outlet are tried, first an empty place and then no place at all.
    // Neither may crash or add a line, so the log stays at one entry.
    typedmess(&x->p_ob, S("path"), 0, nullptr);
    S("g_thispatcher_out2")->s_thing = nullptr; // no such object class
    typedmess(&x->p_ob, S("path"), 0, nullptr);
    EXPECT_EQ(log.size(), 1u);
}

// A box can be flagged by its own pointer or by a reference dictionary. Of the four atoms, a and
// the reference to c count, while the cord and the id of b set nothing, which gives 2.
TEST_F(Chain, TheExportFlagIsSetByObjectAtomsAndSurvivesTempPasses) {
    t_dictionary *ref = jpatcher_makereference(&c->b_ob);
    ASSERT_TRUE(ref);
    t_atom named[4] = {aobj(a), aobj(ref), aobj(ab), {}};
    atom_setsym(named + 3, b->b_id); // an id is not an object atom: skipped
    jpatcher_box_markexport(4, named, x);
    object_free(ref);
    // jpatcher_box_countexport adds to the number it is given, so one running count over the three
    // boxes gives the total of flagged ones.
    auto counted = [this] {
        t_atom_long n = 0;
        for (t_jbox *box : {a, b, c})
            jpatcher_box_countexport(box, &n);
        return n;
    };
    EXPECT_EQ(counted(), 2);
    // A mark pass of its own leaves the export flags alone.
    jpatcher_box_pushtemp(x);
    jpatcher_box_cleartemp(x);
    t_atom one = aobj(a);
    jpatcher_box_marktemp(1, &one, x);
    EXPECT_NE(jpatcher_box_istemp(a, x), 0);
    // Clearing the temporary marks touches only the bit in use for this pass. If the export flag
    // shared that bit, the count after it would drop from 2.
    jpatcher_box_cleartemp(x);
    jpatcher_box_poptemp(x);
    EXPECT_EQ(counted(), 2);
    jpatcher_box_clearexport(a);
    EXPECT_EQ(counted(), 1);
    jpatcher_box_clearexport(c);
    EXPECT_EQ(counted(), 0);
}

TEST_F(Chain, TheExportWriterWritesTheFlaggedBoxesInTheFullWritersOrder) {
    // The boxes are named in reverse of the order they were made, so that writing in the order of
    // the atoms would differ from writing in the patcher's order.
    t_atom named[2] = {aobj(c), aobj(a)};
    jpatcher_box_markexport(2, named, x);
    t_dictionary *exported = dictionary_new();
    ASSERT_EQ(jpatcher_appendexportedboxes(x, exported), 0);
    std::string json = json_write(exported);
    const size_t at_c = json.find("\"id\" : \"" + std::string(c->b_id->s_name) + "\"");
    const size_t at_a = json.find("\"id\" : \"" + std::string(a->b_id->s_name) + "\"");
    EXPECT_NE(at_c, std::string::npos) << json;
    EXPECT_NE(at_a, std::string::npos) << json;
    EXPECT_EQ(json.find("\"id\" : \"" + std::string(b->b_id->s_name) + "\""), std::string::npos);
    object_free(exported);
    // With every box flagged, the same bytes as the writer of all boxes.
    t_atom rest = aobj(b);
    // Marking adds to what is already flagged: a and c keep their flags from the first call, so
    // naming b alone completes the set.
    jpatcher_box_markexport(1, &rest, x);
    t_dictionary *flagged = dictionary_new();
    t_dictionary *all = dictionary_new();
    jpatcher_appendexportedboxes(x, flagged);
    jpatcher_appendboxes(x, all, 0);
    EXPECT_EQ(json_write(flagged), json_write(all));
    object_free(flagged);
    object_free(all);
    for (t_jbox *box : {a, b, c})
        jpatcher_box_clearexport(box);
    t_dictionary *none = dictionary_new();
    jpatcher_appendexportedboxes(x, none);
    EXPECT_EQ(json_write(none).find("\"box\""), std::string::npos);
    // With nothing flagged the "boxes" entry is still written, with no box in it, so a reader can
    // count on the key being there.
    EXPECT_TRUE(dictionary_hasentry(none, S("boxes")));
    object_free(none);
}

// The target starts with 0 entries used and room for 1. The first append fills it with a
// dictionary that holds the box's description under "box"; the second finds count equal to the
// room and leaves both the array and the count as they were.
TEST_F(Chain, AppendingToAFullAtomArrayPostsOverflowAndAppendsNothing) {
    ConsoleCapture capture;
    t_atom atoms[1] = {};
    t_jpatcher_atomtarget target{S("box"), atoms, 0, 1};
    jpatcher_appendobjtoatomarray(&a->b_ob, &target);
    ASSERT_EQ(target.count, 1);
    auto *outer = static_cast<t_dictionary *>(atom_getobj(atoms));
    t_dictionary *inner = nullptr;
    ASSERT_EQ(dictionary_getdictionary(outer, S("box"), &inner), VEK_ERR_NONE);
    t_symbol *id = nullptr;
    EXPECT_EQ(dictionary_getsym(inner, S("id"), &id), VEK_ERR_NONE);
    EXPECT_EQ(id, a->b_id);
    EXPECT_FALSE(capture.postedContaining("overflow"));
    jpatcher_appendobjtoatomarray(&b->b_ob, &target);
    EXPECT_EQ(target.count, 1);
    EXPECT_EQ(atom_getobj(atoms), outer);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{"jpatcher_appendobjtoatomarray: overflow"});
    // The dictionary made by the append belongs to the caller. inner is part of it and must not be
    // freed on its own.
    object_free(outer);
}

TEST(JbogusHelp, TheHelpNameIsTheFileTheNameTableKeepsForTheFirstWord) {
    t_jpatcher *x = new_patcher();
    ConsoleCapture console;
    // Makes an object box whose first word names no class, so a jbogus stands in for the object,
    // and asks that object for its help name. The buffer starts zeroed, so a missing object or an
    // unanswered message gives an empty string.
    auto bogus = [x](const std::string &text) {
        t_jbox *b = new_box(x, R"({"vekclass": "newobj", "text": ")" + text + R"("})");
        EXPECT_TRUE(b && b->b_firstin && object_classname(b->b_firstin) == S("jbogus")) << text;
        char out[256] = {};
        if (b && b->b_firstin) object_method(b->b_firstin, S("helpname"), out);
        return std::string(out);
    };
    EXPECT_EQ(bogus("jstest_unhelped 1"), "jbogus");
    // Adds a table entry whose help file differs from the name, so the answer shows which of the
    // two was used. The arguments after the first word play no part in the lookup, so the text
    // gives the same result with and without them.
    nametab_add(S("jstest_helped"), S("jstest_helped.vekpat"), S("jstest_helpfile"));
    EXPECT_EQ(bogus("jstest_helped 1 2"), "jstest_helpfile");
    EXPECT_EQ(bogus("jstest_helped"), "jstest_helpfile");
    object_free(x);
}
