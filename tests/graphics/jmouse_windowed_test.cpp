// Mouse, displays, cursors and the keyboard state on an X display (Xvfb, 1280 x 1024).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jgraphics_internal.h"
#include "graphics/jkeyboard.h"
#include "graphics/jmouse.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "standins/patcher_views.h"
#include "tests/graphics/view_double.h"
#include "tests/graphics/windowed_support.h"
#include "vek.h"
#include "vek_jmouse.h"

namespace {

// Sends the pointer, cursors and keys through the library's calls and checks what the display or
// the components then report. The plain tests work with view and box doubles, which turn canvas
// points into screen points by simple addition. The fixture further down puts real components in a
// desktop window, so that looking up what lies under the pointer and setting cursors have
// something to act on. The pointer, the displays and the lock keys belong to the whole display, so
// a test sets the pointer before it reads it and puts Caps Lock back as it was.
bool rect_is(const t_rect &r, double x, double y, double w, double h) {
    return r.x == x && r.y == y && r.width == w && r.height == h;
}

TEST(JMouseWindowedTest, TheMouseGoesWhereItIsSent) {
    jmouse_setposition_global(123, 456);
    t_atom_long x = 0;
    t_atom_long y = 0;
    jmouse_getposition_global(&x, &y);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 456);
    // Either output pointer may be null when only one coordinate is wanted; the other one is still
    // written.
    jmouse_getposition_global(nullptr, &y);
    jmouse_getposition_global(&x, nullptr);
    EXPECT_EQ(y, 456);
}

// The application object's two pointer messages move the pointer to the point they name.
TEST(JMouseWindowedTest, MovecursorAndPupdateSentToTheApplicationMoveThePointer) {
    // The application object is reached through the symbol it is bound to. Without it there is
    // nothing to send to, so the test stops here.
    t_object *vek = gensym("vek")->s_thing;
    ASSERT_NE(vek, nullptr);
    const struct {
        const char *selector;
        t_atom_long x, y;
    } cases[] = {{"movecursor", 200, 300}, {"pupdate", 40, 1000}};
    // The two points differ in both coordinates, so the second message cannot pass on the position
    // the first one left behind.
    for (const auto &c : cases) {
        t_atom point[2];
        atom_setlong(&point[0], c.x);
        atom_setlong(&point[1], c.y);
        object_method_typed(vek, gensym(c.selector), 2, point, nullptr);
        t_atom_long x = 0;
        t_atom_long y = 0;
        jmouse_getposition_global(&x, &y);
        EXPECT_EQ(x, c.x) << c.selector;
        EXPECT_EQ(y, c.y) << c.selector;
    }
}

TEST(JMouseWindowedTest, ViewAndBoxPointsAreConvertedByTheView) {
    const double patching[4] = {10, 20, 50, 30};
    const double presentation[4] = {200, 100, 50, 30};
    // The view's canvas origin is at (100, 50) on the screen, and every expected position below
    // starts from it.
    TestView *view = testview_new(100, 50);
    TestBox *box = testbox_new(nullptr, patching, presentation);
    t_atom_long x = 0;
    t_atom_long y = 0;

    // Fractions are cut off after the origin is added: 100 + 5.7 gives 105 where rounding would
    // give 106, and 50 + 6.2 gives 56.
    jmouse_setposition_view(&view->ob, 5.7, 6.2);
    jmouse_getposition_global(&x, &y);
    EXPECT_EQ(x, 105);
    EXPECT_EQ(y, 56);

    // A box point counts from the box's corner in the patching rectangle: 100 + 10 + 1 = 111 and
    // 50 + 20 + 2 = 72.
    jmouse_setposition_box(&view->ob, &box->ob, 1, 2);
    jmouse_getposition_global(&x, &y);
    EXPECT_EQ(x, 111);
    EXPECT_EQ(y, 72);

    // In presentation the same box point uses the other rectangle: 100 + 200 + 1 = 301 and 50 +
    // 100 + 2 = 152.
    view->presentation = 1;
    jmouse_setposition_box(&view->ob, &box->ob, 1, 2);
    jmouse_getposition_global(&x, &y);
    EXPECT_EQ(x, 301);
    EXPECT_EQ(y, 152);

    // Neither a null view nor one that cannot convert moves the mouse.
    t_object *silent = testsilent_new();
    jmouse_setposition_view(silent, 1, 1);
    jmouse_setposition_view(nullptr, 1, 1);
    jmouse_setposition_box(nullptr, &box->ob, 1, 1);
    // One reading covers the three calls above, since a move by one of them would have replaced
    // (301, 152).
    jmouse_getposition_global(&x, &y);
    EXPECT_EQ(x, 301);
    EXPECT_EQ(y, 152);
    object_free(silent);
    object_free(box);
    object_free(view);
}

