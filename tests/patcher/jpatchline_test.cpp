// patch cord tests: connecting, the saved entry byte for byte, midpoint snapping, line-up,
// disabling, and the patcher's "remove" and "newpatchline".
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline_internal.h"
#include "tests/patcher/cord_test_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek_boxgeometry.h"
#include "tests/support/console_capture.h"
#include "vek.h"
#include "vek_boxgeometry.h"
#include "tests/support/atoms.h"

using namespace cordtest;

namespace {

// gensym returns one shared pointer per name, so the tests compare symbols such as box ids with
// plain pointer equality instead of comparing text.
t_symbol *S(const char *s) {
    return gensym(s);
}

// A box with one inlet (itself) and one outlet that passes every int on and logs it.
struct Relay {
    // The box has to stay the first member: the tests cast between t_jbox and Relay pointers, and
    // that works only while both share one address.
    t_jbox b;
    t_outlet *out;
    // Held by pointer because object_alloc runs no C++ constructors; relay_new makes the vector
    // and relay_free deletes it.
    std::vector<t_atom_long> *log;
};

// Null until init_relay has run, so relay_new must not be reached before that.
t_class *g_relay = nullptr;

// Builds the box in a fixed order: jbox_new sets up the base from the creation arguments, then the
// inlet, outlet and log are filled in, and jbox_ready comes last, when everything relay_int
// touches exists.
void *relay_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<Relay *>(object_alloc(g_relay));
    if (!x) return nullptr;
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, static_cast<t_atom_long>(argc), argv);
    // The box is its own first inlet, so an int arriving through a cord is delivered to relay_int
    // on this same object.
    x->b.b_firstin = &x->b.b_ob;
    x->out = outlet_append(&x->b.b_ob, nullptr, nullptr);
    x->log = new std::vector<t_atom_long>;
    jbox_ready(&x->b);
    return x;
}

// Undoes the base box first and then deletes the log; the memory of x itself is not released here.
void *relay_free(Relay *x) {
    jbox_free(&x->b);
    delete x->log;
    return nullptr;
}

// Logs before sending on, and runs the next box's relay_int inside this call. Nothing breaks a
// loop, so relays joined in a ring must not be sent an int.
void *relay_int(Relay *x, t_atom_long n) {
    x->log->push_back(n);
    outlet_int(x->out, n);
    return nullptr;
}

// Several tests share one process, and each call to relay comes through here; the once flag keeps
// the class from being made and registered twice.
void init_relay() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_relay = class_new("jltest_relay", reinterpret_cast<method>(relay_new),
                            reinterpret_cast<method>(relay_free), sizeof(Relay), nullptr,
                            ATOM_LISTARGS, 0);
        jbox_initclass(g_relay, 0);
        class_addmethod(g_relay, reinterpret_cast<method>(relay_int), "int", ATOM_LONG, 0);
        class_register(gensym("box"), g_relay);
    });
}

// Makes a relay of fixed size 60 by 22 at the given place. Tests count on that size, for instance
// the scale test, which expects a width of 600 after scaling by ten.
t_jbox *relay(t_jpatcher *p, double x, double y) {
    init_relay();
    return new_box(p, "{\"vekclass\": \"jltest_relay\", \"patching_rect\": [" + std::to_string(x) +
                          ", " + std::to_string(y) + ", 60, 22]}");
}

// The cast is unchecked, so b must come from relay; a box of another class would be read as a
// Relay. The reference allows the caller to clear the log between steps.
std::vector<t_atom_long> &log_of(t_jbox *b) {
    return *reinterpret_cast<Relay *>(b)->log;
}

// The values come as a flat list of x and y in turn, so two points give four numbers.
std::vector<double> midpoints(t_object *line) {
    return attr_doubles(line, "midpoints");
}

} // namespace

// Two relays, the first above the second, joined by a cord from outlet 0 to inlet 0.
class JpatchlinePair : public ::testing::Test {
  protected:
    // The order of creation matters: a gets the id obj-1 and b obj-2, which the saved text below
    // spells out. A failed assertion here stops the test body from running with a null cord.
    void SetUp() override {
        x = new_patcher();
        a = relay(x, 10, 10);
        b = relay(x, 10, 100);
        l = cord(x, a, 0, b, 0);
        ASSERT_NE(l, nullptr);
    }
    // The tests free just the patcher and leave its remaining boxes and cords to it, so a test
    // that frees one of them itself must not touch that pointer again.
    void TearDown() override { object_free(x); }

    t_jpatcher *x = nullptr;
    t_jbox *a = nullptr;
    t_jbox *b = nullptr;
    t_object *l = nullptr;
};

TEST_F(JpatchlinePair, ACordConnectsAndCarriesAnInt) {
    EXPECT_EQ(object_attr_getlong(l, S("pending")), 0);
    // Calls the method directly, as if an int had come into a. It is logged there, goes out of
    // outlet 0 and along the cord, and lands in b's log.
    relay_int(reinterpret_cast<Relay *>(a), 7);
    EXPECT_EQ(log_of(b), std::vector<t_atom_long>{7});
    EXPECT_EQ(jpatcher_findline(x, a, 0, b, 0), l);
}

