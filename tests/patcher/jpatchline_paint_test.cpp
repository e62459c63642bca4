// patch cord drawing and geometry tests: the path, its bounds and hit test, painting into an
// offscreen surface, paint methods, curved cords and their animation, routing, segment edits,
// watchpoints in the saved entry, and cords read from damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "vek_eventcontext.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jpatchline_internal.h"
#include "vek_patcherview.h"
#include "runtime/time/qelem_internal.h"
#include "runtime/time/sched_internal.h"
#include "tests/patcher/cord_test_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

using namespace cordtest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// A box with two inlets and two outlets; the outlets carry the type given as "jlp_type".
struct Node {
    // First member, so that a Node pointer can be handed to whatever expects a box or an object.
    t_jbox b;
    t_outlet *out[2];
};

// Null until init_node has run; node_new allocates from it.
t_class *g_node = nullptr;

// The first inlet is the box itself and the second is appended. Both outlets get the same type, or
// none if the dictionary names none. jbox_ready comes last, when the inlets and outlets are in
// place.
void *node_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<Node *>(object_alloc(g_node));
    if (!x) return nullptr;
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, static_cast<t_atom_long>(argc), argv);
    // Messages for the left inlet go to the box object itself.
    x->b.b_firstin = &x->b.b_ob;
    t_symbol *type = nullptr;
    // The dictionary is expected as the second atom and is checked before it is read; without it
    // the outlets stay untyped.
    if (argc >= 2 && atomisdictionary(argv + 1))
        dictionary_getsym(static_cast<t_dictionary *>(atom_getobj(argv + 1)), S("jlp_type"), &type);
    inlet_append(&x->b.b_ob, &x->b.b_ob, nullptr, nullptr);
    x->out[0] = outlet_append(&x->b.b_ob, nullptr, type);
    x->out[1] = outlet_append(&x->b.b_ob, nullptr, type);
    jbox_ready(&x->b);
    return x;
}

// Releases what the box part holds; the memory of the struct itself is not freed here.
void *node_free(Node *x) {
    jbox_free(&x->b);
    return nullptr;
}

// Does nothing, but being registered under "anything" and under each cord type makes a node answer
// those selectors.
void *node_anything(Node *, t_symbol *, t_ptr_int, t_atom *) {
    return nullptr;
}

// Shared by all nodes and kept between tests, so a test that reads it has to clear it first.
std::vector<std::string> g_probes;

void *probe_start(Node *, t_object *) {
    g_probes.push_back("start");
    return nullptr;
}

void *probe_end(Node *, t_object *) {
    g_probes.push_back("end");
    return nullptr;
}

// The outlet arrives as a number in a pointer-sized argument and is logged as such: a cord from
// outlet 1 gives "value 1". The result goes back through the two pointers.
void *probe_value(Node *, void *, void *outlet, t_ptr_int *status, double *value, void *) {
    g_probes.push_back("value " + std::to_string(reinterpret_cast<t_ptr_int>(outlet)));
    *value = 0.25;
    *status = 0;
    return nullptr;
}

// Registers the class once per process, however many tests ask. It has to run before a node is
// created, so tests that read a patcher from JSON text call it themselves.
void init_node() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_node =
            class_new("jlp_node", reinterpret_cast<method>(node_new),
                      reinterpret_cast<method>(node_free), sizeof(Node), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(g_node, 0);
        class_addmethod(g_node, reinterpret_cast<method>(node_anything), "anything", ATOM_LISTARGS,
                        0);
        for (const char *type : {"signal", "qom_matrix", "qom_gl_texture"})
            class_addmethod(g_node, reinterpret_cast<method>(node_anything), type, ATOM_LISTARGS,
                            0);
        // The probe selectors are the outlet's type followed by the action, so a "signal" cord
        // finds these three. ATOM_CCALL passes their pointers through as they are.
        class_addmethod(g_node, reinterpret_cast<method>(probe_start), "signal_startprobe",
                        ATOM_CCALL, 0);
        class_addmethod(g_node, reinterpret_cast<method>(probe_end), "signal_endprobe", ATOM_CCALL,
                        0);
        class_addmethod(g_node, reinterpret_cast<method>(probe_value), "signal_probevalue",
                        ATOM_CCALL, 0);
        // Registering it among the boxes is what lets a "vekclass" of "jlp_node" find it.
        class_register(S("box"), g_node);
    });
}

// Makes a node of 60 by 22 at the given place. The type goes in as an extra dictionary key, and
// the key is left out altogether when there is no type.
t_jbox *node(t_jpatcher *p, double x, double y, const char *type = nullptr) {
    init_node();
    std::string extra = type ? std::string(", \"jlp_type\": \"") + type + "\"" : "";
    return new_box(p, "{\"vekclass\": \"jlp_node\", \"patching_rect\": [" + std::to_string(x) +
                          ", " + std::to_string(y) + ", 60, 22]" + extra + "}");
}

// An unchecked cast, so the object must really be a cord.
t_jpatchline *L(t_object *o) {
    return reinterpret_cast<t_jpatchline *>(o);
}

// Sends the values as floats, indexes and flags included: index 42 arrives as 42.0. The method's
// integer result comes back inside a pointer and is unpacked here.
t_atom_long typed(t_object *line, const char *sel, const std::vector<double> &values) {
    std::vector<t_atom> a(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        atom_setfloat(&a[i], values[i]);
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(
        typedmess(line, S(sel), static_cast<short>(a.size()), a.data())));
}

// Answers the number of the segment that the rectangle touches, or -1 for none. Segment 0 starts
// at the outlet, and each midpoint begins the next one.
t_atom_long hittest(t_object *line, double x, double y, double w, double h) {
    return typed(line, "hittest", {x, y, w, h});
}

// Sets "patchline_curved" as the preferences file does at start-up: no animation.
void set_curved_at_startup(bool on) {
    // The start-up context must be current while the preference is set; set outside it, the same
    // preference starts an animation.
    t_eventcontext *c = eventcontext_new(EVENTCONTEXT_STARTUP, 0, nullptr);
    c->previous = eventcontext_push(c);
    preferences_setlong("patchline_curved", on ? 1 : 0);
    // Popped right after, so that later changes of the preference are ordinary ones again.
    eventcontext_pop();
}

// Runs the main scheduler's clocks in 33 ms steps up to the time.
void run_until(double t) {
    // Starts from the scheduler's present time and cuts the last step short: from 5000 to 5250 it
    // runs 5033 and so on to 5231, then 5250. A time already passed runs nothing.
    t_scheduler *m = scheduler_main();
    double now = 0;
    scheduler_gettime(m, &now);
    while (now < t) {
        now = std::min(now + 33, t);
        scheduler_run(m, now);
    }
}

} // namespace

