// patch cord editing tests: cords drawn, fanned out, re-attached, copied, cut into fewer segments
// and deleted through a patcher component, checked on the patcher's cords, its undo history and
// the saved patcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "graphics/jgraphics_internal.h"
#include "patcherview/canvas/patchercomponentlistener.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/patchlinedeleter.h"
#include "patcherview/canvas/patchlinehandle.h"
#include "runtime/host/nativecall.h"
#include "tests/patcherview/canvas_test_support.h"
#include "vek.h"
#include "vek_json.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// A box whose object refuses every connection from its outlet ("connectionaccept" answers 0).
t_object *new_refusing_box(t_object *patcher, double left, double top) {
    // The class is registered once, at the first call, and reused by later calls; registering the
    // same name again for each box is avoided.
    static t_class *cls = [] {
        struct Refuser {
            // The box has to be the first member, because the allocated object is also used
            // through a t_jbox pointer.
            t_jbox b;
            t_outlet *out;
        };
        t_class *c = class_new("cordtest_refuser",
                               as_method(+[](t_symbol *, t_ptr_int argc, t_atom *argv) -> void * {
                                   // The class is looked up by name because a lambda turned into a
                                   // plain function pointer cannot capture c. By the time a box is
                                   // made, class_register has run.
                                   auto *x = static_cast<Refuser *>(object_alloc(
                                       class_findbyname(S("box"), S("cordtest_refuser"))));
                                   if (!x) return nullptr;
                                   // jbox_new sets up the box part before the outlet is added, and
                                   // jbox_ready comes last, when the box is complete.
                                   jbox_new(&x->b, 0, static_cast<t_atom_long>(argc), argv);
                                   x->b.b_firstin = &x->b.b_ob;
                                   x->out = outlet_append(&x->b.b_ob, nullptr, nullptr);
                                   jbox_ready(&x->b);
                                   return x;
                               }),
                               as_method(+[](t_jbox *x) -> void * {
                                   jbox_free(x);
                                   return nullptr;
                               }),
                               sizeof(Refuser), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(c, 0);
        // The method returns null, which the caller reads as 0, a refusal, whichever outlet and
        // inlet are asked about.
        class_addmethod(c,
                        as_method(+[](t_object *, t_object *, t_ptr_int, t_ptr_int, void *,
                                      void *) -> void * { return nullptr; }),
                        "connectionaccept", ATOM_CCALL, 0);
        class_register(S("box"), c);
        return c;
    }();
    (void)cls;
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("vekclass"), S("cordtest_refuser"));
    return new_box_from(patcher, d, left, top, 40, 20);
}

// What the cord hooks heard: "started", "ended", "inlet", "outlet", "cord down".
class HookLog : public PatcherComponentListener {
  public:
    void connectionStarted(PatcherComponent &) override { heard.push_back("started"); }
    void connectionEnded(PatcherComponent &) override { heard.push_back("ended"); }
    void inletEntered(PatcherComponent &) override { heard.push_back("inlet"); }
    void outletEntered(PatcherComponent &) override { heard.push_back("outlet"); }
    void patchlineMouseDown(PatcherComponent &) override { heard.push_back("cord down"); }
    // Kept in order of arrival. Tests compare the whole list, so a hook that fires twice or out of
    // turn shows up as well.
    std::vector<std::string> heard;
};

// A cord as "<source label> <outlet> -> <destination label> <inlet>".
std::string ends_of(t_object *cord) {
    // A missing box and a box without a label both read as "?". A cord lifted off its inlet
    // therefore shows as "a 0 -> ? -1".
    auto label = [](t_object *box) {
        t_symbol *s = box ? object_attr_getsym(box, S("label")) : nullptr;
        return std::string(s && s->s_name[0] ? s->s_name : "?");
    };
    return label(object_attr_getobj(cord, S("box1"))) + " " +
           std::to_string(object_attr_getlong(cord, S("outletnum"))) + " -> " +
           label(object_attr_getobj(cord, S("box2"))) + " " +
           std::to_string(object_attr_getlong(cord, S("inletnum")));
}

