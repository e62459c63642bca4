// text field component tests on the X display: its place in the box, its painted text, and the
// editor's keys, clicks and end of editing, driven by key presses and mouse events injected into
// the editor and the component.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "graphics/jgraphics_internal.h"
#include "graphics/jkeyboard.h"
#include "patcher/textfield.h"
#include "patcherview/canvas/textfieldcomponent.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "vek.h"
#include "vek_preferences.h"

namespace {

// The symbol table gives one pointer per spelling, so the "textfield_inserted" looked up here is
// the same symbol that carries the inserted text while a "settext" runs.
t_symbol *S(const char *s) {
    return gensym(s);
}

// What the test box class was told.
struct BoxLog {
    std::vector<std::string> calls;    // "enter", "textchangedfrommenu", "mousedownonchar ..."
    std::vector<std::string> inserted; // "textfield_inserted" at each "settext"
    // 1 lets the key through to the editor and 0 swallows it, as the key filter test shows.
    t_atom_long filterResult = 1;      // what "keyfilter" answers
    // -1 leaves the key's own character alone. 0 is a real answer, meaning "no character", so it
    // cannot serve as the unset value.
    t_atom_long filterCharacter = -1;  // >= 0: "keyfilter" sets the character to it
};

// The box's methods are plain functions reached by message name and have no way to the fixture, so
// the log is a function static. SetUp assigns a fresh one, which clears what the previous test
// left.
BoxLog &boxlog() {
    static BoxLog log;
    return log;
}

// The t_jbox must stay the first member, because the same pointer is used as a t_object, a t_jbox
// and a TestBox.
struct TestBox {
    t_jbox b;
};

t_class *g_class = nullptr;

// g_class must be set before an instance is made, so init_class() comes first in SetUp.
// jbox_ready() goes last, once the box part is initialised and its first inlet target points back
// to the box itself.
void *testbox_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<TestBox *>(object_alloc(g_class));
    if (!x) return nullptr;
    jbox_new(&x->b, JBOX_TEXTFIELD, static_cast<t_atom_long>(argc), argv);
    x->b.b_firstin = &x->b.b_ob;
    jbox_ready(&x->b);
    return x;
}

// Only the box part is torn down here; TestBox adds nothing of its own that would need freeing.
void *testbox_free(TestBox *x) {
    jbox_free(&x->b);
    return nullptr;
}

void *testbox_enter(TestBox *) {
    boxlog().calls.push_back("enter");
    return nullptr;
}

// During this call the s_thing of "textfield_inserted" holds a plain C string rather than an
// object, hence the cast. It is unbound again afterwards, so the text is copied into the log at
// once. The method then stores the new text in the text field itself; without that, fieldText()
// would go on returning the old text.
void *testbox_settext(TestBox *x, const char *text) {
    const t_object *bound = S("textfield_inserted")->s_thing;
    boxlog().inserted.push_back(bound ? reinterpret_cast<const char *>(bound) : "(none)");
    textfield_settext(reinterpret_cast<t_textfield *>(x->b.b_textfield), text);
    return nullptr;
}

// The character is an in-out argument: writing *ch replaces what the editor will type. The answer
// travels in the pointer-sized return value, so 0 comes back as a null pointer.
void *testbox_keyfilter(TestBox *, t_object *, t_atom_long *, t_atom_long *, t_atom_long *ch) {
    if (boxlog().filterCharacter >= 0) *ch = boxlog().filterCharacter;
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(boxlog().filterResult));
}

void *testbox_menuchange(TestBox *) {
    boxlog().calls.push_back("textchangedfrommenu");
    return nullptr;
}

// The three arguments are joined by spaces into one entry, for example "mousedownonchar 4 t two3",
// which the click test takes apart again with sscanf.
void *testbox_mousedownonchar(TestBox *, t_ptr_int index, const char *ch, const char *word) {
    boxlog().calls.push_back("mousedownonchar " + std::to_string(index) + " " + ch + " " + word);
    return nullptr;
}