// Two boxes, the second below and to the right of the first, joined from outlet 0 to inlet 0,
// with straight cords.
class CordGeometry : public ::testing::Test {
  protected:
    // The preference is set before the cord exists, so that its first path is built straight. Both
    // boxes stand at x 20, which puts outlet 0 above inlet 0.
    void SetUp() override {
        set_curved_at_startup(false);
        x = new_patcher();
        a = node(x, 20, 20);
        b = node(x, 20, 150);
        l = cord(x, a, 0, b, 0);
        ASSERT_NE(l, nullptr);
        s = attr_doubles(l, "startpoint");
        e = attr_doubles(l, "endpoint");
    }
    // The preference outlives the patcher, so it is set back to curved, the state in which the
    // other tests expect to find it.
    void TearDown() override {
        object_free(x);
        set_curved_at_startup(true);
    }

    t_jpatcher *x = nullptr;
    t_jbox *a = nullptr;
    t_jbox *b = nullptr;
    t_object *l = nullptr;
    // The start and end as x, y, read once in SetUp; a test that moves a box has to read the
    // attributes again.
    std::vector<double> s, e;
};

TEST_F(CordGeometry, BoundsAreThePathsGrownByTwoAndFollowEveryChange) {
    ASSERT_EQ(s[0], e[0]); // one above the other: a vertical cord
    t_rect r{};
    object_method(l, S("getbounds"), &r);
    // With a start at 23.7, say, the path runs at 23.5, and growing it by two on each side gives
    // bounds from 21.5 to 25.5, a width of 4.
    double px = std::trunc(s[0]) + 0.5; // cord width 3 with the outline: half-pixel offset
    EXPECT_NEAR(r.x, px - 2, 0.01);
    EXPECT_NEAR(r.width, 4, 0.01);
    EXPECT_NEAR(r.y, std::trunc(s[1]) + 0.5 - 2, 0.01);
    EXPECT_NEAR(r.height, std::trunc(e[1]) - std::trunc(s[1]) + 4, 0.01);
    // Four midpoints make five runs: down 40, right 100, down, back left, and down to the inlet.
    // The test uses this shape again and again because its runs are easy to tell apart.
    set_midpoints(l,
                  {s[0], s[1] + 40, s[0] + 100, s[1] + 40, s[0] + 100, e[1] - 20, e[0], e[1] - 20});
    object_method(l, S("getbounds"), &r);
    // The rightmost run lies 100 to the right of the start, and the bounds reach two beyond it.
    EXPECT_NEAR(r.x + r.width, px + 100 + 2, 0.01);
}

// A cord drawn once keeps its path until a box at either end moves: then the path, its bounds and
// its hit test follow the box.
TEST_F(CordGeometry, ThePathFollowsABoxMovedAtEitherEnd) {
    struct Case {
        const char *end;
        bool source;
    };
    for (const Case &c : {Case{"source", true}, Case{"destination", false}}) {
        SCOPED_TRACE(c.end);
        t_rect before{};
        object_method(l, S("getbounds"), &before); // builds and keeps the path
        t_jbox *moved = c.source ? a : b;
        // A copy of the rectangle, so the change goes through the setter; writing to the box
        // directly would not tell the cord.
        t_rect r = moved->b_patching_rect;
        r.x += 200;
        ASSERT_EQ(jbox_set_patching_rect(&moved->b_ob, &r), 0);
        t_rect after{};
        object_method(l, S("getbounds"), &after);
        // The box moves by 200; 50 is enough to tell a rebuilt path from a kept one.
        EXPECT_GT(after.x + after.width, before.x + before.width + 50);
        std::vector<double> end = attr_doubles(l, c.source ? "startpoint" : "endpoint");
        // The end is read afresh, since the fixture's points still hold the old place; the 6 by 6
        // square is centred on it.
        EXPECT_EQ(hittest(l, end[0] - 3, end[1] - 3, 6, 6), 0);
        // Puts the box back, so that the second case starts from the same layout.
        r.x -= 200;
        ASSERT_EQ(jbox_set_patching_rect(&moved->b_ob, &r), 0);
    }
}

TEST_F(CordGeometry, ACordWithoutAStartHasNoPathAndZeroBounds) {
    // The arguments are the patcher, source, outlet, destination and inlet. The source names no
    // box, so the cord is made but has no start to draw from.
    t_atom args[5];
    atom_setobj(args, x);
    atom_setsym(args + 1, S("jlp_nosuchbox"));
    atom_setlong(args + 2, 0);
    atom_setobj(args + 3, b);
    atom_setlong(args + 4, 1);
    auto *pending = static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatchline"), 5, args));
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(object_attr_getlong(pending, S("pending")), 0);
    // Filled with ones so that the zeros checked below must have been written by "getbounds".
    t_rect r{1, 1, 1, 1};
    object_method(pending, S("getbounds"), &r);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(object_method(pending, S("getpath")), nullptr);
    object_free(pending);
}

TEST_F(CordGeometry, HittestFindsTheSegmentTheRectangleTouches) {
    // Without midpoints the path itself is tested.
    EXPECT_EQ(hittest(l, s[0] - 3, s[1] + 50, 6, 6), 0);
    // Twenty to the right of a vertical cord there is nothing to touch.
    EXPECT_EQ(hittest(l, s[0] + 20, s[1] + 50, 6, 6), -1);
    set_midpoints(l,
                  {s[0], s[1] + 40, s[0] + 100, s[1] + 40, s[0] + 100, e[1] - 20, e[0], e[1] - 20});
    EXPECT_EQ(hittest(l, s[0] - 3, s[1] + 10, 6, 6), 0);  // start to the first midpoint
    EXPECT_EQ(hittest(l, s[0] + 50, s[1] + 37, 6, 6), 1); // the first horizontal run
    EXPECT_EQ(hittest(l, s[0] + 97, s[1] + 60, 6, 6), 2); // the run down on the right
    EXPECT_EQ(hittest(l, s[0] - 3, e[1] - 10, 6, 6), 4);  // last midpoint to the end
    // A whole segment inside the rectangle, no edge crossed: a miss.
    EXPECT_EQ(hittest(l, s[0] + 90, s[1] + 50, 20, 40), 2);
    // The rectangle covers x 30 to 70 and y 30 to 50 from the start, so the run at y 40 passes in
    // through one side and out through the other.
    EXPECT_EQ(hittest(l, s[0] + 30, s[1] + 30, 40, 20), 1);
    // This one starts at 150, beyond the far right run at 100.
    EXPECT_EQ(hittest(l, s[0] + 150, s[1] + 30, 40, 20), -1);
}

