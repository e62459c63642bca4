// completion popup tests: an object box placed in a shown view and typed into by key presses on
// its editor: the names offered in their sections and order, the name completed inline, the
// keys (Escape, Tab, arrows, Backspace, Space, Return), the popup's size and the sections'
// state shared by every popup. The names come from the classes of a namespace of the test's own
// (the object box's completion offers the classes registered in its patcher's namespace); one
// test types into a box of the program's own namespace.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "patcher/jnewobj.h"
#include "patcherview/canvas/patcherlayers.h"
#include "patcherview/canvas/textfieldcomponent.h"
#include "patcherview/completion/autocompletioncomponent.h"
#include "runtime/host/sched.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "ui/lookandfeel/fadeinoutproxycomponent.h"
#include "vek.h"
#include "vek_preferences.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

const char *describe(t_symbol *name) {
    if (name == S("metro")) return "bangs at a steady <o>tempo</o>";
    if (name == S("tempo")) return "counts the beat";
    return nullptr;
}

void register_names() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char *name : {"metro", "metronome", "metrograph", "metrics", "metal", "metre",
                                 "bigmetro", "tempo", "mtof"})
            class_register(S("actest"),
                           class_new(name, nullptr, nullptr, sizeof(t_object), nullptr, 0));
    });
}

// An object box placed for typing in an unlocked view shown on the desktop; its patcher offers
// the classes of "actest" unless a test says otherwise.
class AutocompletionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        register_names();
        AutoCompletionComponent::resetProgramState();
        kept = jnewobj_completionhooks();
        jnewobj_completionhooks().description = describe;
        preference = preferences_getchar("autocompletion");
        preferences_setchar("autocompletion", 1);
        reopen();
    }
    void TearDown() override {
        object_free(patcher);
        preferences_setchar("autocompletion", preference);
        jnewobj_completionhooks() = kept;
    }

    // Places an object box for typing, in the patcher's namespace (null: the program's own).
    void place(const char *ns = "actest") {
        object_attr_setsym(patcher, S("classnamespace"), S("box")); // where "newobj" is
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        atom_setparse(&ac, &av, "1 newobj 40 40");
        object_method_typed(view, S("insertobj"), ac, av, nullptr);
        sysmem_freeptr(av);
        if (ns) object_attr_setsym(patcher, S("classnamespace"), S(ns));
        ASSERT_NE(field(), nullptr);
    }
    // A new patcher and view in place of the old ones (a box removed from a shown view would
    // leave its fade running past the test).
    void reopen() {
        if (patcher) object_free(patcher);
        patcher = new_patcher();
        view = show_view(patcher);
        set_locked(view, false);
    }
    // After an edit ended: the class of the first box's object once the box the typed text
    // replaced has faded out over the canvas ("" without an object).
    std::string settledClass() {
        sched_dequeue();
        auto &boxes = patchercomponent(view).getLayer(PatcherComponent::Layer::box);
        const auto fading = [](juce::Component *c) {
            return dynamic_cast<FadeInOutProxyComponent *>(c) != nullptr;
        };
        EXPECT_TRUE(run_loop_until(
            [&] {
                return std::none_of(boxes.getChildren().begin(), boxes.getChildren().end(), fading);
            },
            30000));
        t_object *made = jpatcher_get_firstobject(patcher);
        t_object *o = made ? jbox_get_object(made) : nullptr;
        return o ? object_classname(o)->s_name : "";
    }
    TextfieldComponent *field() const {
        BoxComponent *c = patchercomponent(view).getEditingBox();
        return c ? dynamic_cast<TextfieldComponent *>(c->getTextfieldComponent()) : nullptr;
    }
    juce::TextEditor &editor() const { return *field()->getEditor(); }
    AutoCompletionComponent &popup() const { return *field()->getCompletion(); }

    void type(const char *text) {
        for (const char *p = text; *p; ++p)
            press(juce::KeyPress(*p, 0, static_cast<juce::juce_wchar>(*p)));
    }
    static juce::KeyPress key(int code, int mods = 0) {
        return juce::KeyPress(code, juce::ModifierKeys(mods), 0);
    }
    void press(const juce::KeyPress &k) { editor().keyPressed(k); }

    std::string text() const { return editor().getText().toStdString(); }
    std::string highlighted() const { return editor().getHighlightedText().toStdString(); }
    std::vector<std::string> names(int section) const {
        std::vector<std::string> out;
        for (const juce::String &s : popup().getNames(section))
            out.push_back(s.toStdString());
        return out;
    }
    // The rows the list shows: headers in brackets, items as text and detail.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        HierarchicalListBox *list = popup().getList();
        for (int row = 0; list && row < list->getNumRows(); ++row) {
            const SectionItem at = list->rowToSectionItem(row);
            if (at.header) {
                juce::String name = popup().getSectionName(at.section);
                if (popup().showsSectionItemCount(at.section))
                    name << " (" << popup().getNumItemsInSection(at.section) << ")";
                out.push_back("[" + name.toStdString() + "]");
                continue;
            }
            juce::Image icon;
            juce::String t, detail;
            popup().getItemContent(at.section, at.item, icon, t, detail);
            out.push_back(t.toStdString());
        }
        return out;
    }

    JnewobjCompletionHooks kept{};
    char preference = 0;
    t_object *patcher = nullptr;
    t_object *view = nullptr;
};