TEST_F(JpatchlinePair, TheSavedEntryHasItsKeysInOrderAndOnlyWhenTheyCount) {
    // With defaults, color and midpoints are left out, while hidden and disabled are written even
    // when they are 0. The ids, tabs and line ends are all part of the comparison.
    EXPECT_EQ(line_json(l), "{\r\n\t\"source\" : [ \"obj-1\", 0 ],\r\n\t\"destination\" : [ "
                            "\"obj-2\", 0 ],\r\n\t\"hidden\" : 0,\r\n\t\"disabled\" : 0\r\n}\r\n");
    double red[4] = {1, 0, 0, 1};
    object_attr_setdouble_array(l, S("color"), 4, red);
    // Box a spans x 10 to 70, so a midpoint at x 100 is too far from the outlet to snap and is
    // saved exactly as given.
    set_midpoints(l, {100, 50, 100, 60});
    EXPECT_EQ(line_json(l),
              "{\r\n\t\"source\" : [ \"obj-1\", 0 ],\r\n\t\"destination\" : [ \"obj-2\", 0 ],\r\n"
              "\t\"hidden\" : 0,\r\n\t\"color\" : [ 1.0, 0.0, 0.0, 1.0 ],\r\n"
              "\t\"midpoints\" : [ 100.0, 50.0, 100.0, 60.0 ],\r\n\t\"disabled\" : 0\r\n}\r\n");
}

// The constructor called directly, as a plug-in calls it: each end given by the box's id, its
// scripting name or the box itself.
TEST(Jpatchline, ADirectCallFindsItsEndsByIdScriptingNameOrTheBoxItself) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = relay(x, 10, 10);
    t_jbox *b = relay(x, 10, 100);
    // Gives a the scripting name that the second of the three source forms below looks up.
    jbox_setvarname_unique(a, S("upper"));
    ASSERT_EQ(jpatcher_getnamedbox(x, S("upper")), a);
    EXPECT_EQ(jpatcher_getnamedbox(x, S("nosuch")), nullptr);
    EXPECT_EQ(jpatcher_getnamedbox(nullptr, S("upper")), nullptr);
    t_atom forms[3];
    atom_setsym(forms, a->b_id);
    atom_setsym(forms + 1, S("upper"));
    atom_setobj(forms + 2, a);
    // Each round passes the same five atoms, patcher, source, outlet, destination and inlet, and
    // changes nothing but the form of the source.
    for (const t_atom &source : forms) {
        t_atom args[5];
        atom_setobj(args, x);
        args[1] = source;
        atom_setlong(args + 2, 0);
        atom_setobj(args + 3, b);
        atom_setlong(args + 4, 0);
        auto *l = static_cast<t_object *>(jpatchline_new(S("jpatchline"), 5, args));
        ASSERT_NE(l, nullptr) << atom_getsym(&source)->s_name;
        EXPECT_EQ(jpatcher_findline(x, a, 0, b, 0), l);
        relay_int(reinterpret_cast<Relay *>(a), 3);
        EXPECT_EQ(log_of(b), std::vector<t_atom_long>{3});
        // Box b serves all three rounds; without clearing, the second round would read 3, 3
        // instead of a single 3.
        log_of(b).clear();
        // The cord is removed before the next round, so the next findline cannot match a leftover
        // from this one.
        object_free(l);
    }
    ConsoleCapture capture;
    t_atom one;
    atom_setlong(&one, 1);
    // An int where the patcher should stand and an empty argument list are refused alike: null
    // comes back and the same message is posted, hence two equal texts below.
    EXPECT_EQ(jpatchline_new(S("jpatchline"), 1, &one), nullptr);
    EXPECT_EQ(jpatchline_new(S("jpatchline"), 0, nullptr), nullptr);
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"jpatchline_new: missing patcher",
                                                         "jpatchline_new: missing patcher"}));
    object_free(x);
}