TEST_F(CordGeometry, SegmentsWhollyInsideTheRectangleAreNoHit) {
    set_midpoints(l,
                  {s[0], s[1] + 40, s[0] + 100, s[1] + 40, s[0] + 100, e[1] - 20, e[0], e[1] - 20});
    // The rectangle reaches from 10 above the start to 10 below the end and takes in the whole
    // cord. A hit needs a segment that crosses the border, so the answer is -1.
    EXPECT_EQ(hittest(l, s[0] - 50, s[1] - 10, 300, e[1] - s[1] + 20), -1);
    // Now the bottom lies 15 above the end. The run back at 20 above the end is still inside, and
    // the last segment, from there to the inlet, crosses the border.
    EXPECT_EQ(hittest(l, s[0] - 50, s[1] - 10, 300, e[1] - s[1] - 5), 4); // the end sticks out
}

TEST_F(CordGeometry, SegmentEditsFollowTheirRules) {
    set_midpoints(l, {s[0], s[1] + 40, s[0] + 100, s[1] + 40});
    // Index -1 adds the point after the last one: two midpoints become three, and 300 is found at
    // value 4.
    typed(l, "insertsegment", {-1, 300, 300});
    std::vector<double> m = attr_doubles(l, "midpoints");
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[4], 300);
    // An index past the end appends as well, so 400 is at value 6.
    typed(l, "insertsegment", {99, 400, 400});
    EXPECT_EQ(attr_doubles(l, "midpoints")[6], 400);
    // An index out of range removes the last point: the 400 goes and the 300 stays.
    typed(l, "removesegment", {42});
    EXPECT_EQ(attr_doubles(l, "midpoints").size(), 6u);
    EXPECT_EQ(attr_doubles(l, "midpoints")[4], 300);
    typed(l, "removesegment", {2});
    EXPECT_EQ(attr_doubles(l, "midpoints").size(), 4u);
    // movesegment: index 0 and index >= count fail; a horizontal run moves only up or down.
    set_midpoints(l,
                  {s[0], s[1] + 40, s[0] + 100, s[1] + 40, s[0] + 100, e[1] - 20, e[0], e[1] - 20});
    m = attr_doubles(l, "midpoints");
    // Segment n runs from midpoint n - 1 to midpoint n. Segment 0 and, with four midpoints,
    // segment 4 each have one end held by a box, so they cannot be moved.
    EXPECT_NE(typed(l, "movesegment", {0, 5, 5}), 0);
    EXPECT_NE(typed(l, "movesegment", {4, 5, 5}), 0);
    // Segment 1 is horizontal, so of the move 7, 5 only the 5 is applied, to both of its
    // midpoints.
    EXPECT_EQ(typed(l, "movesegment", {1, 7, 5}), 0);
    std::vector<double> moved = attr_doubles(l, "midpoints");
    EXPECT_EQ(std::vector<double>(moved.begin(), moved.begin() + 4),
              (std::vector<double>{m[0], m[1] + 5, m[2], m[3] + 5}));
    // The fourth value forces both directions. It adds to the earlier move, which makes 7 across
    // and 5 + 5 = 10 down.
    EXPECT_EQ(typed(l, "movesegment", {1, 7, 5, 1}), 0); // forced: both ways
    moved = attr_doubles(l, "midpoints");
    EXPECT_EQ(std::vector<double>(moved.begin(), moved.begin() + 4),
              (std::vector<double>{m[0] + 7, m[1] + 10, m[2] + 7, m[3] + 10}));
}

// A cord that never had midpoints: every edit that needs one fails and changes nothing, the
// others see an empty list; the first inserted point starts the list.
TEST_F(CordGeometry, ACordWithoutMidpointsAnswersAsAnEmptyList) {
    EXPECT_EQ(object_attr_getlong(l, S("nummidpoints")), 0);
    EXPECT_TRUE(attr_doubles(l, "midpoints").empty());
    // With no midpoints the list is just the two ends.
    EXPECT_EQ(attr_doubles(l, "allpoints"), (std::vector<double>{s[0], s[1], e[0], e[1]}));
    // These three name a point or run that does not exist and must report an error.
    EXPECT_NE(typed(l, "removesegment", {0}), 0);
    EXPECT_NE(typed(l, "setmidpoint", {0, 5, 5}), 0);
    EXPECT_NE(typed(l, "movesegment", {1, 5, 5}), 0);
    // These two work on whatever points there are, so an empty list is a success.
    EXPECT_EQ(typed(l, "offsetmidpoints", {5, 5}), 0);
    EXPECT_EQ(typed(l, "straighten", {1}), 0);
    // Setting an empty list has to leave the cord in the same state as one that never had a list.
    set_midpoints(l, {});
    EXPECT_EQ(object_attr_getlong(l, S("nummidpoints")), 0);
    EXPECT_EQ(hittest(l, s[0] - 3, s[1] + 50, 6, 6), 0);
    EXPECT_EQ(typed(l, "insertsegment", {0, 300, 300}), 0);
    EXPECT_EQ(attr_doubles(l, "midpoints"), (std::vector<double>{300, 300}));
    EXPECT_EQ(typed(l, "removesegment", {0}), 0);
    EXPECT_TRUE(attr_doubles(l, "midpoints").empty());
}

TEST_F(CordGeometry, AVerticalRunMovesOnlySideways) {
    set_midpoints(l,
                  {s[0], s[1] + 40, s[0] + 100, s[1] + 40, s[0] + 100, e[1] - 20, e[0], e[1] - 20});
    std::vector<double> m = attr_doubles(l, "midpoints");
    // Segment 2 joins midpoints 1 and 2, values 2 to 5. It is vertical, so both x values move by 7
    // and the y values stay.
    EXPECT_EQ(typed(l, "movesegment", {2, 7, 5}), 0);
    std::vector<double> moved = attr_doubles(l, "midpoints");
    EXPECT_EQ(moved[2], m[2] + 7);
    EXPECT_EQ(moved[3], m[3]);
    EXPECT_EQ(moved[4], m[4] + 7);
    EXPECT_EQ(moved[5], m[5]);
}

TEST_F(CordGeometry, WithoutAThresholdNoPointSnapsButTheEndsStillPin) {
    // The first point is 5 off the outlet and the last 3 off the inlet, while the second lies 3
    // lower than the first. This separates pinning to the ends from snapping between points.
    std::vector<double> wanted = {s[0] + 5,   s[1] + 40, s[0] + 100, s[1] + 43,
                                  s[0] + 100, e[1] - 20, e[0] + 3,   e[1] - 20};
    object_attr_setfloat(l, S("straightthresh"), 0);
    set_midpoints(l, wanted);
    std::vector<double> m = attr_doubles(l, "midpoints");
    EXPECT_EQ(m[0], s[0]);      // within 6 of the outlet: pinned below it
    EXPECT_EQ(m[3], s[1] + 43); // not snapped level with the point before
    EXPECT_EQ(m[6], e[0]);      // within 6 of the inlet
    EXPECT_EQ(object_attr_getlong(l, S("straightstart")), 1);
    EXPECT_EQ(object_attr_getlong(l, S("straightend")), 1);
    // With a threshold of 6 the difference of 3 between y 43 and 40 is within reach, so the same
    // points now come out level.
    object_attr_setfloat(l, S("straightthresh"), 6);
    set_midpoints(l, wanted);
    EXPECT_EQ(attr_doubles(l, "midpoints")[3], s[1] + 40);
}

