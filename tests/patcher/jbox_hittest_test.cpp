// box geometry tests: what a point over a box hits in each kind of view, whether a view shows a
// box, whether a cord may connect, the width iolets need, and the inlets of a box reordered by
// the inlet boxes that stand for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "patcher/jboxes_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/patcher/cord_test_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"

namespace {

// gensym answers one pointer for each distinct text, so symbols made here can be compared by
// address.
t_symbol *S(const char *s) {
    return gensym(s);
}

// "jbhtest_obj": one outlet; "connectionaccept" answers its accept field (1 at first).
struct Inner {
    // The object header stays the first member: the tests cast the t_object pointer in b_firstin
    // straight to Inner.
    t_object ob;
    t_atom_long accept;
};

// Filled in by init_classes and read by inner_new, so a test calls init_classes before it makes
// its first box.
t_class *g_inner = nullptr;

void *inner_new(t_symbol *, t_atom_long, t_atom *) {
    auto *x = static_cast<Inner *>(object_alloc(g_inner));
    if (!x) return nullptr;
    outlet_append(&x->ob, nullptr, nullptr);
    x->accept = 1;
    return x;
}

// The arguments are ignored, so the answer is the same for each outlet, target and inlet; a test
// changes it by writing the accept field.
t_ptr_int inner_accept(Inner *x, t_object *, t_ptr_int, t_ptr_int, void *, void *) {
    return x->accept;
}

// "jbhtest_hit": a box of its own whose "hittest" answers its answer field.
struct HitBox {
    // The box comes first, so a pointer to the HitBox is also a pointer to its t_jbox, which the
    // tests rely on when they cast the result of new_box.
    t_jbox b;
    t_atom_long answer;
};

t_class *g_hit = nullptr;

// Builds the box in the order jbox_new, b_firstin, jbox_ready. The answer field is not set here;
// the test writes it before each hit.
void *hit_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<HitBox *>(object_alloc(g_hit));
    if (!x) return nullptr;
    jbox_new(&x->b, 0, static_cast<t_atom_long>(argc), argv);
    // This box holds no separate object, so b_firstin points back at the box itself.
    x->b.b_firstin = &x->b.b_ob;
    jbox_ready(&x->b);
    return x;
}

void *hit_free(HitBox *x) {
    jbox_free(&x->b);
    return nullptr;
}

// Neither the view nor the point is looked at, so a result that follows the answer field can only
// have come from this method.
t_ptr_int hit_hittest(HitBox *x, t_object *, t_pt) {
    return x->answer;
}

void init_classes() {
    static std::once_flag once;
    // Each test calls init_classes, and they may run in one process, so the classes are made and
    // registered a single time.
    std::call_once(once, [] {
        patcher_test_initclasses();
        // No free method is given, as Inner owns nothing that would have to be released.
        g_inner = class_new("jbhtest_obj", as_method(inner_new), nullptr, sizeof(Inner), nullptr,
                            ATOM_LISTARGS, 0);
        class_addmethod(g_inner, as_method(inner_accept), "connectionaccept", ATOM_CCALL, 0);
        class_register(gensym("box"), g_inner);
        g_hit = class_new("jbhtest_hit", as_method(hit_new), as_method(hit_free), sizeof(HitBox),
                          nullptr, ATOM_LISTARGS, 0);
        g_hit->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(g_hit, 0);
        class_addmethod(g_hit, as_method(hit_hittest), "hittest", ATOM_CCALL, 0);
        class_register(gensym("box"), g_hit);
    });
}

// The position goes into the patching rectangle alone; the presentation rectangle is the same for
// each holder, 10..70 across and 10..32 down. std::to_string writes 100 as 100.000000, which is
// still a valid JSON number.
t_jbox *holder(t_jpatcher *x, double px, double py) {
    return new_box(x,
                   R"({"vekclass": "newobj", "text": "jbhtest_obj", "patching_rect": [)" +
                       std::to_string(px) + ", " + std::to_string(py) +
                       R"(, 60, 22], "presentation": 1, "presentation_rect": [10, 10, 60, 22]})");
}