using Names = std::vector<std::string>;

// Each prefix offers, in its three sections, the names that begin with it, those that hold it
// elsewhere and those whose description holds it; the first is completed inline.
TEST_F(AutocompletionTest, APrefixOffersItsSectionsAndCompletesTheFirstNameInline) {
    struct Case {
        const char *typed;
        Names begins, holds, described;
        const char *completed; // the editor's text after the inline completion
    };
    const Case cases[] = {
        {"me",
         {"metal", "metre", "metrics", "metro", "metrograph", "metronome"},
         {"bigmetro"},
         {},
         "metal"},
        {"metro", {"metro", "metrograph", "metronome"}, {"bigmetro"}, {}, "metro"},
        {"metron", {"metronome"}, {}, {}, "metronome"},
        {"beat", {}, {}, {"tempo"}, "beat"},
        {"temp", {"tempo"}, {}, {"metro"}, "tempo"},
    };
    for (const Case &c : cases) {
        place();
        type(c.typed);
        ASSERT_NE(field()->getCompletion(), nullptr) << c.typed;
        EXPECT_TRUE(popup().isShown()) << c.typed;
        EXPECT_EQ(names(0), c.begins) << c.typed;
        EXPECT_EQ(names(1), c.holds) << c.typed;
        EXPECT_EQ(names(2), c.described) << c.typed;
        EXPECT_EQ(text(), c.completed) << c.typed;
        EXPECT_EQ(highlighted(), std::string(c.completed).substr(std::strlen(c.typed))) << c.typed;
        reopen();
    }
}

// Before any row is chosen the description is that of the name in the editor, typed in full or
// completed inline; a name without one leaves the area empty.
TEST_F(AutocompletionTest, TheNameInTheEditorIsDescribedBeforeAnyRowIsChosen) {
    struct Case {
        const char *typed;
        const char *description;
    };
    const Case cases[] = {
        {"metro", "bangs at a steady <o>tempo</o>"},
        {"tem", "counts the beat"}, // completed inline to "tempo"
        {"metron", ""},             // "metronome" has no description
        {"metron\b", ""},           // Backspace leaves "metron", a name of no class
        {"metro\bo", "bangs at a steady <o>tempo</o>"},
    };
    for (const Case &c : cases) {
        place();
        for (const char *p = c.typed; *p; ++p) // '\b' stands for Backspace
            press(*p == '\b' ? key(juce::KeyPress::backspaceKey)
                             : juce::KeyPress(*p, 0, static_cast<juce::juce_wchar>(*p)));
        ASSERT_TRUE(popup().isShown()) << c.typed;
        EXPECT_EQ(popup().getContent()->getDescription(), c.description) << c.typed;
        reopen();
    }
}

TEST_F(AutocompletionTest, TheSectionsShowFiveNamesEachWithTheirCounts) {
    place();
    type("me");
    EXPECT_EQ(rows(), (Names{"[Text Completion (6)]", "metal", "metre", "metrics", "metro",
                             "metrograph", "metronome", "[Name Matches (1)]", "bigmetro",
                             "[Descriptions and Tags (0)]"}));
}

// Typing on through a highlighted completion completes again; Backspace takes the completion
// away and does not complete; the next character does.
TEST_F(AutocompletionTest, BackspaceRemovesTheCompletionAndTheNextKeyCompletesAgain) {
    place();
    type("metr");
    EXPECT_EQ(text(), "metre");
    type("o"); // over the highlighted "e": "metro" is a name of its own, nothing to complete
    EXPECT_EQ(text(), "metro");
    EXPECT_EQ(highlighted(), "");
    type("n");
    EXPECT_EQ(text(), "metronome");
    EXPECT_EQ(highlighted(), "ome");
    press(key(juce::KeyPress::backspaceKey));
    EXPECT_EQ(text(), "metron");
    EXPECT_EQ(highlighted(), "");
    EXPECT_TRUE(popup().isShown());
    type("o");
    EXPECT_EQ(text(), "metronome");
    EXPECT_EQ(highlighted(), "me");
}