TEST(Jpatchline, AMissingOutletOfANormalBoxGivesNoCordButAPlaceholderGrowsOne) {
    ConsoleCapture capture;
    t_jpatcher *x = new_patcher();
    t_jbox *a = relay(x, 10, 10);
    t_jbox *b = relay(x, 10, 100);
    // A relay has one outlet, index 0, so index 3 does not exist. The second message counts from
    // one, which turns index 3 into outlet number 4.
    EXPECT_EQ(cord(x, a, 3, b, 0), nullptr);
    EXPECT_TRUE(capture.posted("jpatchline_new: index out of range"));
    EXPECT_TRUE(capture.posted("jpatchline_plugin: box missing outlet number 4"));
    EXPECT_EQ(linklist_getsize(x->p_lines), 0);
    // No class of this name is registered, so the patcher keeps a placeholder box in its place.
    // Asked for outlet index 3, it grows to four outlets, 0 to 3, and the cord can be made.
    t_jbox *bogus = new_box(x, R"({"vekclass": "jltest_nosuch"})");
    t_object *l = cord(x, bogus, 3, b, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(jbox_getnumoutlets(bogus), 4);
    object_free(x);
}

TEST_F(JpatchlinePair, AMidpointSnapsUnderTheOutletOnlyWithinTheThreshold) {
    double start[2] = {0, 0};
    object_attr_getdouble_array(l, S("startpoint"), 2, start);
    // Five units off the outlet's x is within the threshold: x becomes the start's x, while y, 40
    // below, stays as given.
    set_midpoints(l, {start[0] + 5, start[1] + 40});
    EXPECT_EQ(midpoints(l), (std::vector<double>{start[0], start[1] + 40}));
    // Seven units off is beyond the threshold and both values are kept, so the limit lies
    // somewhere from 5 to 7.
    set_midpoints(l, {start[0] + 7, start[1] + 40});
    EXPECT_EQ(midpoints(l), (std::vector<double>{start[0] + 7, start[1] + 40}));
}

TEST(Jpatchline, LineupGivesTwoMidpointsGoingDownAndFourGoingUp) {
    t_jpatcher *x = new_patcher();
    t_jbox *top = relay(x, 10, 10);
    t_jbox *low = relay(x, 200, 200);
    t_object *down = cord(x, top, 0, low, 0);
    // The same two boxes joined the other way round: this cord starts at the lower box and has to
    // climb back to the upper one.
    t_object *up = cord(x, low, 0, top, 0);
    ASSERT_TRUE(down && up);
    object_method(down, S("lineup"));
    EXPECT_EQ(object_attr_getlong(down, S("nummidpoints")), 2);
    object_method(up, S("lineup"));
    std::vector<double> m = midpoints(up);
    // Four points make eight values, with the first point in m[0] and m[1] and the last in m[6]
    // and m[7].
    ASSERT_EQ(m.size(), 8u);
    double s[2], e[2];
    object_attr_getdouble_array(up, S("startpoint"), 2, s);
    object_attr_getdouble_array(up, S("endpoint"), 2, e);
    // The path first drops 10 below the outlet and comes in from 10 above the inlet, with both of
    // these points straight in line with their ends.
    EXPECT_EQ(m[1], s[1] + 10);
    EXPECT_EQ(m[7], e[1] - 10);
    EXPECT_EQ(m[0], s[0]);
    EXPECT_EQ(m[6], e[0]);
    object_free(x);
}

TEST_F(JpatchlinePair, DisablingAndEnablingRestoresTheConnection) {
    object_attr_setlong(l, S("disabled"), 1);
    // While the cord is disabled the int is still logged in a, but it must not reach b.
    relay_int(reinterpret_cast<Relay *>(a), 1);
    EXPECT_TRUE(log_of(b).empty());
    object_attr_setlong(l, S("disabled"), 0);
    object_attr_setlong(l, S("disabled"), 0); // the same value again changes nothing
    relay_int(reinterpret_cast<Relay *>(a), 2);
    // One entry proves two things: the 1 sent while disabled was dropped and not held back, and
    // enabling twice did not connect twice, which would have delivered 2, 2.
    EXPECT_EQ(log_of(b), std::vector<t_atom_long>{2});
}

TEST_F(JpatchlinePair, MidpointsKeepAtMost1024Values) {
    // 3000 values are cut to 1024. The attribute counts points, not values, so 1024 / 2 gives 512.
    std::vector<double> many(3000, 50.0);
    set_midpoints(l, many);
    EXPECT_EQ(object_attr_getlong(l, S("nummidpoints")), 512);
}

TEST(Jpatchline, RemoveAndNewpatchlineAnswerAsThePatcherPromises) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = relay(x, 10, 10);
    t_jbox *b = relay(x, 10, 100);
    ASSERT_TRUE(a && b);
    t_atom rv, arg;
    t_dictionary *none = json_parse(R"({"other": 1})");
    atom_setobj(&arg, none);
    // The answer starts out as a non-null object, so the null found after the call must have been
    // written by the method. The call itself still returns 0; failure shows only in rv.
    atom_setobj(&rv, x);
    EXPECT_EQ(object_method_typed(x, S("newpatchline"), 1, &arg, &rv), 0);
    EXPECT_EQ(atom_getobj(&rv), nullptr);
    object_free(none);
    // Every part is of the wrong type: a number for the source id, text for the outlet, and a
    // plain number where the destination list belongs.
    t_dictionary *bad = json_parse(R"({"patchline": {"source": [5, "x"], "destination": 3}})");
    atom_setobj(&arg, bad);
    object_method_typed(x, S("newpatchline"), 1, &arg, &rv);
    EXPECT_EQ(atom_getobj(&rv), nullptr);
    object_free(bad);
    t_dictionary *good =
        json_parse(R"({"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}})");
    atom_setobj(&arg, good);
    object_method_typed(x, S("newpatchline"), 1, &arg, &rv);
    EXPECT_NE(atom_getobj(&rv), nullptr);
    // The caller keeps ownership of the dictionaries it passes and frees each one after the call;
    // the new cord outlives its dictionary.
    object_free(good);
    EXPECT_EQ(linklist_getsize(x->p_lines), 1);
    // Removing an id that no box has is not an error: the call returns 0 and both boxes are still
    // there.
    atom_setsym(&arg, S("obj-99"));
    EXPECT_EQ(object_method_typed(x, S("remove"), 1, &arg, &rv), 0);
    EXPECT_EQ(jpatcher_count(x), 2);
    atom_setsym(&arg, S("obj-2"));
    object_method_typed(x, S("remove"), 1, &arg, &rv);
    EXPECT_EQ(jpatcher_count(x), 1);
    EXPECT_EQ(linklist_getsize(x->p_lines), 0); // the cord went with its box
    object_free(x);
}