// A holder with a second inlet.
t_jbox *two_inlets(t_jpatcher *x) {
    t_jbox *b = holder(x, 100, 50);
    // The inlet is added to the object inside, so the box has to be told by jbox_updateiolets
    // before its own count is 2. A null box is passed through for the caller's assertion to catch.
    if (b && b->b_firstin) {
        inlet_append(b->b_firstin, b->b_firstin, nullptr, nullptr);
        jbox_updateiolets(b);
    }
    return b;
}

struct Hit {
    t_atom_long kind;
    t_atom_long index;
};

Hit hit(t_jbox *b, RecordingView *v, double x, double y) {
    // Both fields start at -1, so an index that the hit test leaves unwritten is not taken for the
    // 0 that the tests expect on a body or a miss.
    Hit h{-1, -1};
    jbox_hittest_view(b, &v->ob, &h.kind, &h.index, x, y);
    return h;
}

// The height follows the text of the box and its font, so tests near the lower edge measure from
// the box as it is and not from the 22 in its definition.
double bottom_of(t_jbox *b) {
    return b->b_patching_rect.y + b->b_patching_rect.height;
}

} // namespace

// The box lies at (100, 50), 60 wide and as high as its text, with inlets at 5..14 and 46..55
// and its outlet at 5..14.
TEST(JboxHittest, InletsOutletsAndTheRoundedBodyInAnUnlockedView) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = two_inlets(x);
    ASSERT_TRUE(b && jbox_countinlets(b) == 2 && jbox_countoutlets(b) == 1);
    RecordingView *v = view_new(x);
    struct Case {
        double x, y;
        t_atom_long kind, index;
    };
    const double bottom = bottom_of(b);
    // With the box at x 100 the inlets cover 105..114 and 146..155, so 107 hits the first and 151
    // the second, while 130 lies between them and gives the body at the same height of 51. The
    // outlet reaches a little below the box: bottom + 1 still hits it, bottom + 3 does not. The
    // point 100.5, 50.5 is inside the rectangle but outside its rounded corner, and 170 is past
    // the right edge at 160.
    const Case cases[] = {
        {107, 51, JBOX_HIT_INLET, 0},
        {151, 51, JBOX_HIT_INLET, 1},
        {108, bottom - 2, JBOX_HIT_OUTLET, 0},
        {108, bottom + 1, JBOX_HIT_OUTLET, 0}, // two below the box
        {108, bottom + 3, JBOX_HIT_NOTHING, 0},
        {130, 60, JBOX_HIT_BODY, 0},
        {130, bottom - 1, JBOX_HIT_BODY, 0},
        {100.5, 50.5, JBOX_HIT_NOTHING, 0}, // a rounded corner
        {170, 60, JBOX_HIT_NOTHING, 0},
        {130, 51, JBOX_HIT_BODY, 0},
    };
    for (const Case &c : cases) {
        Hit h = hit(b, v, c.x, c.y);
        EXPECT_EQ(h.kind, c.kind) << c.x << ", " << c.y;
        // A body hit and a miss expect index 0 as well, so the index has a meaning only together
        // with the kind.
        EXPECT_EQ(h.index, c.index) << c.x << ", " << c.y;
    }
    // The view is let go while its patcher still exists, because view_free needs both.
    view_free(v, x);
    object_free(x);
}

TEST(JboxHittest, LockedPresentationAndInteractiveViewsTestOnlyTheBody) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = two_inlets(x);
    ASSERT_NE(b, nullptr);
    RecordingView *v = view_new(x);
    v->locked = 1;
    // The same point gives inlet 0 in an unlocked view, as the test above shows; locking the view
    // is what turns it into the body.
    EXPECT_EQ(hit(b, v, 107, 51).kind, JBOX_HIT_BODY);
    v->locked = 0;
    v->unlockedinteraction = 1;
    // Two above the lower edge at x 108 is the outlet in a plain unlocked view, and here it counts
    // as body.
    EXPECT_EQ(hit(b, v, 108, bottom_of(b) - 2).kind, JBOX_HIT_BODY);
    // Cleared again so that the presentation flag is the single cause of the next two results.
    v->unlockedinteraction = 0;
    v->presentation = 1;
    // In presentation the box covers 10..70 by 10..32, so its place in the patching view is empty.
    EXPECT_EQ(hit(b, v, 107, 51).kind, JBOX_HIT_NOTHING);
    // This point is 5 across and 1 down from the corner, where the first inlet begins in the
    // patching view.
    EXPECT_EQ(hit(b, v, 15, 11).kind, JBOX_HIT_BODY);
    view_free(v, x);
    object_free(x);
}