TEST(JMouseWindowedTest, Displays) {
    const t_atom_long count = jmonitor_getnumdisplays();
    ASSERT_GE(count, 1);
    // Starting from ones shows that the call really wrote the zeros of the origin.
    t_rect r{1, 1, 1, 1};
    jmonitor_getdisplayrect(0, 0, &r);
    EXPECT_TRUE(rect_is(r, 0, 0, 1280, 1024));
    // With a first argument of 1 the exact size is left open; the rectangle only has to have some
    // width.
    jmonitor_getdisplayrect(1, 0, &r);
    EXPECT_GT(r.width, 0);
    // Indexes run from 0 to count - 1, so count is the first one past the end and gives an
    // all-zero rectangle.
    jmonitor_getdisplayrect(0, count, &r);
    EXPECT_TRUE(rect_is(r, 0, 0, 0, 0));
    // The rectangle is zero from the call before, so it is refilled; otherwise a call that wrote
    // nothing would pass.
    r = t_rect{1, 1, 1, 1};
    jmonitor_getdisplayrect(0, -1, &r);
    EXPECT_TRUE(rect_is(r, 0, 0, 0, 0));
    jmonitor_getdisplayrect_foralldisplays(0, &r);
    EXPECT_TRUE(rect_is(r, 0, 0, 1280, 1024));
    // The point lies far right of and above the only screen checked here, yet the answer is that
    // display's rectangle and not an empty one.
    jmonitor_getdisplayrect_forpoint(0, t_pt{5000.7, -300}, &r);
    EXPECT_TRUE(rect_is(r, 0, 0, 1280, 1024));
    // A null rectangle has to be accepted; returning from the call is the whole check.
    jmonitor_getdisplayrect(0, 0, nullptr);
}

// A patcher component on the desktop at (200, 200), 300 x 200, with one box at (50, 40) in it,
// shown by a view that knows both. The component shows a real patcher and box (the component
// under the mouse answers for them); the view double converts points with the test box.
class ShownPatcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = testsilent_new();
        const double rect[4] = {50, 40, 60, 20};
        box = testbox_new(patcher, rect, rect);
        view = testview_new(200, 200);
        shown = static_cast<t_object *>(
            object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        shownbox = new_placeholder(shown, rect);
        component = std::make_unique<PatcherComponent>(shown);
        boxcomponent = std::make_unique<BoxComponent>(shownbox, *component);
        component->getContent().addAndMakeVisible(*boxcomponent);
        // Bounds are relative to the content, so with the window at (200, 200) the box covers x
        // 250 to 310 and y 240 to 260 on the screen.
        boxcomponent->setBounds(50, 40, 60, 20);
        component->setBounds(200, 200, 300, 200);
        // No style flags means no title bar, so the component's own corner sits at the bounds
        // given above.
        component->addToDesktop(0);
        component->setVisible(true);
        (*view->boxes)[&box->ob] = boxcomponent.get();
        // This is the component that takes the cursor when a view is named without a box.
        view->content = &component->getContent();
    }
    // The order matters: the patcher lets go of its views before they are freed, the box component
    // goes before the patcher component it was built on, and both go before the real patcher they
    // show. The placeholder box has no call of its own because it was made inside that patcher.
    void TearDown() override {
        patcher_setviews(patcher, nullptr);
        boxcomponent.reset();
        component.reset();
        object_free(view);
        object_free(box);
        object_free(patcher);
        object_free(shown);
    }

    // A box of a class that does not exist, at the rectangle: its placeholder.
    static t_object *new_placeholder(t_object *p, const double rect[4]) {
        // The dictionary describes the box to the patcher's newobject message. It stays the
        // caller's, so it is freed here once the message has returned.
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, gensym("vekclass"), gensym("newobj"));
        dictionary_appendsym(d, gensym("text"), gensym("jmousetest_nothing"));
        t_atom r[4];
        for (int i = 0; i < 4; ++i)
            atom_setfloat(r + i, rect[i]);
        dictionary_appendatoms(d, gensym("patching_rect"), 4, r);
        t_atom a, rv;
        atom_setobj(&a, d);
        // The result starts as a null object, so a message that leaves it alone yields null and
        // not a stray pointer.
        atom_setobj(&rv, nullptr);
        object_method_typed(p, gensym("newobject"), 1, &a, &rv);
        object_free(d);
        return static_cast<t_object *>(atom_getobj(&rv));
    }

    t_object *patcher = nullptr;
    t_object *shown = nullptr;
    t_object *shownbox = nullptr;
    TestBox *box = nullptr;
    TestView *view = nullptr;
    std::unique_ptr<PatcherComponent> component;
    // Declared after the patcher component, so it is also destroyed first if the members are torn
    // down without TearDown.
    std::unique_ptr<BoxComponent> boxcomponent;
};

TEST_F(ShownPatcherTest, TheObjectUnderTheMouse) {
    // Taking off the window's corner leaves (60, 50), inside the box that spans (50, 40) to (110,
    // 60).
    jmouse_setposition_global(260, 250);
    EXPECT_EQ(jmouse_getboxunder(), shownbox);
    // This is (200, 150) in the window: past the box but within 300 x 200, so the patcher itself
    // answers.
    jmouse_setposition_global(400, 350);
    EXPECT_EQ(jmouse_getboxunder(), shown);
    jmouse_setposition_global(10, 10);
    EXPECT_EQ(jmouse_getboxunder(), nullptr);
    // The same point that found the box before finds nothing once the window is hidden.
    component->setVisible(false);
    jmouse_setposition_global(260, 250);
    EXPECT_EQ(jmouse_getboxunder(), nullptr);
}

