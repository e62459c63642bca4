// sizing tests: moving and resizing boxes through the patcher component's gestures, the sizing
// handles and the scaling frame driven by mouse events, checked on the boxes' rectangles, the
// cords' bends and the undo history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcherview/canvas/boxscalingcomponent.h"
#include "patcherview/canvas/boxsizingcomponent.h"
#include "patcherview/canvas/patchercomponentlistener.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/selectedcomponentset.h"
#include "runtime/host/nativecall.h"
#include "tests/patcherview/canvas_test_support.h"
#include "vek.h"
#include "vek_jbox.h"

using namespace canvastest;

namespace {

using Rect = juce::Rectangle<double>;

t_symbol *S(const char *s) {
    return gensym(s);
}

// Two box classes of the tests: "sizetest_minbox" refuses to be narrower than 30 or lower than
// 20; "sizetest_textbox" holds a text field and so has a font size its resizing may scale.
t_atom_long minbox_oksize(t_jbox *, t_object *, t_rect *r) {
    // Edits the proposed size in place and only upwards: 10 by 5 becomes 30 by 20, while 100 by 40
    // passes unchanged.
    r->width = std::max(r->width, 30.0);
    r->height = std::max(r->height, 20.0);
    return 1;
}

// The class name and the box flags are template arguments, so one body serves both test classes
// and each still gets a constructor function of its own to hand to class_new.
template <const char *Name, t_atom_long Flags>
void *testbox_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<t_jbox *>(object_alloc(class_findbyname(S("box"), S(Name))));
    if (!x) return nullptr;
    jbox_new(x, Flags, static_cast<t_atom_long>(argc), argv);
    x->b_firstin = &x->b_ob;
    // The second argument, when it is a dictionary, carries the box's attributes. They are applied
    // after jbox_new has set up the box and before jbox_ready ends its creation.
    if (argc >= 2 && atomisdictionary(argv + 1))
        attr_dictionary_process(x, static_cast<t_dictionary *>(atom_getobj(argv + 1)));
    jbox_ready(x);
    return x;
}

void *testbox_free(t_jbox *x) {
    jbox_free(x);
    return nullptr;
}

constexpr char kMinBox[] = "sizetest_minbox";
constexpr char kTextBox[] = "sizetest_textbox";

