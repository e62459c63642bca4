// Program windows on an X display without a window manager (frames of size 0): cascaded
// placement, the window rectangle, the title with its dirty mark, the close protocol and its
// quit check, style bits, the window list and the untitled names.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/vekobject_internal.h"
#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/jwind_test_support.h"
#include "ui/window/jwind.h"
#include "ui/window/jwind_internal.h"
#include "vek.h"

namespace {

// Creates real program windows through the object system, sends them messages and attribute
// changes, and checks the toolkit window, the owner's counters and the window list. The fixture
// replaces the save dialog and the quit request with recorders that write to the globals below, so
// a close can be followed to its end without a dialog or a real quit. make pairs a TestOwner with
// a window and keeps both for TearDown, which frees windows before owners. Window list, cascade
// slots and application object are shared by the process, so a test must leave them as it found
// them.
std::vector<std::string> g_advised;
// The answer the recorded dialog gives, read at the time of the call. In these tests 3 cancels the
// close and 2 drops the changes. The owner's "okclose" has its own numbering, where 3 closes and 4
// cancels.
short g_adviseanswer = 3;
int g_quits = 0;

short record_advise(const char *text) {
    g_advised.emplace_back(text);
    return g_adviseanswer;
}

void record_quit() {
    ++g_quits;
}

// What a subpatcher's owner answers: the patcher it lives in.
struct ParentHolder {
    t_object ob;
    t_object *parent;
};

// The parent is handed back through the out parameter; the return value is not the answer.
void *holder_parentpatcher(ParentHolder *x, t_object **out) {
    *out = x->parent;
    return nullptr;
}

// Makes its class on the first call and shares it afterwards. The caller frees the holder, which
// only refers to the parent and does not own it.
ParentHolder *holder_new(t_object *parent) {
    static t_class *c = [] {
        t_class *k =
            class_new("ui_parentholder", nullptr, nullptr, sizeof(ParentHolder), nullptr, 0);
        class_addmethod(k, as_method(holder_parentpatcher), "parentpatcher", ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<ParentHolder *>(object_alloc(c));
    x->parent = parent;
    return x;
}

t_object *new_patcher() {
    return static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
}

t_jwind *J(t_object *x) {
    return reinterpret_cast<t_jwind *>(x);
}

// Works out the corner the window should get: 25 pixels in from the usable area plus the frame,
// and 25 more for each slot. Without a frame, slot 2 lies 25 + 25 * 2 = 75 pixels right of and
// below the area's corner.
juce::Point<int> cascade_corner(int slot, VekTopLevelWindow &w) {
    const juce::Rectangle<int> area =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const juce::BorderSize<int> frame = jwind_framesize(w);
    return {area.getX() + frame.getLeft() + 25 + 25 * slot,
            area.getY() + frame.getTop() + 25 + 25 * slot};
}

class JwindTest : public ::testing::Test {
  protected:
    void SetUp() override {
        jwind_setadvise(record_advise);
        jwind_setquitrequest(record_quit);
        g_advised.clear();
        g_adviseanswer = 3;
        g_quits = 0;
        // The counts belong to the process. A slot still held here means that a window from an
        // earlier test was not given up, and the placement tests would then start from the wrong
        // corner.
        for (int i = 0; i < 6; ++i)
            ASSERT_EQ(jwind_cascadecounts()[i], 0) << "slot " << i;
    }
    void TearDown() override {
        // The windows go first, while their owners and the components they show still exist. The
        // recorders are replaced only after that, so nothing that happens during the freeing opens
        // a dialog or asks for a real quit.
        for (t_object *w : windows)
            object_free(w);
        for (TestOwner *o : owners)
            testowner_free(o);
        jwind_setadvise(nullptr);
        jwind_setquitrequest(app_requestquit);
    }

    // The default position 0, 0 leaves the placement to the cascade, so a test about positions
    // must pass others.
    t_jwind *make(bool full = true, double x = 0, double y = 0, double w = 300, double h = 200,
                  const char *title = "") {
        TestOwner *o = testowner_new(full, x, y, w, h, title);
        // Kept before the window is made, so the owner is freed even when the window turns out
        // null. A null window is not listed but returned as null.
        owners.push_back(o);
        t_object *window = testowner_window(o);
        if (window) windows.push_back(window);
        return J(window);
    }
    TestOwner *owner(t_jwind *x) { return reinterpret_cast<TestOwner *>(x->owner); }

    std::vector<TestOwner *> owners;
    std::vector<t_object *> windows;
};

TEST_F(JwindTest, NeedsAnOwnerObject) {
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("jwind"), 0, nullptr), nullptr);
    // An argument that is a number and not an object is refused in the same way as no argument.
    t_atom number;
    atom_setlong(&number, 3);
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &number), nullptr);
}