TEST(JboxHittest, TheBoxsOwnHittestDecidesInALockedViewOnly) {
    init_classes();
    t_jpatcher *x = new_patcher();
    // The cast holds because hit_new makes a HitBox for this class and the box is its first
    // member.
    auto *b = reinterpret_cast<HitBox *>(
        new_box(x, R"({"vekclass": "jbhtest_hit", "patching_rect": [0, 0, 40, 40]})"));
    ASSERT_NE(b, nullptr);
    RecordingView *v = view_new(x);
    // Both answers are needed: with 0 the locked view reports nothing although the point is in the
    // middle of the box, while the unlocked view still reports the body, which shows that the
    // method was not asked there.
    for (t_atom_long answer : {0, 1}) {
        b->answer = answer;
        v->locked = 1;
        EXPECT_EQ(hit(&b->b, v, 20, 20).kind, answer ? JBOX_HIT_BODY : JBOX_HIT_NOTHING);
        v->locked = 0;
        EXPECT_EQ(hit(&b->b, v, 20, 20).kind, JBOX_HIT_BODY);
    }
    view_free(v, x);
    object_free(x);
}

TEST(JboxHittest, HiddenBoxesAndBoxesOutOfThePresentationAreNotShown) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = holder(x, 0, 0);
    ASSERT_NE(b, nullptr);
    RecordingView *v = view_new(x);
    struct Case {
        char hidden, inpresentation, locked, presentation;
        t_atom_long answer;
    };
    // The columns are hidden, in presentation, locked, presentation view and answer, where -1
    // means not shown. Hiding works in a locked view alone: 1, 1, 0, 0 is still shown and 1, 1, 1,
    // 0 is not. A box outside the presentation is missing from a presentation view even when it is
    // unlocked.
    const Case cases[] = {
        {0, 1, 0, 0, 0},  {1, 1, 0, 0, 0}, {1, 1, 1, 0, -1},
        {0, 0, 0, 1, -1}, {0, 1, 0, 1, 0}, {1, 1, 1, 1, -1},
    };
    for (const Case &c : cases) {
        // The fields are written directly, so no attribute setter has a part in the result.
        b->b_hidden = c.hidden;
        b->b_presentation = c.inpresentation;
        v->locked = c.locked;
        v->presentation = c.presentation;
        // The flags are cast to int for the failure text, because a char of 0 or 1 would print as
        // a control character.
        EXPECT_EQ(jbox_hiddeninview(&v->ob, b), c.answer)
            << int(c.hidden) << int(c.inpresentation) << int(c.locked) << int(c.presentation);
    }
    view_free(v, x);
    object_free(x);
}

TEST(JboxConnect, CordsNeedAnOutletAnInletTwoBoxesAndTheSourcesConsent) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *a = holder(x, 0, 0);
    t_jbox *b = holder(x, 0, 100);
    t_jbox *plain = new_box(x, R"({"vekclass": "ptest_color"})"); // no outlets
    ASSERT_TRUE(a && b && plain);
    struct Case {
        t_jbox *from;
        t_atom_long outlet;
        t_jbox *to;
        t_atom_long inlet;
        t_atom_long answer;
    };
    // An answer of -1 means the cord may connect and 0 that it may not. Each holder has one outlet
    // and one inlet, so outlet 3 and inlet 5 are out of range. An index of -1 stands for any,
    // which still fails for a box without outlets. A cord from a box to itself and a null source
    // are refused.
    const Case cases[] = {
        {a, 0, b, 0, -1},   {a, 0, a, 0, 0},   {a, 0, b, 5, 0},       {a, 3, b, 0, 0},
        {a, -1, b, -1, -1}, {a, 0, b, -1, -1}, {plain, -1, b, -1, 0}, {nullptr, 0, b, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(jbox_canconnect(c.from, c.outlet, c.to, c.inlet), c.answer)
            << c.outlet << " " << c.inlet;
    // The object inside the source box withdraws its consent, so the pair that was accepted in the
    // first case is now refused.
    reinterpret_cast<Inner *>(a->b_firstin)->accept = 0;
    EXPECT_EQ(jbox_canconnect(a, 0, b, 0), 0);
    EXPECT_EQ(jbox_canconnect(a, 0, b, -1), -1); // "any" tries the outlet system only
    object_free(x);
}

TEST(JboxConnect, TheWidthIoletsNeedCountsTheLargerSide) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = two_inlets(x);
    ASSERT_NE(b, nullptr);
    // Two iolets of 9 with insets of 5 and half an iolet between them.
    EXPECT_DOUBLE_EQ(jbox_minwidthforiolets(b), 2 * 9 + 2 * 5 + 9 * 0.5);
    // Without insets the 10 drops out and 18 + 4.5 = 22.5 remains. Writing the field is enough, as
    // the width is worked out from the patcher again on the next call.
    x->p_inletinset = 0;
    EXPECT_DOUBLE_EQ(jbox_minwidthforiolets(b), 22.5);
    object_free(x);
}