// Box a sits at the top, b straight below it and c to the right of b, each 40 by 20. The tests'
// points follow from that: (110, 95) is just above b's left part, (210, 95) just above c's, and
// (300, 250) is far from any of them.
class CordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = new_patcher();
        a = new_box(patcher, "a", 100, 20, 40, 20);
        b = new_box(patcher, "b", 100, 100, 40, 20);
        c = new_box(patcher, "c", 200, 100, 40, 20);
        view = new_view(patcher);
        pc = &patchercomponent(view);
        pc->setSize(400, 300);
        // Cords are edited in an unlocked view; the tests of the deleter lock it again.
        set_locked(view, false);
        pc->addListener(&log);
        // Plain cords are the starting point, since segmented ones have a much shorter reach and
        // would miss most of the drop points used here.
        pc->setSegmentedCord(false);
        // A new cord's end starts at the pointer: keep it off the boxes, wherever an earlier
        // test left it.
        const juce::Rectangle<int> screen =
            juce::Desktop::getInstance().getDisplays().getTotalBounds(true);
        // The bottom right corner is just outside the screen area, so one pixel is taken off each
        // coordinate.
        juce::Desktop::setMousePosition(screen.getBottomRight() - juce::Point<int>(1, 1));
    }
    void TearDown() override {
        // The modifiers are a static of JUCE, and the Alt test sets them; without the reset they
        // would still be held in the next test.
        juce::ModifierKeys::currentModifiers = {};
        // Done while the component still exists, before freeing the patcher takes the view with
        // it. A test that closes the view must therefore leave pc pointing at a new one.
        pc->removeListener(&log);
        object_free(patcher);
    }

    // Tests name points in canvas units, and the zoom context turns them into pixels of the world
    // component, so the same numbers hold at any zoom.
    juce::Point<int> world(double x, double y) {
        return pc->getZoomContext().canvasToComponent(x, y, pc->getWorld());
    }
    juce::MouseEvent eventAt(double x, double y, juce::ModifierKeys mods = {}) {
        return event_at(pc->getWorld(), world(x, y), mods);
    }
    // Follows the patcher's linked list of cords, so the strings come in the patcher's own order
    // and a test can compare the list as a whole.
    std::vector<std::string> cords() {
        std::vector<std::string> found;
        for (t_object *l = object_attr_getobj(patcher, S("firstline")); l;
             l = object_attr_getobj(l, S("nextline")))
            found.push_back(ends_of(l));
        return found;
    }
    t_object *controller() { return object_attr_getobj(patcher, S("controller")); }
    // The serial number on top of the undo history. An equal value before and after an action
    // shows that it recorded no step.
    t_atom_long serial() { return object_attr_getlong(controller(), S("topserialnumber")); }
    std::string topUndoName() { return top_undo_name(patcher); }
    void undo() { undo_last(patcher); }
    // The patcher as JSON text, for checking that an action left nothing changed that would be
    // saved. The text is copied out of the writer's handle before the writer is freed.
    std::string saved() {
        t_dictionary *d = dictionary_new();
        object_method(patcher, S("appendtodictionary"), d);
        auto *writer = static_cast<t_object *>(object_new(S("nobox"), S("jsonwriter")));
        object_method(writer, S("writedictionary"), d);
        t_handle *out = nullptr;
        object_method(writer, S("getoutput"), &out);
        std::string text = out && out->h_data ? out->h_data : "";
        object_free(writer);
        object_free(d);
        return text;
    }
    // Draws a cord from a's outlet with its open end at the point and releases it there.
    void drawTo(double x, double y, juce::ModifierKeys mods = {}) {
        // The last argument is true to draw from an outlet and false to draw from an inlet.
        pc->startCord(a, 0, true);
        // A failed ASSERT here leaves this helper only; the calling test goes on to its own
        // checks.
        ASSERT_NE(pc->getNewCord(), nullptr);
        pc->dragCordEnd(world(x, y));
        pc->completeCord(eventAt(x, y, mods));
    }
    // Makes the handle at an end of the one selected cord active with the cord hovered.
    PatchlineHandleComponent *grabHandle(t_object *cord, int end) {
        PatchlineComponent *shown = pc->getPatchlineComponent(cord);
        // Handles are shown for a selected cord, so it is selected and the handles refreshed
        // before the search. End 0 is the outlet's handle and 1 the inlet's.
        pc->getPatchlineSelection().selectOnly(shown);
        pc->updatePatchlineHandles();
        for (juce::Component *h : pc->getPatchlineHandles())
            if (auto *handle = dynamic_cast<PatchlineHandleComponent *>(h);
                handle && handle->getEnd() == end) {
                pc->setActiveHandle(handle);
                // Dragging starts from what the pointer is over, so the hover is set by hand as a
                // real mouse move would leave it.
                pc->setHover(5, shown, 0);
                return handle;
            }
        // Null when no handle for that end is shown; callers check this before they drag.
        return nullptr;
    }

    HookLog log;
    t_object *patcher = nullptr;
    t_object *a = nullptr;
    t_object *b = nullptr;
    t_object *c = nullptr;
    t_object *view = nullptr;
    // Belongs to view and goes with it, so whoever replaces view has to replace pc too.
    PatcherComponent *pc = nullptr;
};

TEST_F(CordsTest, AReleasedCordConnectsOnlyWithinReachOfAnInlet) {
    // b's top edge is at y 100; a plain cord reaches 24 canvas units, a segmented one 1, at any
    // zoom.
    const struct {
        bool segmented;
        double y, zoom;
        bool connects;
    } cases[] = {{false, 80, 1, true},  {false, 70, 1, false},  {false, 97, 1, true},
                 {true, 97, 1, false},  {true, 100, 1, true},   {false, 80, 2, true},
                 {false, 70, 2, false}, {false, 80, 0.5, true}, {false, 70, 0.5, false}};
    for (const auto &k : cases) {
        pc->setZoom(k.zoom);
        pc->setSegmentedCord(k.segmented);
        // Distances are counted from y 100. At 80 the end is 20 units away, within the 24 of a
        // plain cord; at 70 it is 30 away and misses. At 97 a segmented cord, with its reach of 1,
        // misses by 2. Zoom 2 doubles the 20 units to 40 pixels and the cord still connects,
        // because reach is measured on the canvas.
        drawTo(110, k.y);
        // Connected or not, a release ends the drawing. After a miss the unfinished cord must also
        // be gone from the patcher and from the view.
        EXPECT_EQ(pc->getNewCord(), nullptr) << k.segmented << " " << k.y << " " << k.zoom;
        EXPECT_EQ(cords(),
                  k.connects ? std::vector<std::string>{"a 0 -> b 0"} : std::vector<std::string>{})
            << k.segmented << " " << k.y << " " << k.zoom;
        EXPECT_EQ(pc->getPatchlineComponents().size(), k.connects ? 1u : 0u);
        if (k.connects) {
            EXPECT_EQ(topUndoName(), "connect");
            // Takes the cord away again so that the next case starts with none; the step on top is
            // the connection just made.
            undo();
        }
        ASSERT_TRUE(cords().empty());
    }
}

