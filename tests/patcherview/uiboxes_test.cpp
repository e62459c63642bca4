// The stand-in box classes the object explorer's window is built of ("comment", "textbutton",
// "searchentry", "rova.line"), made from box texts as the explorer makes them and shown by a real,
// locked patcher view on the display: their attributes, what they paint, a button's click and a
// search field's typing told to an attached client, "hidden", and a class registered first kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "runtime/host/class.h"
#include "runtime/host/nativecall.h"
#include "standins/ui_boxes.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/unique_name.h"
#include "tests/ui/palette_test_support.h"
#include "vek_newobject.h"

using namespace canvastest;

namespace {

// The attribute's value as text.
std::string attr_text(t_object *box, const char *name) {
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // "(none)" keeps an attribute that cannot be read apart from one whose value is empty text.
    if (object_attr_getvalueof(box, S(name), &ac, &av) != VEK_ERR_NONE) return "(none)";
    char *text = nullptr;
    t_atom_long size = 0;
    // Raw symbols come back without quotes or escapes, so the comment text "two words" and a
    // "texton" with tabs and trailing spaces compare equal to what was given.
    atom_gettext(ac, av, &size, &text, ATOM_GETTEXT_SYM_RAW);
    std::string out = text ? text : "";
    // The text and the atoms are both allocated for the caller, so both are freed once the text is
    // copied into out.
    if (text) sysmem_freeptr(text);
    if (av) sysmem_freeptr(av);
    return out;
}

bool is_dark(juce::Colour c) {
    return c.getRed() < 100 && c.getGreen() < 100 && c.getBlue() < 100;
}

// The grey of a separator line.
bool is_grey(juce::Colour c) {
    // The bounds are exclusive: 141 to 165 passes for each channel. That leaves out black text and
    // the white background.
    auto near = [](int v) { return v > 140 && v < 166; };
    return near(c.getRed()) && near(c.getGreen()) && near(c.getBlue());
}

// The grey of a search field's empty text, smoothed towards its white background.
bool is_light_grey(juce::Colour c) {
    // Red must lie in 141 to 234 with green and blue at most 3 away from it. This range also
    // covers a separator's grey, so the two must not share a counted area.
    const int r = c.getRed();
    return r > 140 && r < 235 && std::abs(r - c.getGreen()) < 4 && std::abs(r - c.getBlue()) < 4;
}

// The shade of a button that is on.
bool is_on_shade(juce::Colour c) {
    // Blue has to exceed red by at least 9, which rules out neutral greys, and red has to lie in
    // 171 to 194.
    return c.getBlue() > c.getRed() + 8 && c.getRed() > 170 && c.getRed() < 195;
}

class UiBoxesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = new_patcher();
        view = show_view(patcher);
        pc = &patchercomponent(view);
        // The view is locked because button clicks are told to clients, and the "hidden" attribute
        // takes effect, in a locked view.
        set_locked(view, true);
    }
    // The clients are attached to boxes of the patcher, so they are freed while those boxes still
    // exist.
    void TearDown() override {
        for (t_object *c : clients)
            object_free(c);
        object_free(patcher);
    }

    // The text goes through "%s" so that a percent sign in it is not read as a format.
    t_object *make(const char *text) { return newobject_sprintf(patcher, "%s", text); }
    // A client attached to the box, recording into heard.
    void attach(t_object *box) {
        // The listener writes into heard through the pointer it is given, so heard has to outlive
        // the clients, which TearDown frees. Attaching goes by the box's own pointer, so only this
        // box's notifications are recorded.
        clients.push_back(listener_new(&heard));
        object_attach_byptr_register(clients.back(), box, S("box"));
    }
    // The view's pixels once the boxes' redraws are flushed, as the idle pass does.
    juce::Image snapshot() {
        // A change to a box only queues its redraw. Without the flush the snapshot could still
        // show the pixels from before the change.
        jpatcher_flushboxredraws(reinterpret_cast<t_jpatcher *>(patcher));
        return view_snapshot(view);
    }
    // The middle of the box in the patcher component.
    juce::Point<float> middle(t_object *box) {
        BoxComponent *bc = pc->getBoxComponent(box);
        return pc->getLocalPoint(bc, bc->getLocalBounds().getCentre()).toFloat();
    }
    void click(juce::Point<float> at) {
        juce::ComponentPeer *peer = pc->getPeer();
        ASSERT_NE(peer, nullptr);
        const juce::ModifierKeys down(juce::ModifierKeys::leftButtonModifier);
        // The first event presses the button and the second, with no button down, releases it.
        // Each takes a time stamp 1000 ms further on than the one before, added to the current
        // time, so two calls to click() are not joined into a double click.
        for (juce::ModifierKeys m : {down, juce::ModifierKeys()})
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, m,
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis() + ++clicks * 1000);
    }
    // Looks only at the direct children of the component the box contains. Null means that the box
    // has no component in this view, contains nothing or holds no text editor.
    juce::TextEditor *editor_of(t_object *box) {
        BoxComponent *bc = pc->getBoxComponent(box);
        juce::Component *field = bc ? bc->getContainedComponent() : nullptr;
        if (!field) return nullptr;
        for (juce::Component *child : field->getChildren())
            if (auto *editor = dynamic_cast<juce::TextEditor *>(child)) return editor;
        return nullptr;
    }

    t_object *patcher = nullptr;
    t_object *view = nullptr;
    PatcherComponent *pc = nullptr;
    std::vector<t_object *> clients;
    std::vector<std::string> heard;
    // Counts the mouse events sent, two for each click, to space out their time stamps.
    int clicks = 0;
};