// Space keeps the completed name and types the space after it; the caret is past the first
// word, where the object box has no arguments to offer, so the popup goes.
TEST_F(AutocompletionTest, SpaceKeepsTheCompletionAndMovesPastTheName) {
    place();
    type("metron");
    ASSERT_EQ(highlighted(), "ome");
    press(juce::KeyPress(juce::KeyPress::spaceKey, 0, ' '));
    EXPECT_EQ(text(), "metronome ");
    EXPECT_EQ(editor().getCaretPosition(), 10);
    EXPECT_FALSE(popup().isShown());
}

TEST_F(AutocompletionTest, EscapeHidesThePopupAndTheEditingGoesOn) {
    place();
    type("metro");
    ASSERT_TRUE(popup().isShown());
    press(key(juce::KeyPress::escapeKey));
    EXPECT_FALSE(popup().isShown());
    EXPECT_NE(field(), nullptr);
    EXPECT_TRUE(field()->isEditing());
    EXPECT_EQ(popup().getList(), nullptr); // the list goes with the popup
    type("n");
    EXPECT_TRUE(popup().isShown()); // the next character shows it again
}

// Tab and the down arrow select the next name and write it into the editor, selected, with its
// description below; shift-Tab and up go back; past the last name the typed text comes back.
TEST_F(AutocompletionTest, TabAndArrowsChooseNamesAndPastTheEndTheTypedTextComesBack) {
    place();
    type("metro");
    press(key(juce::KeyPress::tabKey));
    EXPECT_EQ(text(), "metro");
    EXPECT_EQ(highlighted(), "");
    EXPECT_EQ(popup().getContent()->getDescription(), "bangs at a steady <o>tempo</o>");
    EXPECT_TRUE(field()->isEditing()); // Tab does not end the editing while the list shows
    press(key(juce::KeyPress::downKey));
    EXPECT_EQ(text(), "metrograph");
    EXPECT_EQ(editor().getCaretPosition(), 10);
    press(key(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(text(), "metro");
    press(key(juce::KeyPress::downKey));
    press(key(juce::KeyPress::downKey));
    press(key(juce::KeyPress::downKey)); // "bigmetro" in "Name Matches"
    EXPECT_EQ(text(), "bigmetro");
    press(key(juce::KeyPress::downKey)); // past the last row
    EXPECT_EQ(text(), "metro");
    EXPECT_EQ(popup().getList()->getNumSelectedRows(), 0);
    press(key(juce::KeyPress::upKey));
    EXPECT_EQ(text(), "bigmetro");
}

// Return ends the editing with the completed name: the box makes its object.
TEST_F(AutocompletionTest, ReturnMakesTheObjectOfTheCompletedName) {
    place(nullptr);
    type("pri");
    ASSERT_TRUE(popup().isShown());
    EXPECT_EQ(names(0).front(), "print");
    EXPECT_EQ(text(), "print");
    EXPECT_EQ(highlighted(), "nt");
    press(key(juce::KeyPress::returnKey));
    EXPECT_EQ(field(), nullptr); // editing ended and the popup went with it
    EXPECT_EQ(settledClass(), "print");
}

// A typed word that is itself a name the box makes is not the start of a longer name: typing
// on past it keeps it ("p" and "patcher" make subpatchers); a mere prefix is still completed and
// a Space keeps the completion.
TEST_F(AutocompletionTest, ATypedNameOfItsOwnStaysWhenTypingGoesOn) {
    struct Case {
        const char *typed;
        const char *text; // the editor's text after typing
    };
    const Case cases[] = {
        {"p", "p"},
        {"p mysub", "p mysub"},
        {"patcher mysub", "patcher mysub"},
        {"print hello", "print hello"},
        {"pri ", "print "},
    };
    for (const Case &c : cases) {
        place(nullptr);
        type(c.typed);
        EXPECT_EQ(text(), c.text) << c.typed;
        reopen();
    }
    place(nullptr);
    type("p mysub");
    press(key(juce::KeyPress::returnKey));
    EXPECT_EQ(settledClass(), "jpatcher");
}

// A name that no class has ends the editing too: the box looks for a file of that name while
// the box it replaces is being freed, and keeps the text in a placeholder.
TEST_F(AutocompletionTest, ReturnOnANameOfNoClassMakesAPlaceholderBox) {
    place(nullptr);
    type("nosuchclassanywhere");
    press(key(juce::KeyPress::returnKey));
    EXPECT_EQ(field(), nullptr);
    EXPECT_EQ(settledClass(), "jbogus");
}

// The popup sits 4 pixels under the editor; its content is 350 wide and 7 to 10 rows high
// (with 67 for the rest), until the user sizes it: then every later popup takes that size.
TEST_F(AutocompletionTest, ThePopupSitsUnderTheEditorSizedToItsRowsOrTheUsersSize) {
    place();
    type("metron"); // 4 rows: at least 7 are shown
    const juce::Rectangle<int> e = editor().getScreenBounds();
    EXPECT_EQ(popup().getScreenPosition(), juce::Point<int>(e.getX(), e.getBottom() + 4));
    EXPECT_EQ(popup().getContent()->getWidth(), 350);
    EXPECT_EQ(popup().getContent()->getHeight(), 207);
    EXPECT_EQ(popup().getHeight(), 207 + 20);
    for (int i = 0; i < 4; ++i) // the completion, then "n", "o" and "r"
        press(key(juce::KeyPress::backspaceKey));
    ASSERT_EQ(text(), "met"); // 6 + 1 names and 3 headers: 10 rows
    EXPECT_EQ(popup().getContent()->getHeight(), 267);
    juce::ComponentBoundsConstrainer *corner = popup().getConstrainer();
    corner->resizeStart(); // as the corner resizer drags
    popup().setSize(400, 300);
    EXPECT_EQ(AutoCompletionComponent::userSize(), juce::Point<int>(0, 0));
    corner->resizeEnd();
    EXPECT_EQ(AutoCompletionComponent::userSize(), juce::Point<int>(400, 280));
    reopen();
    place();
    type("metron");
    EXPECT_EQ(popup().getContent()->getWidth(), 400);
    EXPECT_EQ(popup().getContent()->getHeight(), 280);
}

TEST_F(AutocompletionTest, ACollapsedSectionStaysCollapsedInLaterPopups) {
    place();
    type("metro");
    popup().setSectionOpen(S("name_matches"), false);
    reopen();
    place();
    type("metro");
    EXPECT_EQ(rows(), (Names{"[Text Completion (3)]", "metro", "metrograph", "metronome",
                             "[Name Matches (1)]", "[Descriptions and Tags (0)]"}));
}

TEST_F(AutocompletionTest, NoMatchOrAnEmptyTextHidesThePopupAndAPlainBoxHasNone) {
    place();
    type("zz");
    EXPECT_FALSE(popup().isShown());
    press(key(juce::KeyPress::backspaceKey));
    press(key(juce::KeyPress::backspaceKey));
    EXPECT_EQ(text(), "");
    EXPECT_FALSE(popup().isShown());
    reopen();
    preferences_setchar("autocompletion", 0); // the preference off: no popup at all
    place();
    EXPECT_EQ(field()->getCompletion(), nullptr);
    type("metro");
    EXPECT_EQ(text(), "metro");
}

} // namespace

namespace {

// A provider of one object, "metro", with one argument and three attributes, for the popup of a
// plain editor on the desktop.
void *info_tokenmode(t_object *, const char *text, t_ptr_int caret, const char **rest) {
    const std::string s = text;
    const size_t end = s.find(' ');
    *rest = text;
    if (end == std::string::npos || static_cast<t_ptr_int>(end) >= caret) return nullptr;
    return reinterpret_cast<void *>(t_ptr_int{s.find(" @") != std::string::npos ? 2 : 1});
}

template <typename T> T *records(size_t n) {
    return static_cast<T *>(sysmem_newptrclear(static_cast<t_ptr_size>(n * sizeof(T))));
}

void *info_arguments(t_object *, t_symbol *name, t_atom_long *count, t_jnewobj_argument **out) {
    *count = 0;
    if (name != gensym("metro")) return nullptr;
    *out = records<t_jnewobj_argument>(1);
    (*out)[0] = {gensym("interval"), nullptr, "float", nullptr, "the time between bangs", 1};
    *count = 1;
    return nullptr;
}

void *info_attributes(t_object *, t_symbol *name, t_atom_long *count, t_jnewobj_attribute **out) {
    *count = 0;
    if (name != gensym("metro")) return nullptr;
    *out = records<t_jnewobj_attribute>(3);
    (*out)[0] = {gensym("active"), "int", "turns it on", "TEXT_HERE", 0, 0, 1};
    (*out)[1] = {gensym("quantize"), "symbol", nullptr, "Quantize", 0, 0, 1};
    (*out)[2] = {gensym("size"), "float", "how large", "Size", 0, 0, 2};
    *count = 3;
    return nullptr;
}

t_object *info_provider() {
    static t_class *c = [] {
        t_class *k = class_new("actest_info", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(info_tokenmode), "tokenmode", ATOM_CCALL, 0);
        class_addmethod(k, reinterpret_cast<method>(info_arguments), "getargumentinfo", ATOM_CCALL,
                        0);
        class_addmethod(k, reinterpret_cast<method>(info_attributes), "getattributeinfo",
                        ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

class InfoCompletionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AutoCompletionComponent::resetProgramState();
        provider = info_provider();
        editor.setBounds(100, 100, 200, 20);
        editor.addToDesktop(0);
        popup = std::make_unique<AutoCompletionComponent>(editor, provider, nullptr);
    }
    void TearDown() override {
        popup.reset();
        object_free(provider);
    }
    // The editor holds the text with the caret at its end; the popup updates.
    void typed(const char *text) {
        editor.setText(text, false);
        editor.setCaretPosition(editor.getTotalNumChars());
        popup->update(true);
    }
    void click(const char *section, int item) {
        popup->itemClicked(gensym(section), item, event_at(editor, {1, 1}));
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        HierarchicalListBox *list = popup->getList();
        for (int row = 0; list && row < list->getNumRows(); ++row) {
            const SectionItem at = list->rowToSectionItem(row);
            if (at.header) {
                out.push_back("[" + popup->getSectionName(at.section).toStdString() + "]");
                continue;
            }
            juce::Image icon;
            juce::String text, detail;
            popup->getItemContent(at.section, at.item, icon, text, detail);
            out.push_back((text + " " + detail).trimEnd().toStdString());
        }
        return out;
    }

    t_object *provider = nullptr;
    juce::TextEditor editor;
    std::unique_ptr<AutoCompletionComponent> popup;
};

TEST_F(InfoCompletionTest, PastTheNameTheArgumentsShowAndAnAtWordFiltersTheAttributes) {
    typed("metro ");
    EXPECT_EQ(popup->getMode(), AutoCompletionComponent::Arguments);
    EXPECT_EQ(rows(), (Names{"[metro Arguments (1)]", "interval (float)",
                             "[metro Attributes (3)]"})); // closed in argument mode
    typed("metro 100 @Q");
    EXPECT_EQ(popup->getMode(), AutoCompletionComponent::Attributes);
    EXPECT_EQ(rows(), (Names{"[metro Arguments (1)]", "[metro Attributes (3)]",
                             "@quantize (symbol) - Quantize"}));
    typed("metro 100 @");
    EXPECT_EQ(rows(), (Names{"[metro Arguments (1)]", "[metro Attributes (3)]", "@active (int)",
                             "@quantize (symbol) - Quantize", "@size (2 floats) - Size"}));
    typed("nosuch 1");
    EXPECT_FALSE(popup->isShown()); // nothing known of the object
}

// Choosing an attribute writes "@name" in place of the "@" word, or after the text when there
// is none; its description shows below; an argument only shows its description.
TEST_F(InfoCompletionTest, ChoosingAnAttributeWritesItsWordAndAnArgumentItsDescription) {
    typed("metro 100");
    click("arguments", 0);
    EXPECT_EQ(popup->getContent()->getDescription(), "the time between bangs");
    EXPECT_EQ(editor.getText(), "metro 100");
    click("attributes", 2);
    EXPECT_EQ(editor.getText(), "metro 100@size");
    EXPECT_EQ(popup->getContent()->getDescription(), "how large");
    typed("metro 100 @q 4n");
    editor.setCaretPosition(12);
    popup->update(false);
    click("attributes", 0); // "quantize", the one that matches "q"
    EXPECT_EQ(editor.getText(), "metro 100 @quantize 4n");
    EXPECT_EQ(editor.getCaretPosition(), 19);
    EXPECT_EQ(popup->getContent()->getDescription(), "");
    click("attributes", 7); // a stale row chooses nothing
    EXPECT_EQ(editor.getText(), "metro 100 @quantize 4n");
}

} // namespace

namespace {

// A double click on a name writes it and, once the list's click is over, ends the editing: the
// box makes that object.
TEST_F(AutocompletionTest, ADoubleClickedNameEndsTheEditingWithIt) {
    place(nullptr);
    type("pri");
    ASSERT_TRUE(popup().isShown());
    HierarchicalListBox &list = *popup().getList();
    popup().itemDoubleClicked(popup().getSection(0), 0, event_at(list, {40, 30}));
    EXPECT_EQ(text(), "print");
    EXPECT_TRUE(run_loop_until([&] { return field() == nullptr; }, 30000));
    EXPECT_EQ(settledClass(), "print");
}

} // namespace
