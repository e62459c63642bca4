// key editing tests: keys given to a patcher component as key press records, and the edit
// commands, checked on the patcher, its undo history and the key broadcasts they send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/textfield.h"
#include "patcherview/canvas/textfieldcomponent.h"
#include "patcherview/patchercontentcomponent.h"
#include "patcherview/selectedcomponentset.h"
#include "runtime/host/nativecall.h"
#include "tests/patcherview/canvas_test_support.h"
#include "vek.h"

using namespace canvastest;

namespace {

using Key = juce::KeyPress;

t_symbol *S(const char *s) {
    return gensym(s);
}

// Key broadcasts as "down <character>" and "up <character>".
std::vector<std::string> &broadcasts() {
    static std::vector<std::string> log;
    return log;
}

// The code is written as a single character, so the logs stay readable only for plain character
// keys such as the letters used here.
t_atom_long heard(bool up, t_atom_long c) {
    broadcasts().push_back(std::string(up ? "up " : "down ") + static_cast<char>(c));
    return 1;
}

// The application's single-key commands: "N" places by "kedtest_place"; every lookup is kept.
std::vector<std::string> &lookups() {
    static std::vector<std::string> log;
    return log;
}

// The key name is the second argument, and the answer goes out through rv rather than the return
// value, which is null either way. An rv left alone therefore means that no command is bound to
// the key. Names are matched with their case: "n" is logged but finds nothing, "N" finds the
// command.
void *app_lookupcommand(t_object *, t_symbol *, t_atom_long argc, t_atom *argv, t_atom *rv) {
    if (argc < 2) return nullptr;
    const std::string key = atom_getsym(argv + 1)->s_name;
    lookups().push_back(key);
    if (key != "N") return nullptr;
    t_atom command[4];
    atom_setlong(command, 1);
    atom_setlong(command + 1, 0);
    atom_setsym(command + 2, S("kedtest_place"));
    atom_setsym(command + 3, S("toggle"));
    // Made on the first match and handed out again for each later one, so the array must outlive
    // the call and is not freed here.
    static t_atomarray *stored = atomarray_new(4, command);
    atom_setobj(rv, stored);
    return nullptr;
}

// What the view was asked to place: "<count> <argument> <x> <y>".
std::vector<std::string> &placed() {
    static std::vector<std::string> log;
    return log;
}

// Only a message of exactly four atoms is logged, and the coordinates are cut to whole numbers. A
// message of another length leaves the log as it was, which a test sees as a missing placement.
void *view_place(t_object *, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (argc == 4)
        placed().push_back(std::to_string(atom_getlong(argv)) + " " +
                           atom_getsym(argv + 1)->s_name + " " +
                           std::to_string(static_cast<int>(atom_getfloat(argv + 2))) + " " +
                           std::to_string(static_cast<int>(atom_getfloat(argv + 3))));
    return nullptr;
}

// The static initialiser runs once per process, so the class is registered and the view class
// extended a single time however many tests ask for the object. A test puts the result in the
// s_thing of the symbol "vek"; TearDown restores the former value.
t_object *stand_in_app() {
    static t_object *app = [] {
        t_class *c = class_new("kedtest_app", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(c, as_method(app_lookupcommand), "lookupcommand", ATOM_LISTRESULT, 0);
        class_register(S("nobox"), c);
        // This extends the patcher view class itself, not one view, so the extra message stays in
        // place for later tests of the same process.
        class_addmethod(class_findbyname(S("nobox"), S("patcherview")), as_method(view_place),
                        "kedtest_place", ATOM_LISTARGS, 0);
        return static_cast<t_object *>(object_alloc(c));
    }();
    return app;
}

// A key delegate that takes "d" and keeps the modifier bits of every key and key-up it gets.
std::vector<std::string> &delegated() {
    static std::vector<std::string> log;
    return log;
}

// The result is a number carried in a pointer: 1 for "d" and 0 for the rest. The delegate test
// expects it to come back as the result of the key press, true for "d" and false for "e".
void *delegate_key(t_object *, t_object *, t_atom_long code, t_atom_long mods, t_atom_long) {
    delegated().push_back("key " + std::to_string(code) + " " + std::to_string(mods));
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(code == 'd' ? 1 : 0));
}

void *delegate_keyup(t_object *, t_object *, t_atom_long code, t_atom_long mods, t_atom_long) {
    delegated().push_back("keyup " + std::to_string(code) + " " + std::to_string(mods));
    return nullptr;
}

// The class is made once and used through its pointer, so it needs no registration. Each call
// allocates a new object, which the caller must free.
t_object *new_delegate() {
    static t_class *c = [] {
        t_class *k = class_new("kedtest_delegate", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, as_method(delegate_key), "key", ATOM_CCALL, 0);
        class_addmethod(k, as_method(delegate_keyup), "keyup", ATOM_CCALL, 0);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

// The patcher, its view, the component pc, the boxes a and b and the cord between them come from
// TwoBoxesView. As a base class it is built before SetUp and destroyed after TearDown, so both may
// use pc.
class KeyEditingTest : public ::testing::Test, protected TwoBoxesView {
  protected:
    void SetUp() override {
        // The logs are statics shared by the tests and must start empty. The delegate's log is not
        // among these; the test that uses it clears it.
        broadcasts().clear();
        lookups().clear();
        placed().clear();
        kept = patchercomponent_keyhooks();
        patchercomponent_keyhooks().keydown = [](t_atom_long c, t_atom_long, t_atom_long,
                                                 t_atom_long) { return heard(false, c); };
        patchercomponent_keyhooks().keyup = [](t_atom_long c, t_atom_long, t_atom_long,
                                               t_atom_long) { return heard(true, c); };
        keptApp = S("vek")->s_thing;
    }
    void TearDown() override {
        // Several tests end with a key still held. Its release is sent while the recording hooks
        // are installed, so it lands in the test's log and not in the hooks restored below.
        pc->keyStateChanged(false);
        S("vek")->s_thing = keptApp;
        patchercomponent_keyhooks() = kept;
    }
    // Hands the record straight to the component, without a window or keyboard focus. The
    // autoRepeat flag is what tells a held key's repeat from a second press of the same key.
    bool press(const Key &key, bool autoRepeat = false) {
        return pc->keyPressed(PatcherComponent::KeyRecord{key, autoRepeat, key.getKeyCode()});
    }
    juce::Point<double> position(t_object *box) {
        double r[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(box, S("patching_rect"), 4, r);
        return {r[0], r[1]};
    }
    t_object *controller() { return object_attr_getobj(patcher, S("controller")); }
    std::string topUndoName() { return top_undo_name(patcher); }
    void undo() { undo_last(patcher); }
    // Follows a chain of attributes: the first name is read from the patcher, the next one from
    // each item until it gives null. "firstobject" with "nextobject" counts boxes, "firstline"
    // with "nextline" counts cords.
    size_t count(const char *first, const char *next) {
        size_t n = 0;
        for (t_object *o = object_attr_getobj(patcher, S(first)); o;
             o = object_attr_getobj(o, S(next)))
            ++n;
        return n;
    }

    PatcherKeyHooks kept{};
    t_object *keptApp = nullptr;
};

TEST_F(KeyEditingTest, ArrowsNudgeByOneOrByTheGridAsShiftAndGridSnapDisagree) {
    // The step is the grid size when exactly one of grid snap and shift is on, and 1 when both or
    // neither are; shift thus reverses the setting.
    const struct {
        bool gridsnap, shift;
        double step;
    } cases[] = {{false, false, 1}, {false, true, 10}, {true, false, 10}, {true, true, 1}};
    // A grid of 10 in both directions keeps a grid step apart from a single unit and lets one
    // number serve for x and y.
    double grid[2] = {10, 10};
    object_attr_setdouble_array(patcher, S("gridsize"), 2, grid);
    select({a});
    for (const auto &c : cases) {
        object_attr_setlong(view, S("gridsnap"), c.gridsnap ? 1 : 0);
        const juce::ModifierKeys mods(c.shift ? juce::ModifierKeys::shiftModifier : 0);
        const juce::Point<double> before = position(a);
        EXPECT_TRUE(press(Key(Key::rightKey, mods, 0)));
        EXPECT_TRUE(press(Key(Key::upKey, mods, 0)));
        // The y axis points down, so the up key subtracts. In the second row, (10, 10) becomes
        // (20, 0).
        EXPECT_EQ(position(a), before + juce::Point<double>(c.step, -c.step))
            << c.gridsnap << c.shift;
        EXPECT_EQ(topUndoName(), "Move box");
        undo();
        // The first undo takes back only the up key, which leaves the move to the right; the
        // second returns the box to its start for the next row.
        EXPECT_EQ(position(a), before + juce::Point<double>(c.step, 0)) << "one step per key";
        undo();
    }
    EXPECT_EQ(position(a), juce::Point<double>(10, 10));
}

TEST_F(KeyEditingTest, DeleteRemovesCordsAloneUnlabelledAndBoxesWithCordsAsOneStep) {
    // A cord deleted alone must not carry the undo name "delete", while the deletion with a box
    // further down must.
    select({cord});
    EXPECT_TRUE(press(Key(Key::deleteKey)));
    EXPECT_EQ(count("firstline", "nextline"), 0u);
    EXPECT_NE(topUndoName(), "delete");
    undo();
    ASSERT_EQ(count("firstline", "nextline"), 1u);

    // The cord is read from the patcher again, since the one that undo brings back need not be the
    // object the fixture's pointer names.
    t_object *restored = object_attr_getobj(patcher, S("firstline"));
    select({a, restored});
    EXPECT_TRUE(press(Key(Key::backspaceKey)));
    EXPECT_EQ(count("firstobject", "nextobject"), 1u);
    EXPECT_EQ(count("firstline", "nextline"), 0u);
    EXPECT_EQ(topUndoName(), "delete");
    // A single undo has to bring back both the box and its cord, which shows that they went as one
    // step.
    undo();
    EXPECT_EQ(count("firstobject", "nextobject"), 2u);
    EXPECT_EQ(count("firstline", "nextline"), 1u);
}

TEST_F(KeyEditingTest, AHeldKeyIsBroadcastDownOnceAndUpOnce) {
    set_locked(view, true);
    press(Key('a', 0, 'a'));
    // Auto-repeats of a held key add nothing to the log. The release is sent once, and a second
    // key state change finds no key left to release.
    press(Key('a', 0, 'a'), true);
    press(Key('a', 0, 'a'), true);
    EXPECT_EQ(broadcasts(), std::vector<std::string>{"down a"});
    pc->keyStateChanged(false);
    EXPECT_EQ(broadcasts(), (std::vector<std::string>{"down a", "up a"}));
    pc->keyStateChanged(false);
    EXPECT_EQ(broadcasts().size(), 2u);
}

// The delegate gets the auto-repeat of "d" as well, marked by 512 in the modifiers, though the
// broadcast leaves it out. Codes 100 and 101 are "d" and "e". Releases come in the reverse order
// of the presses, "e" before "d", for the delegate and the broadcast alike.
TEST_F(KeyEditingTest, TheKeyDelegateDecidesWhatTheCanvasLeavesAndHearsEachRelease) {
    delegated().clear();
    t_object *delegate = new_delegate();
    object_attr_setobj(view, S("keydelegate"), delegate);
    set_locked(view, true);
    EXPECT_TRUE(press(Key('d', 0, 'd')));
    EXPECT_TRUE(press(Key('d', 0, 'd'), true));
    EXPECT_FALSE(press(Key('e', 0, 'e')));
    pc->keyStateChanged(false);
    EXPECT_EQ(delegated(), (std::vector<std::string>{"key 100 0", "key 100 512", "key 101 0",
                                                     "keyup 101 0", "keyup 100 0"}));
    EXPECT_EQ(broadcasts(), (std::vector<std::string>{"down d", "down e", "up e", "up d"}));
    // The view must let go of the delegate before it is freed, or it would keep a pointer to a
    // dead object.
    object_attr_setobj(view, S("keydelegate"), nullptr);
    object_free(delegate);
}

TEST_F(KeyEditingTest, CopyAndPasteMakeASelectedCopyAndCutRemovesInOneStep) {
    select({a});
    pc->copy(false);
    pc->paste(false);
    EXPECT_EQ(count("firstobject", "nextobject"), 3u);
    ASSERT_EQ(pc->getBoxSelection().getNumSelected(), 1);
    // After the paste the selection holds the copy, not the box it was made from: two boxes plus
    // one copy give the three counted above.
    EXPECT_NE(pc->getBoxSelection().getSelectedItem(0)->getObject(), a);
    select({a, b});
    // Cutting a and b leaves only the pasted copy, and the cord goes with its ends. One undo
    // brings all of them back.
    pc->cut();
    EXPECT_EQ(count("firstobject", "nextobject"), 1u);
    EXPECT_EQ(count("firstline", "nextline"), 0u);
    undo();
    EXPECT_EQ(count("firstobject", "nextobject"), 3u);
    EXPECT_EQ(count("firstline", "nextline"), 1u);
}

// The inner component sits inside the outer one's content, as a patcher shown in a box would. A
// key given to the inner one alone is not broadcast; the same key given to the outer one is, once.
TEST_F(KeyEditingTest, APatcherInsideABoxLeavesTheBroadcastToTheOuterOne) {
    t_object *innerPatcher = new_patcher();
    PatcherComponent &inner = patchercomponent(new_view(innerPatcher));
    pc->getContent().addAndMakeVisible(inner);
    inner.keyPressed(PatcherComponent::KeyRecord{Key('z', 0, 'z'), false, 'z'});
    EXPECT_TRUE(broadcasts().empty());
    press(Key('z', 0, 'z'));
    EXPECT_EQ(broadcasts(), std::vector<std::string>{"down z"});
    // The inner component is taken off the outer content before the patcher behind it is freed.
    pc->getContent().removeChildComponent(&inner);
    object_free(innerPatcher);
}

// Here the key takes the real route through a window peer. The focus is on the content, a child of
// pc, so the key climbs from there to pc and could be handled at more than one stop; the log must
// still show it once.
TEST_F(KeyEditingTest, AKeyFromTheWindowIsBroadcastOnceOnItsWayUpTheComponents) {
    set_locked(view, true);
    pc->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    pc->setVisible(true);
    pc->getContent().grabKeyboardFocus();
    juce::ComponentPeer *peer = pc->getPeer();
    ASSERT_NE(peer, nullptr);
    peer->handleKeyPress(Key('z', 0, 'z'));
    EXPECT_EQ(broadcasts(), std::vector<std::string>{"down z"});
    peer->handleKeyUpOrDown(false);
    EXPECT_EQ(broadcasts(), (std::vector<std::string>{"down z", "up z"}));
    // The peer was made for this test only, so the component leaves the desktop before the fixture
    // goes.
    pc->removeFromDesktop();
}

// The second press is not marked as auto-repeat, so "b" must have been released unnoticed. The
// missing "up b" is sent before the new "down b", which keeps the broadcasts in pairs.
TEST_F(KeyEditingTest, APressOfAKeyStillHeldSendsItsMissedReleaseFirst) {
    press(Key('b', 0, 'b'));
    press(Key('b', 0, 'b'));
    EXPECT_EQ(broadcasts(), (std::vector<std::string>{"down b", "up b", "down b"}));
}

// The first press looks up "n", gets no answer and tries "N", which places the object. The two
// auto-repeats are turned down without a lookup, so the log stays at two names and one placement.
TEST_F(KeyEditingTest, ASingleKeyCommandPlacesOneObjectUnderAutoRepeat) {
    S("vek")->s_thing = stand_in_app();
    EXPECT_TRUE(press(Key('n', 0, 'n')));
    EXPECT_FALSE(press(Key('n', 0, 'n'), true));
    EXPECT_FALSE(press(Key('n', 0, 'n'), true));
    EXPECT_EQ(lookups(), (std::vector<std::string>{"n", "N"}));
    ASSERT_EQ(placed().size(), 1u);
    // rfind from position 0 tests for a prefix: the count and the argument are checked, while the
    // coordinates are left open.
    EXPECT_EQ(placed()[0].rfind("1 toggle ", 0), 0u) << placed()[0];
    EXPECT_FALSE(press(Key('q', 0, 'q')));
    EXPECT_EQ(placed().size(), 1u);
}

TEST_F(KeyEditingTest, TypingALetterEditsTheOneSelectedBoxStartingWithIt) {
    // The preference is set explicitly, so the test does not depend on the value stored on the
    // machine.
    ASSERT_EQ(preferences_setlong("autoboxedit_patching", 1), VEK_ERR_NONE);
    t_object *box = new_textbox(patcher);
    ASSERT_NE(box, nullptr);
    select({box});
    EXPECT_TRUE(press(Key('x', 0, 'x')));
    auto *text =
        dynamic_cast<TextfieldComponent *>(pc->getBoxComponent(box)->getTextfieldComponent());
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(text->isEditing());
    // The letter that opens the box is also its first text, and the box leaves the selection once
    // it is being edited.
    EXPECT_EQ(text->getEditor()->getText(), "x");
    EXPECT_EQ(pc->getBoxSelection().getNumSelected(), 0);
    text->endTextEditing();
}

TEST_F(KeyEditingTest, TheReferenceOfTheBoxBeingEditedIsTheClassItsTextNames) {
    // A static can be used in the lambda without a capture, as the hook needs. It keeps its value
    // when the test is repeated, hence the clearing.
    static std::string opened;
    opened.clear();
    patchercomponent_keyhooks().openrefpage = [](t_symbol *name) { opened = name->s_name; };
    t_object *box = new_textbox(patcher);
    ASSERT_NE(box, nullptr);
    auto *field = reinterpret_cast<t_textfield *>(object_attr_getobj(box, S("textfield")));
    ASSERT_EQ(textfield_settext(field, "metro 100"), VEK_ERR_NONE);
    select({box});
    // Return opens the one selected box for typing. The name looked up is then the first word of
    // its text, "metro" out of "metro 100", and not the class of the box.
    ASSERT_TRUE(press(Key(Key::returnKey, 0, 0)));
    auto *text =
        dynamic_cast<TextfieldComponent *>(pc->getBoxComponent(box)->getTextfieldComponent());
    ASSERT_TRUE(text && text->isEditing());
    pc->openReference();
    EXPECT_EQ(opened, "metro");
    text->endTextEditing();
}

TEST_F(KeyEditingTest, CtrlArrowsSelectTheNeighbourAndTabClearsTheSelection) {
    const juce::ModifierKeys ctrl(juce::ModifierKeys::commandModifier);
    // With nothing selected there is no box to start from, and the arrow selects the patcher's
    // first box.
    EXPECT_TRUE(press(Key(Key::leftKey, ctrl, 0)));
    BoxComponent *first = pc->getBoxComponent(object_attr_getobj(patcher, S("firstobject")));
    EXPECT_TRUE(pc->getBoxSelection().isSelected(first));
    const struct {
        int key;
        // Nothing lies above a, so the up key keeps a selected. Each step selects its starting box
        // anew and does not depend on the one before.
        t_object *from, *to;
    } steps[] = {
        {Key::rightKey, a, b}, {Key::leftKey, b, a}, {Key::upKey, a, a}, {Key::downKey, a, b}};
    for (const auto &s : steps) {
        select({s.from});
        EXPECT_TRUE(press(Key(s.key, ctrl, 0)));
        EXPECT_TRUE(pc->getBoxSelection().isSelected(pc->getBoxComponent(s.to))) << s.key;
        EXPECT_EQ(pc->getBoxSelection().getNumSelected(), 1);
    }
    // A command key without a binding here is left to others and is not broadcast either.
    EXPECT_FALSE(press(Key('k', juce::ModifierKeys::commandModifier, 'k')));
    EXPECT_TRUE(broadcasts().empty());
    EXPECT_TRUE(press(Key(Key::tabKey)));
    EXPECT_EQ(pc->getBoxSelection().getNumSelected(), 0);
}

TEST_F(KeyEditingTest, CtrlDownPrefersTheBoxStraightBelowToANearerOneAside) {
    // The new box shares a's x of 10 but lies far down at y 200. Without it the down key goes from
    // a to b, as the test above shows, so the column has to outweigh the distance.
    t_object *below = new_box(patcher, "below", 10, 200, 40, 20);
    select({a});
    EXPECT_TRUE(press(Key(Key::downKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE(pc->getBoxSelection().isSelected(pc->getBoxComponent(below)));
}

// The first copy lands 15 units off, from (10, 10) to (25, 25). Two single nudges bring it to (26,
// 26), a displacement of 16, and the next duplicate repeats that: 26 + 16 = 42.
TEST_F(KeyEditingTest, DuplicatingAgainRepeatsTheDisplacementOfTheMovedCopies) {
    select({a});
    pc->duplicate();
    ASSERT_EQ(pc->getBoxSelection().getNumSelected(), 1);
    t_object *copy = pc->getBoxSelection().getSelectedItem(0)->getObject();
    ASSERT_NE(copy, a);
    EXPECT_EQ(position(copy), juce::Point<double>(25, 25));
    press(Key(Key::rightKey));
    press(Key(Key::downKey));
    EXPECT_EQ(position(copy), juce::Point<double>(26, 26));
    pc->duplicate();
    t_object *second = pc->getBoxSelection().getSelectedItem(0)->getObject();
    ASSERT_NE(second, copy);
    EXPECT_EQ(position(second), juce::Point<double>(42, 42));

    // Selecting another box ends the series, so the remembered displacement is dropped.
    select({b});
    EXPECT_TRUE(pc->getLastDuplicate().isEmpty());
}

} // namespace