TEST_F(UiBoxesTest, EachClassIsMadeFromTheExplorersBoxTextAndReadsItsAttributesBack) {
    struct Case {
        const char *text, *classname, *attr, *value;
    };
    const char *label = "@vekclass comment @patching_rect 5 6 70 22 @fontsize 11.6 @fontname Arial "
                        "@fontface bold @text Category";
    // Here "fontname" is followed by two words, and the cases expect only the first, Arial, to be
    // kept.
    const char *count = "@vekclass comment @patching_rect -100 -100 1 1 @fontsize 11.6 @fontname "
                        "Arial bold @text items";
    // The "texton" value is quoted because its tabs and trailing spaces belong to it and must be
    // read back unchanged.
    const char *tab = "@vekclass textbutton @mode 1 @patching_rect 10 40 60 16 @border 0 @fontsize "
                      "11.6 @fontname Arial @fontface bold @text Vek @texton \"Vek\t\t  \" "
                      "@textcolor 0.35 0.35 0.35 1. @annotation \"Show objects matching "
                      "description\"";
    const char *search = "@vekclass searchentry @patching_rect 20 70 150 20 @deboss 1 @indent 3 "
                         "@fontname Arial @fontsize 11.6 @emptytext Filter";
    const char *line = "@vekclass rova.line @patching_rect 0 24 300 1";
    // Whole numbers in a rectangle read back with a trailing point, as in "5.", and the face
    // "bold" reads back as 1. "state" and "hidden" are not in the box texts, so their cases check
    // the default of 0.
    const Case cases[] = {
        {label, "comment", "patching_rect", "5. 6. 70. 22."},
        {label, "comment", "fontsize", "11.6"},
        {label, "comment", "fontname", "Arial"},
        {label, "comment", "fontface", "1"},
        {label, "comment", "text", "Category"},
        {count, "comment", "fontname", "Arial"},
        {count, "comment", "text", "items"},
        {"@vekclass comment @patching_rect 5 6 70 22 @text two words", "comment", "text",
         "two words"},
        {tab, "textbutton", "patching_rect", "10. 40. 60. 16."},
        {tab, "textbutton", "mode", "1"},
        {tab, "textbutton", "border", "0"},
        {tab, "textbutton", "fontsize", "11.6"},
        {tab, "textbutton", "fontface", "1"},
        {tab, "textbutton", "text", "Vek"},
        {tab, "textbutton", "texton", "Vek\t\t  "},
        {tab, "textbutton", "textcolor", "0.35 0.35 0.35 1."},
        {tab, "textbutton", "annotation", "Show objects matching description"},
        {tab, "textbutton", "state", "0"},
        {search, "searchentry", "patching_rect", "20. 70. 150. 20."},
        {search, "searchentry", "deboss", "1"},
        {search, "searchentry", "indent", "3"},
        {search, "searchentry", "fontname", "Arial"},
        {search, "searchentry", "fontsize", "11.6"},
        {search, "searchentry", "emptytext", "Filter"},
        {line, "rova.line", "patching_rect", "0. 24. 300. 1."},
        {line, "rova.line", "hidden", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " -> " + c.attr);
        t_object *box = make(c.text);
        ASSERT_NE(box, nullptr);
        // Symbols are unique per name, so comparing the pointers compares the names.
        EXPECT_EQ(object_classname(box), S(c.classname));
        EXPECT_EQ(attr_text(box, c.attr), c.value);
    }
}