// Fills the six slots in order and then goes round again, which leaves two windows on slot 0. The
// counts are numbers of windows, not flags: freeing the seventh brings slot 0 from 2 down to 1,
// not to 0.
TEST_F(JwindTest, TheSeventhWindowTakesTheFirstSlotAgain) {
    for (int slot = 0; slot < 6; ++slot) {
        t_jwind *x = make();
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->window->getCascadeSlot(), slot);
        EXPECT_EQ(x->window->getPosition(), cascade_corner(slot, *x->window));
        EXPECT_EQ(x->window->getWidth(), 300);
        EXPECT_EQ(x->window->getHeight(), 200);
    }
    t_jwind *seventh = make();
    EXPECT_EQ(seventh->window->getCascadeSlot(), 0);
    EXPECT_EQ(jwind_cascadecounts()[0], 2);
    EXPECT_EQ(seventh->window->getPosition(), cascade_corner(0, *seventh->window));
    // Freeing and hiding give the slots up.
    object_free(windows.back());
    // Taken off the list by hand, as the window has just been freed and TearDown would free it a
    // second time.
    windows.pop_back();
    EXPECT_EQ(jwind_cascadecounts()[0], 1);
    // The window was never shown, but it has held slot 1 since it was made, and "invis" still
    // gives the slot back.
    object_method(windows[1], gensym("invis"));
    EXPECT_EQ(jwind_cascadecounts()[1], 0);
}

TEST_F(JwindTest, AWindowRectAtTheOriginOnlySizesTheWindow) {
    // Both coordinates are 0, so only the size is used and the corner comes from the cascade.
    t_jwind *kept = make(true, 0, 0, 640, 480);
    EXPECT_EQ(
        kept->window->getBounds(),
        juce::Rectangle<int>(cascade_corner(0, *kept->window), {640, 480}).withSize(640, 480));
    EXPECT_EQ(kept->window->getCascadeSlot(), 0);
    // One coordinate other than 0 is enough to make the rectangle a real position. The fractions
    // are cut, not rounded: 10.7, 320.9 and 240.2 become 10, 320 and 240.
    t_jwind *placed = make(true, 0, 10.7, 320.9, 240.2);
    EXPECT_EQ(placed->window->getBounds(), juce::Rectangle<int>(0, 10, 320, 240));
    // 127 is what the slot reads when a window holds none. Slot 0 still belongs to the first
    // window, so the released one is slot 1, checked next.
    EXPECT_EQ(placed->window->getCascadeSlot(), 127); // the move gave its slot up
    EXPECT_EQ(jwind_cascadecounts()[1], 0);
}

TEST_F(JwindTest, AWindowRectOffTheDisplayOrLargerThanItOpensInsideIt) {
    const juce::Rectangle<int> area =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Starts beyond the right and bottom edges and must be moved back until the corners meet, with
    // its content still 300 wide.
    t_jwind *off = make(true, area.getRight() + 400, area.getBottom() + 10, 300, 200);
    const juce::Rectangle<int> b = off->window->getBounds();
    EXPECT_EQ(b.getBottomRight(), area.getBottomRight()) << b.toString();
    EXPECT_EQ(b.getWidth() - off->window->getContentComponentBorder().getLeftAndRight(), 300);
    // Larger than the area in both directions, so moving is not enough and the window is cut to
    // the area.
    t_jwind *large = make(true, -100, -100, 5000, 4000);
    EXPECT_EQ(large->window->getBounds(), area);
    // Neither 1e300 nor a NaN has an int value, so the test asks only that the window lies inside
    // the area, not where.
    t_jwind *unreadable = make(true, 1e300, std::nan(""), 300, 200);
    EXPECT_TRUE(area.contains(unreadable->window->getBounds()));
}

TEST_F(JwindTest, SizeAndRectNeedAllTheirValues) {
    t_jwind *x = make(true, 50, 60, 300, 200);
    t_atom v[4];
    // The atoms hold 100, 101, 102 and 103, all different, so a value that lands in the wrong
    // place shows in the bounds.
    for (int i = 0; i < 4; ++i)
        atom_setfloat(v + i, 100.0 + i);
    // Too few values must fail as a whole: the bounds checked below are still the original ones,
    // with nothing half applied.
    EXPECT_EQ(object_attr_setvalueof(&x->ob, gensym("size"), 1, v), VEK_ERR_GENERIC);
    EXPECT_EQ(object_attr_setvalueof(&x->ob, gensym("rect"), 3, v), VEK_ERR_GENERIC);
    EXPECT_EQ(x->window->getBounds(), juce::Rectangle<int>(50, 60, 300, 200));

    EXPECT_EQ(object_attr_setvalueof(&x->ob, gensym("size"), 2, v), VEK_ERR_NONE);
    EXPECT_EQ(x->window->getBounds(), juce::Rectangle<int>(50, 60, 100, 101));
    // Only the first atom changes, so the rectangle is 12.9, 101, 102, 103, and 12.9 is cut to 12.
    atom_setfloat(v, 12.9);
    EXPECT_EQ(object_attr_setvalueof(&x->ob, gensym("rect"), 4, v), VEK_ERR_NONE);
    EXPECT_EQ(x->window->getBounds(), juce::Rectangle<int>(12, 101, 102, 103));

    double rect[4] = {};
    // The getter returns how many values it wrote, 4 for "rect" and 2 for "size", and it gives the
    // whole pixels in use, not the fractions that were set.
    EXPECT_EQ(object_attr_getdouble_array(&x->ob, gensym("rect"), 4, rect), 4);
    EXPECT_EQ(rect[0], 12);
    EXPECT_EQ(rect[3], 103);
    double size[2] = {};
    EXPECT_EQ(object_attr_getdouble_array(&x->ob, gensym("size"), 2, size), 2);
    EXPECT_EQ(size[0], 102);
    EXPECT_EQ(size[1], 103);
}