TEST_F(CordGeometry, AllpointsRunsFromTheStartThroughTheMidpointsToTheEnd) {
    set_midpoints(l, {s[0], s[1] + 40, e[0], s[1] + 40});
    // Each point is an x, y pair, so two ends and two midpoints make eight values.
    EXPECT_EQ(attr_doubles(l, "allpoints"),
              (std::vector<double>{s[0], s[1], s[0], s[1] + 40, e[0], s[1] + 40, e[0], e[1]}));
}

TEST_F(CordGeometry, RenumberingFollowsTheConnectionOrPostsWhenItIsGone) {
    ConsoleCapture capture;
    // Passing 1 does not make the number 1: the connected inlet is still the first one, so it
    // stays 0.
    jpatchline_updateinletnum(l, 1);
    EXPECT_EQ(object_attr_getlong(l, S("inletnum")), 0);
    // The cord's real inlet is kept aside because the field is about to be spoiled, and it must be
    // back before TearDown frees the cord.
    t_object *kept = L(l)->inlet;
    L(l)->inlet = &a->b_ob; // no inlet of the destination
    jpatchline_updateinletnum(l, 1);
    EXPECT_TRUE(capture.posted("jpatchline_updateinletnum: inlet not found"));
    EXPECT_EQ(object_attr_getlong(l, S("inletnum")), 0);
    L(l)->inlet = kept;
    // The same for the outlet, this time with a null in its place.
    t_outlet *out = L(l)->outlet;
    L(l)->outlet = nullptr;
    jpatchline_updateoutletnum(l, 1);
    EXPECT_TRUE(capture.posted("jpatchline_updateoutletnum: outlet not found"));
    L(l)->outlet = out;
}

namespace {

// An offscreen surface a recording view paints into.
struct Canvas {
    // The view comes first, then the surface and its graphics context, which the view is given to
    // paint into.
    explicit Canvas(t_jpatcher *p) : view(view_new(p)), patcher(p) {
        surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 300, 300);
        g = jgraphics_create(surface);
        patcherview_set_jgraphics(&view->ob, g);
    }
    // The view is made to let go of the context before it is destroyed, and the view itself goes
    // last.
    ~Canvas() {
        patcherview_set_jgraphics(&view->ob, nullptr);
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
        view_free(view, patcher);
    }
    void clear() { jgraphics_image_surface_clear(surface, 0, 0, 300, 300); }
    // Clears the surface first, so a pixel found afterwards comes from this call. The selected
    // flag is passed as a pointer-sized number, as the untyped call needs.
    void paint(t_object *line, char selected) {
        clear();
        object_method(line, S("paint"), &view->ob, reinterpret_cast<void *>(selected), nullptr);
    }
    // Coordinates are cut down to whole pixels: 23.5 reads pixel 23.
    t_jrgba at(double x, double y) {
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(surface, static_cast<t_atom_long>(x),
                                          static_cast<t_atom_long>(y), &c);
        return c;
    }
    RecordingView *view;
    // Needed again to free the view, so a Canvas must go before its patcher does. As a local of
    // the test body it is destroyed before TearDown runs.
    t_jpatcher *patcher;
    t_jsurface *surface = nullptr;
    t_jgraphics *g = nullptr;
};

} // namespace

TEST_F(CordGeometry, PaintFillsTheCordInItsColourAndTheSelectionHalo) {
    Canvas c(x);
    double red[4] = {1, 0, 0, 1};
    object_attr_setdouble_array(l, S("color"), 4, red);
    // Halfway down the vertical cord, well away from both boxes.
    double y = (s[1] + e[1]) / 2;
    c.paint(l, 0);
    t_jrgba on = c.at(s[0], y);
    EXPECT_GT(on.red, 0.6);
    EXPECT_LT(on.green, 0.35);
    EXPECT_GT(on.alpha, 0.9);
    EXPECT_EQ(c.at(s[0] + 20, y).alpha, 0);
    EXPECT_EQ(c.at(s[0] + 2, y).alpha, 0); // width 2: nothing two pixels aside
    // Selected, the cord gets a halo that reaches the pixel two aside, which was empty a moment
    // ago and is now more blue than red.
    c.paint(l, 1);
    t_jrgba halo = c.at(s[0] + 2, y);
    EXPECT_GT(halo.alpha, 0.2);
    EXPECT_GT(halo.blue, halo.red);
    // While the cord is being edited the halo is left out, even though it is still painted as
    // selected.
    object_attr_setlong(l, S("editactive"), 1);
    c.paint(l, 1);
    EXPECT_EQ(c.at(s[0] + 2, y).alpha, 0);
}

TEST_F(CordGeometry, WithoutTheOutlineTheCordIsOnePixelWide) {
    Canvas c(x);
    x->p_cordoutline = 0;
    // The outline flag was written straight into the patcher, which tells no cord, so the path has
    // to be dropped by hand to be built anew at the other width.
    jpatchline_droppath(L(l));
    double y = (s[1] + e[1]) / 2;
    c.paint(l, 0);
    EXPECT_GT(c.at(s[0], y).alpha, 0.5);
    EXPECT_EQ(c.at(s[0] + 1, y).alpha, 0);
    EXPECT_EQ(c.at(s[0] - 1, y).alpha, 0);
}

namespace {

struct Painted {
    const char *by;
    t_object *line;
    t_object *view;
    char selected;
    bool operator==(const Painted &) const = default;
};

std::vector<Painted> g_painted;

// Draws nothing, so an empty surface afterwards shows that the default drawing did not run as
// well.
void record_paint(t_object *line, t_object *view, char selected, char) {
    g_painted.push_back({"first", line, view, selected});
}

void record_paint_again(t_object *line, t_object *view, char selected, char) {
    g_painted.push_back({"second", line, view, selected});
}

} // namespace

TEST_F(CordGeometry, APaintMethodOfTheCordsTypeDrawsInsteadOfTheDefault) {
    Canvas c(x);
    // The type has to be registered under the same symbol that the cord is given below.
    jpatchline_addpaintmethod(S("jlp_drawn"), record_paint, 0, 0);
    g_painted.clear();
    object_attr_setsym(l, S("defpaintmethod"), S("jlp_drawn"));
    c.paint(l, 0);
    EXPECT_EQ(g_painted, (std::vector<Painted>{{"first", l, &c.view->ob, 0}}));
    // The cord's middle is empty: the method replaces the default drawing and is not added to it.
    EXPECT_EQ(c.at(s[0], (s[1] + e[1]) / 2).alpha, 0);
    // A number where a symbol is expected clears the type, after which the default drawing is back
    // and the count of recorded calls stays at 1.
    t_atom none;
    atom_setlong(&none, 3);
    object_attr_setvalueof(l, S("defpaintmethod"), 1, &none); // not a symbol: none
    EXPECT_EQ(object_attr_getsym(l, S("defpaintmethod")), S(""));
    c.paint(l, 0);
    EXPECT_EQ(g_painted.size(), 1u);
    EXPECT_GT(c.at(s[0], (s[1] + e[1]) / 2).alpha, 0.5);
}

