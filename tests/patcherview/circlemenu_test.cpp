// circle menu tests, on a virtual display: the wheel comes at a box's left edge, shows the
// hovered segment in its colour and its title in the label, and a chosen item of a segment's menu
// sends its command to the view with the position, text, box and enumeration data.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "patcherview/canvas/circlemenucomponent.h"
#include "patcherview/canvas/inspectorbutton.h"
#include "patcherview/canvas/pointerhooks.h"
#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "ui/circlemenu/circlemenu.h"
#include "ui/menus/jmenu_internal.h"
#include "ui/ui_init.h"
#include "vek.h"
#include "vek_jbox.h"
#include "vek_jpopupmenu.h"
#include "vek_jmenu.h"

using namespace canvastest;

namespace {

// kPoll is the interval in milliseconds at which KeysOnMenu looks for an open menu. kWait is the
// limit given to run_loop_until when waiting for the keyboard.
constexpr int kPoll = 5;
constexpr int kWait = 10000;

t_symbol *S(const char *s) {
    return gensym(s);
}

// What the view heard of the wheel's commands.
std::vector<std::string> &heard() {
    // Inside this namespace the name hides canvastest::heard, so what the view hears is kept apart
    // from what test boxes hear.
    static std::vector<std::string> log;
    return log;
}

// The enumeration the view answers for "cmtest_list".
std::vector<t_symbol *> &entries() {
    static std::vector<t_symbol *> names;
    return names;
}

// Its contents do not matter. It is recognised by its address, to show that the data the view gave
// with the enumeration comes back with the command.
t_object *g_enumdata = nullptr;

// Handles both commands and logs the selector, followed, when there are exactly four arguments, by
// position, quoted text, box and data, as in "cmtest_pick 0 'Pick' box data". With another
// argument count just the selector is logged, so a wrong call shows up as a mismatch. A null data
// pointer counts as "nodata" even if g_enumdata is null too.
void *view_pick(t_object *, t_symbol *s, t_atom_long argc, t_atom *argv) {
    std::string text = s->s_name;
    if (argc == 4)
        text += " " + std::to_string(atom_getlong(argv)) + " '" + atom_getsym(argv + 1)->s_name +
                "' " + (atom_getobj(argv + 2) ? "box" : "nobox") + " " +
                (atom_getobj(argv + 3) == g_enumdata && g_enumdata ? "data" : "nodata");
    heard().push_back(text);
    return nullptr;
}

// Logs the request and fills in the answer. The names point straight into the storage of
// entries(), so freearrays is 0, as the caller must not free them, and entries() must not be
// changed while a popup built from the answer still uses them.
void *view_list(t_object *, t_object *box, t_circlemenu_enum *answer) {
    heard().push_back(std::string("list ") + (box ? "box" : "nobox"));
    answer->count = static_cast<t_atom_long>(entries().size());
    answer->names = entries().data();
    answer->images = nullptr;
    answer->data = g_enumdata;
    answer->freearrays = 0;
    return nullptr;
}

// Six menus: "Alpha" (a command and an enumeration), "emptymenu", "Gamma" (only an enumeration)
// and three more; the interface definition's menu bar lists them in order.
class CircleMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kept = patchercomponent_pointerhooks();
        heard().clear();
        // The three entries cover the cases the tests need: a plain one, a separator, and one
        // whose leading "!" marks it as checked and is not part of its text. Separators keep their
        // place in the count, so "second" is at position 2.
        entries() = {S("first"), S("-"), S("!second")};
        g_enumdata = reinterpret_cast<t_object *>(dictionary_new());
        patcher = new_patcher();
        box = new_box(patcher, "b", 100, 60, 60, 20);
        // Marks the box as a drag target. Without this flag, hovering at its edge would bring no
        // wheel unless the box answered "dragtarget" itself.
        reinterpret_cast<t_jbox *>(box)->b_viewflagc = 1;
        view = show_view(patcher);
        set_locked(view, false);
        // The handlers are added to the class of the view and not to this one view, so they remain
        // after the test and are set again for the next one.
        t_class *c = object_class(view);
        class_addmethod(c, as_method(view_pick), "cmtest_pick", ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(view_pick), "cmtest_enumpick", ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(view_list), "cmtest_list", ATOM_CCALL, 0);
        defineMenus();
    }
    void TearDown() override {
        // The wheel goes first, while its view and box still exist.
        pc().removeCircleMenu(true);
        object_free(patcher);
        // Freed after the patcher, because the view's handler hands this object out as long as the
        // view is there.
        object_free(g_enumdata);
        g_enumdata = nullptr;
        patchercomponent_pointerhooks() = kept;
    }
    // Two commands are shared by the menus. Segment 0 gets the plain command, a separator and the
    // enumeration, segment 1 stays empty, and segments 2 to 5 get the enumeration alone.
    void defineMenus() {
        t_jcommand *pick = jcommand_new(S("cmtest_pick"), S("Pick"), S("window"), nullptr, nullptr,
                                        nullptr, nullptr, "", 0, 0, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, 0, nullptr);
        // Unlike the plain command, this one also names a target and the message "cmtest_list".
        // That message reaches view_list, whose entries take the place of the single item.
        t_jcommand *listed = jcommand_new(S("cmtest_enumpick"), S("Listed"), S("window"),
                                          S("window"), S("cmtest_list"), nullptr, nullptr, "", 0, 0,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        const char *names[kCircleMenuSegments] = {"cmtest_alpha", "emptymenu",      "cmtest_gamma",
                                                  "cmtest_delta", "cmtest_epsilon", "cmtest_zeta"};
        const char *labels[kCircleMenuSegments] = {"Alpha", "Empty",   "Gamma",
                                                   "Delta", "Epsilon", "Zeta"};
        t_dictionary *bar = dictionary_new();
        t_atom ids[kCircleMenuSegments];
        for (int i = 0; i < kCircleMenuSegments; ++i) {
            t_jmenu *m = jmenu_new(S(names[i]), S(labels[i]), nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, 0, 0, nullptr);
            if (i == 0) {
                jmenu_addcommand(m, pick);
                jmenu_addseparator(m);
            }
            if (i != 1) jmenu_addcommand(m, listed);
            atom_setsym(ids + i, S(names[i]));
        }
        // The order of the ids in the menu bar decides which segment shows which menu: ids[s]
        // belongs to segment s.
        dictionary_appendatoms(bar, S("menus_runtime"), kCircleMenuSegments, ids);
        t_dictionary *interface = dictionary_new();
        dictionary_appenddictionary(interface, S("menubar"), bar);
        // The tables were emptied when the fixture was constructed, so the definition has to be
        // put in place for each test.
        jmenu_tables().interface = &interface->d_ob;
    }
    PatcherComponent &pc() { return patchercomponent(view); }
    BoxComponent &boxComponent() { return *pc().getBoxComponent(box); }
    // Moves the mouse onto the hot spot at the box's left edge, then onto the wheel.
    CircleMenuComponent &hovered() {
        BoxComponent &b = boxComponent();
        // The box covers x 100 to 160 and y 60 to 80, so the canvas point (102, 70) is 2 inside
        // its left edge at half height. It is converted to the patcher component first, which
        // takes the zoom into account, and from there to the box component.
        const juce::Point<int> edge =
            b.getLocalPoint(&pc(), pc().getZoomContext().canvasToComponent(102, 70, pc()));
        b.mouseMove(event_at(b, edge));
        CircleMenuComponent *wheel = pc().getCircleMenu();
        // This is an EXPECT because the ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_NE(wheel, nullptr);
        wheel->mouseEnter(event_at(*wheel, {2, 2}));
        return *wheel;
    }
    // The point of the wheel in the middle of segment s, r pixels from its centre.
    static juce::Point<int> inSegment(const CircleMenuComponent &w, int s, double r) {
        // Each segment spans 60 degrees clockwise from the top, so its middle is at (s + 0.5)
        // times 60. Sine gives x, and the cosine is subtracted because y grows downwards. In a
        // wheel 36 wide, segment 1 with r = 12 is at 90 degrees, which gives the point (30, 18).
        const double a = (s + 0.5) * juce::MathConstants<double>::pi / 3;
        return {juce::roundToInt(w.getWidth() / 2.0 + r * std::sin(a)),
                juce::roundToInt(w.getHeight() / 2.0 - r * std::cos(a))};
    }
    // An open menu closes itself while none of the program's windows has the keyboard.
    void takeKeyboard() {
        focus.setBounds(0, 0, 200, 200);
        focus.setWantsKeyboardFocus(true);
        focus.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        focus.setVisible(true);
        focus.toFront(true);
        ASSERT_TRUE(run_loop_until(
            [this] {
                // The grab is repeated on each pass, since the window system may not grant the
                // focus at the first request.
                if (!focus.hasKeyboardFocus(false)) focus.grabKeyboardFocus();
                return focus.hasKeyboardFocus(false) && juce::Process::isForegroundProcess();
            },
            kWait));
    }
    // Presses segment s and, once its menu shows, the keys on it; false when no menu showed.
    bool pressAndChoose(CircleMenuComponent &w, int s, std::vector<int> keys) {
        // Cleared before each press, so that a menu shown in an earlier round cannot pass for this
        // one.
        shown = false;
        KeysOnMenu presser(keys, shown);
        // The timer has to run before the press. mouseDown does not return until the menu has been
        // closed, and the keys that close it come from the timer, which fires in the meantime.
        presser.startTimer(kPoll);
        w.mouseDown(event_at(w, inSegment(w, s, 14), juce::ModifierKeys::leftButtonModifier));
        // Needed when no menu came up, since the timer stops itself only after it has found one.
        presser.stopTimer();
        menuAt = presser.at;
        return shown;
    }
    // Waits for a menu to become the modal component, then types the keys on it. It works on the
    // calling thread through the message loop and reports through the reference to the fixture's
    // flag.
    struct KeysOnMenu : public juce::Timer {
        KeysOnMenu(std::vector<int> k, bool &s) : keys(std::move(k)), shown(s) {}
        void timerCallback() override {
            juce::Component *menu = juce::Component::getCurrentlyModalComponent();
            // Nothing to do yet: the timer keeps running and looks again at its next tick.
            if (!menu || !menu->isShowing()) return;
            // Stopped before the keys are sent, so that a further tick cannot type them a second
            // time.
            stopTimer();
            shown = true;
            // Read before the keys go out, because they may close the menu.
            at = menu->getScreenPosition();
            for (int key : keys)
                menu->keyPressed(juce::KeyPress(key));
        }
        std::vector<int> keys;
        bool &shown;
        juce::Point<int> at; // where the menu showed on the screen
    };

    // As a member it empties the menu tables before SetUp fills them and again once TearDown is
    // over.
    MenuTablesScope tables;
    juce::Component focus;
    PatcherPointerHooks kept{};
    t_object *patcher = nullptr;
    t_object *box = nullptr;
    t_object *view = nullptr;
    bool shown = false;
    juce::Point<int> menuAt; // where the last menu showed on the screen
};