TEST_F(JwindTest, TheDirtyMarkFollowsTheOwner) {
    // The title has a star of its own, so taking the mark away must remove the one at the end and
    // leave this one.
    t_jwind *x = make(true, 0, 0, 300, 200, "a*b");
    TestOwner *o = owner(x);
    EXPECT_EQ(x->window->getName(), "a*b");
    // Goes through the attribute and not the field, since the window has to hear of the change.
    // Writing o->dirty directly would only change the memory.
    object_attr_setchar(&o->ob, gensym("dirty"), 1);
    EXPECT_EQ(x->window->getName(), "a*b*");
    object_attr_setchar(&o->ob, gensym("dirty"), 1); // no change, no second mark
    EXPECT_EQ(x->window->getName(), "a*b*");
    object_attr_setchar(&o->ob, gensym("dirty"), 0);
    EXPECT_EQ(x->window->getName(), "a*b");

    object_attr_setchar(&o->ob, gensym("dirty"), 1);
    // A new title on a dirty document must keep the mark, so the name is built again from title
    // and flag together.
    object_attr_setsym(&o->ob, gensym("title"), gensym("renamed"));
    EXPECT_EQ(x->window->getName(), "renamed*");

    // Another object's notifications change nothing.
    TestOwner *other = testowner_new(true, 0, 0, 10, 10, "other");
    // Calls "notify" by hand with a foreign sender. That owner is not on the fixture's list, so
    // the test frees it itself.
    object_method(&x->ob, gensym("notify"), gensym("attr_modified"), other, nullptr);
    EXPECT_EQ(x->window->getName(), "renamed*");
    testowner_free(other);
}

TEST_F(JwindTest, ATitleFromADocumentIsBoundedAndTakenAsText) {
    const std::string longtitle(5000, 'x');
    // 5000 characters are cut to 1024, and the percent signs at the end fall away with the rest.
    // The second window has a short title, so there the percent sequences survive and must appear
    // unchanged.
    t_jwind *x = make(true, 0, 0, 300, 200, (longtitle + "%s%n").c_str());
    EXPECT_EQ(x->window->getName(), juce::String(longtitle.substr(0, 1024)));
    t_jwind *y = make(true, 0, 0, 300, 200, "%s%n%d");
    EXPECT_EQ(y->window->getName(), "%s%n%d");
}

TEST_F(JwindTest, VisShowsTheOwnersContentFillingTheWindow) {
    t_jwind *x = make(true, 40, 50, 300, 200);
    EXPECT_FALSE(x->window->isVisible());
    object_method(&x->ob, gensym("vis"));
    EXPECT_TRUE(x->window->isVisible());
    EXPECT_EQ(x->window->getContentComponent(), owner(x)->content);
    // The content's bounds are relative to the window, so it starts at 0, 0 although the window is
    // at 40, 50. With no frame it has the window's full size.
    EXPECT_EQ(owner(x)->content->getBounds(), juce::Rectangle<int>(0, 0, 300, 200));
    EXPECT_EQ(x->window->getBounds(), juce::Rectangle<int>(40, 50, 300, 200));
    object_method(&x->ob, gensym("invis"));
    EXPECT_FALSE(x->window->isVisible());
    // The owner still holds the component and deletes it in testowner_free, so the window must let
    // go of it without deleting it.
    EXPECT_EQ(x->window->getContentComponent(), nullptr); // taken out, not deleted
}