// Classes stay registered for the whole process while SetUp runs before each test, so a second
// call must return early.
void init_class() {
    if (g_class) return;
    g_class = class_new("tfc_testbox", reinterpret_cast<method>(testbox_new),
                        reinterpret_cast<method>(testbox_free), sizeof(TestBox), nullptr,
                        ATOM_LISTARGS, 0);
    jbox_initclass(g_class, JBOX_CLASS_TEXTFIELD);
    const std::pair<const char *, method> methods[] = {
        {"enter", reinterpret_cast<method>(testbox_enter)},
        {"settext", reinterpret_cast<method>(testbox_settext)},
        {"keyfilter", reinterpret_cast<method>(testbox_keyfilter)},
        {"textchangedfrommenu", reinterpret_cast<method>(testbox_menuchange)},
        {"mousedownonchar", reinterpret_cast<method>(testbox_mousedownonchar)}};
    // ATOM_CCALL passes the arguments untyped, as plain C values. The signatures above must
    // therefore match what the caller sends, since nothing checks them.
    for (const auto &[name, m] : methods)
        class_addmethod(g_class, m, name, ATOM_CCALL, 0);
    // Registering under "box" is what lets new_box() find the class through the "vekclass" entry
    // of its dictionary.
    class_register(S("box"), g_class);
}

// The box lies at (20, 20) and is 20 high. The bounds of boxComponent in show() and the width
// limits in the typing test repeat these numbers, so they have to change together.
t_object *new_box(t_object *patcher, const char *text, double width) {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, S("vekclass"), S("tfc_testbox"));
    dictionary_appendstring(d, S("text"), text);
    return canvastest::new_box_from(patcher, d, 20, 20, width, 20);
}

// Records what editing asks of the controller and the selection.
struct HookLog {
    std::vector<std::string> calls;
    // The value passed with the latest "entertext", telling whether the width is to be fixed to
    // the text.
    bool fix = false;
    t_rect visible{0, 0, 0, 0}; // empty: the view cannot tell
};

HookLog &hooklog() {
    static HookLog log;
    return log;
}

// A window whose world places canvas (0, 0) at the window's (0, 0); the box component lies at
// the box's patching rectangle and holds the text field component.
class TextfieldComponentTest : public ::testing::Test {
  protected:
    // The hooks are replaced before the view or a field component exists, so no edit can reach the
    // program's own ones.
    void SetUp() override {
        init_class();
        boxlog() = {};
        hooklog() = {};
        keptHooks = textfieldcomponent_hooks();
        textfieldcomponent_hooks() = {
            [](t_object *, t_object *) { hooklog().calls.push_back("recordtext"); },
            [](t_object *, t_object *entered, bool fix) {
                hooklog().calls.push_back("entertext");
                hooklog().fix = fix;
                object_method(entered, S("enter"));
            },
            [](t_object *, t_object *) { hooklog().calls.push_back("selectonly"); },
            [](t_object *, t_rect *r) {
                *r = hooklog().visible;
                // With the default empty rectangle this returns false, which leaves only the fixed
                // limit of 600 on the box's width. A test sets hooklog().visible to bring the
                // visible edge into play.
                return r->width > 0;
            }};
        patcher = static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        // The view takes its patcher as the first creation argument, so the patcher has to exist
        // before it and is freed after it in TearDown.
        t_atom av[2];
        atom_setobj(av, patcher);
        atom_setsym(av + 1, S(""));
        view = static_cast<t_object *>(object_new_typed(S("nobox"), S("patcherview"), 2, av));
        ASSERT_NE(view, nullptr);
        window.setBounds(50, 50, 500, 200);
        window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window.setVisible(true);
        window.addAndMakeVisible(world);
        // The world is shifted by minus kOrigin, so its point (kOrigin, kOrigin) falls on the
        // window's top left corner. A box component at kOrigin + 20 therefore appears 20 pixels
        // into the window.
        world.setBounds(-PatcherZoomContext::kOrigin, -PatcherZoomContext::kOrigin, 65536, 65536);
        zoom.owner = &window;
        zoom.world = &world;
        zoom.setZoom(1.0);
    }
    // The component was built on raw pointers to the box, the view and the zoom, so it goes first.
    // The box and the view follow, then the patcher that both belong to.
    void TearDown() override {
        field.reset();
        // box is still null when a test stops before show() has made one.
        if (box) object_free(box);
        object_free(view);
        object_free(patcher);
        window.removeFromDesktop();
        textfieldcomponent_hooks() = keptHooks;
        preferences_setlong("autofixwidth", keptAutofix);
    }
    // Makes the box and its components.
    void show(const char *text, double width = 100) {
        // Order matters here: the box supplies the t_textfield, boxComponent has to have its
        // bounds and the field has to be its child before updateBounds(), because the field's
        // place is worked out from its parent.
        box = new_box(patcher, text, width);
        ASSERT_NE(box, nullptr);
        tf = reinterpret_cast<t_textfield *>(object_attr_getobj(box, S("textfield")));
        ASSERT_NE(tf, nullptr);
        boxComponent.setBounds(PatcherZoomContext::kOrigin + 20, PatcherZoomContext::kOrigin + 20,
                               static_cast<int>(width), 20);
        world.addAndMakeVisible(boxComponent);
        field = std::make_unique<TextfieldComponent>(box, view, &zoom);
        boxComponent.addAndMakeVisible(field.get());
        field->updateBounds();
    }
    void lock(bool locked) { object_attr_setchar(view, S("locked"), locked ? 1 : 0); }
    // Calls the editor's key handler directly, without the window system or keyboard focus. The
    // result tells whether the key was used; it is also false when no editor is open.
    bool press(const juce::KeyPress &key) {
        TextfieldTextEditor *editor = field->getEditor();
        return editor && editor->keyPressed(key);
    }
    // Types the text key by key.
    void type(const juce::String &keys) {
        // Each character is a separate key press, so the box gets one "settext" per character.
        // Results are dropped, and once editing has ended the remaining keys do nothing.
        for (juce::juce_wchar c : keys)
            press(juce::KeyPress(static_cast<int>(c), juce::ModifierKeys(), c));
    }
    // Needs an open editor, because getEditor() is used without a null check. fieldText() reads
    // the t_textfield instead and works after editing too.
    juce::String text() const { return field->getEditor()->getText(); }
    const char *fieldText() const { return textfield_text(tf); }
    double boxWidth() const {
        double r[4] = {};
        object_attr_getdouble_array(box, S("patching_rect"), 4, r);
        return r[2];
    }