namespace {

// typedmess hands back a pointer-sized result; going through t_ptr_int turns it into the plain
// number, such as 0 or -1, that the method answered.
t_atom_long answer(t_jpatcher *x, const char *sel, std::vector<t_atom> args) {
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(
        typedmess(&x->p_ob, S(sel), static_cast<short>(args.size()), args.data())));
}

// The index is a place in the patcher's list, so it holds only until boxes are added, removed or
// restacked.
t_atom_long index_of(t_jpatcher *x, t_jbox *b) {
    return linklist_objptr2index(x->p_boxes, b);
}

} // namespace

TEST(JpatcherConnect, ConnectJoinsByListIndexWithColourAndHiddenForms) {
    ConsoleCapture capture;
    t_jpatcher *x = new_patcher();
    t_jbox *a = relay(x, 10, 10);
    t_jbox *b = relay(x, 10, 100);
    t_atom_long ia = index_of(x, a), ib = index_of(x, b);
    EXPECT_EQ(answer(x, "connect", {along(ia), along(0), along(ib), along(0)}), 0);
    t_object *l = jpatcher_findline(x, a, 0, b, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(x->p_lastline, l);
    EXPECT_EQ(object_attr_getlong(l, S("hidden")), 0);
    // The same two ends again are refused with -1, and the count of cords stays at 1.
    EXPECT_EQ(answer(x, "connect", {along(ia), along(0), along(ib), along(0)}), -1);
    EXPECT_EQ(linklist_getsize(x->p_lines), 1);
    // The ends are swapped, so this is a different cord from the first one. The fifth argument of
    // -1 makes it hidden.
    EXPECT_EQ(answer(x, "connect", {along(ib), along(0), along(ia), along(0), along(-1)}), 0);
    EXPECT_EQ(object_attr_getlong(jpatcher_findline(x, b, 0, a, 0), S("hidden")), 1);
    t_jbox *c = relay(x, 10, 200);
    // The indices were read before c was added and may have shifted, so the boxes are passed as
    // objects here. A positive fifth argument picks a colour; 3 gives 255, 189, 156 on a scale of
    // 255.
    EXPECT_EQ(answer(x, "connect", {aobj(b), along(0), aobj(c), along(0), along(3)}), 0);
    double colour[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(jpatcher_findline(x, b, 0, c, 0), S("color"), 4, colour);
    EXPECT_NEAR(colour[0], 255 / 255.0, 1e-6);
    EXPECT_NEAR(colour[1], 189 / 255.0, 1e-6);
    EXPECT_NEAR(colour[2], 156 / 255.0, 1e-6);
    // A symbol is no valid box here, even one that resembles a variable name in this test, so the
    // answer is -1 with a message.
    EXPECT_EQ(answer(x, "connect", {asym("a"), along(0), along(ib), along(0)}), -1);
    EXPECT_TRUE(capture.posted("patcher: connect: invalid arguments"));
    EXPECT_EQ(answer(x, "disconnect", {aobj(a), along(0), aobj(b), along(0)}), 0);
    EXPECT_EQ(jpatcher_findline(x, a, 0, b, 0), nullptr);
    object_free(x);
}

TEST(JpatcherConnect, BringtofrontKeepsTheOrderOfTheMovedBoxes) {
    t_jpatcher *x = new_patcher();
    relay(x, 10, 10);
    relay(x, 10, 100);
    relay(x, 10, 200);
    std::vector<t_jbox *> order = jpatcher_boxes(x); // back to front
    t_jbox *a = order[0], *b = order[1], *c = order[2];
    // A box may be given as an object or by its id. The arguments name b before a on purpose: the
    // result c, a, b shows that the old stacking order counts, not the argument order.
    std::vector<t_atom> both = {aobj(b), asym(a->b_id->s_name)};
    typedmess(&x->p_ob, S("bringtofront"), 2, both.data());
    EXPECT_EQ(jpatcher_boxes(x), (std::vector<t_jbox *>{c, a, b}));
    // The temporary vector lives until the end of the whole statement, so its data stays valid
    // during the call.
    typedmess(&x->p_ob, S("sendtoback"), 1, std::vector<t_atom>{aobj(b)}.data());
    EXPECT_EQ(jpatcher_boxes(x), (std::vector<t_jbox *>{b, c, a}));
    object_free(x);
}

TEST(JpatcherConnect, MovingTwoConnectedBoxesMovesTheirCordsMidpoints) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = relay(x, 10, 10);
    t_jbox *b = relay(x, 100, 200);
    t_jbox *c = relay(x, 300, 300);
    t_object *ab = cord(x, a, 0, b, 0);
    t_object *ac = cord(x, a, 0, c, 0);
    ASSERT_TRUE(ab && ac);
    object_method(ab, S("lineup"));
    object_method(ac, S("lineup"));
    // Taken after lineup, so both cords have midpoints to compare; the second copy is for the cord
    // with just one moving end.
    std::vector<double> before = midpoints(ab), untouched = midpoints(ac);
    // The arguments are the rectangle attribute, the offset in x and y, and then the boxes. Both
    // ends of ab move, whereas ac has its far end on c, which stays.
    answer(x, "moveboxes", {asym("patching_rect"), afloat(10), afloat(0), aobj(a), aobj(b)});
    std::vector<double> after = midpoints(ab);
    ASSERT_EQ(after.size(), before.size());
    // Steps by two to visit the x values alone, since the move is 10 across and 0 down.
    for (size_t i = 0; i < after.size(); i += 2)
        EXPECT_EQ(after[i], before[i] + 10);
    EXPECT_EQ(a->b_patching_rect.x, 20);
    // Not offset: only its first run, kept straight under the moved outlet, follows it.
    untouched[0] += 10;
    EXPECT_EQ(midpoints(ac), untouched);
    object_free(x);
}

namespace {

// The ends of a cord, start then end.
std::vector<double> ends_of(t_object *line) {
    // Start x and y fill places 0 and 1, end x and y places 2 and 3; the pass test below picks its
    // shifted values by these places.
    std::vector<double> v(4);
    object_attr_getdouble_array(line, S("startpoint"), 2, v.data());
    object_attr_getdouble_array(line, S("endpoint"), 2, v.data() + 2);
    return v;
}

// Moves the box and keeps its size. Going through the attribute rather than writing the field lets
// the patcher and its views hear of the change.
void place(t_jbox *b, double x, double y) {
    double r[4] = {x, y, b->b_patching_rect.width, b->b_patching_rect.height};
    object_attr_setdouble_array(&b->b_ob, S("patching_rect"), 4, r);
}

// The cords the view was told changed, since its log was last cleared.
size_t cords_changed(RecordingView *v) {
    return static_cast<size_t>(
        std::count(v->log->begin(), v->log->end(), std::string("linenotify linechanged")));
}

} // namespace

// Within a pass of box moves the cords of moved boxes wait, and follow when the pass ends; the
// pass is the patcher's alone.
TEST(JpatcherConnect, CordsOfBoxesMovedInAPassFollowWhenItEnds) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = relay(x, 10, 10);
    t_jbox *b = relay(x, 100, 200);
    t_jbox *c = relay(x, 300, 300);
    t_object *ab = cord(x, a, 0, b, 0);
    t_object *bc = cord(x, b, 0, c, 0);
    ASSERT_TRUE(ab && bc);
    RecordingView *v = view_new(x);
    const std::vector<double> abwas = ends_of(ab), bcwas = ends_of(bc);
    jpatcher_beginmarkmoved(&x->p_ob);
    // Cleared after the pass has opened, so the counts below cover the move of b alone.
    v->log->clear();
    place(b, 150, 250);
    // The box has already moved, but its two cords have not been reported yet; that happens at the
    // end of the pass.
    EXPECT_EQ(cords_changed(v), 0u);
    jpatcher_endmarkmoved(&x->p_ob);
    EXPECT_EQ(cords_changed(v), 2u);
    // Box b went from 100, 200 to 150, 250. So ab moves at its end and bc at its start, by 50 each
    // way, and the ends on a and c stay put.
    EXPECT_EQ(ends_of(ab), (std::vector<double>{abwas[0], abwas[1], abwas[2] + 50, abwas[3] + 50}));
    EXPECT_EQ(ends_of(bc), (std::vector<double>{bcwas[0] + 50, bcwas[1] + 50, bcwas[2], bcwas[3]}));
    v->log->clear();
    place(c, 310, 300); // outside a pass a cord follows at once
    EXPECT_EQ(cords_changed(v), 1u);
    jpatcher_beginmarkmoved(&a->b_ob); // a box is no patcher: nothing opens
    place(c, 320, 300);
    // The log was not cleared since the last move, so 2 means one more notice arrived at once,
    // though a begin call had come before it.
    EXPECT_EQ(cords_changed(v), 2u);
    jpatcher_endmarkmoved(&a->b_ob);
    // The view goes before the patcher it was made for.
    view_free(v, x);
    object_free(x);
}