TEST_F(JwindTest, TheWindowListFindsProgramWindows) {
    t_jwind *x = make();
    object_method(&x->ob, gensym("vis"));
    int index = -1;
    // Searches for the window and does not assume its index, because the test cares only that it
    // is listed. Indexes outside 0 to count - 1 give null.
    for (int i = 0; i < jwind_getcount(); ++i)
        if (jwind_getat(i) == &x->ob) index = i;
    EXPECT_GE(index, 0);
    EXPECT_EQ(jwind_getat(-1), nullptr);
    EXPECT_EQ(jwind_getat(jwind_getcount()), nullptr);
    // The display gives the window the keyboard only once it is mapped: ask again until then.
    EXPECT_TRUE(run_loop_until(
        [&] {
            // Looks before asking, so the request is not repeated once the window is active.
            if (jwind_getactive() == &x->ob) return true;
            object_method_typed(&x->ob, gensym("selectwindow"), 0, nullptr, nullptr);
            return false;
        },
        30000));
    EXPECT_EQ(x->active, 1);
    // The application object, found through the symbol "vek", must name the same window as
    // jwind_getactive.
    EXPECT_EQ(object_attr_getobj(gensym("vek")->s_thing, gensym("activewindow")), &x->ob);
    EXPECT_EQ(owner(x)->lastactivate, -1);

    t_jwind *y = make();
    EXPECT_EQ(jwind_getfirst(), &y->ob); // made last, in front
    // The list runs from front to back: "next" of the front window is the one behind it, and
    // "prev" leads forward again.
    EXPECT_EQ(object_attr_getobj(&y->ob, gensym("next")), &x->ob);
    EXPECT_EQ(object_attr_getobj(&x->ob, gensym("prev")), &y->ob);
    object_method(&y->ob, gensym("sendbehind"), owner(x)); // not a window: nothing happens
    EXPECT_EQ(jwind_getfirst(), &y->ob);
    // Sending y behind x swaps the two, so x becomes the first and y the last.
    object_method(&y->ob, gensym("sendbehind"), x);
    EXPECT_EQ(jwind_getfirst(), &x->ob);
    EXPECT_EQ(jwind_getlast(), &y->ob);

    std::vector<t_object *> owners_seen;
    auto collect = [](t_object *o, void *arg, t_object *) -> t_atom_long {
        static_cast<std::vector<t_object *> *>(arg)->push_back(o);
        // Returning 0 asks for the next window. The other callback returns 7, which ends the walk
        // and becomes the result of jwind_iterate.
        return 0;
    };
    EXPECT_EQ(jwind_iterate(nullptr, collect, &owners_seen), 0);
    EXPECT_EQ(owners_seen.size(), 2u);
    auto stop = [](t_object *, void *, t_object *) -> t_atom_long { return 7; };
    EXPECT_EQ(jwind_iterate(nullptr, stop, nullptr), 7);
}

TEST_F(JwindTest, TheProgramsStyleBitsNeverReachThePeer) {
    t_jwind *x = make();
    object_attr_setchar(&x->ob, gensym("floating"), 1);
    object_attr_setchar(&x->ob, gensym("hastitlebar"), 0);
    object_attr_setchar(&x->ob, gensym("ishud"), 1);
    const int word = x->window->getStyleWord();
    // The mask covers three neighbouring bits, 0x800 + 0x1000 + 0x2000 = 0x3800. All three must be
    // set in the window's own word and absent from the peer's flags, where the toolkit would read
    // them with its own meaning.
    EXPECT_EQ(word & 0x3800, 0x3800);
    ASSERT_NE(x->window->getPeer(), nullptr);
    const int peerflags = x->window->getPeer()->getStyleFlags();
    EXPECT_EQ(peerflags & 0x3800, 0);
    EXPECT_EQ(peerflags & juce::ComponentPeer::windowHasTitleBar, 0);
    EXPECT_EQ(peerflags & juce::ComponentPeer::windowAppearsOnTaskbar, 0);
    // The attributes must still read as set although the peer knows nothing of those bits.
    EXPECT_EQ(object_attr_getchar(&x->ob, gensym("hastitlebar")), 0);
    EXPECT_EQ(object_attr_getchar(&x->ob, gensym("floating")), 1);
    EXPECT_EQ(object_attr_getchar(&x->ob, gensym("ishud")), 1);

    EXPECT_EQ(x->window->getTitleBarHeight(), 0); // nor one drawn by the toolkit
    object_attr_setchar(&x->ob, gensym("hastitlebar"), 1);
    // Fetches the peer again and does not reuse an earlier pointer, since a style change can
    // replace it.
    EXPECT_NE(x->window->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar, 0);
    EXPECT_TRUE(x->window->isUsingNativeTitleBar());
    // The answer is a number in a pointer: not null while the window has a close button, null
    // after "hasclose" is set to 0.
    EXPECT_NE(object_method(&x->ob, gensym("canclose")), nullptr);
    object_attr_setchar(&x->ob, gensym("hasclose"), 0);
    EXPECT_EQ(object_method(&x->ob, gensym("canclose")), nullptr);
}

// What the owner's "okclose" answers decides the close of a dirty window.
struct OkCloseCase {
    // One row holds the answer given, the result of jwind_close, the number of "close" messages,
    // the dirty flag afterwards and the number of dialogs opened. A result of -1 goes with 0
    // closes.
    short answer;
    t_atom_long result;
    t_atom_long closes;
    char dirtyafter;
    size_t advised;
};

TEST_F(JwindTest, OkCloseAnswersDecideTheClose) {
    const OkCloseCase cases[] = {
        {2, 0, 1, 0, 0},  // do not save: clean, closed
        {3, 0, 1, 1, 0},  // close without clearing dirty
        {4, -1, 0, 1, 0}, // cancel, no dialog
        {0, -1, 0, 1, 1}, // on to the dialog, which cancels
    };
    for (const OkCloseCase &c : cases) {
        // The recorded questions are shared by the cases, so they are emptied for each; owner and
        // window are new each time. SetUp left the dialog's answer at 3, which is why the last
        // case ends in a refusal.
        g_advised.clear();
        t_jwind *x = make();
        TestOwner *o = owner(x);
        o->filename = gensym("doc.vekpat");
        o->okanswer = c.answer;
        object_method(&x->ob, gensym("vis"));
        object_attr_setchar(&o->ob, gensym("dirty"), 1);
        EXPECT_EQ(jwind_close(x), c.result) << "answer " << c.answer;
        // The question uses the owner's file name, and it is put to "okclose" in all four cases,
        // before a dialog is considered.
        EXPECT_EQ(*o->asked, "Save changes to doc.vekpat before closing?");
        EXPECT_EQ(o->closes, c.closes) << "answer " << c.answer;
        EXPECT_EQ(o->dirty, c.dirtyafter) << "answer " << c.answer;
        EXPECT_EQ(g_advised.size(), c.advised) << "answer " << c.answer;
    }
}