    // A white, opaque backing gives the pixel counts a known background: what is not white in a
    // snapshot was painted by the field.
    struct Plain : juce::Component {
        void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
    };
    TextfieldEditHooks keptHooks{};
    // Read when the fixture is constructed, before SetUp and the test body, so it holds the value
    // from before the test changed the preference.
    t_atom_long keptAutofix = preferences_getlong("autofixwidth");
    t_object *patcher = nullptr;
    t_object *view = nullptr;
    t_object *box = nullptr;
    t_textfield *tf = nullptr;
    Plain window;
    juce::Component world;
    Plain boxComponent;
    PatcherZoomContext zoom;
    // Held by pointer so that a test can build a second component after changing an attribute that
    // is read only at construction.
    std::unique_ptr<TextfieldComponent> field;
};

const juce::KeyPress kReturn(juce::KeyPress::returnKey);
const juce::KeyPress kShiftReturn(juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress kTab(juce::KeyPress::tabKey, juce::ModifierKeys(), '\t');
const juce::KeyPress kEscape(juce::KeyPress::escapeKey);

// The character is given both as key code and as text character; the editor types from the latter.
juce::KeyPress typed(char c) {
    return juce::KeyPress(c, juce::ModifierKeys(), c);
}

// Counts the pixels of the region whose red, green and blue all lie within the range.
int pixelsBetween(const juce::Image &image, int low, int high) {
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const juce::Colour c = image.getPixelAt(x, y);
            const int lo = std::min({c.getRed(), c.getGreen(), c.getBlue()});
            const int hi = std::max({c.getRed(), c.getGreen(), c.getBlue()});
            // The comparison adds 1 or 0. Both the smallest and the largest channel must be in
            // range, so for 0 to 60 a pixel (20, 30, 50) counts while a pure red (200, 0, 0) does
            // not.
            n += lo >= low && hi <= high;
        }
    return n;
}

} // namespace