TEST_F(ShownPatcherTest, CursorsGoToTheComponentsOfTheTarget) {
    using C = juce::MouseCursor;
    jmouse_setcursor(&view->ob, &box->ob, JMOUSE_CURSOR_CROSSHAIR);
    EXPECT_EQ(boxcomponent->getMouseCursor(), C(C::CrosshairCursor));
    // Both 25 and -1 end at the normal cursor. The crosshair set just before shows that 25 changes
    // the cursor instead of being ignored.
    jmouse_setcursor(&view->ob, &box->ob, 25);
    EXPECT_EQ(boxcomponent->getMouseCursor(), C(C::NormalCursor));
    jmouse_setcursor(&view->ob, &box->ob, -1);
    EXPECT_EQ(boxcomponent->getMouseCursor(), C(C::NormalCursor));
    jmouse_setcursor(&view->ob, &box->ob, JMOUSE_CURSOR_NONE);
    EXPECT_EQ(boxcomponent->getMouseCursor(), C(C::NoCursor));
    jmouse_setcursor(&view->ob, &box->ob, JMOUSE_CURSOR_RESIZE_BOTTOMRIGHTCORNER);
    EXPECT_EQ(boxcomponent->getMouseCursor(), C(C::BottomRightCornerResizeCursor));

    t_jsurface surface;
    surface.image = juce::Image(juce::Image::ARGB, 8, 8, true);
    jmouse_setcursor_surface(&view->ob, &box->ob, &surface, 2, 3);
    // An image cursor has no standard type to compare with, so the test asks only that it differs
    // from the previous cursor and from the normal one.
    const C custom = boxcomponent->getMouseCursor();
    EXPECT_NE(custom, C(C::BottomRightCornerResizeCursor));
    EXPECT_NE(custom, C(C::NormalCursor));
    // A null surface leaves the cursor as it was, so the image cursor must still be there.
    jmouse_setcursor_surface(&view->ob, &box->ob, nullptr, 0, 0);
    EXPECT_EQ(boxcomponent->getMouseCursor(), custom);

    // With a view and no box, the cursor goes to the view's content component.
    jmouse_setcursor(&view->ob, nullptr, JMOUSE_CURSOR_IBEAM);
    EXPECT_EQ(component->getContent().getMouseCursor(), C(C::IBeamCursor));

    // A box alone: its component in every view of its patcher.
    TestView *second = testview_new(0, 0);
    juce::Component other;
    (*second->boxes)[&box->ob] = &other;
    t_linklist *views = linklist_new();
    linklist_append(views, view);
    linklist_append(views, second);
    patcher_setviews(patcher, views);
    // With no view named, the call has to go through the patcher's list of views and find the
    // box's component in each, here two different components.
    jmouse_setcursor(nullptr, &box->ob, JMOUSE_CURSOR_POINTINGHAND);
    EXPECT_EQ(boxcomponent->getMouseCursor(), C(C::PointingHandCursor));
    EXPECT_EQ(other.getMouseCursor(), C(C::PointingHandCursor));
    // With neither a view nor a box there is no target, so the pointing hand stays.
    jmouse_setcursor(nullptr, nullptr, JMOUSE_CURSOR_WAIT);
    EXPECT_EQ(boxcomponent->getMouseCursor(), C(C::PointingHandCursor));
    // The patcher drops the list before the list goes. Chucking frees only the list, so the two
    // views survive it: the second is freed here and the first in TearDown.
    patcher_setviews(patcher, nullptr);
    linklist_chuck(views);
    object_free(second);
}

TEST(JKeyboardWindowedTest, CapsLockAndHeldKeysReachTheModifierBits) {
    // Caps Lock may already be on, so the checks compare with this reading and not with a fixed
    // state.
    const t_atom_long before = jkeyboard_getmodifiers();
    ASSERT_TRUE(xdotool("key Caps_Lock"));
    const t_atom_long toggled = jkeyboard_getmodifiers();
    // The second press restores the lock before anything is checked, so a failed expectation does
    // not leave it toggled for later tests.
    ASSERT_TRUE(xdotool("key Caps_Lock"));
    EXPECT_NE(before & kModCapsLock, toggled & kModCapsLock);
    EXPECT_EQ(jkeyboard_getmodifiers() & kModCapsLock, before & kModCapsLock);
    EXPECT_EQ(jkeyboard_getcurrentmodifiers() & kModCapsLock, before & kModCapsLock);

    ASSERT_TRUE(xdotool("keydown shift"));
    // Read while the key is down and checked after it is released, so a failed check cannot leave
    // Shift held.
    const t_atom_long shifted = jkeyboard_getmodifiers();
    ASSERT_TRUE(xdotool("keyup shift"));
    // Masking both bits and expecting Shift alone also proves that the repeat bit is clear.
    EXPECT_EQ(shifted & (kModShift | kModRepeat), kModShift);
    EXPECT_EQ(jkeyboard_getmodifiers() & kModShift, 0);
}

} // namespace