TEST_F(JwindTest, TheAdviseDialogAsksWithoutOkClose) {
    // This class has no "okclose", so the question goes straight to the dialog. Only a title is
    // set here and the question names it, where the test above set a file name and saw that.
    t_jwind *x = make(false);
    TestOwner *o = owner(x);
    o->title = gensym("Untitled7");
    object_attr_setchar(&o->ob, gensym("dirty"), 1);
    // With 2 the changes are dropped: the dirty flag is cleared and the owner gets its "close".
    g_adviseanswer = 2;
    object_method_typed(&x->ob, gensym("close"), 0, nullptr, nullptr);
    ASSERT_EQ(g_advised.size(), 1u);
    EXPECT_EQ(g_advised[0], "Save changes to Untitled7 before closing?");
    EXPECT_EQ(o->dirty, 0);
    EXPECT_EQ(o->closes, 1);
    // A clean window closes without a question.
    g_advised.clear();
    // The owner only counted the first close, so the window is still there and can be closed
    // again, now clean and without a question.
    EXPECT_EQ(jwind_close(x), 0);
    EXPECT_TRUE(g_advised.empty());
    EXPECT_EQ(o->closes, 2);
}

TEST_F(JwindTest, DirtySubpatcherWindowsCloseFirst) {
    t_object *top = new_patcher();
    t_object *sub = new_patcher();
    t_object *other = new_patcher();
    ParentHolder *holder = holder_new(top);
    // Links the subpatcher to the top one: its owner is the holder, and the holder answers
    // "parentpatcher" with top. The third patcher has no such link.
    reinterpret_cast<t_jpatcher *>(sub)->p_owner = &holder->ob;
    t_jwind *topwindow = make();
    t_jwind *subwindow = make();
    t_jwind *otherwindow = make();
    // The windows know their patchers only through the owner's "patcher" field, so the relation
    // between the windows comes from these three lines and the holder.
    owner(topwindow)->patcher = top;
    owner(subwindow)->patcher = sub;
    owner(otherwindow)->patcher = other;
    for (t_jwind *w : {subwindow, otherwindow}) {
        object_attr_setchar(&owner(w)->ob, gensym("dirty"), 1);
        // Both would refuse if asked. The unrelated window can therefore not have been asked when
        // the second close succeeds.
        owner(w)->okanswer = 4;
    }
    EXPECT_EQ(jwind_close(topwindow), -1); // the subpatcher's window refused
    EXPECT_EQ(owner(topwindow)->closes, 0);

    // With 3 the subpatcher's window agrees to close, and the closing of the top window can go on
    // to its own owner.
    owner(subwindow)->okanswer = 3;
    EXPECT_EQ(jwind_close(topwindow), 0);
    EXPECT_EQ(owner(subwindow)->closes, 1);
    EXPECT_EQ(owner(topwindow)->closes, 1);
    EXPECT_EQ(owner(otherwindow)->closes, 0); // not inside: left alone

    // The link is cut first, so the patcher keeps no pointer to the holder when the two are freed.
    // The holder goes last.
    reinterpret_cast<t_jpatcher *>(sub)->p_owner = nullptr;
    for (t_object *p : {other, sub, top})
        object_free(p);
    object_free(holder);
}

TEST_F(JwindTest, ARetainedWindowIsOnlyHidden) {
    // This owner has no "hidewindow", so the window hides itself. The owner gets no "close", as
    // the document stays open.
    t_jwind *plain = make(false);
    object_method(&plain->ob, gensym("vis"));
    object_method(&plain->ob, gensym("retain"));
    EXPECT_EQ(jwind_close(plain), 0);
    EXPECT_FALSE(plain->window->isVisible());
    EXPECT_EQ(owner(plain)->closes, 0);
    EXPECT_EQ(g_quits, 1); // the quit check still ran, and no window is left

    // This owner has "hidewindow" and only counts it, so the window stays visible. The hiding is
    // left entirely to the owner.
    t_jwind *full = make(true);
    object_method(&full->ob, gensym("vis"));
    object_method(&full->ob, gensym("retain"));
    EXPECT_EQ(jwind_close(full), 0);
    EXPECT_EQ(owner(full)->hides, 1);
    EXPECT_TRUE(full->window->isVisible()); // hiding was the owner's to do
    EXPECT_EQ(owner(full)->closes, 0);
}