TEST_F(TextfieldComponentTest, ItLiesInsideTheBoxByTheInsetAndTheMargins) {
    show("abc");
    // The inset is 3 on each side and the default margins are 4 at left and right and 3 at top and
    // bottom. The width loses 2 * 3 + 2 * 4 = 14 and the height 2 * 3 + 2 * 3 = 12.
    EXPECT_EQ(field->getBounds(), juce::Rectangle<int>(3 + 4, 3 + 3, 100 - 14, 20 - 12));
    // The margins are left, top, right, bottom. With 1, 2, 3, 4 the corner moves to (3 + 1, 3 +
    // 2), the width loses 6 + 1 + 3 = 10 and the height 6 + 2 + 4 = 12.
    textfield_set_textmargins(&tf->ob, 1, 2, 3, 4);
    field->updateBounds();
    EXPECT_EQ(field->getBounds(), juce::Rectangle<int>(4, 5, 100 - 10, 20 - 12));
    // The values start at 1 so that the zeros below prove getCanvasBounds() wrote them. The
    // component has no parent, hence no place on the canvas, and reports an empty rectangle.
    double x = 1, y = 1, w = 1, h = 1;
    TextfieldComponent orphan(box, view, &zoom);
    orphan.getCanvasBounds(x, y, w, h);
    EXPECT_EQ(std::vector<double>({x, y, w, h}), std::vector<double>({0, 0, 0, 0}));
}

TEST_F(TextfieldComponentTest, TheTextIsPaintedDarkAndAnEmptyFieldShowsItsEmptyTextInGrey) {
    show("WWWWWW", 200);
    // The field draws over the box component's white.
    const auto shown = [this] { return boxComponent.createComponentSnapshot(field->getBounds()); };
    EXPECT_GT(pixelsBetween(shown(), 0, 60), 10);

    textfield_settext(tf, "");
    textfield_set_emptytext(&tf->ob, S("WWWWWW"));
    const juce::Image grey = shown();
    // No pixel may be dark, so the empty text is drawn in its own grey and not merely in a
    // smoothed version of the text colour.
    EXPECT_EQ(pixelsBetween(grey, 0, 60), 0);
    EXPECT_GT(pixelsBetween(grey, 100, 160), 10);

    // The range 0 to 200 takes in both the dark text and the grey empty text but not the white
    // background, so a count of 0 means the hidden field painted neither.
    object_attr_setchar(&tf->ob, S("visible"), 0);
    EXPECT_EQ(pixelsBetween(shown(), 0, 200), 0);
}

TEST_F(TextfieldComponentTest, EditingBeginsWithTheTextSelectedAndMarksTheField) {
    show("abc");
    ASSERT_TRUE(field->beginTextEditing(nullptr)); // a view starts locked
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(text(), "abc");
    // Without a starting key the whole text is selected, so the next typed character would replace
    // it.
    EXPECT_EQ(field->getEditor()->getHighlightedRegion(), juce::Range<int>(0, 3));
    EXPECT_EQ(textfield_flag(tf, TEXTFIELD_ISEDITING), true);
    EXPECT_EQ(textfield_editview(tf), view);
    EXPECT_EQ(TextfieldComponent::editingIn(view), field.get());
    EXPECT_FALSE(boxComponent.getWantsKeyboardFocus());
    bool clicks = false, children = false;
    field->getInterceptsMouseClicks(clicks, children);
    EXPECT_TRUE(clicks);

    // An end of -1 stands for the end of the text: 1, -1 on "abc" selects characters 1 up to 3.
    field->setEditHighlight(1, -1); // "seteditboxhighlightedregion" 1 -1
    EXPECT_EQ(field->getEditor()->getHighlightedRegion(), juce::Range<int>(1, 3));
    EXPECT_TRUE(field->hasEditSelection());
    field->replaceEditText("hello");
    EXPECT_EQ(text(), "hello");
    EXPECT_EQ(field->getEditor()->getCaretPosition(), 5);
    EXPECT_FALSE(field->hasEditSelection());
    field->setEditHighlight(2, -1);
    EXPECT_EQ(field->getEditor()->getHighlightedRegion(), juce::Range<int>(2, 5));
    // The selection 2 to 5 of "hello" is "llo", so deleting leaves "he". The t_textfield has the
    // new text as soon as the call returns, with no run of the message loop.
    field->deleteInEditor();
    EXPECT_EQ(text(), "he");
    EXPECT_STREQ(fieldText(), "he");

    field->endTextEditing();
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(textfield_flag(tf, TEXTFIELD_ISEDITING), false);
    EXPECT_EQ(textfield_editview(tf), nullptr);
    EXPECT_EQ(TextfieldComponent::editingIn(view), nullptr);
    EXPECT_EQ(boxlog().calls, std::vector<std::string>({"enter"}));
}