TEST_F(CordsTest, TheOpenEndHoversTheInletItWouldConnectTo) {
    pc->startCord(a, 0, true);
    EXPECT_EQ(log.heard, std::vector<std::string>{"started"});
    // Ten units above c, within a plain cord's reach. Hover kind 2 stands for an inlet, and the
    // index is that of the inlet in its box.
    pc->dragCordEnd(world(210, 90));
    EXPECT_EQ(pc->getHover().kind, 2);
    EXPECT_EQ(pc->getHover().component, pc->getBoxComponent(c));
    EXPECT_EQ(pc->getHover().index, 0);
    // Out of reach of any inlet, so the hover goes back to kind 0. No hook reports the leaving,
    // which is why the list below holds a single "inlet".
    pc->dragCordEnd(world(300, 250));
    EXPECT_EQ(pc->getHover().kind, 0);
    pc->endCordDrag();
    EXPECT_EQ(log.heard, (std::vector<std::string>{"started", "inlet", "ended"}));
}

TEST_F(CordsTest, ACordDrawnFromAnInletEndsOnAnOutlet) {
    pc->startCord(b, 0, false);
    // The point lies inside a, near its bottom edge at y 40, where the outlet is. Hover kind 3
    // stands for an outlet.
    pc->dragCordEnd(world(110, 35));
    EXPECT_EQ(pc->getHover().kind, 3);
    EXPECT_EQ(pc->getHover().component, pc->getBoxComponent(a));
    pc->completeCord(eventAt(110, 35));
    // The cord is stored from outlet to inlet even though it was drawn the other way round.
    EXPECT_EQ(cords(), std::vector<std::string>{"a 0 -> b 0"});
}

TEST_F(CordsTest, ShiftFansOutFromTheSameOutletWithoutPressingItAgain) {
    // Holding Shift on release makes the connection and at once starts another cord from the same
    // outlet.
    drawTo(110, 90, juce::ModifierKeys::shiftModifier);
    ASSERT_NE(pc->getNewCord(), nullptr) << "a second cord follows the mouse";
    // The fixture switched segmented cords off, so it is the Shift release that turned them on.
    EXPECT_TRUE(pc->isSegmentedCord());
    EXPECT_EQ(object_attr_getobj(pc->getNewCord(), S("box1")), a);
    // Inside c rather than above it, because the new cord is segmented and reaches only 1 unit.
    // The release has no Shift, so no third cord follows.
    pc->dragCordEnd(world(210, 105));
    pc->completeCord(eventAt(210, 105));
    EXPECT_EQ(pc->getNewCord(), nullptr);
    EXPECT_EQ(cords(), (std::vector<std::string>{"a 0 -> b 0", "a 0 -> c 0"}));
}

TEST_F(CordsTest, ARefusedTargetIsNeverHoveredAndTheCordIsFreed) {
    t_object *refuser = new_refusing_box(patcher, 100, 200);
    pc->startCord(refuser, 0, true);
    // Ten units from b's inlet, near enough for an ordinary cord to connect; only the refusal
    // keeps the hover at 0.
    pc->dragCordEnd(world(110, 90));
    EXPECT_EQ(pc->getHover().kind, 0);
    pc->completeCord(eventAt(110, 90));
    EXPECT_EQ(pc->getNewCord(), nullptr);
    EXPECT_TRUE(cords().empty());
    // No "inlet" between the two: listeners are not told of an inlet that the outlet refuses.
    EXPECT_EQ(log.heard, (std::vector<std::string>{"started", "ended"}));
}

TEST_F(CordsTest, EscapeAbandonsTheCordAndFreesIt) {
    pc->startCord(a, 0, true);
    pc->dragCordEnd(world(110, 90));
    EXPECT_EQ(pc->getPatchlineComponents().size(), 1u) << "the cord being made is shown";
    const juce::KeyPress escape(juce::KeyPress::escapeKey);
    // True means the key was used up, so it is not passed on for some other meaning of Escape.
    EXPECT_TRUE(pc->keyPressed(PatcherComponent::KeyRecord{escape, false, escape.getKeyCode()}));
    EXPECT_EQ(pc->getNewCord(), nullptr);
    EXPECT_TRUE(cords().empty());
    // Both sides are checked: the patcher has no cord left and the view no component for one.
    EXPECT_TRUE(pc->getPatchlineComponents().empty());
    EXPECT_EQ(log.heard.back(), "ended");
}

TEST_F(CordsTest, AViewClosedWhileACordIsMadeFreesTheCord) {
    pc->startCord(a, 0, true);
    pc->dragCordEnd(world(110, 90));
    ASSERT_NE(pc->getNewCord(), nullptr);
    // The component dies with the view, so the listener is taken off while pc is still valid.
    pc->removeListener(&log);
    object_free(view);
    // A fresh view shows what is really left in the patcher, and gives TearDown a live component
    // to work on.
    view = new_view(patcher);
    pc = &patchercomponent(view);
    EXPECT_TRUE(cords().empty());
    EXPECT_TRUE(pc->getPatchlineComponents().empty());
    // Registered again so that the removal in TearDown has its counterpart.
    pc->addListener(&log);
}