TEST(JpatcherConnect, ScaleIsClampedAndRelativeToTheCurrentScale) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = relay(x, 10, 20);
    typedmess(&x->p_ob, S("scale"), 1, std::vector<t_atom>{afloat(20)}.data());
    // 20 is held to 10, so x goes from 10 to 100 and the width from 60 to 600.
    EXPECT_EQ(a->b_patching_rect.x, 100);
    EXPECT_EQ(a->b_patching_rect.width, 600);
    typedmess(&x->p_ob, S("scale"), 1, std::vector<t_atom>{afloat(0.5)}.data());
    // 0.5 is raised to 1 and then taken against the current scale of 10: 100 * 1 / 10 gives 10.
    // Unclamped it would give 5.
    EXPECT_EQ(a->b_patching_rect.x, 10);
    object_free(x);
}

TEST(JpatcherConnect, UniqueBoxNamesCountUp) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = relay(x, 10, 20);
    t_jbox *b = relay(x, 10, 60);
    object_attr_setsym(&a->b_ob, S("varname"), S("jltest_n"));
    object_attr_setsym(&b->b_ob, S("varname"), S("jltest_n[1]"));
    // The plain name and the one with [1] are both taken, so the next number is 2; a name nobody
    // uses comes back unchanged.
    EXPECT_EQ(jpatcher_uniqueboxname(x, S("jltest_n")), S("jltest_n[2]"));
    EXPECT_EQ(jpatcher_uniqueboxname(x, S("jltest_free")), S("jltest_free"));
    object_free(x);
}

namespace {

struct Visits {
    std::vector<t_object *> seen;
    // The object at which visit answers nonzero; null lets the walk run to its end.
    t_object *stopat;
};

// Records the object before deciding, so the one that stops the walk is itself in the list.
void *visit(Visits *v, t_object *o) {
    v->seen.push_back(o);
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(o == v->stopat ? 1 : 0));
}

} // namespace