// A cord re-attached in another's place takes the type the old one carries: its source outlet's,
// else its own "defpaintmethod".
TEST_F(CordGeometry, TracedestinationAnswersTheTypeTheCordCarries) {
    // The second cord goes to the other inlet of the same box and starts at a typed outlet, while
    // the fixture's cord starts at an untyped one.
    t_jbox *typed = node(x, 200, 20, "jlp_sig");
    t_object *fromtyped = cord(x, typed, 0, b, 1);
    ASSERT_NE(fromtyped, nullptr);
    const struct {
        t_object *cord;
        const char *defpaintmethod;
        const char *answer;
    } cases[] = {{fromtyped, "", "jlp_sig"}, {l, "", ""}, {l, "jlp_drawn", "jlp_drawn"}};
    for (const auto &k : cases) {
        object_attr_setsym(k.cord, S("defpaintmethod"), S(k.defpaintmethod));
        EXPECT_EQ(static_cast<t_symbol *>(object_method(k.cord, S("tracedestination"))),
                  S(k.answer))
            << k.answer;
    }
}

// A replacement reaches a cord that already uses the type; a null type or function changes
// nothing.
TEST_F(CordGeometry, ARegisteredPaintMethodIsReplacedForTheCordsOfItsType) {
    Canvas c(x);
    jpatchline_addpaintmethod(S("jlp_replaced"), record_paint, 0, 0);
    object_attr_setsym(l, S("defpaintmethod"), S("jlp_replaced"));
    // Registered after the cord took the type, so the cord must come to the new function without
    // being told its type again.
    jpatchline_addpaintmethod(S("jlp_replaced"), record_paint_again, 1, 2);
    jpatchline_addpaintmethod(S("jlp_replaced"), nullptr, 0, 0);
    jpatchline_addpaintmethod(nullptr, record_paint, 0, 0);
    g_painted.clear();
    // The two null registrations came after the replacement, so a record from "second" also shows
    // that they changed nothing.
    c.paint(l, 1);
    EXPECT_EQ(g_painted, (std::vector<Painted>{{"second", l, &c.view->ob, 1}}));
}

TEST_F(CordGeometry, TypedCordsAreDashedInTwoColours) {
    Canvas c(x);
    double left = 100;
    for (const char *type : {"signal", "qom_matrix", "qom_gl_texture"}) {
        t_object *typedcord = cord(x, node(x, left, 20, type), 0, node(x, left, 200, type), 0);
        // Each type gets its own column, at x 100, 160 and 220, inside the 300 wide surface.
        left += 60;
        ASSERT_NE(typedcord, nullptr) << type;
        c.paint(typedcord, 0);
        std::vector<double> from = attr_doubles(typedcord, "startpoint");
        std::vector<double> to = attr_doubles(typedcord, "endpoint");
        std::vector<double> light;
        // Samples each pixel down the cord, leaving out four at either end. All of them must be
        // opaque, so the dashes may leave no gaps: the second colour fills the space between them.
        for (double y = from[1] + 4; y < to[1] - 4; y += 1) {
            t_jrgba p = c.at(from[0], y);
            ASSERT_GT(p.alpha, 0.5) << type << " " << y;
            // Brightness as the sum of the three colours, from 0 to 3, which is enough to tell the
            // two colours apart.
            light.push_back(p.red + p.green + p.blue);
        }
        double lo = *std::min_element(light.begin(), light.end());
        double hi = *std::max_element(light.begin(), light.end());
        EXPECT_GT(hi - lo, 0.5) << type;
        // Counts the samples within 0.1 of a value. Asking for more than ten near both extremes
        // rules out one stray pixel passing for a second colour.
        auto near = [&light](double v) {
            return std::count_if(light.begin(), light.end(),
                                 [v](double w) { return std::fabs(w - v) < 0.1; });
        };
        EXPECT_GT(near(lo), 10) << type; // a dash every six pixels, two or four long
        EXPECT_GT(near(hi), 10) << type;
    }
}

TEST_F(CordGeometry, ACurvedCordLeavesTheStraightLine) {
    t_jbox *far = node(x, 220, 250);
    t_object *diag = cord(x, a, 1, far, 0);
    ASSERT_NE(diag, nullptr);
    std::vector<double> from = attr_doubles(diag, "startpoint"),
                        to = attr_doubles(diag, "endpoint");
    // A quarter of the way along the straight line between the ends: the straight cord passes
    // there and the curved one must not.
    double qx = from[0] + (to[0] - from[0]) / 4, qy = from[1] + (to[1] - from[1]) / 4;
    EXPECT_EQ(hittest(diag, qx - 2, qy - 2, 4, 4), 0);
    set_curved_at_startup(true);
    // Set as at start-up, the change is immediate, so no animation is under way. Null is allowed
    // for results that the caller does not want.
    EXPECT_FALSE(jpatchlineanimator_progress(nullptr, nullptr));
    Canvas c(x);
    c.paint(diag, 0); // a path built straight is rebuilt curved
    EXPECT_EQ(hittest(diag, qx - 2, qy - 2, 4, 4), -1);
    // Read from the kept path, which shows that painting rebuilt it and did not just bend the
    // drawing.
    EXPECT_EQ(jpatchline_peek(L(diag)).builtcurved, 1);
}