TEST(CircleMenuWheel, SegmentsRunClockwiseFromTwelveOClock) {
    // The offsets are from the centre, with y growing downwards. (5, -8) is about 32 degrees
    // clockwise from the top and falls in segment 0. (-1, -10) is just left of the top, about 354
    // degrees, and falls in segment 5, while straight up already counts as segment 0.
    const struct {
        int dx, dy, segment;
    } cases[] = {{0, -10, 0}, {5, -8, 0},  {10, 0, 1},  {5, 8, 2},
                 {-5, 8, 3},  {-10, 0, 4}, {-5, -8, 5}, {-1, -10, 5}};
    for (const auto &c : cases)
        EXPECT_EQ(circlemenu_segmentat(c.dx, c.dy), c.segment) << c.dx << " " << c.dy;
}

TEST(CircleMenuWheel, TheIconHasSixSegmentsInItsColoursAndDimsByAFifth) {
    // The index is the segment of the icon and the value the number of its colour. The icon
    // repeats colour 4 three times, unlike the open wheel, where segment s is checked against
    // colour s.
    const int colourOf[kCircleMenuSegments] = {4, 4, 4, 1, 5, 0};
    for (bool dimmed : {false, true}) {
        juce::Image image(juce::Image::ARGB, kCircleMenuIconSize, kCircleMenuIconSize, true);
        {
            // The Graphics has its own block so that it is destroyed, and its drawing finished,
            // before the pixels are read.
            juce::Graphics g(image);
            circlemenu_drawicon(g, dimmed);
        }
        for (int s = 0; s < kCircleMenuSegments; ++s) {
            const double a = (s + 0.5) * juce::MathConstants<double>::pi / 3;
            // The icon's centre is at 6.5 and the samples are taken 4.5 away from it. Subtracting
            // 0.5 turns a position into the index of the pixel whose middle is there. Segment 0,
            // at 30 degrees, gives 8.25 and 2.10, that is pixel (8, 2).
            const int x = juce::roundToInt(6.5 + 4.5 * std::sin(a) - 0.5);
            const int y = juce::roundToInt(6.5 - 4.5 * std::cos(a) - 0.5);
            juce::Colour want = circlemenu_color(colourOf[s]);
            // Dimming divides each colour channel by 1.2, so 240 becomes 200, and leaves the pixel
            // opaque. The comparison below allows a difference of 1 for rounding.
            if (dimmed)
                want = juce::Colour::fromFloatRGBA(want.getFloatRed() / 1.2f,
                                                   want.getFloatGreen() / 1.2f,
                                                   want.getFloatBlue() / 1.2f, 1.0f);
            const juce::Colour got = image.getPixelAt(x, y);
            EXPECT_NEAR(got.getRed(), want.getRed(), 1) << s << " dimmed " << dimmed;
            EXPECT_NEAR(got.getGreen(), want.getGreen(), 1) << s << " dimmed " << dimmed;
            EXPECT_NEAR(got.getBlue(), want.getBlue(), 1) << s << " dimmed " << dimmed;
        }
        EXPECT_EQ(image.getPixelAt(6, 6).getAlpha(), 0); // the hole in the middle
    }
}