TEST(JpatcherConnect, IterateWithFlagsSevenStopsAtTheFirstNonzeroAnswer) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = relay(x, 10, 20);
    t_jbox *b = relay(x, 10, 60);
    t_jbox *c = relay(x, 10, 100);
    std::vector<t_jbox *> order = jpatcher_boxes(x);
    ASSERT_EQ(order.size(), 3u);
    Visits v{{}, &order[1]->b_ob};
    t_object *out = nullptr;
    jpatcher_iterate(x, reinterpret_cast<method>(visit), &v, 7, &out);
    EXPECT_EQ(out, &order[1]->b_ob);
    EXPECT_EQ(v.seen, (std::vector<t_object *>{&order[0]->b_ob, &order[1]->b_ob}));
    // out still holds the box from the first walk, so the null checked below shows that a walk
    // without a stop writes its result too.
    Visits all{{}, nullptr};
    jpatcher_iterate(x, reinterpret_cast<method>(visit), &all, 7, &out);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(all.seen.size(), 3u);
    (void)a;
    (void)b;
    (void)c;
    object_free(x);
}

namespace {

// An object made from object-box text: passes every int on and logs it.
struct Pass {
    t_object ob;
    t_outlet *out;
};

t_class *g_pass = nullptr;
// These objects sit inside object boxes and have no log of their own, so all instances share this
// one in order of arrival. Clear it before sending, as earlier tests may have left entries.
std::vector<std::pair<Pass *, t_atom_long>> g_passlog;

void *pass_new(t_symbol *, t_ptr_int, t_atom *) {
    auto *x = static_cast<Pass *>(object_alloc(g_pass));
    if (x) x->out = outlet_append(&x->ob, nullptr, nullptr);
    return x;
}

void *pass_int(Pass *x, t_atom_long n) {
    g_passlog.emplace_back(x, n);
    outlet_int(x->out, n);
    return nullptr;
}

// Has to run before a patcher with the text jltest_pass is loaded, or that text would name no
// class. There is no free function, since pass_new allocates nothing of its own beyond the outlet.
void init_pass() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_pass = class_new("jltest_pass", reinterpret_cast<method>(pass_new), nullptr, sizeof(Pass),
                           nullptr, ATOM_LISTARGS, 0);
        class_addmethod(g_pass, reinterpret_cast<method>(pass_int), "int", ATOM_LONG, 0);
        class_register(gensym("box"), g_pass);
    });
}

// Writes n boxes, each 40 below the last, and n - 1 cords from each box to the next; n = 3 gives
// obj-1 to obj-2 and obj-2 to obj-3.
std::string chain_file(int n) {
    std::string boxes, lines;
    for (int i = 1; i <= n; ++i) {
        boxes += std::string(i > 1 ? ", " : "") +
                 "{\"box\": {\"vekclass\": \"newobj\", \"id\": \"obj-" + std::to_string(i) +
                 "\", \"text\": \"jltest_pass\", \"patching_rect\": [10, " +
                 std::to_string(40 * i) + ", 80, 22]}}";
        if (i < n)
            lines += std::string(i > 1 ? ", " : "") + "{\"patchline\": {\"source\": [\"obj-" +
                     std::to_string(i) + "\", 0], \"destination\": [\"obj-" +
                     std::to_string(i + 1) + "\", 0]}}";
    }
    return "{\"patcher\": {\"boxes\": [" + boxes + "], \"lines\": [" + lines + "]}}";
}

} // namespace

TEST(JpatcherEndToEnd, AFileOfObjectBoxesAndCordsLoadsRunsAndSavesTheSameBytes) {
    init_pass();
    patcher_test_initclasses();
    t_jpatcher *x = patcher_fromjson(chain_file(3));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(jpatcher_count(x), 3);
    EXPECT_EQ(linklist_getsize(x->p_lines), 2);
    t_jbox *first = jpatcher_boxbyid(x, S("obj-1"));
    t_jbox *last = jpatcher_boxbyid(x, S("obj-3"));
    ASSERT_TRUE(first && last && first->b_firstin && last->b_firstin);
    g_passlog.clear();
    // Sends to the object inside the box, not to the box. The 42 runs down the chain, so three
    // entries follow and the last comes from obj-3.
    typedmess(first->b_firstin, S("int"), 1, std::vector<t_atom>{along(42)}.data());
    ASSERT_EQ(g_passlog.size(), 3u);
    EXPECT_EQ(g_passlog.back().first, reinterpret_cast<Pass *>(last->b_firstin));
    EXPECT_EQ(g_passlog.back().second, 42);
    std::string saved = patcher_tojson(x);
    EXPECT_NE(saved.find("\"patchline\" : \t\t\t\t{\r\n\t\t\t\t\t\"source\" : [ \"obj-1\", 0 ],\r\n"
                         "\t\t\t\t\t\"destination\" : [ \"obj-2\", 0 ],\r\n"
                         "\t\t\t\t\t\"hidden\" : 0,\r\n\t\t\t\t\t\"disabled\" : 0\r\n"),
              std::string::npos)
        << saved;
    object_free(x);
    t_jpatcher *again = patcher_fromjson(saved);
    ASSERT_NE(again, nullptr);
    // The comparison is with the first save and not with the hand-written text, whose spacing
    // differs: saving, loading and saving again must give the same bytes.
    EXPECT_EQ(patcher_tojson(again), saved);
    object_free(again);
}