TEST_F(UiBoxesTest, SetReplacesACommentsTextAndItsPainting) {
    t_object *comment = make("@vekclass comment @patching_rect 20 20 120 24 @fontsize 14 "
                             "@fontface bold @text Category");
    ASSERT_NE(comment, nullptr);
    const juce::Rectangle<int> area(20, 20, 120, 24);
    EXPECT_GT(count_pixels(snapshot(), area, is_dark), 20);
    struct Case {
        std::vector<const char *> words;
        const char *text;
    };
    // One symbol holding a space stays as it is, separate words are joined by a space, and no
    // arguments at all empties the text. The empty case must stay last, because the pixel check
    // after the loop relies on it.
    const Case cases[] = {{{"12 Items"}, "12 Items"}, {{"1", "Item"}, "1 Item"}, {{}, ""}};
    for (const Case &c : cases) {
        std::vector<t_atom> av(c.words.size());
        for (size_t i = 0; i < av.size(); ++i)
            atom_setsym(&av[i], S(c.words[i]));
        object_method_typed(comment, S("set"), static_cast<t_atom_long>(av.size()), av.data(),
                            nullptr);
        EXPECT_EQ(attr_text(comment, "text"), c.text);
    }
    EXPECT_EQ(count_pixels(snapshot(), area, is_dark), 0) << "an empty comment paints nothing";
}

TEST_F(UiBoxesTest, AButtonShadesWhileItsStateIsOnAndShowsItsOnText) {
    t_object *button = make("@vekclass textbutton @mode 1 @patching_rect 20 20 80 20 @border 0 "
                            "@fontsize 12 @text off @texton ONNNNNNN");
    ASSERT_NE(button, nullptr);
    const juce::Rectangle<int> area(20, 20, 80, 20);
    // The dark pixels of the short text "off" serve as the measure for the longer on text below.
    const int offDark = count_pixels(snapshot(), area, is_dark);
    EXPECT_GT(offDark, 10);
    EXPECT_EQ(count_pixels(snapshot(), area, is_on_shade), 0);
    object_attr_setlong(button, S("state"), 1);
    const juce::Image on = snapshot();
    // The area has 80 * 20 = 1600 pixels and more than half of them, 800, must have the shade, so
    // it fills the button rather than just outlining it.
    EXPECT_GT(count_pixels(on, area, is_on_shade), 80 * 20 / 2);
    EXPECT_GT(count_pixels(on, area, is_dark), offDark * 2) << "the longer on text";
    object_attr_setlong(button, S("state"), 0);
    EXPECT_EQ(count_pixels(snapshot(), area, is_on_shade), 0);
}

TEST_F(UiBoxesTest, AClickOnAButtonTellsItsClientsMouseDownAndMouseUpOnlyWhenLocked) {
    t_object *button = make("@vekclass textbutton @patching_rect 20 20 30 18 @text x @border 0");
    ASSERT_NE(button, nullptr);
    attach(button);
    click(middle(button));
    EXPECT_EQ(heard, (std::vector<std::string>{"mousedown", "mouseup"}));
    EXPECT_EQ(attr_text(button, "state"), "0") << "its owner sets its state";
    heard.clear();
    // The same click in an unlocked view must reach no client, so heard is cleared first.
    set_locked(view, false);
    click(middle(button));
    EXPECT_EQ(heard, std::vector<std::string>{});
}