// Goes through the conditions of the quit check one by one by closing the same window again and
// again, which works because its owner never frees it. The count must rise exactly once, when no
// visible window that counts is left.
TEST_F(JwindTest, ClosingTheLastVisibleWindowQuitsUnlessQuitting) {
    t_jwind *first = make();
    t_jwind *second = make();
    object_method(&first->ob, gensym("vis"));
    object_method(&second->ob, gensym("vis"));
    EXPECT_EQ(jwind_close(first), 0);
    EXPECT_EQ(g_quits, 0); // the window stays up: its owner did not free it
    object_method(&first->ob, gensym("invis"));
    EXPECT_EQ(jwind_close(first), 0);
    EXPECT_EQ(g_quits, 0); // the second is still visible
    // The second window is still visible, but as a floating one it no longer keeps the program
    // running.
    object_attr_setchar(&second->ob, gensym("floating"), 1);
    EXPECT_EQ(jwind_close(first), 0);
    EXPECT_EQ(g_quits, 1); // a floating window does not count

    t_object *app = gensym("vek")->s_thing;
    object_attr_setlong(app, gensym("quitting"), 1);
    EXPECT_EQ(jwind_close(first), 0);
    // The flag belongs to the application object and would carry over into later tests, so it is
    // reset before the last check can fail.
    object_attr_setlong(app, gensym("quitting"), 0);
    EXPECT_EQ(g_quits, 1);
}

TEST_F(JwindTest, AWindowOffTheDisplayComesBackOnIt) {
    t_jwind *x = make(true, 100, 100, 300, 200);
    // A window already on the display must not move at all.
    object_method(&x->ob, gensym("moveifoffdisplay"));
    EXPECT_EQ(x->window->getBounds(), juce::Rectangle<int>(100, 100, 300, 200));

    // Without a frame the title strip counts 20 pixels above the window.
    const juce::Rectangle<int> area =
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    x->window->setTopLeftPosition(area.getRight() + 500, area.getBottom() + 500);
    object_method(&x->ob, gensym("moveifoffdisplay"));
    // The window ends flush with the right edge, 300 pixels wide. Downwards, y is the bottom less
    // 100: the 20-pixel strip starts at the bottom less 120, so strip and the top 100 pixels of
    // the window stay in view.
    EXPECT_EQ(x->window->getPosition(),
              juce::Point<int>(area.getRight() - 300, area.getBottom() - 20 - 100 + 20));
    // Left of the area by 50 and only 5 below its top, so the strip would begin 15 pixels above
    // the area. Moving to y + 20 makes just enough room for it.
    x->window->setTopLeftPosition(area.getX() - 50, area.getY() + 5);
    object_method(&x->ob, gensym("moveifoffdisplay"));
    EXPECT_EQ(x->window->getPosition(), juce::Point<int>(area.getX(), area.getY() + 20));

    // Moves the window to a fixed place, 100 pixels in both ways from the area's corner, wherever
    // it was, and keeps its size.
    object_method(&x->ob, gensym("movetomainscreen"));
    EXPECT_EQ(x->window->getBounds(),
              juce::Rectangle<int>(area.getX() + 100, area.getY() + 100, 300, 200));
}

// Remaking a window can lose its position, its visibility and its content, so each is checked
// after the change. The owner's counter pair shows that the hiding half was followed by the
// showing half.
TEST_F(JwindTest, AStyleChangeRemakesTheWindowWhereItWas) {
    t_jwind *x = make(true, 70, 80, 300, 200);
    object_method(&x->ob, gensym("vis"));
    object_attr_setchar(&x->ob, gensym("floating"), 1);
    EXPECT_EQ(owner(x)->recreated, 1);
    EXPECT_EQ(owner(x)->recreations, 0); // hidden, then shown again
    EXPECT_TRUE(x->window->isVisible());
    EXPECT_TRUE(x->window->isAlwaysOnTop());
    EXPECT_EQ(x->window->getBounds(), juce::Rectangle<int>(70, 80, 300, 200));
    EXPECT_EQ(owner(x)->content->getBounds(), juce::Rectangle<int>(0, 0, 300, 200));
    object_attr_setchar(&x->ob, gensym("floating"), 1); // no change, no remaking
    EXPECT_EQ(owner(x)->recreated, 1);
}

TEST_F(JwindTest, ZoomedIsMaximisedAndNotFullScreen) {
    t_jwind *x = make(true, 30, 40, 300, 200);
    object_method(&x->ob, gensym("vis"));
    object_attr_setchar(&x->ob, gensym("zoomed"), 1);
    EXPECT_EQ(object_attr_getchar(&x->ob, gensym("zoomed")), 1);
    // The two states are separate, so maximising must not read as full screen.
    EXPECT_EQ(object_attr_getchar(&x->ob, gensym("fullscreen")), 0);
    object_attr_setchar(&x->ob, gensym("zoomed"), 0);
    EXPECT_EQ(object_attr_getchar(&x->ob, gensym("zoomed")), 0);
    // The bounds from before the zoom come back exactly.
    EXPECT_EQ(x->window->getBounds(), juce::Rectangle<int>(30, 40, 300, 200));
}