// Two boxes each feed an inlet of the holder through an outlet of their own, as the inlet boxes
// of a patcher shown in a box do; moving the second left of the first swaps the holder's inlets
// 1 and 2 and renumbers the cords into them.
TEST(JboxInletMoved, MovingAnInletBoxLeftOfAnotherSwapsTheInletsAndRenumbersTheCords) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *holderbox = holder(x, 100, 100);
    t_jbox *source = holder(x, 100, 0);
    t_jbox *first = new_box(x, R"({"vekclass": "ptest_color", "patching_rect": [10, 0, 20, 20]})");
    t_jbox *second = new_box(x, R"({"vekclass": "ptest_color", "patching_rect": [50, 0, 20, 20]})");
    ASSERT_TRUE(holderbox && source && first && second);
    t_object *inner = holderbox->b_firstin;
    t_outlet *out1 = outlet_append(&first->b_ob, nullptr, nullptr);
    t_outlet *out2 = outlet_append(&second->b_ob, nullptr, nullptr);
    // The second argument ties the inlet to the outlet of the box that stands for it, in1 to first
    // and in2 to second. That link is how a position of an outer box can decide the order of the
    // inlets.
    t_inlet *in1 = inlet_append(inner, reinterpret_cast<t_object *>(out1), nullptr, nullptr);
    t_inlet *in2 = inlet_append(inner, reinterpret_cast<t_object *>(out2), nullptr, nullptr);
    // The holder has an inlet of its own at index 0, so the two added ones become 1 and 2.
    jbox_updateiolets(holderbox);
    ASSERT_EQ(jbox_countinlets(holderbox), 3);
    t_object *to1 = cordtest::cord(x, source, 0, holderbox, 1);
    t_object *to2 = cordtest::cord(x, source, 0, holderbox, 2);
    ASSERT_TRUE(to1 && to2);
    RecordingView *v = view_new(x);

    // An x of 0 puts the second box left of the first, which stays at 10.
    double rect[4] = {0, 0, 20, 20};
    object_attr_setdouble_array(&second->b_ob, S("patching_rect"), 4, rect);
    // The call is given the inlet whose box moved and the box that shows it.
    jbox_inletmoved(in2, holderbox);
    EXPECT_EQ(jbox_getinlet(holderbox, 1), in2);
    EXPECT_EQ(jbox_getinlet(holderbox, 2), in1);
    // The cords stay with their inlets and not with the numbers: to1 was drawn to in1, which now
    // sits at index 2, and to2 follows in2 to index 1.
    EXPECT_EQ(object_attr_getlong(to1, S("inletnum")), 2);
    EXPECT_EQ(object_attr_getlong(to2, S("inletnum")), 1);
    EXPECT_TRUE(std::count(v->log->begin(), v->log->end(), "boxnotify inletoutlet"));
    t_object *recorded = nullptr; // the extras moved with the first inlet
    object_obex_lookup(inner, S("#B"), &recorded);
    EXPECT_EQ(recorded, &holderbox->b_ob);

    // Moved back right of the other, the order is restored.
    rect[0] = 60;
    // An x of 60 is right of the first box again, whose left edge is at 10.
    object_attr_setdouble_array(&second->b_ob, S("patching_rect"), 4, rect);
    jbox_inletmoved(in2, holderbox);
    EXPECT_EQ(jbox_getinlet(holderbox, 1), in1);
    EXPECT_EQ(object_attr_getlong(to2, S("inletnum")), 2);
    view_free(v, x);
    object_free(x);
}