TEST_F(UiBoxesTest, TypingInASearchFieldTellsItsClientsTheTextAtEveryChange) {
    t_object *search = make("@vekclass searchentry @patching_rect 20 20 150 20 @deboss 1 "
                            "@indent 3 @fontsize 11.6 @emptytext Filter");
    ASSERT_NE(search, nullptr);
    attach(search);
    juce::TextEditor *editor = editor_of(search);
    ASSERT_NE(editor, nullptr);
    // The click gives the editor the keyboard focus. The keys go to the window's peer, which hands
    // them to the focused component, so they have to wait until the focus has arrived.
    click(middle(search));
    ASSERT_TRUE(run_loop_until([&] { return editor->hasKeyboardFocus(false); }, 5000));
    juce::ComponentPeer *peer = pc->getPeer();
    const juce::KeyPress keys[] = {juce::KeyPress('p', {}, 'p'), juce::KeyPress('a', {}, 'a'),
                                   juce::KeyPress(juce::KeyPress::backspaceKey)};
    for (size_t i = 0; i < std::size(keys); ++i) {
        peer->handleKeyPress(keys[i]);
        // Waiting after each key gives each change its own message; keys sent in a row could be
        // reported together. For the first key, i = 0, one message is awaited.
        ASSERT_TRUE(run_loop_until([&] { return heard.size() > i; }, 5000)) << i;
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"searchtext p", "searchtext pa", "searchtext p"}));
}

TEST_F(UiBoxesTest, TextTypedInOneViewOfASearchFieldShowsInItsOtherView) {
    t_object *search = make("@vekclass searchentry @patching_rect 20 20 150 20");
    ASSERT_NE(search, nullptr);
    attach(search);
    // A second view of the same patcher gives the box a second component with its own editor,
    // while both show one and the same search field.
    t_object *other = new_view(patcher);
    PatcherComponent &otherpc = patchercomponent(other);
    BoxComponent *otherbox = otherpc.getBoxComponent(search);
    ASSERT_NE(otherbox, nullptr);
    ASSERT_NE(otherbox->getContainedComponent(), nullptr);
    auto *othereditor =
        dynamic_cast<juce::TextEditor *>(otherbox->getContainedComponent()->getChildComponent(0));
    ASSERT_NE(othereditor, nullptr);
    click(middle(search));
    juce::TextEditor *editor = editor_of(search);
    ASSERT_TRUE(run_loop_until([&] { return editor->hasKeyboardFocus(false); }, 5000));
    // The key goes only to the first view's window, so the text in the other editor can only have
    // come through the box.
    pc->getPeer()->handleKeyPress(juce::KeyPress('x', {}, 'x'));
    ASSERT_TRUE(run_loop_until([&] { return !heard.empty(); }, 5000));
    EXPECT_EQ(othereditor->getText(), "x");
    EXPECT_EQ(heard, std::vector<std::string>{"searchtext x"}) << "told once, by the view typed in";
    // This view was made by the test, so it is freed here, before TearDown frees the patcher it
    // shows.
    object_free(other);
}

// A family the system lacks is matched to one it has, descent and all: a "p" typed reaches
// further down than an "o".
TEST_F(UiBoxesTest, TypedTextInASearchFieldKeepsItsDescenders) {
    t_object *search = make("@vekclass searchentry @patching_rect 20 20 150 24 @fontname Arial "
                            "@fontsize 16");
    ASSERT_NE(search, nullptr);
    attach(search);
    click(middle(search));
    juce::TextEditor *editor = editor_of(search);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(run_loop_until([&] { return editor->hasKeyboardFocus(false); }, 5000));
    juce::ComponentPeer *peer = pc->getPeer();
    // told is the running number of messages, not the number for this key: "o" is the first, the
    // backspace the second and "p" the third.
    auto rows_after = [&](juce::KeyPress key, size_t told) {
        peer->handleKeyPress(key);
        EXPECT_TRUE(run_loop_until([&] { return heard.size() >= told; }, 5000));
        // A caret in the picture could add dark rows of its own and hide the difference between
        // the letters.
        editor->setCaretVisible(false);
        const juce::Image image = snapshot();
        int rows = 0;
        // The box covers rows 20 to 43; leaving out the first and the last keeps its edge out of
        // the count. A row counts once, however many dark pixels it has.
        for (int y = 21; y < 43; ++y)
            rows += count_pixels(image, {22, y, 30, 1}, is_dark) > 0;
        return rows;
    };
    const int o = rows_after(juce::KeyPress('o', {}, 'o'), 1);
    rows_after(juce::KeyPress(juce::KeyPress::backspaceKey), 2);
    const int p = rows_after(juce::KeyPress('p', {}, 'p'), 3);
    EXPECT_GT(o, 4);
    // Three more rows are asked for, so a "p" cut off at the baseline, about as high as an "o",
    // would fail.
    EXPECT_GE(p, o + 3);
}