TEST_F(JwindTest, CloseAllStopsAtARefusal) {
    t_jwind *first = make();
    t_jwind *second = make();
    object_method(&first->ob, gensym("vis"));
    object_method(&second->ob, gensym("vis"));
    // Null is the number 0, meaning that nothing refused. Both windows stay, since their owners
    // only count, and this lets "closeall" reach them twice.
    EXPECT_EQ(object_method(&first->ob, gensym("closeall")), nullptr);
    EXPECT_EQ(owner(first)->closes, 2); // once with a close button, once more with the rest
    EXPECT_EQ(owner(second)->closes, 2);

    owner(second)->okanswer = 4;
    object_attr_setchar(&owner(second)->ob, gensym("dirty"), 1);
    // The refusal comes back as -1 in a pointer, and the dirty window's count stays at 2 because
    // its owner never got another "close".
    EXPECT_EQ(object_method(&first->ob, gensym("closeall")),
              reinterpret_cast<void *>(static_cast<t_ptr_int>(-1)));
    EXPECT_EQ(owner(second)->closes, 2);
}

TEST_F(JwindTest, SavingGoesToTheOwnersFile) {
    TempFolder folder;
    folder.write("doc.vekpat", "{}");
    t_pathid path = 0;
    char name[MAX_PATH_CHARS];
    // Splits the full name into a folder id and a file name, the two parts "saveto" receives. The
    // expected text is built from the same id, which can differ from run to run.
    ASSERT_EQ(path_frompathname(folder.full("doc.vekpat").c_str(), &path, name), 0);
    const std::string expected = "doc.vekpat " + std::to_string(path);

    t_jwind *x = make();
    owner(x)->filepath = gensym(folder.full("doc.vekpat").c_str());
    EXPECT_EQ(object_method(&x->ob, gensym("save")), nullptr);
    // A document with "filepath" set is saved with flag 0. The second window has only
    // "savefilepath", and its flag is 1.
    EXPECT_EQ(*owner(x)->savedto, expected + " 0\n");

    t_jwind *y = make();
    owner(y)->savefilepath = gensym(folder.full("doc.vekpat").c_str());
    EXPECT_EQ(object_method(&y->ob, gensym("save")), nullptr);
    EXPECT_EQ(*owner(y)->savedto, expected + " 1\n");
}

// The window paints the command target's "bgcolor", opaque while it has a title bar.
TEST_F(JwindTest, TheWindowPaintsItsTargetsBackground) {
    t_jwind *x = make(true, 60, 60, 120, 90);
    TestOwner *o = owner(x);
    const double grey[4] = {0.2, 0.4, 0.6, 0.5};
    // The colour goes to the owner, which is the window's command target here, and
    // updateBackground makes the window read it again.
    object_attr_setdouble_array(&o->ob, gensym("bgcolor"), 4, const_cast<double *>(grey));
    x->window->updateBackground();
    object_method(&x->ob, gensym("vis"));
    // Takes the content away so that the snapshot shows the window's own background. The pixel at
    // 60, 45 is the middle of the 120 by 90 window.
    x->window->clearContentComponent();
    const juce::Image shot = x->window->createComponentSnapshot(x->window->getLocalBounds());
    const juce::Colour pixel = shot.getPixelAt(60, 45);
    // The alpha of 0.5 is ignored because the window has a title bar. The colours are the
    // fractions of 255: 0.2 gives 51, 0.4 gives 102, 0.6 gives 153.
    EXPECT_EQ(pixel.getAlpha(), 255);
    EXPECT_EQ(pixel.getRed(), 51);
    EXPECT_EQ(pixel.getGreen(), 102);
    EXPECT_EQ(pixel.getBlue(), 153);
}

TEST_F(JwindTest, QuittingOnTheLastClosedWindowCanBeDisabled) {
    using QuitFn = void (*)(t_atom_long);
    // The function is published as a plain address in a symbol's s_thing, so the cast must match
    // its real signature. It is not an object and takes no messages.
    auto quit = reinterpret_cast<QuitFn>(gensym("jwind_setdisablequitonlastwindowclosed")->s_thing);
    ASSERT_NE(quit, nullptr);
    t_jwind *x = make();
    // Enabling runs the quit check at once: the only window was never shown, so the count rises to
    // 1. Disabling adds nothing.
    quit(0);
    EXPECT_EQ(g_quits, 1); // the window is not visible
    quit(1);
    EXPECT_EQ(g_quits, 1);
    object_method(&x->ob, gensym("vis"));
    // Enabled again, but now a visible window holds the program. This call also leaves the setting
    // enabled for the tests that follow.
    quit(0);
    EXPECT_EQ(g_quits, 1);
}