void define_testboxes() {
    // The lambda runs on the first call in the process and not again, so new_testbox can call this
    // for each box without registering the classes twice.
    static const bool defined = [] {
        t_class *min =
            class_new(kMinBox, as_method(testbox_new<kMinBox, 0>), as_method(testbox_free),
                      sizeof(t_jbox), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(min, 0);
        class_addmethod(min, as_method(minbox_oksize), "oksize", ATOM_CCALL, 0);
        class_register(S("box"), min);
        t_class *text =
            class_new(kTextBox, as_method(testbox_new<kTextBox, JBOX_TEXTFIELD>),
                      as_method(testbox_free), sizeof(t_jbox), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(text, JBOX_CLASS_TEXTFIELD);
        class_register(S("box"), text);
        return true;
    }();
    (void)defined;
}

t_object *new_testbox(t_object *patcher, const char *cls, double x, double y, double w, double h) {
    define_testboxes();
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("vekclass"), S(cls));
    return new_box_from(patcher, d, x, y, w, h);
}

// What the scaling frame and the handles tell the clue window.
std::vector<std::string> &clues() {
    // The clue hooks are lambdas that capture nothing, so they need a log they can reach without
    // the fixture. SetUp empties it for each test.
    static std::vector<std::string> log;
    return log;
}

// The gesture hooks the patcher component raises, in order.
struct GestureLog : PatcherComponentListener {
    std::vector<std::string> heard;
    void boxMoveStarted(PatcherComponent &, bool) override { heard.push_back("moveStarted"); }
    void boxMoveEnded(PatcherComponent &) override { heard.push_back("moveEnded"); }
    void boxSizeStarted(PatcherComponent &, bool mouse) override {
        heard.push_back(mouse ? "sizeStarted mouse" : "sizeStarted");
    }
    void boxSized(PatcherComponent &) override { heard.push_back("sized"); }
    void boxSizeEnded(PatcherComponent &) override { heard.push_back("sizeEnded"); }
};

std::string lastClue() {
    return clues().empty() ? "(none)" : clues().back();
}

// The last clue shown, skipping the clearing that ends a gesture.
std::string lastShownClue() {
    // "||-1" is how the set hook logs an empty headline, an empty text and the flag -1, the call
    // that clears the window. The search runs from the newest entry back and gives "(none)" when
    // nothing but clearings was logged.
    for (auto it = clues().rbegin(); it != clues().rend(); ++it)
        if (*it != "||-1") return *it;
    return "(none)";
}

// How a box may grow, turned into flags by box(): plain sets none of them and lets the width
// change, nogrow refuses any change, growy ties height to width, and growboth frees both.
enum Grow { plain, nogrow, growy, growboth };

// Fixture for gestures called on the patcher component directly or started by mouse events on its
// overlays. The patcher is shown in an unlocked view, and what would reach the clue window is
// logged instead.
class SizingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kept = sizing_cluehooks();
        sizing_cluehooks().set = [](const char *headline, const char *text, t_atom_long flag) {
            clues().push_back(std::string(headline) + "|" + text + "|" + std::to_string(flag));
        };
        sizing_cluehooks().showentry = [](const char *element, const char *cls) {
            clues().push_back(std::string("entry ") + element + " " + cls);
        };
        clues().clear();
        keptBubbles = preferences_getlong("layoutbubbles");
        // With layout bubbles off, the measures of a gesture go to the clue hooks, where the tests
        // read them. Tests of the bubbles switch the preference on, and TearDown puts back the
        // value kept above.
        preferences_setlong("layoutbubbles", 0);
        patcher = new_patcher();
        view = new_view(patcher);
        pc = &patchercomponent(view);
        pc->setSize(600, 400);
        set_locked(view, false);
        object_attr_setlong(view, S("snaptoobjects"), 0); // sizes land where the gesture put them
    }
    void TearDown() override {
        // Tests set the modifiers in a global that outlives them, so a shift left down would
        // change the next test. The overlays are deleted while the patcher and its view still
        // exist.
        juce::ModifierKeys::currentModifiers = {};
        pc->deleteScalingComponent();
        pc->deleteSizingComponent();
        object_free(patcher);
        sizing_cluehooks() = kept;
        preferences_setlong("layoutbubbles", keptBubbles);
    }

    t_object *box(double x, double y, double w, double h, Grow grow = plain) {
        t_object *b = new_box(patcher, "b", x, y, w, h);
        auto *jb = reinterpret_cast<t_jbox *>(b);
        jb->b_nogrow = grow == nogrow;
        jb->b_growy = grow == growy;
        jb->b_growboth = grow == growboth;
        return b;
    }
    static Rect rect(t_object *b, const char *which = "patching_rect") {
        double r[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(b, S(which), 4, r);
        return {r[0], r[1], r[2], r[3]};
    }
    void select(std::vector<t_object *> boxes) {
        pc->getBoxSelection().deselectAll();
        for (t_object *b : boxes)
            pc->getBoxSelection().addToSelection(pc->getBoxComponent(b));
    }
    static std::vector<double> midpoints(t_object *cord) {
        t_atom_long n = 0;
        t_atom *atoms = nullptr;
        // With a count of 0 and a null pointer the attribute allocates the atoms itself, and the
        // caller has to free them. The list is flat: x1, y1, x2, y2.
        object_attr_getvalueof(cord, S("midpoints"), &n, &atoms);
        std::vector<double> values;
        for (t_atom_long i = 0; i < n; ++i)
            values.push_back(atom_getfloat(atoms + i));
        sysmem_freeptr(atoms);
        return values;
    }
    static void setMidpoints(t_object *cord, std::vector<double> values) {
        std::vector<t_atom> atoms(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            atom_setfloat(&atoms[i], values[i]);
        object_attr_setvalueof(cord, S("midpoints"), static_cast<t_atom_long>(atoms.size()),
                               atoms.data());
    }
    t_object *controller() { return object_attr_getobj(patcher, S("controller")); }
    std::string topUndoName() { return top_undo_name(patcher); }
    void undo() { undo_last(patcher); }
    // Runs one whole gesture on the given boxes, whatever is selected. dx and dy are the offset
    // from the start of the gesture, not from the last step.
    void resize(std::vector<t_object *> boxes, int handle, double dx, double dy) {
        std::vector<t_atom> atoms(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i)
            atom_setobj(&atoms[i], boxes[i]);
        pc->beginSizing(static_cast<t_atom_long>(atoms.size()), atoms.data(), handle);
        pc->sizeBoxes(dx, dy);
        pc->endSizing();
    }
    // A drag on the scaling frame from one of its points by a pixel offset.
    void dragFrame(juce::Point<int> from, juce::Point<int> by, juce::ModifierKeys mods = {}) {
        BoxScalingComponent &frame = *pc->getScalingComponent();
        frame.mouseDown(event_at(frame, from, mods));
        // Two drag steps, half way and then the whole way, both measured from the same press
        // point. For an offset of {120, 20} the frame hears {60, 10} and then {120, 20}; adding
        // the steps up would give {180, 30} and fail the tests.
        frame.mouseDrag(drag_event(frame, from + by / 2, from, mods));
        frame.mouseDrag(drag_event(frame, from + by, from, mods));
        frame.mouseUp(drag_event(frame, from + by, from, mods));
    }
    // Copies the patching rectangle into the presentation one, so both start equal and a later
    // difference shows which of them a gesture changed.
    void presentationMode(std::vector<t_object *> boxes) {
        for (t_object *b : boxes) {
            object_attr_setlong(b, S("presentation"), 1);
            const Rect r = rect(b);
            double values[4] = {r.getX(), r.getY(), r.getWidth(), r.getHeight()};
            object_attr_setdouble_array(b, S("presentation_rect"), 4, values);
        }
        object_attr_setlong(view, S("presentation"), 1);
    }

    SizingClueHooks kept{};
    t_atom_long keptBubbles = 0;
    t_object *patcher = nullptr;
    t_object *view = nullptr;
    PatcherComponent *pc = nullptr;
};

// Handle numbers run clockwise from the top left: 0, 2, 4 and 6 are the corners, 1, 3, 5 and 7 the
// top, right, bottom and left sides, and 9 stands for no handle.
TEST(KeepProportion, TheLargerRelativeSizeWinsAtCornersAndSidesGrowAboutTheMiddle) {
    const Rect start(0, 0, 100, 50);
    const struct {
        int handle;
        // From 100 by 50, a proposed 150 by 60 is 1.5 times as wide but 1.2 times as high, so the
        // width wins and the height becomes 75. With 120 by 90 the height wins at 1.8 and the
        // width becomes 180.
        Rect proposed, kept;
    } cases[] = {
        {4, {0, 0, 150, 60}, {0, 0, 150, 75}},          {4, {0, 0, 120, 90}, {0, 0, 180, 90}},
        {4, {0, 0, 200, 100}, {0, 0, 200, 100}}, // a tie derives the height
        {0, {-50, -10, 150, 60}, {-50, -25, 150, 75}},  {2, {0, -40, 120, 90}, {0, -40, 180, 90}},
        {6, {-20, 0, 120, 90}, {-80, 0, 180, 90}},      {5, {0, 0, 100, 100}, {-50, 0, 200, 100}},
        {1, {0, -50, 100, 100}, {-50, -50, 200, 100}},  {3, {0, 0, 200, 50}, {0, -25, 200, 100}},
        {7, {-100, 0, 200, 50}, {-100, -25, 200, 100}}, {9, {5, 6, 70, 80}, {5, 6, 70, 80}},
    };
    for (const auto &c : cases) {
        // The function changes the four edges in place, and the handle decides which of them may
        // give way. Handle 6 keeps the right edge at 100, so a width of 180 puts the left at -80.
        // Handle 5 widens to 200 about the middle at 50, so the left goes to -50.
        double left = c.proposed.getX(), top = c.proposed.getY();
        double right = c.proposed.getRight(), bottom = c.proposed.getBottom();
        PatcherComponent::keepProportion(start, c.handle, left, top, right, bottom);
        EXPECT_EQ(Rect(left, top, right - left, bottom - top), c.kept) << "handle " << c.handle;
    }
}

// Each box starts at 10, 10 with 100 by 50. With shift, handle 5 doubles the height, so the width
// doubles about x 60 and the left lands on -40. A growy box does the like without shift: handle 3
// gives 200 by 100 about y 35, so the top lands on -15.
TEST_F(SizingTest, HandlesMoveTheirEdgesAndShiftKeepsTheProportionOfAGrowbothBox) {
    const struct {
        Grow grow;
        int handle;
        double dx, dy;
        bool shift;
        Rect after;
    } cases[] = {
        {growboth, 4, 50, 10, true, {10, 10, 150, 75}},
        {growboth, 4, 20, 40, true, {10, 10, 180, 90}},
        {growboth, 5, 0, 50, true, {-40, 10, 200, 100}},
        {growboth, 4, 50, 10, false, {10, 10, 150, 60}},
        {growboth, 0, 10, 20, false, {20, 30, 90, 30}},
        {growy, 3, 100, 0, false, {10, -15, 200, 100}},
        {plain, 4, 20, 30, false, {10, 10, 120, 50}}, // a box growing only across keeps its height
        {plain, 7, -30, 0, false, {-20, 10, 130, 50}},
        {nogrow, 4, 20, 30, false, {10, 10, 100, 50}},
    };
    for (const auto &c : cases) {
        t_object *b = box(10, 10, 100, 50, c.grow);
        // sizeBoxes takes no modifiers, so shift is handed over through JUCE's global state. It is
        // assigned for each case, or an earlier shift would carry over.
        juce::ModifierKeys::currentModifiers =
            juce::ModifierKeys(c.shift ? juce::ModifierKeys::shiftModifier : 0);
        resize({b}, c.handle, c.dx, c.dy);
        EXPECT_EQ(rect(b), c.after) << "grow " << c.grow << " handle " << c.handle;
        object_free(b);
    }
}

TEST_F(SizingTest, ANogrowBoxKeepsItsSizeInAGroupResize) {
    t_object *grows = box(10, 10, 40, 20, growboth);
    t_object *fixed = box(100, 10, 40, 20, nogrow);
    select({grows, fixed});
    pc->beginSizingSelection(4);
    // The offset takes the growing box from 40 by 20 to 60 by 30. The other is in the same gesture
    // but keeps both its place and its size.
    pc->sizeBoxes(20, 10);
    pc->endSizing();
    EXPECT_EQ(rect(grows), Rect(10, 10, 60, 30));
    EXPECT_EQ(rect(fixed), Rect(100, 10, 40, 20));
    EXPECT_EQ(topUndoName(), "sizeboxes");
}

// The box spans 100 to 200 across. Handle 7 dragged by 90 would leave a width of 10; the minimum
// makes it 30, and since the right edge stays at 200 the left stops at 170. Raising the width
// without correcting the left edge would push the right one out to 220.
TEST_F(SizingTest, AMinimumSizeStopsTheDraggedEdgeAndTheOppositeEdgeStays) {
    const struct {
        int handle;
        double dx, dy;
        Rect after;
    } cases[] = {
        {7, 90, 0, {170, 100, 30, 40}},  {3, -90, 0, {100, 100, 30, 40}},
        {1, 0, 35, {100, 120, 100, 20}}, {5, 0, -35, {100, 100, 100, 20}},
        {0, 90, 35, {170, 120, 30, 20}},
    };
    for (const auto &c : cases) {
        t_object *b = new_testbox(patcher, kMinBox, 100, 100, 100, 40);
        // A box without a grow flag keeps its height, so the cases that drag the top or bottom
        // need this flag.
        reinterpret_cast<t_jbox *>(b)->b_growboth = 1;
        resize({b}, c.handle, c.dx, c.dy);
        EXPECT_EQ(rect(b), c.after) << "handle " << c.handle;
        object_free(b);
    }
}

TEST_F(SizingTest, ShiftScalesTheFontOfABoxGrowingOnlyAcrossAndReleasingItRestoresIt) {
    t_object *b = new_testbox(patcher, kTextBox, 10, 10, 100, 20);
    object_attr_setfloat(b, S("fontsize"), 12);
    // Read back after the font size is set, so the check after the undo compares with the height
    // the box really had and not with the 20 asked for.
    const double height = rect(b).getHeight();
    t_atom atom;
    atom_setobj(&atom, b);
    pc->beginSizing(1, &atom, 4);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
    // The width goes from 100 to 200, so the font doubles from 12 to 24. The starting size is kept
    // as a property of the box component, which lets later steps scale from 12 and not from the
    // last result.
    pc->sizeBoxes(100, 0);
    EXPECT_EQ(object_attr_getfloat(b, S("fontsize")), 24);
    EXPECT_EQ(pc->getBoxComponent(b)->getProperties()["start_fontsize"], juce::var(12.0));
    juce::ModifierKeys::currentModifiers = {};
    pc->sizeBoxes(50, 0);
    EXPECT_EQ(object_attr_getfloat(b, S("fontsize")), 12);
    EXPECT_EQ(rect(b).getWidth(), 150);
    // Shift comes back within the same gesture and gives 24 again, not 48. One undo then takes
    // back the font and the rectangle together.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
    pc->sizeBoxes(100, 0);
    pc->endSizing();
    EXPECT_EQ(object_attr_getfloat(b, S("fontsize")), 24);
    undo();
    EXPECT_EQ(object_attr_getfloat(b, S("fontsize")), 12);
    EXPECT_EQ(rect(b), Rect(10, 10, 100, height));
}

TEST_F(SizingTest, AResizeIsOneUndoStepNamedForOneBoxAndTellsTheListeners) {
    t_object *b = box(10, 10, 100, 50, growboth);
    GestureLog log;
    pc->addListener(&log);
    t_atom atom;
    atom_setobj(&atom, b);
    pc->beginSizing(1, &atom, 4);
    EXPECT_TRUE(pc->isSizing());
    EXPECT_EQ(pc->getSizingHandle(), 4);
    // Offsets replace each other: 10, 10 followed by 30, 20 ends at 130 by 70, not at 140 by 90.
    pc->sizeBoxes(10, 10);
    pc->sizeBoxes(30, 20);
    pc->endSizing();
    // The log is a local variable, so it must come off the component before it goes out of scope.
    pc->removeListener(&log);
    EXPECT_EQ(log.heard,
              (std::vector<std::string>{"sizeStarted mouse", "sized", "sized", "sizeEnded"}));
    EXPECT_FALSE(pc->isSizing());
    EXPECT_EQ(pc->getSizingHandle(), 9);
    EXPECT_EQ(rect(b), Rect(10, 10, 130, 70));
    EXPECT_FALSE(pc->getBoxComponent(b)->getProperties().contains("start_x"));
    EXPECT_EQ(topUndoName(), "sizebox");
    undo();
    EXPECT_EQ(rect(b), Rect(10, 10, 100, 50));
}

TEST_F(SizingTest, InPresentationOnlyThePresentationRectangleChanges) {
    t_object *b = box(10, 10, 100, 50);
    presentationMode({b});
    resize({b}, 3, 30, 0);
    EXPECT_EQ(rect(b, "presentation_rect"), Rect(10, 10, 130, 50));
    EXPECT_EQ(rect(b), Rect(10, 10, 100, 50));
    undo();
    EXPECT_EQ(rect(b, "presentation_rect"), Rect(10, 10, 100, 50));
}

TEST_F(SizingTest, AMoveIsOneUndoStepAndCarriesTheBendsOfCordsBetweenMovedBoxes) {
    t_object *a = box(10, 10, 40, 20);
    t_object *b = box(100, 100, 40, 20);
    t_object *still = box(300, 10, 40, 20);
    t_object *between = new_cord(patcher, a, b);
    t_object *out = new_cord(patcher, a, still);
    // Bends in line with the outlet and inlet (9.5 in from the box's left), as the cords keep them.
    setMidpoints(between, {19.5, 60, 109.5, 60});
    setMidpoints(out, {19.5, 50, 309.5, 50});
    select({a, b});
    pc->beginMovingSelection(true);
    // The second offset replaces the first, so both boxes end 30 across and 20 down from their
    // start. The bends between them shift by the same amount: 19.5, 60 becomes 49.5, 80.
    pc->moveBoxes(10, 5);
    pc->moveBoxes(30, 20);
    pc->endMoving();
    EXPECT_EQ(rect(a), Rect(40, 30, 40, 20));
    EXPECT_EQ(rect(b), Rect(130, 120, 40, 20));
    EXPECT_EQ(midpoints(between), (std::vector<double>{49.5, 80, 139.5, 80}));
    // Only the y values are compared below. Box a has moved, and the cord keeps its first bend in
    // line with the outlet, so that x may change.
    const std::vector<double> outBends = midpoints(out);
    ASSERT_EQ(outBends.size(), 4u);
    EXPECT_EQ(outBends[1], 50) << "a cord to a box left behind keeps its bends";
    EXPECT_EQ(outBends[3], 50);
    EXPECT_EQ(topUndoName(), "Move boxes");
    undo();
    EXPECT_EQ(rect(a), Rect(10, 10, 40, 20));
    EXPECT_EQ(rect(b), Rect(100, 100, 40, 20));
    EXPECT_EQ(midpoints(between), (std::vector<double>{19.5, 60, 109.5, 60}));
}

TEST_F(SizingTest, AMoveAfterADuplicateCarriesBothRectangles) {
    for (bool duplicated : {false, true}) {
        t_object *b = box(10, 10, 40, 20);
        double shown[4] = {200, 150, 40, 20};
        object_attr_setdouble_array(b, S("presentation_rect"), 4, shown);
        select({b});
        // With the flag set, the offset 15, 9 also takes the presentation rectangle from 200, 150
        // to 215, 159; without it that rectangle stays. The flag is held by the component and not
        // by the box, so it is cleared again at the end of the turn.
        pc->setDuplicated(duplicated);
        pc->beginMovingSelection(true);
        pc->moveBoxes(5, 7);
        pc->moveBoxes(15, 9);
        pc->endMoving();
        EXPECT_EQ(rect(b), Rect(25, 19, 40, 20));
        EXPECT_EQ(rect(b, "presentation_rect"),
                  duplicated ? Rect(215, 159, 40, 20) : Rect(200, 150, 40, 20));
        pc->setDuplicated(false);
        object_free(b);
    }
}

TEST_F(SizingTest, AHandleIsEightUnitsAndNeverUnderTwoPixels) {
    // At zoom 0.25 eight units are exactly 2 pixels, the least allowed. At 0.2 they would be 1.6
    // pixels, so the size grows to 2 / 0.2 = 10 units.
    EXPECT_EQ(BoxSizingComponent::handleSize(1.0), 8.0);
    EXPECT_EQ(BoxSizingComponent::handleSize(0.25), 8.0);
    EXPECT_DOUBLE_EQ(BoxSizingComponent::handleSize(0.2), 10.0);
    t_object *b = box(100, 100, 100, 50, growboth);
    for (double zoom : {1.0, 0.2}) {
        pc->setZoom(zoom);
        BoxComponent &c = *pc->getBoxComponent(b);
        // The grow box sits inside the bottom-right corner, off the border of 1.
        const Rect square = BoxSizingComponent::handleSquare(c, 4);
        const double s = zoom == 1.0 ? 8 : 10;
        EXPECT_DOUBLE_EQ(square.getWidth(), s);
        // At zoom 1 the square starts at 195.5, 140 and at zoom 0.2 at 194.5, 138. Across, it is
        // centred half a unit inside the right edge; down, the whole square lies above the bottom
        // border.
        EXPECT_DOUBLE_EQ(square.getX(), 100 + 100 - 0.5 - s / 2);
        EXPECT_DOUBLE_EQ(square.getY(), 100 + 50 - s - 1 - 1);
    }
}

// The overlays of one editing mode do not outlive it, nor the box they belong to.
TEST_F(SizingTest, AModeChangeRemovesTheFrameAndTheGrowBoxAndAFreedBoxItsGrowBox) {
    t_object *a = box(100, 100, 40, 20, growboth);
    t_object *b = box(200, 100, 40, 20, growboth);
    // The 3-pixel margin plus a point in the grow box's square, which in a box of 40 by 20 covers
    // 35.5 to 43.5 across and 10 to 18 down.
    const juce::Point<int> onSquare(3 + 37, 3 + 14);
    select({a, b});
    pc->toggleScaling();
    pc->updateGrowBox(*pc->getBoxComponent(a), onSquare, 1, {});
    ASSERT_NE(pc->getScalingComponent(), nullptr);
    ASSERT_NE(pc->getSizingComponent(), nullptr);
    set_locked(view, true);
    EXPECT_EQ(pc->getScalingComponent(), nullptr);
    EXPECT_EQ(pc->getSizingComponent(), nullptr);
    set_locked(view, false);

    // The lock took the first grow box away, so a new one is made, this time for b. Freeing a must
    // then leave it alone, and freeing b must remove it.
    pc->updateGrowBox(*pc->getBoxComponent(b), onSquare, 1, {});
    ASSERT_NE(pc->getSizingComponent(), nullptr);
    object_free(a); // another box's grow box stays
    EXPECT_NE(pc->getSizingComponent(), nullptr);
    object_free(b);
    EXPECT_EQ(pc->getSizingComponent(), nullptr);
}

TEST_F(SizingTest, TheGrowBoxShowsOnlyOverItsSquareWithoutModifiersAndGoesWhenLeft) {
    t_object *b = box(100, 100, 100, 50, growboth);
    BoxComponent &c = *pc->getBoxComponent(b);
    // Box component coordinates: the box rectangle starts 3 pixels in.
    const juce::Point<int> onSquare(3 + 97, 3 + 44), offSquare(3 + 50, 3 + 20);
    const struct {
        juce::Point<int> at;
        int hitKind;
        juce::ModifierKeys mods;
        bool shown;
    } cases[] = {
        {onSquare, 1, {}, true},
        {offSquare, 1, {}, false},
        {onSquare, 3, {}, false},
        {onSquare, 1, juce::ModifierKeys::altModifier, false},
        {onSquare, 1, juce::ModifierKeys::shiftModifier, false},
    };
    // One component goes through the cases in order. The first shows the grow box and the second
    // must take it away again, so the update is tested for removing as well as for adding.
    for (const auto &k : cases) {
        pc->updateGrowBox(c, k.at, k.hitKind, k.mods);
        EXPECT_EQ(pc->getSizingComponent() != nullptr, k.shown)
            << k.at.x << " " << k.hitKind << " " << k.mods.getRawFlags();
    }
    pc->updateGrowBox(c, onSquare, 1, {});
    BoxSizingComponent *grow = pc->getSizingComponent();
    ASSERT_NE(grow, nullptr);
    EXPECT_EQ(grow->getKind(), 4);
    juce::Component *layer = c.getParentComponent();
    // The grow box is a sibling of its box, one step above it in the same layer, and not its
    // child.
    EXPECT_EQ(layer->getIndexOfChildComponent(grow), layer->getIndexOfChildComponent(&c) + 1);
    grow->mouseEnter(event_at(*grow, {1, 1}));
    EXPECT_TRUE(clues().empty()) << "no clue without layout bubbles";
    preferences_setlong("layoutbubbles", 1);
    grow->mouseEnter(event_at(*grow, {1, 1}));
    EXPECT_EQ(lastClue(), "entry growbox jpatcher");
    // The exit takes the grow box away, so the grow pointer is not used after this line.
    grow->mouseExit(event_at(*grow, {1, 1}));
    EXPECT_EQ(pc->getSizingComponent(), nullptr);
    EXPECT_EQ(lastClue(), "||-1");
}

TEST_F(SizingTest, AWidthOnlyBoxGetsARightEdgeGrowBoxAndPresentationNone) {
    t_object *b = box(100, 100, 100, 50);
    BoxComponent &c = *pc->getBoxComponent(b);
    pc->updateGrowBox(c, {3 + 97, 3 + 44}, 1, {});
    ASSERT_NE(pc->getSizingComponent(), nullptr);
    EXPECT_EQ(pc->getSizingComponent()->getKind(), 3);
    presentationMode({b});
    // The same point gave a grow box a moment ago, but the view now shows the presentation. The
    // call has to remove the one already there, not just refrain from making another.
    pc->updateGrowBox(c, {3 + 97, 3 + 44}, 1, {});
    EXPECT_EQ(pc->getSizingComponent(), nullptr);
}

TEST_F(SizingTest, PresentationHandlesComeInTheirOrderEnabledByTheGrowFlagsAndStay) {
    const struct {
        Grow grow;
        std::vector<bool> enabled; // kinds 3, 7, 1, 5, 0, 2, 4, 6
    } cases[] = {
        {plain, {true, true, false, false, false, false, false, false}},
        {growy, {false, false, false, false, true, true, true, true}},
        {growboth, {true, true, true, true, true, true, true, true}},
        {nogrow, {false, false, false, false, false, false, false, false}},
    };
    for (const auto &k : cases) {
        t_object *b = box(100, 100, 100, 50, k.grow);
        presentationMode({b});
        BoxComponent &c = *pc->getBoxComponent(b);
        select({b});
        // All eight handles exist even for a nogrow box; the grow flags decide which are active. A
        // plain box has its left and right sides active, a growy box its four corners.
        pc->updatePresentationHandles(c);
        std::vector<BoxSizingComponent *> handles = pc->getPresentationHandles(c);
        ASSERT_EQ(handles.size(), 8u);
        std::vector<int> kinds;
        std::vector<bool> enabled;
        for (BoxSizingComponent *h : handles) {
            kinds.push_back(h->getKind());
            enabled.push_back(h->isActive());
            EXPECT_EQ(h->getParentComponent(), &pc->getLayer(PatcherComponent::Layer::overlay));
        }
        // The place in the list is not the handle number: index 0 is handle 3 and index 2 is
        // handle 1. Later tests pick handles by these indices, so a new order would change what
        // they check.
        EXPECT_EQ(kinds, (std::vector<int>{3, 7, 1, 5, 0, 2, 4, 6}));
        EXPECT_EQ(enabled, k.enabled) << "grow " << k.grow;
        // Unlike the grow box shown on hover, a presentation handle stays when the mouse leaves.
        // The handles go once the box is deselected and they are updated.
        handles.front()->mouseExit(event_at(*handles.front(), {1, 1}));
        EXPECT_EQ(pc->getPresentationHandles(c).size(), 8u);
        pc->getBoxSelection().deselectAll();
        pc->updatePresentationHandles(c);
        EXPECT_TRUE(pc->getPresentationHandles(c).empty());
        object_attr_setlong(view, S("presentation"), 0);
        object_free(b);
    }
}

TEST_F(SizingTest, AHandleIsFilledWhiteAndOutlinedBlackOrGreyWhenInactive) {
    t_object *b = box(100, 100, 100, 50);
    presentationMode({b});
    BoxComponent &c = *pc->getBoxComponent(b);
    select({b});
    pc->updatePresentationHandles(c);
    pc->setZoom(2); // the outline, one unit wide half a unit in, covers pixels 1 and 2 whole
    BoxSizingComponent *active = pc->getPresentationHandles(c)[0];
    BoxSizingComponent *inactive = pc->getPresentationHandles(c)[2];
    // Eight units at zoom 2 make 16 pixels, which also shows that handles made before the zoom
    // change follow it.
    ASSERT_EQ(active->getWidth(), 16);
    const juce::Colour fill = pixel(*active, 8, 8);
    // The OR fills in the alpha so that this line checks for white alone. The alpha itself, 0.35
    // of 255 rounded to 89, is checked on the next line.
    EXPECT_EQ(fill.getARGB() | 0xFF000000u, 0xFFFFFFFFu);
    EXPECT_EQ(fill.getAlpha(), juce::roundToInt(0.35 * 255));
    EXPECT_EQ(pixel(*active, 2, 8), juce::Colours::black);
    EXPECT_EQ(pixel(*inactive, 2, 8), juce::Colour(211, 211, 211));
}

TEST_F(SizingTest, PresentationHandlesSitOnTheEdgesAndCornersOfTheBox) {
    t_object *b = box(100, 100, 100, 50, growboth);
    presentationMode({b});
    BoxComponent &c = *pc->getBoxComponent(b);
    // With a border of 1 the squares centre half a unit inside the rectangle's edges.
    const struct {
        // The box spans 100 to 200 across and 100 to 150 down. Handle 4 is centred at y 149.5
        // here, while in the patching view the same kind is centred at 144, since the grow box
        // there stays above the bottom border.
        int kind;
        double x, y;
    } cases[] = {{0, 100.5, 100.5}, {1, 150, 100.5}, {2, 199.5, 100.5}, {3, 199.5, 125},
                 {4, 199.5, 149.5}, {5, 150, 149.5}, {6, 100.5, 149.5}, {7, 100.5, 125}};
    for (const auto &k : cases)
        EXPECT_EQ(BoxSizingComponent::handleSquare(c, k.kind).getCentre(),
                  juce::Point<double>(k.x, k.y))
            << k.kind;
}

class ScalingTest : public SizingTest {
  protected:
    // The selection must come before toggleScaling, because the frame is made for the boxes
    // selected then. One of the pair grows and the other does not, so a single drag shows both
    // behaviours.
    void SetUp() override {
        SizingTest::SetUp();
        grows = box(100, 100, 20, 20, growboth);
        fixed = box(200, 100, 20, 20, nogrow);
        select({grows, fixed});
        pc->toggleScaling();
    }
    // Points of the frame in its own pixels at zoom 1: the span (100, 100, 120, 20) lies 6 in.
    static constexpr juce::Point<int> kBottomRight{6 + 120, 6 + 20};
    static constexpr juce::Point<int> kRight{6 + 120, 6 + 10};
    static constexpr juce::Point<int> kInside{6 + 60, 6 + 10};

    t_object *grows = nullptr;
    t_object *fixed = nullptr;
};

TEST_F(ScalingTest, TheFrameSurroundsTheSelectionAndFindsItsRegions) {
    BoxScalingComponent *frame = pc->getScalingComponent();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getParentComponent(), &pc->getLayer(PatcherComponent::Layer::overlay));
    EXPECT_EQ(frame->getRect(), Rect(100, 100, 120, 20));
    // The span of 120 plus a margin of 6 on both sides.
    EXPECT_EQ(frame->getWidth(), 132);
    const struct {
        juce::Point<int> at;
        // Regions 0 to 7 match the handle numbers, 8 is the inside and -1 a miss. A handle reaches
        // from 4 pixels before its point up to, but not including, 4 after it. Around the corner
        // at 6, 6 that is 2 to 9, so 9, 9 is still handle 0 and 10, 10 is inside.
        int region;
    } cases[] = {
        {{2, 2}, 0},    {{9, 9}, 0},    {{10, 10}, 8},   {{66, 2}, 1},   {{122, 2}, 2},
        {{129, 16}, 3}, {{126, 26}, 4}, {{66, 29}, 5},   {{2, 29}, 6},   {{2, 16}, 7},
        {{66, 16}, 8},  {{1, 1}, -1},   {{130, 16}, -1}, {{66, 30}, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(frame->regionAt(c.at.x, c.at.y), c.region) << c.at.x << "," << c.at.y;
    pc->toggleScaling();
    EXPECT_EQ(pc->getScalingComponent(), nullptr);
}

TEST_F(ScalingTest, DoublingTheFrameSpreadsTheBoxesAndScalesOnlyThoseThatGrow) {
    // The span goes from 120 by 20 to 240 by 40, a factor of 2 both ways. The fixed box lay 100
    // from the left of the span and now lies 200 from it, at x 300.
    dragFrame(kBottomRight, {120, 20});
    EXPECT_EQ(rect(grows), Rect(100, 100, 40, 40));
    EXPECT_EQ(rect(fixed), Rect(300, 100, 20, 20));
    EXPECT_EQ(topUndoName(), "Scale boxes");
    // The clue reports the span that results, not the factor of the drag. The fixed box keeps its
    // width and ends at 320, so the width is 220 / 120 = 183.3%.
    EXPECT_EQ(lastShownClue(), "Scale Objects|width=183.3% height=200.0%|0");
    EXPECT_EQ(lastClue(), "||-1") << "the end of the gesture empties the clue window";
    undo();
    EXPECT_EQ(rect(grows), Rect(100, 100, 20, 20));
    EXPECT_EQ(rect(fixed), Rect(200, 100, 20, 20));
}

TEST_F(ScalingTest, CtrlScalesOnlyTheSpacing) {
    dragFrame(kBottomRight, {120, 20}, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ(rect(grows), Rect(100, 100, 20, 20));
    EXPECT_EQ(rect(fixed), Rect(300, 100, 20, 20));
    // The first 21 characters are the headline and its bar, so the measures after them are left
    // open.
    EXPECT_EQ(lastShownClue().substr(0, 21), "Scale Object Spacing|");
}

TEST_F(ScalingTest, AGrowyBoxBecomesSquareAndAPlainOneKeepsItsProportion) {
    // With a frame already there, toggleScaling would just remove it. The one from SetUp is
    // deleted first, so that the toggle below makes a new frame for the new boxes.
    pc->deleteScalingComponent();
    t_object *square = box(100, 100, 20, 10, growy);
    t_object *wide = box(200, 100, 20, 10);
    select({square, wide});
    pc->toggleScaling();
    dragFrame({6 + 120, 6 + 5}, {120, 0});
    // The drag changes the width alone, by a factor of 2. The growy box of 20 by 10 takes 40 for
    // both sides, while the plain one lets its height follow its width and becomes 40 by 20.
    EXPECT_EQ(rect(square), Rect(100, 100, 40, 40));
    EXPECT_EQ(rect(wide), Rect(300, 100, 40, 20));
}

TEST_F(ScalingTest, DraggingInsideMovesTheBoxesAndShowsTheOffsets) {
    // A drag that starts in region 8 moves instead of scaling, so the nogrow box goes along too.
    // The undo step is still named for scaling.
    dragFrame(kInside, {30, 15});
    EXPECT_EQ(rect(grows), Rect(130, 115, 20, 20));
    EXPECT_EQ(rect(fixed), Rect(230, 115, 20, 20));
    EXPECT_EQ(lastShownClue(), "Move Objects|\u0394x=30 \u0394y=15|0");
    EXPECT_EQ(pc->getScalingComponent()->getRect(), Rect(130, 115, 120, 20));
    EXPECT_EQ(topUndoName(), "Scale boxes");
}

TEST_F(ScalingTest, WithLayoutBubblesTheMeasureGoesToABubbleThatGoesOnRelease) {
    ASSERT_EQ(preferences_setlong("layoutbubbles", 1), 0);
    BoxScalingComponent &frame = *pc->getScalingComponent();
    const juce::ModifierKeys ctrl(juce::ModifierKeys::ctrlModifier);
    frame.mouseDown(event_at(frame, kRight, ctrl));
    frame.mouseDrag(drag_event(frame, kRight + juce::Point<int>(60, 0), kRight, ctrl));
    EXPECT_NE(frame.getLayoutBubble(), nullptr);
    // The right edge goes from 120 to 180, a factor of 1.5. The second box moves to 250 and ends
    // at 270, so the measure is 170 / 120 = 141.7%.
    EXPECT_EQ(frame.getMeasureText(), "scale spacing: width=141.7% height=100.0%");
    frame.mouseUp(drag_event(frame, kRight + juce::Point<int>(60, 0), kRight, ctrl));
    EXPECT_EQ(frame.getLayoutBubble(), nullptr);
    // A second gesture on the same frame, which is wider now, so the point is still inside it and
    // the drag moves the boxes.
    frame.mouseDown(event_at(frame, kInside));
    frame.mouseDrag(drag_event(frame, kInside + juce::Point<int>(7, -4), kInside, {}));
    EXPECT_EQ(frame.getMeasureText(), "move: \u0394x=7 \u0394y=-4");
    frame.mouseUp(drag_event(frame, kInside + juce::Point<int>(7, -4), kInside, {}));
}

TEST_F(ScalingTest, TheBendsOfACordBetweenTheBoxesScaleAndUndoRestoresThem) {
    t_object *cord = new_cord(patcher, grows, fixed);
    // The end bends stay in line with the outlet and inlet, 9.5 in from the boxes' left.
    setMidpoints(cord, {109.5, 130, 209.5, 130});
    pc->toggleScaling(); // the frame takes the cords between its boxes when made
    pc->toggleScaling();
    // The span takes in the cord's bends too; its bottom-right corner doubles it.
    const Rect span = pc->getScalingComponent()->getRect();
    const juce::Point<int> size(static_cast<int>(span.getWidth()),
                                static_cast<int>(span.getHeight()));
    dragFrame(juce::Point<int>(6, 6) + size, size);
    // Heights are worked out from the top of the span, the edge that stays put, because the bends
    // may have stretched the span beyond the boxes.
    const auto doubled = [&span](double y) { return (y - span.getY()) * 2 + span.getY(); };
    EXPECT_EQ(rect(grows), Rect(100, doubled(100), 40, 40));
    // The x values follow the boxes and not the factor. 109.5 would scale to 119, but it stays 9.5
    // in from the box at 100, and the other goes to 309.5 with its box at 300.
    EXPECT_EQ(midpoints(cord), (std::vector<double>{109.5, doubled(130), 309.5, doubled(130)}));
    undo();
    EXPECT_EQ(midpoints(cord), (std::vector<double>{109.5, 130, 209.5, 130}));
    EXPECT_EQ(rect(fixed), Rect(200, 100, 20, 20));
}

// These go through the patcher component's box press and drag (pointer editing).
TEST_F(SizingTest, AnActiveHandleResizesAndAnInactiveOneActsAsTheBody) {
    t_object *b = box(100, 100, 100, 50);
    presentationMode({b});
    BoxComponent &c = *pc->getBoxComponent(b);
    select({b});
    pc->updatePresentationHandles(c);
    const auto drag = [](BoxSizingComponent &h, juce::Point<int> by) {
        h.mouseDown(event_at(h, {1, 1}));
        h.mouseDrag(drag_event(h, juce::Point<int>(1, 1) + by, {1, 1}, {}));
        h.mouseUp(drag_event(h, juce::Point<int>(1, 1) + by, {1, 1}, {}));
    };
    BoxSizingComponent *right = pc->getPresentationHandles(c)[0];
    ASSERT_TRUE(right->isActive());
    drag(*right, {30, 0});
    EXPECT_EQ(rect(b, "presentation_rect"), Rect(100, 100, 130, 50));
    EXPECT_EQ(topUndoName(), "sizebox");
    BoxSizingComponent *top = pc->getPresentationHandles(c)[2];
    ASSERT_FALSE(top->isActive());
    // A plain box has no active top handle, so this drag moves it from 100, 100 to 110, 120. It
    // keeps the width of 130 from the first drag, and the undo step is named for a move.
    drag(*top, {10, 20});
    EXPECT_EQ(rect(b, "presentation_rect"), Rect(110, 120, 130, 50));
    EXPECT_EQ(topUndoName(), "Move box");
}

} // namespace