TEST(CircleMenuWheel, ThePopupOpensBesideItsSegmentAndStaysInsideTheWorkArea) {
    const juce::Rectangle<int> display(0, 0, 1280, 1024);
    const juce::Point<int> size(100, 60);
    // One placement: the wheel and the point on its rim are given in screen coordinates, and
    // position is the expected top left corner of a popup of 100 x 60.
    struct Case {
        const char *what;
        int segment;
        juce::Rectangle<int> wheel;
        juce::Point<int> at; // the middle of the segment's outer arc
        juce::Point<int> position;
        // Whether the pointer is expected to follow the popup. Just one of the rows wants this.
        bool movepointer;
    };
    // The first six rows have room. For segment 0 the popup's bottom left corner is on the rim
    // point: 502 - 60 = 442. In the others the popup is kept 5 inside the display: at the right x
    // = 1280 - 100 - 5 = 1175, at the bottom y = 1024 - 60 - 5 = 959. It then moves clear of the
    // wheel, above it at 500 - 60 = 440, or to its right at 600 + 36 = 636. If that side has no
    // room either, the opposite one is taken.
    const Case cases[] = {
        {"0: up and right", 0, {600, 500, 36, 36}, {627, 502}, {627, 442}, false},
        {"1: right, centred", 1, {600, 500, 36, 36}, {636, 518}, {636, 488}, false},
        {"2: down and right", 2, {600, 500, 36, 36}, {627, 534}, {627, 534}, false},
        {"3: down and left", 3, {600, 500, 36, 36}, {609, 534}, {509, 534}, false},
        {"4: left, centred", 4, {600, 500, 36, 36}, {600, 518}, {500, 488}, false},
        {"5: up and left", 5, {600, 500, 36, 36}, {609, 502}, {509, 442}, false},
        {"out on the left, no room above: below, the pointer following",
         5,
         {2, 10, 36, 36},
         {11, 12},
         {5, 46},
         true},
        {"out on the left, no room below: above", 3, {2, 980, 36, 36}, {11, 1014}, {5, 920}, false},
        {"out on the right: above the wheel",
         1,
         {1240, 500, 36, 36},
         {1276, 518},
         {1175, 440},
         false},
        {"out on the right, no room above: below, the pointer staying",
         1,
         {1240, 20, 36, 36},
         {1276, 38},
         {1175, 56},
         false},
        {"out at the bottom: up to the edge and right of the wheel",
         2,
         {600, 980, 36, 36},
         {627, 1014},
         {636, 959},
         false},
        {"out at the top: down to the edge and right of the wheel",
         0,
         {600, 5, 36, 36},
         {627, 7},
         {636, 5},
         false},
        {"out at the bottom on the left: left of the wheel",
         4,
         {600, 1000, 36, 36},
         {600, 1018},
         {500, 959},
         false},
        {"no room left of the wheel: right of it",
         3,
         {95, 1000, 36, 36},
         {104, 1034},
         {131, 959},
         false},
        {"no room right of the wheel: left of it",
         2,
         {1150, 1000, 36, 36},
         {1177, 1034},
         {1050, 959},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CircleMenuPlacement p =
            circlemenu_placepopup(c.segment, c.at, c.wheel, size, display);
        EXPECT_EQ(p.position, c.position);
        EXPECT_EQ(p.movepointer, c.movepointer);
    }
}

TEST_F(CircleMenuTest, HoverOnTheLeftEdgeShowsTheWheelWithTheHoveredSegmentInItsColour) {
    CircleMenuComponent &w = hovered();
    EXPECT_TRUE(w.isExpanded());
    EXPECT_EQ(w.getWidth(), 36);
    EXPECT_EQ(w.getHeight(), 36);
    double x = 0, y = 0, width = 0, height = 0;
    // The wheel ends at 65.5 + 36 = 101.5. An overlap of 4.5 puts the left edge of the box
    // component at 97, which is 3 outside the box's own edge at 100. The wheel's middle, 52 + 18 =
    // 70, is also the middle of the box.
    w.getCanvasBounds(x, y, width, height);
    EXPECT_EQ(juce::String(x) + " " + juce::String(y) + " " + juce::String(width),
              "65.5 52 36"); // overlapping the box component by 4.5, centred on its height
    for (int s = 0; s < kCircleMenuSegments; ++s) {
        SCOPED_TRACE(s);
        w.updateHover(inSegment(w, s, 12), false);
        EXPECT_EQ(w.getHovered(), s);
        const juce::Image snapshot = w.createComponentSnapshot(w.getLocalBounds(), true);
        // The hovered segment must show exactly its own colour. An unhovered one must merely not
        // show its own, whatever it shows instead. Segments that share the hovered one's colour
        // are not compared.
        for (int other = 0; other < kCircleMenuSegments; ++other) {
            const juce::Point<int> p = inSegment(w, other, 14);
            const juce::Colour got = snapshot.getPixelAt(p.x, p.y);
            if (other == s) {
                EXPECT_EQ(got.getARGB(), circlemenu_color(s).getARGB());
            } else if (circlemenu_color(other) != circlemenu_color(s)) {
                EXPECT_NE(got.getARGB(), circlemenu_color(other).getARGB()) << other;
            }
        }
    }
    w.collapse();
    EXPECT_FALSE(w.isExpanded());
    const juce::Image empty = w.createComponentSnapshot(w.getLocalBounds(), true);
    // (18, 4) is 14 above the centre, on the ring, so a transparent pixel there shows that the
    // collapsed wheel no longer paints it.
    EXPECT_EQ(empty.getPixelAt(18, 4).getAlpha(), 0);
}

TEST_F(CircleMenuTest, PointingNearTheCentreKeepsTheSegment) {
    CircleMenuComponent &w = hovered();
    // Starts on segment 1, which the first three cases below have to keep.
    w.updateHover(inSegment(w, 1, 12), false);
    // Offsets from the centre at (18, 18), taken in this order, since each result depends on the
    // segment hovered before. (-2, -2) is about 2.8 away and still keeps segment 1, while a
    // distance of 3 is enough to choose a new one.
    const struct {
        int dx, dy, hovered;
    } cases[] = {{0, -2, 1}, {-2, -2, 1}, {-1, 1, 1}, {0, -3, 0}, {-3, 0, 4}};
    for (const auto &c : cases) {
        w.updateHover({18 + c.dx, 18 + c.dy}, false);
        EXPECT_EQ(w.getHovered(), c.hovered) << c.dx << " " << c.dy;
    }
}

TEST_F(CircleMenuTest, TheLabelShowsTheHoveredMenusTitleBelowTheWheel) {
    CircleMenuComponent &w = hovered();
    // The empty menu still has a title, and its label component is visible with the usual size,
    // but nothing is painted in it.
    const struct {
        int segment;
        const char *title;
        bool painted;
    } cases[] = {{0, "Alpha", true}, {1, "Empty", false}, {5, "Zeta", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        w.updateHover(inSegment(w, c.segment, 12), false);
        EXPECT_EQ(circlemenu_title(c.segment), c.title);
        juce::Component &label = w.getLabel();
        EXPECT_TRUE(label.isVisible());
        EXPECT_EQ(label.getHeight(), 18);
        EXPECT_EQ(label.getWidth(), circlemenu_labelwidth(c.segment));
        // The label starts 3 below the wheel, which is 36 high, and is centred on the wheel's
        // middle at 18.
        EXPECT_EQ(label.getY(), w.getScreenY() + 36 + 3);
        EXPECT_EQ(label.getX() + label.getWidth() / 2, w.getScreenX() + 18);
        const juce::Image image = label.createComponentSnapshot(label.getLocalBounds(), true);
        // One pixel near the top edge is enough: it is opaque when the label has painted its
        // background and transparent when it has not.
        EXPECT_EQ(image.getPixelAt(label.getWidth() / 2, 1).getAlpha() == 255, c.painted);
    }
}

TEST_F(CircleMenuTest, ChoosingAnItemSendsItsCommandToTheViewWithPositionTextBoxAndData) {
    struct Row {
        const char *what;
        int segment;
        std::vector<int> keys;
        std::vector<std::string> heard;
    };
    // Key up from no selection goes to the last item, here the checked "second", and key down to
    // the first. "list box" is logged in all the rows, because the view is asked for the
    // enumeration when the popup is built, before anything is chosen. Escape therefore leaves that
    // entry alone.
    const Row rows[] = {
        {"a checked enumerated entry",
         0,
         {juce::KeyPress::upKey, juce::KeyPress::returnKey},
         {"list box", "cmtest_enumpick 2 'second' box data"}},
        {"the first entry of an enumeration alone",
         2,
         {juce::KeyPress::downKey, juce::KeyPress::returnKey},
         {"list box", "cmtest_enumpick 0 'first' box data"}},
        {"a dismissed menu", 2, {juce::KeyPress::escapeKey}, {"list box"}},
    };
    const double r = circlemenu_size() / 2;
    // Has to come before the first press, or the menu could close before the keys reach it.
    takeKeyboard();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        heard().clear();
        CircleMenuComponent &w = hovered();
        ASSERT_TRUE(pressAndChoose(w, row.segment, row.keys));
        EXPECT_EQ(heard(), row.heard);
        if (row.segment == 2) { // down and right from the middle of the segment's outer arc
            // The middle of segment 2 is at 150 degrees. With r = 18 the offset from the wheel's
            // corner is 18 + 9 = 27 across and 18 + 15.6, rounded to 34, down. The menu's top left
            // corner is expected exactly there.
            const double a = 2.5 * juce::MathConstants<double>::pi / 3;
            EXPECT_EQ(menuAt, w.getScreenPosition() +
                                  juce::Point<int>(juce::roundToInt(r + r * std::sin(a)),
                                                   juce::roundToInt(r - r * std::cos(a))));
        }
        EXPECT_FALSE(w.isMenuOpen());
        t_atom_long n = 0;
        t_atom *selected = nullptr;
        object_attr_getvalueof(view, S("selectedboxes"), &n, &selected);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(static_cast<t_object *>(atom_getobj(selected)),
                  box); // the press selected the box
        // The attribute call allocated the array because selected was null, so it is freed here.
        sysmem_freeptr(selected);
    }
}

TEST_F(CircleMenuTest, SegmentsWithoutItemsOpenNothing) {
    // Segment 6 is one past the last. The first row offers an entry on purpose: the empty menu
    // must not open even though the enumeration has something to list. The second row has entries,
    // but none that could be chosen.
    struct Row {
        const char *what;
        int segment;
        std::vector<t_symbol *> names;
    } rows[] = {
        {"the empty menu", 1, {S("first")}},
        {"an enumeration of separators only", 2, {S("-"), S("-")}},
        {"a menu the bar does not list", 6, {S("first")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        entries() = row.names;
        CircleMenuPopup p;
        EXPECT_FALSE(circlemenu_buildpopup(p, row.segment, view, box));
        // With no popup made there is nothing to release, so circlemenu_freepopup is not called.
        EXPECT_EQ(p.popup, nullptr);
    }
}

TEST_F(CircleMenuTest, APlainCommandGoesToTheViewAndAnUnknownItemIdCarriesOutNothing) {
    CircleMenuPopup p;
    ASSERT_TRUE(circlemenu_buildpopup(p, 0, view, box));
    // Building the popup has already logged "list box" for the enumeration in the same menu; it is
    // removed so that only the performed command is compared.
    heard().clear();
    circlemenu_perform(p, 1, view, box);
    // The plain command is sent with position 0 and its label. It carries the enumeration's data
    // too, because that belongs to the popup as a whole.
    EXPECT_EQ(heard(), std::vector<std::string>{"cmtest_pick 0 'Pick' box data"});
    heard().clear();
    // None of these ids stands for a command in this popup, so the view must hear nothing.
    for (t_atom_long id :
         {t_atom_long{0}, t_atom_long{2}, t_atom_long{99}, t_atom_long{0x40630007}})
        circlemenu_perform(p, id, view, box);
    EXPECT_TRUE(heard().empty());
    circlemenu_freepopup(p);
}

// A view whose update handler names the plain command as it is now.
struct NamingView {
    // The object header has to be first so that the struct can be used as a t_object. obex is the
    // slot in which the name is stored.
    t_object ob;
    void *obex;
};

void *namingview_update(NamingView *x, t_symbol *name, t_atom_long *) {
    // The name is stored under "getname" as a symbol. OBJ_FLAG_REF marks it as a reference, so it
    // is not freed along with the object, which matters because symbols are shared.
    if (name == S("cmtest_pick"))
        object_obex_storeflags(x, S("getname"), reinterpret_cast<t_object *>(S("Pick Twice")),
                               OBJ_FLAG_REF);
    return x;
}

TEST_F(CircleMenuTest, ANameTheViewStoresOnUpdateReplacesTheCommandsLabel) {
    static t_class *c = [] {
        t_class *k = class_new("cmtest_namingview", nullptr, nullptr,
                               static_cast<t_atom_long>(sizeof(NamingView)), nullptr, 0, 0);
        // Tells the class where the obex slot is, without which object_obex_storeflags would have
        // no place to keep the name.
        class_obexoffset_set(k, static_cast<t_ptr_int>(offsetof(NamingView, obex)));
        class_addmethod(k, as_method(namingview_update), "updatecommand", ATOM_CCALL, 0);
        return k;
    }();
    auto *named = static_cast<NamingView *>(object_alloc(c));
    ASSERT_NE(named, nullptr);
    CircleMenuPopup p;
    ASSERT_TRUE(circlemenu_buildpopup(p, 0, &named->ob, box));
    // Index 1 is the plain command, the first item of the menu and the one that circlemenu_perform
    // takes as id 1.
    EXPECT_EQ(p.texts[1].toStdString(), "Pick Twice");
    circlemenu_freepopup(p);
    ASSERT_TRUE(circlemenu_buildpopup(p, 0, view, box));
    EXPECT_EQ(p.texts[1].toStdString(), "Pick") << "a view that stores no name keeps the label";
    circlemenu_freepopup(p);
    object_free(named);
}

// Which boxes the hover at the left edge gives a wheel: those marked as drag targets by their
// view flag or by their own "dragtarget" answer.
t_atom_long g_dragtarget = 0;
// The answer travels as a number in the returned pointer, so 0 reads as null and means no.
void *box_dragtarget(t_object *) {
    return reinterpret_cast<void *>(g_dragtarget);
}

TEST_F(CircleMenuTest, OnlyDragTargetsOfferTheWheel) {
    // The method is added to the class and stays there for later tests.
    class_addmethod(object_class(box), as_method(box_dragtarget), "dragtarget", 0);
    struct Case {
        const char *what;
        char viewflag;
        t_atom_long dragtarget;
        bool wheel;
    };
    const Case cases[] = {
        {"the view flag", 1, 0, true},
        {"a dragtarget answering yes", 0, 1, true},
        {"neither", 0, 0, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Removes the wheel of the row before, so that the check sees just what this hover brings.
        pc().removeCircleMenu(true);
        reinterpret_cast<t_jbox *>(box)->b_viewflagc = k.viewflag;
        g_dragtarget = k.dragtarget;
        BoxComponent &b = boxComponent();
        const juce::Point<int> edge =
            b.getLocalPoint(&pc(), pc().getZoomContext().canvasToComponent(102, 70, pc()));
        b.mouseMove(event_at(b, edge));
        EXPECT_EQ(pc().getCircleMenu() != nullptr, k.wheel);
    }
    // Boxes of later tests still have the method, so its answer is set back to no.
    g_dragtarget = 0;
}

TEST_F(CircleMenuTest, TheInspectorButtonOpensTheWheelDrawnAtOnce) {
    patchercomponent_pointerhooks() = kept;
    pc().showInspectorButton(boxComponent());
    // The cast gives null both when there is no button and when the component is of another kind,
    // and the next line catches either.
    auto *button = dynamic_cast<InspectorButtonComponent *>(pc().getInspectorButton());
    ASSERT_NE(button, nullptr);
    // Press and release at the same point make a click. No hover comes before it, and the wheel is
    // nevertheless expected to be expanded straight away.
    button->mouseDown(event_at(*button, {7, 7}));
    button->mouseUp(event_at(*button, {7, 7}));
    CircleMenuComponent *w = pc().getCircleMenu();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isExpanded());
    EXPECT_EQ(&w->getBoxComponent(), &boxComponent());
    const juce::Image image = button->createComponentSnapshot(button->getLocalBounds(), true);
    // Colour 4 is the one the icon has in its first three segments, here at full strength and not
    // divided by 1.2.
    EXPECT_EQ(image.getPixelAt(10, 3).getARGB(), circlemenu_color(4).getARGB());
}

TEST_F(CircleMenuTest, TheWheelGoesWithItsBox) {
    hovered();
    // The box is deleted through its patcher, as the program would do it. The wheel refers to the
    // box's component, so it must not outlive it.
    object_method(patcher, S("deleteobj"), box);
    EXPECT_EQ(pc().getCircleMenu(), nullptr);
}

} // namespace

namespace {

// Tests the circletrack box in a locked view. The mouse methods of the box are called directly,
// without going through its component, so the points are given in the box's own coordinates.
class CircleTrackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The class has to exist before a box can be made from its name.
        circletrack_initclass();
        patcher = new_patcher();
        box = newobject_sprintf(patcher, "@vekclass circletrack");
        ASSERT_NE(box, nullptr);
        view = show_view(patcher);
        set_locked(view, true);
    }
    void TearDown() override { object_free(patcher); }
    void send(const char *selector, double x, double y, t_atom_long mods = 0) {
        using mousefn = void *(*)(t_object *, t_object *, t_pt, t_atom_long);
        // The method is fetched and cast because the point is passed by value as a struct of
        // doubles. The cast type has to match the real parameters exactly, as the compiler cannot
        // check it.
        method m = zgetfn(box, gensym(selector));
        ASSERT_NE(m, nullptr) << selector;
        reinterpret_cast<mousefn>(m)(box, view, t_pt{x, y}, mods);
    }
    t_object *patcher = nullptr;
    t_object *box = nullptr;
    t_object *view = nullptr;
};

TEST_F(CircleTrackTest, ANewBoxIs100By80AndDrawsNothingUntilThePointerEnters) {
    t_rect r{};
    jbox_get_rect_for_view(box, view, &r);
    EXPECT_EQ(r.width, 100);
    EXPECT_EQ(r.height, 80);
    EXPECT_EQ(object_attr_getlong(box, gensym("thickness")), 8);
    BoxComponent &c = *patchercomponent(view).getBoxComponent(box);
    const juce::Image before = c.createComponentSnapshot(c.getLocalBounds(), true);
    // The band is 8 thick, so the point 50 across and 4 down from the box's corner is in the
    // middle of its upper stretch. It is converted from the canvas to the box component, in which
    // the snapshots are taken.
    const juce::Point<int> band = c.getLocalPoint(
        &patchercomponent(view), patchercomponent(view).getZoomContext().canvasToComponent(
                                     r.x + 50, r.y + 4, patchercomponent(view)));
    const juce::Colour empty = before.getPixelAt(band.x, band.y);
    send("mouseenter", 50, 40);
    const juce::Image after = c.createComponentSnapshot(c.getLocalBounds(), true);
    EXPECT_NE(after.getPixelAt(band.x, band.y), empty);
}

TEST_F(CircleTrackTest, IntHighlightsASegmentAndHoveringFollowsThePointer) {
    // The number highlights a segment before any pointer has entered. The mouse moves below then
    // replace it.
    object_method_long(box, gensym("int"), 4, nullptr);
    EXPECT_EQ(circletrack_hovered(box), 4);
    send("mouseenter", 50, 40);
    // The box is 100 x 80 with its centre at (50, 40). (60, 5) is up and slightly right, about 16
    // degrees, so segment 0; (95, 40) is at 90 degrees, segment 1; (60, 75) is at about 164
    // degrees, segment 2.
    const struct {
        double x, y;
        t_atom_long hovered;
    } cases[] = {{60, 5, 0}, {95, 40, 1}, {60, 75, 2}};
    for (const auto &c : cases) {
        send("mousemove", c.x, c.y);
        EXPECT_EQ(circletrack_hovered(box), c.hovered) << c.x << " " << c.y;
        send("mousedown", c.x, c.y, 16); // segments 0 to 2 open nothing: this returns at once
        send("mouseup", c.x, c.y, 0);
    }
    send("mouseleave", 0, 0);
    // -1 stands for no segment. The highlight set earlier by "int" does not come back.
    EXPECT_EQ(circletrack_hovered(box), -1);
    char text[256] = "";
    // The numbers are written as t_atom_long so that they have the width the method reads. The
    // text is copied into the caller's buffer.
    object_method(box, gensym("assist"), nullptr, t_atom_long{1}, t_atom_long{0}, text);
    EXPECT_STREQ(text, "Messages in");
}

} // namespace