TEST_F(TextfieldComponentTest, ReturnAndTabEndEditingUnlessTheFieldWantsThem) {
    show("abc");
    // The text is compared only when editing goes on, because text() needs the editor; the cases
    // that end editing leave it empty.
    struct Case {
        const char *what;
        bool wantsreturn, wantstab;
        juce::KeyPress key;
        bool ends;
        const char *text; // while still editing
    };
    // Shift turns the meaning of Return round: with wantsreturn off, Return ends editing and
    // shift-Return types a newline, and with it on the two change places. Escape is used up by the
    // editor but neither ends editing nor changes the text.
    const Case cases[] = {
        {"Return, not wanted", false, false, kReturn, true, ""},
        {"shift-Return, not wanted", false, false, kShiftReturn, false, "abc\n"},
        {"Return, wanted", true, false, kReturn, false, "abc\n"},
        {"shift-Return, wanted", true, false, kShiftReturn, true, ""},
        {"Tab, not wanted", false, false, kTab, true, ""},
        {"Tab, wanted", false, true, kTab, false, "abc\t"},
        {"Escape", false, false, kEscape, false, "abc"},
    };
    for (const Case &k : cases) {
        textfield_set_wantsreturn(&tf->ob, k.wantsreturn);
        textfield_set_wantstab(&tf->ob, k.wantstab);
        // The text is reset for each case, since an earlier one may have left a newline or a tab
        // in it.
        textfield_settext(tf, "abc");
        ASSERT_TRUE(field->beginTextEditing(nullptr));
        // Editing starts with "abc" selected. Moving the caret to the end drops the selection;
        // otherwise a typed newline would replace the text instead of following it.
        field->getEditor()->setCaretPosition(3);
        EXPECT_TRUE(press(k.key)) << k.what;
        SCOPED_TRACE(k.what);
        EXPECT_EQ(field->isEditing(), !k.ends) << k.what;
        if (!k.ends) {
            EXPECT_EQ(text(), k.text) << k.what;
        }
        field->endTextEditing();
    }
}

TEST_F(TextfieldComponentTest, TypedTextReachesTheBoxWithWhatWasInserted) {
    show("abc");
    const juce::KeyPress k('k', juce::ModifierKeys(), 'k');
    ASSERT_TRUE(field->beginTextEditing(&k)); // the first typed key replaces the selection
    EXPECT_EQ(text(), "k");
    type("lm");
    EXPECT_EQ(text(), "klm");
    EXPECT_STREQ(fieldText(), "klm");
    // An edit the toolkit makes reaches the box when its change notification comes.
    field->getEditor()->insertTextAtCaret("a long pasted text of more than fifteen bytes");
    ASSERT_TRUE(run_loop_until([] { return boxlog().inserted.size() == 4; }, 30000));
    // What was inserted is bound in at most 15 bytes, so the long paste arrives as "a long pasted
    // t". The three typed keys came one by one before it.
    EXPECT_EQ(boxlog().inserted, std::vector<std::string>({"k", "l", "m", "a long pasted t"}));
    EXPECT_EQ(S("textfield_inserted")->s_thing, nullptr);
    EXPECT_TRUE(hooklog().calls.empty()); // only a box editing when unlocked records for undo
    textfield_set_wantsreturn(&tf->ob, 0);
    EXPECT_TRUE(press(kReturn));
    EXPECT_EQ(boxlog().calls, std::vector<std::string>({"enter"}));
}