TEST(JpatcherNotify, FreeingABoxFreesItsThreeCordsAfterTheViewsHeardFree) {
    t_jpatcher *x = new_patcher();
    t_jbox *hub = relay(x, 100, 100);
    t_jbox *a = relay(x, 10, 10);
    t_jbox *b = relay(x, 10, 200);
    t_jbox *c = relay(x, 200, 200);
    // One cord comes into the hub and two leave it, so both directions are covered when the box is
    // freed.
    ASSERT_TRUE(cord(x, a, 0, hub, 0) && cord(x, hub, 0, b, 0) && cord(x, hub, 0, c, 0));
    ASSERT_EQ(linklist_getsize(x->p_lines), 3);
    RecordingView *v = view_new(x);
    v->log->clear();
    object_free(hub);
    EXPECT_EQ(linklist_getsize(x->p_lines), 0);
    // One notice for the box and three for the cords make at least four; other notices may stand
    // among them, but the box's own must come first.
    ASSERT_GE(v->log->size(), 4u);
    EXPECT_EQ((*v->log)[0], "boxnotify free");
    int cordsfreed = 0;
    for (const std::string &line : *v->log)
        if (line == "linenotify free") ++cordsfreed;
    EXPECT_EQ(cordsfreed, 3);
    view_free(v, x);
    object_free(x);
}

TEST(JpatcherReplace, ReplaceKeepsTheIdTheCordsAndTheStackingPlace) {
    t_jpatcher *x = new_patcher();
    relay(x, 10, 10);
    relay(x, 10, 100);
    relay(x, 10, 200);
    std::vector<t_jbox *> order = jpatcher_boxes(x);
    t_jbox *back = order[0], *mid = order[1], *front = order[2];
    ASSERT_TRUE(cord(x, back, 0, mid, 0) && cord(x, mid, 0, front, 0));
    // The id and y are read now because mid is gone from the patcher after the replace; the new
    // box is found again by this id.
    t_symbol *id = mid->b_id;
    double y = mid->b_patching_rect.y;
    // The new entry sits at 0, 0 with size 70 by 30. The box that results takes the old place but
    // keeps its own size.
    t_dictionary *d = json_parse(
        R"({"boxes": [{"box": {"vekclass": "jltest_relay", "patching_rect": [0, 0, 70, 30]}}]})");
    std::vector<t_atom> args = {aobj(d), aobj(mid)};
    EXPECT_EQ(answer(x, "replace", args), 0);
    object_free(d);
    t_jbox *made = jpatcher_boxbyid(x, id);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->b_patching_rect.y, y);
    EXPECT_EQ(made->b_patching_rect.width, 70);
    EXPECT_EQ(jpatcher_boxes(x), (std::vector<t_jbox *>{back, made, front}));
    EXPECT_NE(jpatcher_findline(x, back, 0, made, 0), nullptr);
    EXPECT_NE(jpatcher_findline(x, made, 0, front, 0), nullptr);
    EXPECT_EQ(linklist_getsize(x->p_lines), 2);
    std::vector<t_atom> bad = {asym("x"), aobj(made)};
    EXPECT_EQ(answer(x, "replace", bad), -1);
    object_free(x);
}

TEST(JpatcherRestore, ABoxWhoseIdIsTakenGetsAFreshOneAndItsCordsFollowIt) {
    t_jpatcher *x = new_patcher();
    t_jbox *one = relay(x, 10, 10);
    t_jbox *two = relay(x, 10, 100);
    ASSERT_EQ(one->b_id, S("obj-1"));
    // The entry claims obj-1, which is in use, so the box becomes obj-3. Its cord's source must
    // then mean the new box, while obj-2, not among the restored boxes, means the one already
    // there.
    t_dictionary *d = json_parse(
        R"({"boxes": [{"box": {"vekclass": "jltest_relay", "id": "obj-1", "patching_rect": [200, 10, 60, 22]}}],)"
        R"( "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}}]})");
    ASSERT_NE(d, nullptr);
    jpatcher_restorefromdictionary(x, d);
    object_free(d);
    t_jbox *made = jpatcher_boxbyid(x, S("obj-3"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->b_patching_rect.x, 200);
    EXPECT_NE(jpatcher_findline(x, made, 0, two, 0), nullptr);
    // The old obj-1 must not pick up the cord just because the entry uses its id.
    EXPECT_EQ(jpatcher_findline(x, one, 0, two, 0), nullptr);
    object_free(x);
}