TEST_F(UiBoxesTest, AnEmptySearchFieldShowsItsEmptyTextInGrey) {
    t_object *filter = make("@vekclass searchentry @patching_rect 20 20 150 20 @fontsize 14 "
                            "@emptytext Filter");
    t_object *plain = make("@vekclass searchentry @patching_rect 20 60 150 20 @fontsize 14");
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(plain, nullptr);
    const juce::Image image = snapshot();
    // The counted area starts 2 pixels inside the box at (20, 20), which keeps its border out. The
    // area at y = 62 lies in the second box in the same way.
    EXPECT_GT(count_pixels(image, {22, 22, 100, 16}, is_light_grey), 20);
    EXPECT_EQ(count_pixels(image, {22, 62, 100, 16}, is_light_grey), 0);
    object_attr_setsym(plain, S("emptytext"), S("Search"));
    EXPECT_GT(count_pixels(snapshot(), {22, 62, 100, 16}, is_light_grey), 20);
}

TEST_F(UiBoxesTest, ALineIsOnePixelThickAlongTheLongerSide) {
    struct Case {
        const char *text;
        juce::Rectangle<int> line, beside;
    };
    // A thick rectangle still gets one line, through its middle: 5 rows from y = 150 put it at 150
    // + 5 / 2 = 152. The area beside each line must hold no grey, which shows that the line is
    // only one pixel thick.
    const Case cases[] = {
        {"@vekclass rova.line @patching_rect 10 100 200 1", {10, 100, 200, 1}, {10, 99, 200, 1}},
        {"@vekclass rova.line @patching_rect 10 150 200 5", {10, 152, 200, 1}, {10, 151, 200, 1}},
        {"@vekclass rova.line @patching_rect 300 20 1 80", {300, 20, 1, 80}, {301, 20, 1, 80}},
    };
    for (const Case &c : cases)
        ASSERT_NE(make(c.text), nullptr) << c.text;
    const juce::Image image = snapshot();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The whole line must be grey: 200 pixels for the horizontal ones and 80 for the vertical
        // one, without a gap.
        EXPECT_EQ(count_pixels(image, c.line, is_grey), c.line.getWidth() * c.line.getHeight());
        EXPECT_EQ(count_pixels(image, c.beside, is_grey), 0);
    }
}

TEST_F(UiBoxesTest, HiddenBoxesAreNotShownInALockedView) {
    const char *texts[] = {
        "@vekclass comment @patching_rect 10 10 80 20 @text Label",
        "@vekclass textbutton @patching_rect 10 40 80 20 @text Button",
        "@vekclass searchentry @patching_rect 10 70 80 20 @emptytext Filter",
        "@vekclass rova.line @patching_rect 10 100 80 1",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        t_object *box = make(text);
        ASSERT_NE(box, nullptr);
        // The component is looked up once and used through all the changes, since hiding the box
        // only switches its visibility and does not remove it from the view.
        BoxComponent *bc = pc->getBoxComponent(box);
        ASSERT_NE(bc, nullptr);
        EXPECT_TRUE(bc->isVisible());
        object_attr_setlong(box, S("hidden"), 1);
        EXPECT_FALSE(bc->isVisible());
        object_attr_setlong(box, S("hidden"), 0);
        EXPECT_TRUE(bc->isVisible());
    }
}

TEST(UiBoxesRegistration, AClassRegisteredFirstUnderOneOfTheNamesIsKept) {
    // A fresh namespace keeps this test's "textbutton" away from the classes that other tests use
    // under "box".
    t_symbol *ns = S(unique_name("uiboxes").c_str());
    // The class has no constructor or destructor because no object is made from it; only its
    // pointer is compared.
    t_class *mine = class_new("textbutton", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_register(ns, mine);
    uiboxes_register(ns);
    EXPECT_EQ(class_findregistered(ns, S("textbutton"), false), mine);
    for (const char *name : {"comment", "searchentry", "rova.line"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(uiboxes_isstandin(S(name)));
        t_class *c = class_findregistered(ns, S(name), false);
        EXPECT_NE(c, nullptr);
        // The new namespace gets the very class registered under "box", not a second one of the
        // same name.
        EXPECT_EQ(c, class_findregistered(S("box"), S(name), false));
    }
    EXPECT_TRUE(uiboxes_isstandin(S("textbutton")));
    EXPECT_FALSE(uiboxes_isstandin(S("newobj")));
}

} // namespace