TEST(CordAnimation, ChangingThePreferenceAnimatesAndEndsAfterItsDuration) {
    set_curved_at_startup(true);
    EXPECT_EQ(preferences_getlong("patchline_curved"), 1);
    t_jpatcher *x = new_patcher();
    RecordingView *v = view_new(x);
    t_scheduler *m = scheduler_main();
    // Fixes the scheduler's clock, so the times given to run_until below are absolute.
    scheduler_settime(m, 5000);
    // Set outside a start-up context, so this time an animation begins. The flag itself changes at
    // once and only the drawing lags behind.
    preferences_setlong("patchline_curved", 0);
    EXPECT_FALSE(jpatchline_curved());
    // Both start with wrong values, so the checks pass only if the call writes them.
    double p = -1;
    bool tocurved = true;
    ASSERT_TRUE(jpatchlineanimator_progress(&p, &tocurved));
    EXPECT_EQ(p, 0);
    EXPECT_FALSE(tocurved);
    // 250 of 500 ms, so the progress should be near a half; the wide limits leave room for the
    // size of the steps.
    run_until(5250);
    ASSERT_TRUE(jpatchlineanimator_progress(&p, &tocurved));
    EXPECT_GT(p, 0.3);
    EXPECT_LT(p, 0.7);
    // Cleared so that the redraw found below belongs to the animation and not to the making of the
    // view.
    v->log->clear();
    // The redraw is queued and not sent from the clock itself, so the queue has to be served
    // before the view hears of it.
    qelem_service(1000);
    EXPECT_NE(std::find(v->log->begin(), v->log->end(), "patchernotify redraw"), v->log->end());
    run_until(5600); // turning straight takes 500 ms
    EXPECT_FALSE(jpatchlineanimator_progress(&p, &tocurved));
    // Starts at 5600 and takes 1000 ms: still running at 6500 and over by 6700.
    preferences_setlong("patchline_curved", 1);
    run_until(6500);
    ASSERT_TRUE(jpatchlineanimator_progress(&p, &tocurved)); // turning curved takes 1000 ms
    run_until(6700);
    EXPECT_FALSE(jpatchlineanimator_progress(&p, &tocurved));
    EXPECT_TRUE(jpatchline_curved());
    view_free(v, x);
    object_free(x);
}

TEST(CordAnimation, DuringStartUpThePreferenceOnlySetsTheFlag) {
    // Straight first and then curved, so that each call is a change whatever the test before left
    // behind.
    set_curved_at_startup(false);
    EXPECT_FALSE(jpatchline_curved());
    EXPECT_FALSE(jpatchlineanimator_progress(nullptr, nullptr));
    set_curved_at_startup(true);
    EXPECT_TRUE(jpatchline_curved());
    EXPECT_FALSE(jpatchlineanimator_progress(nullptr, nullptr));
}

namespace {

// Whether the polyline start, midpoints, end crosses the rectangle's inside.
bool crosses(const std::vector<double> &pts, const t_rect &r) {
    // Takes two points at a time, and a list too short for two gives false. Each segment is
    // sampled in steps of a hundredth: 200 pixels are checked every 2, fine enough for a box 22
    // high. Touching the border does not count.
    for (size_t i = 0; i + 3 < pts.size(); i += 2)
        for (double t = 0; t <= 1; t += 0.01) {
            double px = pts[i] + (pts[i + 2] - pts[i]) * t;
            double py = pts[i + 1] + (pts[i + 3] - pts[i + 1]) * t;
            if (px > r.x && px < r.x + r.width && py > r.y && py < r.y + r.height) return true;
        }
    return false;
}

} // namespace

namespace {

// Counts the calls of search_out_of_time, which shows whether that function is the one installed.
// Tests set it back to 0 before use.
int g_searches = 0;

// The real search with no time at all: it fails as the real one does at its limit.
t_errcode search_out_of_time(t_astar *search, t_atom_long sx, t_atom_long sy, t_atom_long gx,
                             t_atom_long gy) {
    ++g_searches;
    // The budget is already spent when the real search begins, so the failure comes from the
    // search's own time check and not from a made-up result.
    search->a_timebudget = -1;
    return astar_search(search, sx, sy, gx, gy);
}

// The real search with all the time it needs: a loaded machine never cuts it short.
t_errcode search_in_good_time(t_astar *search, t_atom_long sx, t_atom_long sy, t_atom_long gx,
                              t_atom_long gy) {
    // The budget is set in the search record before the call, so the rest of the routing runs as
    // usual.
    search->a_timebudget = 600000;
    return astar_search(search, sx, sy, gx, gy);
}

} // namespace

TEST(CordRoute, RouteGoesAroundTheBoxInTheWayAndKeepsTheEndsPinned) {
    t_jpatcher *x = new_patcher();
    t_jbox *top = node(x, 20, 20);
    t_jbox *wall = node(x, 0, 100);
    t_jbox *low = node(x, 20, 200);
    // Widened in place, so the wall covers x 0 to 120 at y 100 to 122 and closes the column in
    // which both ends lie.
    wall->b_patching_rect.width = 120;
    t_object *l = cord(x, top, 0, low, 0);
    ASSERT_NE(l, nullptr);
    std::vector<double> s = attr_doubles(l, "startpoint"), e = attr_doubles(l, "endpoint");
    // The search function is shared by all cords, so the former one is put back as soon as the
    // route is done.
    t_jpatchline_routesearch kept = jpatchline_setroutesearch(search_in_good_time);
    object_method(l, S("route"));
    jpatchline_setroutesearch(kept);
    std::vector<double> m = attr_doubles(l, "midpoints");
    ASSERT_GE(m.size(), 4u);
    // The first midpoint lies straight below the outlet and the last straight above the inlet, so
    // the cord leaves and arrives vertically.
    EXPECT_EQ(m.front(), s[0]);
    EXPECT_EQ(m[m.size() - 2], e[0]);
    std::vector<double> all = attr_doubles(l, "allpoints");
    EXPECT_FALSE(crosses(all, wall->b_patching_rect));
    // The map of obstacles is wanted during the search alone and must be gone afterwards.
    EXPECT_EQ(jpatchline_peek(L(l)).obstacles, nullptr);
    object_free(x);
}

TEST(CordRoute, WithNothingInTheWayTheRouteRunsStraightDown) {
    t_jpatcher *x = new_patcher();
    t_jbox *top = node(x, 20, 20);
    t_jbox *low = node(x, 20, 200);
    t_object *l = cord(x, top, 0, low, 0);
    ASSERT_NE(l, nullptr);
    t_jpatchline_routesearch kept = jpatchline_setroutesearch(search_in_good_time);
    object_method(l, S("route"));
    jpatchline_setroutesearch(kept);
    std::vector<double> m = attr_doubles(l, "midpoints"), s = attr_doubles(l, "startpoint");
    // Each midpoint's x must equal the start's. A route without midpoints passes too, since it is
    // also a straight line.
    for (size_t i = 0; i < m.size(); i += 2)
        EXPECT_EQ(m[i], s[0]);
    object_free(x);
}