// Two corners are fixed and the end is then moved to (50, 200), which makes three midpoints. The
// removal takes out the corner at (300, 200), the last one fixed, while (300, 40) and the midpoint
// at (50, 200) remain.
TEST_F(CordsTest, AnAltPressWhileDrawingDropsTheSegmentNextToTheMovingEnd) {
    pc->setSegmentedCord(true);
    pc->startCord(a, 0, true);
    pc->dragCordEnd(world(300, 40));
    pc->insertSegment(world(300, 40));
    pc->dragCordEnd(world(300, 200));
    pc->insertSegment(world(300, 200));
    pc->dragCordEnd(world(50, 200));
    ASSERT_EQ(object_attr_getlong(pc->getNewCord(), S("nummidpoints")), 3);
    pc->removeCordSegment();
    double m[4] = {0, 0, 0, 0};
    ASSERT_EQ(object_attr_getlong(pc->getNewCord(), S("nummidpoints")), 2);
    object_attr_getdouble_array(pc->getNewCord(), S("midpoints"), 4, m);
    EXPECT_EQ(std::vector<double>(m, m + 4), (std::vector<double>{300, 40, 50, 200}));
    // Abandons the cord, so none is left half made when the patcher is freed.
    pc->endCordDrag();
}

TEST_F(CordsTest, DroppingAReattachedCordOnItsFormerInletChangesNothing) {
    t_object *cord = new_cord(patcher, a, b);
    // Both are taken before the cord is touched: the serial number shows whether a step was
    // recorded, the saved text whether anything in the patcher differs.
    const t_atom_long before = serial();
    const std::string file = saved();
    ASSERT_NE(grabHandle(cord, 1), nullptr);
    // The drag lifts the old cord's inlet end and starts a new cord to take its place. The old one
    // stays in the patcher without a destination until the drop decides its fate.
    pc->dragCordHandle(world(160, 60));
    ASSERT_NE(pc->getNewCord(), nullptr);
    EXPECT_TRUE(pc->isReconnecting());
    EXPECT_EQ(cords(), std::vector<std::string>{"a 0 -> ? -1"}) << "the old cord is lifted";
    pc->dragCordEnd(world(110, 95));
    pc->completeCord(eventAt(110, 95));
    EXPECT_EQ(pc->getNewCord(), nullptr);
    EXPECT_FALSE(pc->isReconnecting());
    EXPECT_EQ(serial(), before) << "no undo step";
    // The full text is compared, so a change in an attribute or in the order of cords would fail
    // too, not just a different connection.
    EXPECT_EQ(saved(), file);
}