TEST_F(JwindTest, AllWindowsActiveReachesEveryWindow) {
    t_jwind *x = make();
    object_method(&x->ob, gensym("vis"));
    EXPECT_TRUE(x->window->isBroughtToFrontOnMouseClick());
    // The argument is a pointer to an int: pointing to 1 turns off coming to the front on a click,
    // and a null pointer turns it on again.
    static int allactive = 1;
    jwind_iterate(nullptr, jwind_setfrontonclick, &allactive);
    EXPECT_FALSE(x->window->isBroughtToFrontOnMouseClick());
    jwind_iterate(nullptr, jwind_setfrontonclick, nullptr);
    EXPECT_TRUE(x->window->isBroughtToFrontOnMouseClick());
    // One "invalidatetoolbar" for each of the two walks above.
    EXPECT_EQ(owner(x)->toolbars, 2);
    EXPECT_EQ(jwind_iterate(nullptr, jwind_sendprocessactive, nullptr), 0);
    EXPECT_EQ(owner(x)->processactives, 1);
}

// "newtext" and New Patcher take the next name of the same counter: in a fresh process the
// first takes "Untitled1" and the next "Untitled2", whichever kind of document each is.
TEST(JwindUntitledTest, NewTextSharesTheCounter) {
    const std::string first = jwind_nextuntitled()->s_name;
    ASSERT_EQ(first.rfind("Untitled", 0), 0u);
    // The prefix has eight characters, so the number starts at index 8. All later names are
    // relative to it, since other tests in the process may have used names already.
    const int n = std::stoi(first.substr(8));
    object_method_typed(gensym("vek")->s_thing, gensym("newtext"), 0, nullptr, nullptr);
    // "newtext" took n + 1 without showing it, so the next is n + 2. With n = 1 the names seen are
    // Untitled3 and Untitled4, then Untitled5 for the patcher and Untitled6. Comparing pointers is
    // enough, as gensym gives one symbol per text.
    EXPECT_EQ(jwind_nextuntitled(), gensym(("Untitled" + std::to_string(n + 2)).c_str()));
    EXPECT_EQ(jwind_nextuntitled(), gensym(("Untitled" + std::to_string(n + 3)).c_str()));
    // A new patcher counts on with the same counter.
    auto *patcher = reinterpret_cast<t_object *>(jpatcher_newuntitled());
    ASSERT_NE(patcher, nullptr);
    EXPECT_EQ(object_attr_getsym(patcher, gensym("name")),
              gensym(("Untitled" + std::to_string(n + 4)).c_str()));
    object_free(patcher);
    EXPECT_EQ(jwind_nextuntitled(), gensym(("Untitled" + std::to_string(n + 5)).c_str()));
}

// The constrainer limits the child (the patcher area) to 50..300 whatever edge is dragged.
struct ConstrainCase {
    // The rectangles are those of the window, not of the child. The four flags name the dragged
    // edges in the order checkBounds takes them, and the opposite edge has to stay where it was.
    juce::Rectangle<int> bounds;
    bool top, left, bottom, right;
    juce::Rectangle<int> expected;
};

TEST(ChildConstrainerTest, TheLimitsGovernTheChild) {
    juce::Component child;
    // The window is 20 pixels higher than its child, so the child's limits of 50 to 300 mean 70 to
    // 320 for the window's height, while for the width they are 50 to 300 directly.
    child.setBounds(0, 20, 200, 100); // below a 20-pixel bar, in a 200 x 120 window
    ChildComponentBoundsConstrainer c;
    c.child = &child;
    c.setSizeLimits(50, 50, 300, 300);
    const juce::Rectangle<int> previous(100, 100, 200, 120);
    // On the left and top the position has to give way as well. In the fourth case the right edge
    // stays at 300, so the minimum width of 50 puts x at 250; in the last the bottom stays at 220,
    // so a height of 70 puts y at 150.
    const ConstrainCase cases[] = {
        {{100, 100, 150, 120}, false, false, false, true, {100, 100, 150, 120}}, // within
        {{100, 100, 20, 120}, false, false, false, true, {100, 100, 50, 120}},   // right: min
        {{100, 100, 500, 120}, false, false, false, true, {100, 100, 300, 120}}, // right: max
        {{260, 100, 40, 120}, false, true, false, false, {250, 100, 50, 120}},   // left: min
        {{-200, 100, 500, 120}, false, true, false, false, {0, 100, 300, 120}},  // left: max
        {{100, 100, 200, 40}, false, false, true, false, {100, 100, 200, 70}},   // bottom: min
        {{100, 60, 200, 160}, true, false, false, false, {100, 60, 200, 160}},   // top: within
        {{100, 190, 200, 30}, true, false, false, false, {100, 150, 200, 70}},   // top: min
    };
    for (const ConstrainCase &k : cases) {
        juce::Rectangle<int> b = k.bounds;
        c.checkBounds(b, previous, {}, k.top, k.left, k.bottom, k.right);
        EXPECT_EQ(b, k.expected) << k.bounds.toString();
    }
    // Without a child there is nothing to measure, so the 5 by 5 rectangle comes back unchanged
    // although the limits say at least 50.
    ChildComponentBoundsConstrainer childless;
    childless.setSizeLimits(50, 50, 300, 300);
    juce::Rectangle<int> tiny(0, 0, 5, 5);
    childless.checkBounds(tiny, previous, {}, true, true, true, true);
    EXPECT_EQ(tiny, juce::Rectangle<int>(0, 0, 5, 5));
}

} // namespace