// A cord's entry past its two ends gives the cord its saved attributes; a cord of two ends only
// keeps the defaults.
TEST(JpatcherRestore, ASavedCordsAttributesComeBackWithIt) {
    init_pass();
    patcher_test_initclasses();
    t_jpatcher *x = patcher_fromjson(
        R"({"patcher": {"boxes": [)"
        R"({"box": {"vekclass": "newobj", "id": "obj-1", "text": "jltest_pass", "patching_rect": [10, 10, 80, 22]}},)"
        R"({"box": {"vekclass": "newobj", "id": "obj-2", "text": "jltest_pass", "patching_rect": [10, 90, 80, 22]}},)"
        R"({"box": {"vekclass": "newobj", "id": "obj-3", "text": "jltest_pass", "patching_rect": [200, 90, 80, 22]}}],)"
        R"( "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0], "hidden": 1,)"
        R"( "color": [1.0, 0.0, 0.0, 1.0], "midpoints": [19.0, 50.0, 19.0, 60.0], "disabled": 1}},)"
        R"( {"patchline": {"source": ["obj-1", 0], "destination": ["obj-3", 0]}}]}})");
    ASSERT_NE(x, nullptr);
    t_jbox *one = jpatcher_boxbyid(x, S("obj-1"));
    t_object *full = jpatcher_findline(x, one, 0, jpatcher_boxbyid(x, S("obj-2")), 0);
    t_object *plain = jpatcher_findline(x, one, 0, jpatcher_boxbyid(x, S("obj-3")), 0);
    ASSERT_TRUE(full && plain);
    EXPECT_EQ(object_attr_getlong(full, S("hidden")), 1);
    EXPECT_EQ(object_attr_getlong(full, S("disabled")), 1);
    EXPECT_EQ(object_attr_getlong(full, S("nummidpoints")), 2);
    double colour[4] = {};
    object_attr_getdouble_array(full, S("color"), 4, colour);
    EXPECT_EQ(std::vector<double>(colour, colour + 4), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(object_attr_getlong(plain, S("hidden")), 0);
    EXPECT_EQ(object_attr_getlong(plain, S("disabled")), 0);
    EXPECT_EQ(object_attr_getlong(plain, S("nummidpoints")), 0);
    g_passlog.clear();
    typedmess(one->b_firstin, S("int"), 1, std::vector<t_atom>{along(5)}.data());
    // One entry is from obj-1 itself and the other from obj-3, reached by the plain cord.
    EXPECT_EQ(g_passlog.size(), 2u); // the disabled cord carries nothing
    object_free(x);
}

// Three relays in a ring of cords: each box and cord names its neighbours in the list, and a
// box freed takes exactly its own cords with it.
TEST(JpatchlineRing, NeighboursFollowTheListsAndAFreedBoxTakesOnlyItsCords) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = relay(x, 10, 10);
    t_jbox *b = relay(x, 10, 100);
    t_jbox *c = relay(x, 10, 200);
    t_object *ab = cord(x, a, 0, b, 0);
    t_object *bc = cord(x, b, 0, c, 0);
    t_object *ca = cord(x, c, 0, a, 0);
    ASSERT_TRUE(ab && bc && ca);
    struct Case {
        t_object *of;
        const char *attr;
        t_object *expected;
    };
    // New boxes enter at the head of the list, so it runs c, b, a, the reverse of creation. Cords
    // are kept in the order they were made, and neither list wraps round at its ends.
    const Case cases[] = {
        {&c->b_ob, "prevobject", nullptr},
        {&c->b_ob, "nextobject", &b->b_ob},
        {&b->b_ob, "prevobject", &c->b_ob},
        {&b->b_ob, "nextobject", &a->b_ob},
        {&a->b_ob, "prevobject", &b->b_ob},
        {&a->b_ob, "nextobject", nullptr},
        {&x->p_ob, "firstobject", &c->b_ob},
        {&x->p_ob, "lastobject", &a->b_ob},
        {&x->p_ob, "firstline", ab},
        {ab, "nextline", bc},
        {bc, "nextline", ca},
        {ca, "nextline", nullptr},
    };
    for (const Case &k : cases)
        EXPECT_EQ(object_attr_getobj(k.of, S(k.attr)), k.expected) << k.attr;
    // Both cords that touch b go with it; ca remains, and c and a become direct neighbours.
    object_free(b);
    EXPECT_EQ(linklist_getsize(x->p_lines), 1);
    EXPECT_EQ(jpatcher_findline(x, c, 0, a, 0), ca);
    EXPECT_EQ(object_attr_getobj(&c->b_ob, S("nextobject")), &a->b_ob);
    object_free(x);
}

// A colour other than the patcher's cord colour is the cord's own, kept and saved; the patcher's
// colour given back makes the cord follow the patcher again and saves none.
TEST_F(JpatchlinePair, AColourIsTheCordsOwnOnlyWhileItDiffersFromThePatchers) {
    const std::vector<double> red = {1, 0, 0, 1};
    const std::vector<double> blue = {0, 0, 1, 1};
    object_attr_setdouble_array(l, S("color"), 4, red.data());
    // The cord already has red of its own, so changing the patcher's colour must not show in it.
    object_attr_setdouble_array(&x->p_ob, S("default_plcolor"), 4, blue.data());
    std::vector<double> got(4);
    object_attr_getdouble_array(l, S("color"), 4, got.data());
    EXPECT_EQ(got, red);
    EXPECT_NE(line_json(l).find("\"color\""), std::string::npos);
    // Blue is now the patcher's colour, so setting it drops the cord's own colour instead of
    // storing a copy. That is why the later change to green shows through.
    object_attr_setdouble_array(l, S("color"), 4, blue.data());
    EXPECT_EQ(line_json(l).find("\"color\""), std::string::npos);
    const std::vector<double> green = {0, 1, 0, 1};
    object_attr_setdouble_array(&x->p_ob, S("default_plcolor"), 4, green.data());
    object_attr_getdouble_array(l, S("color"), 4, got.data());
    EXPECT_EQ(got, green);
}