TEST_F(CordsTest, AReattachedCordMovesToTheNewInletAsOneUndoStep) {
    t_object *cord = new_cord(patcher, a, b);
    // Values unlike one another and unlike plain defaults, so that anything lost when the cord is
    // moved to its new inlet shows up below.
    t_atom_long watch[2] = {7, 1};
    object_attr_setlong_array(cord, S("wiretap_info"), 2, watch);
    object_attr_setlong(cord, S("disabled"), 1);
    object_attr_setlong(cord, S("hidden"), 1);
    double points[4] = {150, 50, 180, 70}, colour[4] = {0.5, 0.25, 0.75, 1};
    object_attr_setdouble_array(cord, S("midpoints"), 4, points);
    object_attr_setdouble_array(cord, S("color"), 4, colour);
    PatchlineHandleComponent *handle = grabHandle(cord, 1);
    ASSERT_NE(handle, nullptr);
    pc->dragCordHandle(world(160, 60));
    pc->dragCordEnd(world(210, 95));
    pc->completeCord(eventAt(210, 95));
    ASSERT_EQ(cords(), std::vector<std::string>{"a 0 -> c 0"});
    // The connection to c is a different cord object from the one lifted, so it is fetched afresh
    // from the patcher and the pointer cord is not used again.
    t_object *moved = object_attr_getobj(patcher, S("firstline"));
    // The handle being dragged must survive the exchange of cords, because the mouse is still
    // working with it; it is pointed at the new cord's component instead of being replaced.
    EXPECT_EQ(handle->getCord(), pc->getPatchlineComponent(moved)) << "the handle moved along";
    EXPECT_TRUE(isComponentSelected(*pc->getPatchlineComponent(moved)));
    EXPECT_EQ(object_attr_getlong(moved, S("disabled")), 1);
    EXPECT_EQ(object_attr_getlong(moved, S("hidden")), 1);
    double kept[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(moved, S("midpoints"), 4, kept);
    EXPECT_EQ(std::vector<double>(kept, kept + 4), std::vector<double>(points, points + 4));
    // Reading four numbers would not reveal extra points, so the count is checked as well.
    EXPECT_EQ(object_attr_getlong(moved, S("nummidpoints")), 2);
    object_attr_getdouble_array(moved, S("color"), 4, kept);
    EXPECT_EQ(std::vector<double>(kept, kept + 4), std::vector<double>(colour, colour + 4));
    t_atom_long info[2] = {0, 0};
    object_attr_getlong_array(moved, S("wiretap_info"), 2, info);
    EXPECT_EQ(std::vector<t_atom_long>(info, info + 2), (std::vector<t_atom_long>{7, 1}));
    EXPECT_EQ(topUndoName(), "moveconnection");
    // A single undo must take back the removal of the old connection and the making of the new one
    // together.
    undo();
    EXPECT_EQ(cords(), std::vector<std::string>{"a 0 -> b 0"});
}

TEST_F(CordsTest, AltOnAHandleCopiesTheConnectionAndKeepsTheOldOne) {
    t_object *cord = new_cord(patcher, a, b);
    ASSERT_NE(grabHandle(cord, 1), nullptr);
    // dragCordHandle is given only a point, so it has to learn about Alt from JUCE's current
    // modifiers rather than from an event.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    pc->dragCordHandle(world(160, 60));
    // With Alt the old cord is not lifted, so this is a new connection and not a reconnection.
    EXPECT_FALSE(pc->isReconnecting());
    pc->dragCordEnd(world(210, 95));
    pc->completeCord(eventAt(210, 95));
    EXPECT_EQ(cords(), (std::vector<std::string>{"a 0 -> b 0", "a 0 -> c 0"}));
    EXPECT_EQ(topUndoName(), "dupconnection");
    // Takes away the copy alone; the original was never part of the step.
    undo();
    EXPECT_EQ(cords(), std::vector<std::string>{"a 0 -> b 0"});
}

TEST_F(CordsTest, AReattachedCordDroppedNowhereIsPutBack) {
    t_object *cord = new_cord(patcher, a, b);
    const t_atom_long before = serial();
    // End 0 is the outlet's handle, so here the source is pulled off and the destination stays
    // connected.
    ASSERT_NE(grabHandle(cord, 0), nullptr);
    pc->dragCordHandle(world(300, 250));
    EXPECT_EQ(object_attr_getobj(pc->getNewCord(), S("box2")), b) << "the inlet end stays";
    // The drop is far from any outlet. A failed reattachment restores the lifted cord, unlike a
    // failed new cord, which is simply freed.
    pc->completeCord(eventAt(300, 250));
    EXPECT_EQ(cords(), std::vector<std::string>{"a 0 -> b 0"});
    EXPECT_EQ(serial(), before);
}

TEST_F(CordsTest, CtrlClickOnASegmentRemovesItAsOneUndoStep) {
    t_object *cord = new_cord(patcher, a, c);
    // Two midpoints give three segments: 0 from the outlet to (130, 60), 1 along y 60 to (230,
    // 60), and 2 on to c's inlet. The press at (180, 60) is in the middle of segment 1.
    double points[4] = {130, 60, 230, 60};
    object_attr_setdouble_array(cord, S("midpoints"), 4, points);
    int segment = -1;
    const juce::MouseEvent press = eventAt(180, 60, juce::ModifierKeys::ctrlModifier);
    PatchlineComponent *hit = pc->hitTestPatchlines(press, segment);
    ASSERT_EQ(hit, pc->getPatchlineComponent(cord));
    ASSERT_EQ(segment, 1);
    int beside = -1;
    // A cord's component covers the whole rectangle around its path, so the test has to follow the
    // path itself, or empty space beside a cord would take clicks.
    EXPECT_EQ(pc->hitTestPatchlines(eventAt(180, 90), beside), nullptr)
        << "inside the cord's bounds but off its path";
    const t_atom_long before = serial();
    pc->patchlinePress(press, *hit, segment);
    // Removing a segment costs one midpoint, so the two become one.
    EXPECT_EQ(object_attr_getlong(cord, S("nummidpoints")), 1);
    EXPECT_NE(serial(), before);
    EXPECT_EQ(log.heard, std::vector<std::string>{"cord down"});
    undo();
    EXPECT_EQ(object_attr_getlong(cord, S("nummidpoints")), 2);
}

TEST_F(CordsTest, ARectangleHitsACordWhereItCrossesItOrWhenItHoldsItWhole) {
    t_object *cord = new_cord(patcher, a, c);
    double points[4] = {130, 60, 230, 60};
    object_attr_setdouble_array(cord, S("midpoints"), 4, points);
    PatchlineComponent *shown = pc->getPatchlineComponent(cord);
    // Both corners are converted from canvas units, so the rectangle covers the intended area at
    // the current zoom.
    const auto rect = [this](double x, double y, double w, double h) {
        return juce::Rectangle<int>(world(x, y), world(x + w, y + h));
    };
    const struct {
        juce::Rectangle<int> r;
        bool hit;
        // The first rectangle spans y 55 to 65 and is crossed by the run at y 60, segment 1. The
        // second, from y 80 to 90, lies within the cord's bounds but touches no part of the path.
        int segment; // -2: left unset (the cord is not asked)
    } cases[] = {{rect(170, 55, 10, 10), true, 1},
                 {rect(170, 80, 10, 10), false, -1},
                 {shown->getBounds().expanded(2), true, -2}};
    for (const auto &k : cases) {
        // Neither a segment index nor the -1 of a miss, so a value left unwritten can be told
        // apart from both.
        int segment = -2;
        EXPECT_EQ(shown->hitTestRectangle(k.r, &segment), k.hit) << k.r.toString();
        EXPECT_EQ(segment, k.segment) << k.r.toString();
    }
}

TEST_F(CordsTest, APressedSegmentIsDraggedAsOneUndoStep) {
    t_object *cord = new_cord(patcher, a, c);
    // Segment 1 is the horizontal run from (130, 60) to (230, 60); the third point, at (230, 80),
    // belongs to the vertical run after it and must stay in place.
    double points[6] = {130, 60, 230, 60, 230, 80};
    object_attr_setdouble_array(cord, S("midpoints"), 6, points);
    auto midpoints = [cord] {
        double m[6] = {0, 0, 0, 0, 0, 0};
        object_attr_getdouble_array(cord, S("midpoints"), 6, m);
        return std::vector<double>(m, m + 6);
    };
    const std::vector<double> before = midpoints();
    int segment = -1;
    const juce::MouseEvent press = eventAt(180, 60);
    PatchlineComponent *hit = pc->hitTestPatchlines(press, segment);
    ASSERT_EQ(segment, 1);
    // A press without modifiers selects the cord and makes its segment ready for dragging.
    pc->patchlinePress(press, *hit, segment);
    EXPECT_TRUE(isComponentSelected(*hit));
    ASSERT_TRUE(pc->isDraggingSegment());
    pc->dragSegment(world(180, 65));
    // Measured from the press at (180, 60), the pointer is now 15 lower and 5 to the right. The
    // sideways part is dropped, and the earlier step of 5 down is not added on top, so the run
    // ends at y 75.
    pc->dragSegment(world(185, 75));
    // Ends the drag. The two steps before it must appear in the undo history as one.
    pc->forgetSegment();
    // The horizontal run moves only up or down, both of its points together.
    std::vector<double> moved = before;
    moved[1] += 15;
    moved[3] += 15;
    EXPECT_EQ(midpoints(), moved);
    EXPECT_EQ(topUndoName(), "movesegment");
    undo();
    EXPECT_EQ(midpoints(), before);
}

TEST_F(CordsTest, ShiftPressTogglesACordInTheSelection) {
    t_object *cord = new_cord(patcher, a, b);
    PatchlineComponent *shown = pc->getPatchlineComponent(cord);
    // The position does not matter, since the cord pressed is passed to patchlinePress directly.
    const juce::MouseEvent press = eventAt(0, 0, juce::ModifierKeys::shiftModifier);
    pc->patchlinePress(press, *shown, 0);
    EXPECT_TRUE(isComponentSelected(*shown));
    // One handle for each end of the selected cord; the second press takes them away along with
    // the selection.
    EXPECT_EQ(pc->getPatchlineHandles().size(), 2u);
    pc->patchlinePress(press, *shown, 0);
    EXPECT_FALSE(isComponentSelected(*shown));
    EXPECT_TRUE(pc->getPatchlineHandles().empty());
}

TEST_F(CordsTest, HandlesSitOnTheCordsEndsAndArePulledOffAShortOne) {
    // Straight cords from a's outlet straight down to b's inlet, 100 and 12 units long.
    const struct {
        double length, outletCentre, inletCentre; // offsets of the centres from the ends
    } cases[] = {{100, 7, -7}, {12, 1, -1}};
    for (const auto &k : cases) {
        double start[2] = {0, 0}, end[2] = {0, 0}, rect[4] = {0, 0, 0, 0};
        // A throwaway cord shows where the ends really lie relative to the boxes, so the test
        // needs no knowledge of how inlets and outlets are placed.
        t_object *measured = new_cord(patcher, a, b);
        object_attr_getdouble_array(measured, S("startpoint"), 2, start);
        object_attr_getdouble_array(measured, S("endpoint"), 2, end);
        object_free(measured);
        object_attr_getdouble_array(b, S("patching_rect"), 4, rect);
        // Moves b by the difference between the wanted and the measured length. If the measured
        // cord were 60 long and 100 were wanted, b would go down by 40.
        rect[1] += start[1] + k.length - end[1];
        object_attr_setdouble_array(b, S("patching_rect"), 4, rect);
        t_object *cord = new_cord(patcher, a, b);
        object_attr_getdouble_array(cord, S("endpoint"), 2, end);
        ASSERT_DOUBLE_EQ(end[1] - start[1], k.length);
        auto *path = static_cast<t_jpath *>(object_method(cord, S("getpath")));
        ASSERT_NE(path, nullptr);
        // The handles are compared with the ends of the drawn path: distance 0 is the outlet's end
        // and the full length the inlet's.
        const juce::Point<float> first = path->path.getPointAlongPath(0);
        const juce::Point<float> last = path->path.getPointAlongPath(path->path.getLength());
        pc->getPatchlineSelection().selectOnly(pc->getPatchlineComponent(cord));
        pc->updatePatchlineHandles();
        ASSERT_EQ(pc->getPatchlineHandles().size(), 2u);
        for (juce::Component *h : pc->getPatchlineHandles()) {
            auto &handle = dynamic_cast<PatchlineHandleComponent &>(*h);
            const bool inlet = handle.getEnd() == 1;
            const juce::Point<float> centre = handle.getCentre();
            const juce::Point<float> at = inlet ? last : first;
            EXPECT_NEAR(centre.x, at.x, 0.01) << k.length;
            // Both offsets point inwards along the cord: down from the outlet, up from the inlet.
            // On the cord of 12 units they shrink from 7 to 1, which keeps the two centres 10
            // units apart instead of letting them pass each other.
            EXPECT_NEAR(centre.y, at.y + (inlet ? k.inletCentre : k.outletCentre), 0.01)
                << k.length << " " << inlet;
            EXPECT_EQ(handle.getFillColour(), inlet ? juce::Colour(255, 0, 0).withAlpha(0.3f)
                                                    : juce::Colour(144, 238, 144).withAlpha(0.3f));
            EXPECT_EQ(handle.getOutlineColour(),
                      inlet ? juce::Colour(139, 0, 0) : juce::Colour(0, 100, 0));
            EXPECT_EQ(handle.getBox(), inlet ? b : a);
        }
        // The next case measures and selects a cord of its own, so this one must not stay behind
        // between the same boxes.
        object_free(cord);
    }
}

TEST_F(CordsTest, AnActiveHandleOutlivesTheSelectionUntilThePointerLeavesIt) {
    t_object *cord = new_cord(patcher, a, b);
    PatchlineHandleComponent *handle = grabHandle(cord, 0);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(pc->getPatchlineHandles().size(), 2u);
    // The diamond takes the pointer at its centre, not 8 units beside its axis.
    const juce::Point<float> centre = handle->getCentre();
    // hitTest takes points in the handle's own coordinates, so the canvas position is converted
    // relative to the handle.
    const juce::Point<int> inside =
        pc->getZoomContext().canvasToComponent(centre.x, centre.y, *handle);
    const juce::Point<int> beside =
        pc->getZoomContext().canvasToComponent(centre.x + 8, centre.y, *handle);
    EXPECT_TRUE(handle->hitTest(inside.x, inside.y));
    EXPECT_FALSE(handle->hitTest(beside.x, beside.y));

    pc->setActiveHandle(nullptr);
    EXPECT_EQ(pc->getPatchlineHandles().size(), 2u) << "its cord is still selected";
    pc->setActiveHandle(handle);
    // The cord is no longer selected, so its other handle goes. The active one stays because the
    // pointer is still on it, and removing it would pull it away from under the mouse.
    pc->getPatchlineSelection().deselectAll();
    pc->updatePatchlineHandles();
    EXPECT_EQ(pc->getPatchlineHandles(), std::vector<juce::Component *>{handle});
    // With neither the selection nor the pointer holding it, the last handle goes too, and the
    // pointer handle must not be used after this.
    pc->setActiveHandle(nullptr);
    EXPECT_TRUE(pc->getPatchlineHandles().empty());
}

TEST_F(CordsTest, TheDeleterRemovesTheCordAsAnUndoableChange) {
    t_object *cord = new_cord(patcher, a, b);
    // Lets cords be edited in the locked view set up on the next line.
    object_attr_setlong(patcher, S("lockededit"), 1);
    set_locked(view, true);
    // Cleared so that the check at the end can only see a mark left by the deletion.
    object_attr_setchar(patcher, S("dirty"), 0);
    PatchlineComponent *shown = pc->getPatchlineComponent(cord);
    pc->showPatchlineDeleter(eventAt(110, 60), *shown);
    auto *deleter = dynamic_cast<PatchlineDeleterComponent *>(pc->getPatchlineDeleter());
    ASSERT_NE(deleter, nullptr);
    EXPECT_EQ(deleter->getParentComponent(), pc);
    double x = 0, y = 0, w = 0, h = 0;
    deleter->getCanvasBounds(x, y, w, h);
    // A square of 13 units set 8 to the left of and above the press: 110 - 8 = 102 and 60 - 8 =
    // 52. The pointer thus starts out inside it.
    EXPECT_EQ(std::vector<double>({x, y, w, h}), (std::vector<double>{102, 52, 13, 13}));
    const juce::Colour red = juce::Colour(0xFFFF0000).withAlpha(0.85f);
    EXPECT_EQ(deleter->getFillColour(), red);
    // A white cross on the red circle.
    const juce::Colour middle = pixel(*deleter, 6, 6), side = pixel(*deleter, 2, 6);
    EXPECT_GT(middle.getGreen(), 200) << middle.toDisplayString(true);
    EXPECT_GT(side.getRed(), 200) << side.toDisplayString(true);
    EXPECT_LT(side.getGreen(), 30) << side.toDisplayString(true);
    deleter->mouseDown(event_at(*deleter, {6, 6}));
    EXPECT_EQ(deleter->getFillColour(), red.darker(0.25f));
    // The release inside the button does the deleting and also takes the deleter away, so from
    // here on it is looked up through pc and not through the old pointer.
    deleter->mouseUp(event_at(*deleter, {6, 6}));
    EXPECT_EQ(pc->getPatchlineDeleter(), nullptr);
    EXPECT_TRUE(cords().empty());
    EXPECT_NE(object_attr_getlong(patcher, S("dirty")), 0);
    undo();
    EXPECT_EQ(cords(), std::vector<std::string>{"a 0 -> b 0"});
}

TEST_F(CordsTest, TheDeleterGoesWhenThePointerLeavesIt) {
    t_object *cord = new_cord(patcher, a, b);
    set_locked(view, true);
    pc->showPatchlineDeleter(eventAt(110, 60), *pc->getPatchlineComponent(cord));
    juce::Component *deleter = pc->getPatchlineDeleter();
    ASSERT_NE(deleter, nullptr);
    // The point (20, 20) is outside the 13 by 13 square. Leaving takes the button away and spares
    // the cord.
    deleter->mouseExit(event_at(*deleter, {20, 20}));
    EXPECT_EQ(pc->getPatchlineDeleter(), nullptr);
    EXPECT_EQ(cords(), std::vector<std::string>{"a 0 -> b 0"});
    // One at a time; the last one shown goes with the view.
    pc->showPatchlineDeleter(eventAt(110, 60), *pc->getPatchlineComponent(cord));
    // A SafePointer turns null when its component is deleted, so the fate of the first deleter can
    // be checked without touching freed memory.
    juce::Component::SafePointer<juce::Component> first(pc->getPatchlineDeleter());
    pc->showPatchlineDeleter(eventAt(112, 70), *pc->getPatchlineComponent(cord));
    EXPECT_EQ(first.getComponent(), nullptr);
    EXPECT_NE(pc->getPatchlineDeleter(), nullptr);
}

// Counts the change messages of the cords it listens to, per cord.
class CordChanges : public juce::ChangeListener {
  public:
    // A missing entry starts at zero, so reading the count of a cord that sent nothing also gives
    // 0.
    void changeListenerCallback(juce::ChangeBroadcaster *source) override { ++heard[source]; }
    std::map<juce::ChangeBroadcaster *, int> heard;
};

// Frees a cord when the boxes have moved in a step, before the step's cords are followed.
class CordFreer : public PatcherComponentListener {
  public:
    void boxMoved(PatcherComponent &) override {
        if (cord) object_free(cord);
        // Cleared so that a later step, which calls this hook again, does not free the same cord
        // twice.
        cord = nullptr;
    }
    t_object *cord = nullptr;
};

// A cord whose two ends both move must be placed once, not once per box. With a and b moved, ab
// has two moved ends while bc and ac have one each, and each of the three is expected to send one
// message.
TEST_F(CordsTest, EachMoveStepPlacesEveryChangedCordOnceAtItsNewEnds) {
    t_object *ab = new_cord(patcher, a, b);
    t_object *bc = new_cord(patcher, b, c);
    t_object *ac = new_cord(patcher, a, c);
    const struct {
        std::vector<t_object *> moved;
        std::vector<t_object *> changed; // the cords with a moved end
    } cases[] = {
        {{b}, {ab, bc}},
        {{a, b}, {ab, bc, ac}},
        {{a, b, c}, {ab, bc, ac}},
    };
    for (const auto &k : cases) {
        // Local to the case, so the cords must be told to forget it before the loop goes round.
        CordChanges changes;
        for (t_object *cord : {ab, bc, ac})
            pc->getPatchlineComponent(cord)->addChangeListener(&changes);
        std::vector<t_atom> atoms(k.moved.size());
        for (size_t i = 0; i < k.moved.size(); ++i)
            atom_setobj(&atoms[i], k.moved[i]);
        pc->beginMoving(static_cast<t_atom_long>(atoms.size()), atoms.data(), "Move", true);
        for (const double step : {7.0, 19.0}) {
            // Counted per step, so a message missing in one step cannot be made up for by a
            // doubled one in the other.
            changes.heard.clear();
            pc->moveBoxes(step, step / 2);
            for (t_object *cord : {ab, bc, ac}) {
                PatchlineComponent *shown = pc->getPatchlineComponent(cord);
                const bool changed = std::count(k.changed.begin(), k.changed.end(), cord) > 0;
                // Zero is checked as well as one: when b alone moves, ac keeps both its ends and
                // should not be placed again.
                EXPECT_EQ(changes.heard[shown], changed ? 1 : 0)
                    << k.moved.size() << " boxes, " << ends_of(cord) << ", step " << step;
                double x = 0, y = 0, w = 0, h = 0;
                shown->getCanvasBounds(x, y, w, h);
                // A message alone does not prove that the component moved, so its position is
                // compared with the cord's canvas bounds, converted to pixels of the same parent.
                const juce::Point<int> at =
                    pc->getZoomContext().canvasToComponent(x, y, *shown->getParentComponent());
                EXPECT_EQ(shown->getBoundsInParent().getPosition(), at) << ends_of(cord);
            }
        }
        pc->endMoving();
        for (t_object *cord : {ab, bc, ac})
            pc->getPatchlineComponent(cord)->removeChangeListener(&changes);
        // Puts the boxes back, so each case starts from the same layout.
        undo();
    }
}

TEST_F(CordsTest, ACordFreedWhileAMoveStepRunsIsNotFollowed) {
    t_object *ab = new_cord(patcher, a, b);
    t_object *bc = new_cord(patcher, b, c);
    CordFreer freer;
    // Both of ab's boxes move, so it would be among the cords to follow in this step. Freeing it
    // in the middle would leave a dangling pointer in any list of cords that is not checked again.
    freer.cord = ab;
    pc->addListener(&freer);
    t_atom moved[2];
    atom_setobj(moved, a);
    atom_setobj(moved + 1, b);
    pc->beginMoving(2, moved, "Move", true);
    pc->moveBoxes(10, 10);
    // Shows that the hook really ran during the step; otherwise the test would prove nothing.
    EXPECT_EQ(freer.cord, nullptr);
    EXPECT_EQ(cords(), std::vector<std::string>{"b 0 -> c 0"});
    PatchlineComponent *shown = pc->getPatchlineComponent(bc);
    ASSERT_NE(shown, nullptr);
    double x = 0, y = 0, w = 0, h = 0;
    shown->getCanvasBounds(x, y, w, h);
    // The loss of ab must not cut the step short: bc, which has one moved end, is still placed
    // where its bounds say.
    EXPECT_EQ(shown->getBoundsInParent().getPosition(),
              pc->getZoomContext().canvasToComponent(x, y, *shown->getParentComponent()));
    pc->endMoving();
    // The freer is local to the test and must not stay registered once it goes out of scope.
    pc->removeListener(&freer);
}

} // namespace