TEST(CordRoute, AFailedSearchLinesTheCordUpInstead) {
    t_jpatcher *x = new_patcher();
    t_jbox *top = node(x, 20, 20);
    t_jbox *low = node(x, 200, 200);
    // One cord for each direction: lining up needs fewer points going down than going up, where
    // the cord has to turn round at both ends.
    t_object *down = cord(x, top, 0, low, 0);
    t_object *up = cord(x, low, 0, top, 0);
    ASSERT_TRUE(down && up);
    g_searches = 0;
    t_jpatchline_routesearch kept = jpatchline_setroutesearch(search_out_of_time);
    for (t_object *l : {down, up})
        object_method(l, S("route"));
    jpatchline_setroutesearch(kept);
    // One search for each cord, so the points below come from the way out after a failure and not
    // from skipping the search.
    EXPECT_EQ(g_searches, 2);
    std::vector<double> routed_down = attr_doubles(down, "midpoints");
    std::vector<double> routed_up = attr_doubles(up, "midpoints");
    EXPECT_EQ(routed_down.size(), 4u); // "lineup": 2 midpoints going down
    ASSERT_EQ(routed_up.size(), 8u);   // and 4 going up, 10 past each end
    std::vector<double> s = attr_doubles(up, "startpoint"), e = attr_doubles(up, "endpoint");
    // Value 1 is the first point's y, 10 below the outlet, and value 7 the last point's, 10 above
    // the inlet.
    EXPECT_EQ(routed_up[1], s[1] + 10);
    EXPECT_EQ(routed_up[7], e[1] - 10);
    EXPECT_EQ(jpatchline_peek(L(up)).obstacles, nullptr);
    // Asked for directly, "lineup" must give the same points, which shows that a failed route ends
    // in the same code.
    for (t_object *l : {down, up})
        object_method(l, S("lineup"));
    EXPECT_EQ(attr_doubles(down, "midpoints"), routed_down);
    EXPECT_EQ(attr_doubles(up, "midpoints"), routed_up);
    // Put back, the real search finds its way again.
    g_searches = 0;
    object_method(down, S("route"));
    // Still 0, since the counting function is no longer installed.
    EXPECT_EQ(g_searches, 0);
    object_free(x);
}

namespace {

// A watchpoint as the tool windows make it: an "id" and settable "flags".
struct Tap {
    // First member, since the tap is handed out as a plain object.
    t_object ob;
    t_atom_long id;
    t_atom_long flags;
    // Setting this attribute is how a tap reports that a message went by; its value is not looked
    // at here.
    t_atom_long lastmessage;
};

// Makes a tap whose class is built and registered on first use. The tests hand the result to a
// cord and do not free it themselves.
t_object *tap_new(t_atom_long id, t_atom_long flags) {
    static t_class *c = [] {
        t_class *k = class_new("jlp_tap", nullptr, nullptr, sizeof(Tap), nullptr, 0);
        class_addattr(k, attr_offset_new("id", S("long"), 0, nullptr, nullptr, offsetof(Tap, id)));
        class_addattr(
            k, attr_offset_new("flags", S("long"), 0, nullptr, nullptr, offsetof(Tap, flags)));
        class_addattr(k, attr_offset_new("lastmessage", S("long"), 0, nullptr, nullptr,
                                         offsetof(Tap, lastmessage)));
        class_register(S("nobox"), k);
        return k;
    }();
    auto *t = static_cast<Tap *>(object_alloc(c));
    t->id = id;
    t->flags = flags;
    return &t->ob;
}

} // namespace

TEST_F(CordGeometry, AWatchpointIsSavedAfterTheMidpointsAndBeforeDisabled) {
    set_midpoints(l, {200, 80});
    double green[4] = {0, 1, 0, 1};
    object_attr_setdouble_array(l, S("color"), 4, green);
    jpatchline_more(L(l)).wiretap = tap_new(7, 3);
    // Compared as a whole text, because the order of the keys matters as much as their values.
    EXPECT_EQ(line_json(l),
              "{\r\n\t\"source\" : [ \"obj-1\", 0 ],\r\n\t\"destination\" : [ \"obj-2\", 0 ],\r\n"
              "\t\"hidden\" : 0,\r\n\t\"color\" : [ 0.0, 1.0, 0.0, 1.0 ],\r\n"
              "\t\"midpoints\" : [ 200.0, 80.0 ],\r\n\t\"watchpoint_id\" : 7,\r\n"
              "\t\"watchpoint_flags\" : 3,\r\n\t\"disabled\" : 0\r\n}\r\n");
    // Disabling clears the flags and leaves the tap on the cord.
    object_method(l, S("disablewiretap"));
    EXPECT_EQ(object_attr_getlong(jpatchline_peek(L(l)).wiretap, S("flags")), 0);
    t_atom zero[2];
    atom_setlong(zero, 0);
    atom_setlong(zero + 1, 0);
    // The pair is the id and then the flags, the order in which the file test reads them back.
    object_attr_setvalueof(l, S("wiretap_info"), 2, zero); // two zeros remove it
    EXPECT_EQ(jpatchline_peek(L(l)).wiretap, nullptr);
    EXPECT_EQ(line_json(l).find("watchpoint"), std::string::npos);
}

TEST(CordFile, AWatchpointFromAFileIsMadeAgainAndSavedAgain) {
    // The text names the class "jlp_node", so it must be registered before the patcher is read.
    init_node();
    t_jpatcher *x = patcher_fromjson(
        R"({"patcher": {"boxes": [{"box": {"vekclass": "jlp_node", "id": "obj-1"}},)"
        R"( {"box": {"vekclass": "jlp_node", "id": "obj-2", "patching_rect": [0, 100, 60, 22]}}],)"
        R"( "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0],)"
        R"( "watchpoint_id": 4, "watchpoint_flags": 1}}]}})");
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(linklist_getsize(x->p_lines), 1);
    auto *l = static_cast<t_object *>(linklist_getindex(x->p_lines, 0));
    // The cord has built a tap from the two keys of the file, and the attribute gives back the
    // same id and flags.
    EXPECT_EQ(attr_doubles(l, "wiretap_info"), (std::vector<double>{4, 1}));
    t_object *tap = object_attr_getobj(l, S("wiretap"));
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(object_attr_getlong(tap, S("id")), 4);
    const std::string saved = patcher_tojson(x);
    EXPECT_NE(saved.find("\"watchpoint_id\" : 4,"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"watchpoint_flags\" : 1,"), std::string::npos) << saved;
    object_free(x);
}

TEST(CordFile, MidpointsFromAFileKeepAtMost1024Values) {
    init_node();
    std::string many;
    // 1500 numbers running from 10 to 59 over and over, all valid, so that only their count is at
    // issue.
    for (int i = 0; i < 1500; ++i)
        many += (i ? ", " : "") + std::to_string(10 + i % 50);
    t_jpatcher *x = patcher_fromjson(
        R"({"patcher": {"boxes": [{"box": {"vekclass": "jlp_node", "id": "obj-1"}},)"
        R"( {"box": {"vekclass": "jlp_node", "id": "obj-2", "patching_rect": [0, 100, 60, 22]}}],)"
        R"( "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0],)"
        R"( "midpoints": [)" +
        many + "]}}]}}");
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(linklist_getsize(x->p_lines), 1);
    auto *l = static_cast<t_object *>(linklist_getindex(x->p_lines, 0));
    // 1024 values are 512 points of x and y; the other 476 values are left out.
    EXPECT_EQ(object_attr_getlong(l, S("nummidpoints")), 512);
    object_free(x);
}