TEST_F(TextfieldComponentTest, TheKeyFilterSwallowsKeysOrTakesTheirCharacter) {
    show("abc");
    ASSERT_TRUE(field->beginTextEditing(nullptr));
    field->getEditor()->setCaretPosition(3);
    boxlog().filterResult = 0;
    EXPECT_TRUE(press(typed('x')));
    EXPECT_EQ(text(), "abc");
    EXPECT_TRUE(press(kReturn)); // swallowed too: editing goes on
    EXPECT_TRUE(field->isEditing());
    boxlog().filterResult = 1;
    boxlog().filterCharacter = 0;
    // The filter accepts the key but sets its character to 0, so keyPressed() reports it as
    // unused, unlike a swallowed key, which reports true.
    EXPECT_FALSE(press(typed('x'))); // no character: the editor has nothing to type
    EXPECT_EQ(text(), "abc");
    boxlog().filterCharacter = 'q';
    EXPECT_TRUE(press(typed('x')));
    EXPECT_EQ(text(), "abcq");
    boxlog().filterCharacter = 30; // a navigation key's code: no character
    EXPECT_FALSE(press(typed('x')));
    EXPECT_EQ(text(), "abcq");
}

TEST_F(TextfieldComponentTest, EditCommandsTellTheBox) {
    show("abc");
    ASSERT_TRUE(field->beginTextEditing(nullptr));
    // The whole text is still selected from the start of editing, so the cut empties the field and
    // the undo after it brings "abc" back. The box is told once for each command.
    EXPECT_TRUE(press(juce::KeyPress('x', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(press(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(boxlog().calls,
              std::vector<std::string>({"textchangedfrommenu", "textchangedfrommenu"}));
    field->endTextEditing();
}

TEST_F(TextfieldComponentTest, InAnUnlockedViewTypingWidensTheBoxUpToTheVisibleEdgeAnd600) {
    // Widening is switched on in two places, the preference here and the field's own attribute
    // below. TearDown puts the preference back.
    preferences_setlong("autofixwidth", 1);
    show("a", 40);
    textfield_set_autofixwidth(&tf->ob, 1);
    object_attr_setchar(&tf->ob, S("editwhenunlocked"), 1);
    field = std::make_unique<TextfieldComponent>(box, view, &zoom); // reads editwhenunlocked
    boxComponent.addAndMakeVisible(field.get());
    lock(false);
    ASSERT_TRUE(field->beginTextEditing(nullptr));
    field->getEditor()->setCaretPosition(1);
    const double before = boxWidth();
    type(" few more words");
    EXPECT_GT(boxWidth(), before);
    EXPECT_EQ(hooklog().calls, std::vector<std::string>({"recordtext"})); // once per edit
    hooklog().visible = {0, 0, 300, 200}; // the box's left edge is at 20
    type(juce::String::repeatedString("word ", 25));
    // The visible area ends at 300, the box starts at 20 and 5 pixels stay free, so the width may
    // reach 275. The 125 characters typed would need more, and the lower bound of 200 shows that
    // the box did grow towards the limit.
    EXPECT_LE(boxWidth(), 300.0 - 20 - 5);
    EXPECT_GT(boxWidth(), 200.0);
    // With the view unable to tell its visible area, the limit is 600, and another 125 characters
    // carry the box past 500.
    hooklog().visible = {0, 0, 0, 0};
    type(juce::String::repeatedString("more ", 25));
    EXPECT_LE(boxWidth(), 600.0);
    EXPECT_GT(boxWidth(), 500.0);
    EXPECT_EQ(hooklog().calls, std::vector<std::string>({"recordtext"}));

    EXPECT_TRUE(press(kReturn)); // wantsreturn is on: a new line
    EXPECT_TRUE(field->isEditing());
    textfield_set_wantsreturn(&tf->ob, 0);
    EXPECT_TRUE(press(kReturn));
    // Return ends the edit with "entertext" and then "selectonly". The next test calls
    // endTextEditing() directly and gets no "selectonly".
    EXPECT_EQ(hooklog().calls, std::vector<std::string>({"recordtext", "entertext", "selectonly"}));
    EXPECT_TRUE(hooklog().fix);
}

TEST_F(TextfieldComponentTest, AltHeldWhenEditingEndsInvertsTheWidthFixing) {
    preferences_setlong("autofixwidth", 1);
    show("abc");
    textfield_set_autofixwidth(&tf->ob, 1);
    object_attr_setchar(&tf->ob, S("editwhenunlocked"), 1);
    field = std::make_unique<TextfieldComponent>(box, view, &zoom);
    boxComponent.addAndMakeVisible(field.get());
    lock(false);
    const auto altHeld = [] { return (jkeyboard_getmodifiers() & kModAlt) != 0; };
    struct Case {
        bool alt;
        bool fix;
    };
    // The pass with Alt held comes first, so the second pass releases the key again and leaves the
    // keyboard as it was for later tests.
    for (const Case k : {Case{true, false}, Case{false, true}}) {
        ASSERT_TRUE(field->beginTextEditing(nullptr));
        press(typed(k.alt ? 'y' : 'z')); // a change each time
        ASSERT_TRUE(xdotool(k.alt ? "keydown alt" : "keyup alt"));
        // xdotool sends the key through the X server, so the program learns of it later. Ending
        // the edit before the modifier has arrived would test the wrong state.
        ASSERT_TRUE(run_loop_until([&] { return altHeld() == k.alt; }, 30000));
        field->endTextEditing();
        EXPECT_EQ(hooklog().fix, k.fix) << k.alt;
    }
    EXPECT_EQ(hooklog().calls,
              std::vector<std::string>({"recordtext", "entertext", "recordtext", "entertext"}));
}

TEST_F(TextfieldComponentTest, AClickBeginsEditingAndAClickInTheTextNamesTheCharacterAndWord) {
    show("one two3 four", 200);
    bool clicks = false, children = false;
    field->getInterceptsMouseClicks(clicks, children);
    EXPECT_TRUE(clicks); // locked, edit on click
    lock(false);
    // The field takes clicks only while a click may begin editing. updateClicks() recomputes that
    // after the lock changes; the test calls it by hand here and again after locking.
    field->updateClicks();
    field->getInterceptsMouseClicks(clicks, children);
    EXPECT_FALSE(clicks);
    lock(true);
    field->updateClicks();

    // xdotool moves the real pointer, so the position has to be in screen coordinates.
    const juce::Point<int> centre = field->getScreenBounds().getCentre();
    ASSERT_TRUE(xdotool("mousemove " + std::to_string(centre.x) + " " + std::to_string(centre.y) +
                        " click 1"));
    ASSERT_TRUE(run_loop_until([this] { return field->isEditing(); }, 30000));
    EXPECT_EQ(text(), "one two3 four");
    EXPECT_EQ(field->getEditor()->getHighlightedRegion(), juce::Range<int>(0, 13));

    // The pointer has not moved, so this second click lands in the text of the editor opened by
    // the first one.
    ASSERT_TRUE(xdotool("click 1"));
    ASSERT_TRUE(run_loop_until([] { return !boxlog().calls.empty(); }, 30000));
    // "mousedownonchar <index> <character> <word>": the word holds the character at the index.
    const std::string text = "one two3 four";
    int index = -1;
    char ch[8] = {}, word[16] = {};
    // The widths 7 and 15 leave room for the terminating zero in ch and word.
    ASSERT_EQ(std::sscanf(boxlog().calls.front().c_str(), "mousedownonchar %d %7s %15s", &index, ch,
                          word),
              3)
        << boxlog().calls.front();
    ASSERT_GE(index, 0);
    ASSERT_LE(index, static_cast<int>(text.size()));
    // A click past the last character may give an index equal to the length, 13 here. It is
    // clamped to 12, so the character expected is then the final "r".
    EXPECT_EQ(ch[0], text[std::min<size_t>(static_cast<size_t>(index), text.size() - 1)]);
    EXPECT_NE(text.find(word), std::string::npos);
    EXPECT_NE(std::string(word).find(ch[0]), std::string::npos);
    field->endTextEditing();
}

// The editor's font comes from the program's font matching, as the box's drawn text does: a
// family the system lacks takes its stand-in with a real descent, so "g", "p" and "y" are not cut
// off while typing.
TEST_F(TextfieldComponentTest, TheEditorTakesTheBoxFontThroughTheFontMatching) {
    show("gyp");
    object_attr_setsym(box, S("fontname"), S("Arial"));
    ASSERT_TRUE(field->beginTextEditing(nullptr));
    const juce::Font shown = field->getEditor()->getFont();
    // The matched font is made at the editor's own height, so the comparison depends on the family
    // alone.
    const juce::Font matched = jfont_make("Arial", false, false, shown.getHeight());
    EXPECT_EQ(shown.getTypefaceName(), matched.getTypefaceName());
    EXPECT_GT(shown.getDescent(), 0.0f);
}

namespace {

// An object box made from its text in a shown view, its width fitted to the text as on
// creation; with "fixwidthonfontchange" on, a font change keeps the text on as many lines as
// before and in the same share of the width.
class BoxFontChangeTest : public ::testing::Test {
  protected:
    // The old preference is kept for TearDown, and the view is shown so that the boxes are
    // measured as they are on the display.
    void SetUp() override {
        kept = preferences_getchar("fixwidthonfontchange");
        preferences_setchar("fixwidthonfontchange", 1);
        patcher = canvastest::new_patcher();
        view = canvastest::show_view(patcher);
    }
    void TearDown() override {
        object_free(patcher);
        preferences_setchar("fixwidthonfontchange", kept);
    }
    // The text is placed between quotes in the box text, so it must not contain a double quote
    // itself. "bfixwidth" then fits the width to the text; the result is null if the box could not
    // be made.
    t_object *fittedBox(const char *text) {
        t_object *b = newobject_sprintf(patcher,
                                        "@vekclass newobj @patching_position 20 20 "
                                        "@fontname Arial @fontsize 12 @text \"%s\"",
                                        text);
        if (b) object_method_typed(b, S("bfixwidth"), 0, nullptr, nullptr);
        return b;
    }
    static t_atom_long lines(t_object *b) {
        t_atom_long n = 0;
        double ratio = 0;
        // "measuretext" writes two results through the pointers: the number of lines the text
        // takes in the named rectangle and the share of the width it fills.
        object_method(b, S("measuretext"), S("patching_rect"), &n, &ratio);
        return n;
    }
    static double width(t_object *b) {
        t_rect r{};
        jbox_get_patching_rect(b, &r);
        return r.width;
    }

    char kept = 0;
    t_object *patcher = nullptr;
    t_object *view = nullptr;
};

TEST_F(BoxFontChangeTest, AFittedBoxKeepsItsTextOnOneLineUnderAnyFont) {
    struct Case {
        const char *attribute;
        const char *value;
        bool wider; // the new font's text is wider than the old
    };
    const Case cases[] = {
        {"fontsize", "24", true},
        {"fontsize", "8", false},
        {"fontface", "bold", true},
    };
    // Each case makes its own box at size 12 and frees it, so the changes do not add up.
    for (const Case &c : cases) {
        t_object *b = fittedBox("print a few words of text");
        ASSERT_NE(b, nullptr) << c.attribute;
        ASSERT_EQ(lines(b), 1) << c.attribute;
        const double before = width(b);
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        // Parsing the value lets one table hold numbers such as 24 and words such as bold. It
        // allocates the atoms because av starts null, so they are freed after use.
        atom_setparse(&ac, &av, c.value);
        object_attr_setvalueof(b, S(c.attribute), ac, av);
        sysmem_freeptr(av);
        EXPECT_EQ(lines(b), 1) << c.attribute << " " << c.value;
        // For the smaller size the expectation is that the box did not get wider; a width equal to
        // the old one would pass too.
        EXPECT_EQ(width(b) > before, c.wider) << c.attribute << " " << c.value;
        object_free(b);
    }
}

// A box the user made wider than its text stays as much wider; with the preference off a font
// change leaves every width alone.
TEST_F(BoxFontChangeTest, AWidenedBoxKeepsItsShareAndThePreferenceOffKeepsTheWidth) {
    t_object *b = fittedBox("print wide");
    ASSERT_NE(b, nullptr);
    t_rect r{};
    jbox_get_patching_rect(b, &r);
    // Doubling a fitted width leaves the text filling about half of it, which is the 0.5 that must
    // still hold after the change to size 24.
    r.width *= 2;
    jbox_set_patching_rect(b, &r);
    object_attr_setfloat(b, S("fontsize"), 24);
    EXPECT_EQ(lines(b), 1);
    double ratio = 0;
    t_atom_long count = 0;
    object_method(b, S("measuretext"), S("patching_rect"), &count, &ratio);
    EXPECT_NEAR(ratio, 0.5, 0.05);
    preferences_setchar("fixwidthonfontchange", 0);
    const double before = width(b);
    object_attr_setfloat(b, S("fontsize"), 40);
    // With the preference off nothing should recompute the width, so the comparison is exact,
    // without a tolerance.
    EXPECT_EQ(width(b), before);
}

} // namespace