TEST(CordFile, CordsWithUnresolvedEndsOrWrongTypesAreDroppedWithoutHarm) {
    init_node();
    // Each entry before the last has one fault: an unknown box, swapped or missing atoms, a wrong
    // type, a negative number, or one beyond the box's inlets or outlets. The last has good ends
    // and nonsense in its optional keys.
    const char *lines[] = {
        R"({"patchline": {"source": ["obj-9", 0], "destination": ["obj-2", 0]}})",
        R"({"patchline": {"source": [0, "obj-1"], "destination": ["obj-2", 0]}})",
        R"({"patchline": {"source": ["obj-1"], "destination": ["obj-2", 0]}})",
        R"({"patchline": {"source": "obj-1", "destination": ["obj-2", 0]}})",
        R"({"patchline": {"source": ["obj-1", 0], "destination": {"a": 1}}})",
        R"({"patchline": {"source": ["obj-1", -1], "destination": ["obj-2", 0]}})",
        R"({"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", -4]}})",
        R"({"patchline": {"source": ["obj-1", 7], "destination": ["obj-2", 0]}})",
        R"({"patchline": {"source": ["obj-1", 2147483647], "destination": ["obj-2", 0]}})",
        R"({"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 2147483647]}})",
        R"({"patchline": 5})",
        R"({"patchline": {"source": ["obj-1", 1], "destination": ["obj-2", 1],)"
        R"( "midpoints": ["a", {"b": 1}, 3], "color": [1, "x"], "hidden": "yes",)"
        R"( "disabled": [], "watchpoint_id": "w", "watchpoint_flags": 1.5}})",
    };
    std::string all;
    for (const char *line : lines)
        all += std::string(all.empty() ? "" : ", ") + line;
    ConsoleCapture capture;
    t_jpatcher *x = patcher_fromjson(
        R"({"patcher": {"boxes": [{"box": {"vekclass": "jlp_node", "id": "obj-1"}},)"
        R"( {"box": {"vekclass": "jlp_node", "id": "obj-2", "patching_rect": [0, 100, 60, 22]}}],)"
        R"( "lines": [)" +
        all + "]}}");
    ASSERT_NE(x, nullptr);
    // One cord is left, so a bad entry neither stops the reading nor leaves a half-made cord
    // behind.
    ASSERT_EQ(linklist_getsize(x->p_lines), 1); // only the last, whose extras are merely odd
    EXPECT_TRUE(capture.posted("jpatchline_new: obj-9: no such box"));
    EXPECT_TRUE(capture.posted("jpatchline_new: bad source"));
    EXPECT_TRUE(capture.posted("jpatchline_new: bad destination"));
    // The message counts outlets from 1, so 2147483647 is posted as 2147483648. That does not fit
    // in 32 signed bits, so the addition must be done in a wider type.
    EXPECT_TRUE(capture.posted("jpatchline_plugin: box missing outlet number 2147483648"));
    auto *l = static_cast<t_object *>(linklist_getindex(x->p_lines, 0));
    // The last entry is the only one asking for outlet 1, which tells that it is the one kept.
    EXPECT_EQ(object_attr_getlong(l, S("outletnum")), 1);
    // The id was a text and not a number, so no tap was made.
    EXPECT_EQ(jpatchline_peek(L(l)).wiretap, nullptr);
    EXPECT_FALSE(patcher_tojson(x).empty());
    object_free(x);
}

TEST(CordFile, APlaceholderGrowsOutletsForCordsButNotWithoutBound) {
    init_node();
    ConsoleCapture capture;
    // The first box has an unknown class, so a placeholder takes its place and gains outlets as
    // cords ask for them. The second cord asks for far too many.
    t_jpatcher *x = patcher_fromjson(
        R"({"patcher": {"boxes": [{"box": {"vekclass": "jlp_nosuchui", "id": "obj-1"}},)"
        R"( {"box": {"vekclass": "jlp_node", "id": "obj-2", "patching_rect": [0, 100, 60, 22]}}],)"
        R"( "lines": [{"patchline": {"source": ["obj-1", 3], "destination": ["obj-2", 0]}},)"
        R"( {"patchline": {"source": ["obj-1", 100000], "destination": ["obj-2", 1]}}]}})");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(linklist_getsize(x->p_lines), 1);
    t_jbox *bogus = jpatcher_boxbyid(x, S("obj-1"));
    ASSERT_NE(bogus, nullptr);
    // Outlet index 3 needs four outlets. The refused cord must not have added more on the way.
    EXPECT_EQ(jbox_getnumoutlets(bogus), 4);
    EXPECT_TRUE(capture.posted("jpatchline_plugin: box missing outlet number 100001"));
    object_free(x);
}

TEST_F(CordGeometry, AMessageSeenByTheWatchpointReachesTheViews) {
    RecordingView *v = view_new(x);
    t_object *tap = tap_new(2, 1);
    jpatchline_more(L(l)).wiretap = tap;
    // Subscribes the cord to the tap; without it a change of the tap's attributes would not reach
    // the cord, and so not the views either.
    object_attach_byptr_register(l, tap, S("nobox"));
    // Cleared after the set-up, so that the log holds what the two attribute changes below cause
    // and nothing before.
    v->log->clear();
    object_attr_setlong(tap, S("flags"), 5); // another attribute: not a message
    object_attr_setlong(tap, S("lastmessage"), 1);
    EXPECT_EQ(*v->log, std::vector<std::string>{"linenotify watchpoint_gotmessage"});
    view_free(v, x);
}

TEST(CordProbe, ProbesAskTheSourceObjectByTheOutletsType) {
    t_jpatcher *x = new_patcher();
    t_jbox *a = node(x, 20, 20, "signal");
    t_jbox *b = node(x, 20, 200, "signal");
    // Starts at outlet 1, so that the outlet number in the log can be told from a default of 0.
    t_object *l = cord(x, a, 1, b, 0);
    ASSERT_NE(l, nullptr);
    g_probes.clear();
    object_method(l, S("startprobe"));
    // The flag that lets a later "endprobe", or freeing the cord, know whether there is a probe to
    // end.
    EXPECT_EQ(L(l)->probing, 1);
    double value = -1;
    object_method(l, S("getprobevalue"), &value, nullptr);
    // The value written by probe_value, passed back through the cord; it started as -1, so it
    // cannot be left over.
    EXPECT_EQ(value, 0.25);
    object_method(l, S("endprobe"));
    object_method(l, S("endprobe")); // not probing: nothing asked
    EXPECT_EQ(g_probes, (std::vector<std::string>{"start", "value 1", "end"}));
    // Started a second time so that the patcher is freed with a probe still open.
    object_method(l, S("startprobe"));
    object_free(x); // a probing cord ends its probe when it goes
    EXPECT_EQ(g_probes.back(), "end");
}
