// code box tests in real patcher views: the code saved in the patcher file byte for byte, typing
// with undo and the "dirty" flag, two views of one box, zoom, the lock and the bands' clicks,
// error marks in every view, "compile" from the button and from Ctrl+Return, the syntax's
// tokeniser, and the frame as painted.
#include <gtest/gtest.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <string>
#include <vector>

#include "runtime/host/nativecall.h"
#include "tests/graphics/windowed_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/patcherview/canvas_test_support.h"
#include "ui/codeeditor/codebox.h"
#include "ui/codeeditor/codeboxcomponent.h"
#include "ui/codeeditor/syntaxtokeniser.h"
#include "vek.h"
#include "vek_jpatcher.h"

namespace {

// Counts the "compile" messages it gets.
struct CodeBoxCompileTarget {
    t_object ob;
    int compiles;
};

void *codeboxtest_compiletarget_compile(CodeBoxCompileTarget *x) {
    x->compiles++;
    return nullptr;
}

CodeBoxCompileTarget *codeboxtest_compiletarget_new() {
    static t_class *c = [] {
        t_class *k = class_new("codeboxtest_target", nullptr, nullptr, sizeof(CodeBoxCompileTarget),
                               nullptr, 0);
        class_addmethod(k, as_method(codeboxtest_compiletarget_compile), "compile", ATOM_CCALL, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<CodeBoxCompileTarget *>(object_alloc(c));
    x->compiles = 0;
    return x;
}

// A code box made through the patcher's "newobject" from its box dictionary in JSON (without
// braces; "vekclass" and the rectangle are added).
t_codebox *codeboxtest_new_codebox(t_object *patcher, const std::string &entries = "") {
    codebox_initclass();
    t_dictionary *d = json_parse(R"({"vekclass": "codebox", "patching_rect": [20, 20, 300, 200])" +
                                 (entries.empty() ? "" : ", " + entries) + "}");
    t_atom a, rv;
    atom_setobj(&a, d);
    atom_setobj(&rv, nullptr);
    object_method_typed(patcher, gensym("newobject"), 1, &a, &rv);
    object_free(d);
    return reinterpret_cast<t_codebox *>(atom_getobj(&rv));
}

// The patcher saved to its file text and read back into a new patcher.
t_object *codeboxtest_saved_and_loaded(t_object *patcher) {
    t_dictionary *d = dictionary_new();
    jpatcher_appendtodictionary(reinterpret_cast<t_jpatcher *>(patcher), d);
    const std::string text = json_write(d);
    object_free(d);
    t_dictionary *file = json_parse(text);
    t_dictionary *inner = nullptr;
    t_object *loaded = nullptr;
    if (file && dictionary_getdictionary(file, gensym("patcher"), &inner) == 0) {
        t_atom a;
        atom_setobj(&a, inner);
        loaded =
            static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    }
    if (file) object_free(file);
    return loaded;
}

t_codebox *codeboxtest_first_codebox(t_object *patcher) {
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        if (object_classname(jbox_get_object(b)) == gensym("codebox"))
            return reinterpret_cast<t_codebox *>(jbox_get_object(b));
    return nullptr;
}

std::string codeboxtest_saved_code(t_codebox *x) {
    object_method(x, gensym("updatecode"));
    return x->code ? x->code : "<none>";
}

JedCodeEditorComponent &codeboxtest_editor_of(CodeBoxComponent &c) {
    return *c.textEditor.editor;
}

// Typed text as the window's peer hands it to the focused editor.
void codeboxtest_type(CodeBoxComponent &c, const char *text) {
    codeboxtest_editor_of(c).insertTextAtCaret(juce::String::fromUTF8(text));
}

bool codeboxtest_key(CodeBoxComponent &c, int code, juce::ModifierKeys mods = {}) {
    return codeboxtest_editor_of(c).keyPressed(juce::KeyPress(code, mods, 0));
}

t_dictionary *codeboxtest_error_dictionary(const char *json) {
    return json_parse(json);
}

void codeboxtest_send_typed(t_codebox *x, const char *selector, t_atom_long argc, t_atom *argv) {
    t_atom rv;
    object_method_typed(x, gensym(selector), argc, argv, &rv);
}

size_t codeboxtest_visible_marks(CodeBoxComponent &c) {
    size_t n = 0;
    for (const auto &a : c.textEditor.annotations)
        n += a->marker.isVisible() ? 1 : 0;
    return n;
}

class CodeBoxTest : public ::testing::Test {
  protected:
    void SetUp() override { patcher = canvastest::new_patcher(); }
    void TearDown() override {
        for (t_object *v : views)
            object_free(v);
        object_free(patcher);
    }

    // A view shown on the desktop, unlocked, with the box's component in it.
    CodeBoxComponent &show(t_codebox *x) {
        t_object *view = canvastest::show_view(patcher);
        views.push_back(view);
        canvastest::set_locked(view, false);
        EXPECT_TRUE(
            run_loop_until([&] { return canvastest::patchercomponent(view).isShowing(); }, 30000));
        CodeBoxComponent *c = codebox_component(x, views.size() - 1);
        EXPECT_NE(c, nullptr);
        return *c;
    }

    t_object *patcher = nullptr;
    std::vector<t_object *> views;
};

// Whatever the code holds, the patcher file brings it back unchanged, edited in a view or not.
TEST_F(CodeBoxTest, TheCodeIsSavedInThePatcherFileByteForByte) {
    const char *codes[] = {
        "",
        "post(1);",
        "function f(a) {\n\treturn \"q\\\\\" + '\\n';\n}\n",
        "line one\r\nline two\r\n",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5 // \"quoted\" {braces} [1, 2]",
        "  leading and trailing blanks  ",
    };
    for (const char *code : codes) {
        t_object *own = canvastest::new_patcher();
        t_codebox *x = codeboxtest_new_codebox(own);
        ASSERT_NE(x, nullptr);
        t_object *s = reinterpret_cast<t_object *>(string_new(code));
        object_method(x, gensym("setcode"), s);
        object_free(s);
        t_object *loaded = codeboxtest_saved_and_loaded(own);
        ASSERT_NE(loaded, nullptr);
        t_codebox *back = codeboxtest_first_codebox(loaded);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::string(back->code ? back->code : "<none>"), code);
        object_free(loaded);
        object_free(own);
    }
    t_codebox *x = codeboxtest_new_codebox(
        patcher, "\"code\": \"var a = 1;\\r\\n\\tvar b = \\\"\xc3\xa9\\\";\"");
    CodeBoxComponent &c = show(x);
    EXPECT_EQ(c.textEditor.getText().toStdString(), "var a = 1;\r\n\tvar b = \"\xc3\xa9\";");
    codeboxtest_editor_of(c).moveCaretToEnd(false);
    codeboxtest_type(c, "\n// \xc3\xa9t\xc3\xa9");
    t_object *loaded = codeboxtest_saved_and_loaded(patcher);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(codeboxtest_saved_code(codeboxtest_first_codebox(loaded)),
              "var a = 1;\r\n\tvar b = \"\xc3\xa9\";\n// \xc3\xa9t\xc3\xa9");
    object_free(loaded);
}

// A box without code saves no "code"; its attributes keep their defaults.
TEST_F(CodeBoxTest, ANewBoxHasNoCodeAndTheDefaults) {
    t_codebox *x = codeboxtest_new_codebox(patcher);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->code, nullptr);
    EXPECT_EQ(object_attr_getsym(&x->b.b_ob, gensym("syntax")), gensym(".js"));
    EXPECT_EQ(object_attr_getlong(&x->b.b_ob, gensym("margin")), 4);
    EXPECT_EQ(object_attr_getchar(&x->b.b_ob, gensym("dirty")), 0);
    t_dictionary *d = dictionary_new();
    object_method(x, gensym("jsave"), d);
    EXPECT_FALSE(dictionary_hasentry(d, gensym("code")));
    object_free(d);
}

// Typing sets "dirty"; Return indents after a brace; Ctrl+Z takes the edits back one by one and
// Ctrl+Shift+Z does them again.
TEST_F(CodeBoxTest, TypingIsUndoableAndSetsDirty) {
    t_codebox *x = codeboxtest_new_codebox(patcher, R"("code": "function f() {")");
    CodeBoxComponent &c = show(x);
    EXPECT_EQ(object_attr_getchar(&x->b.b_ob, gensym("dirty")), 0);
    codeboxtest_editor_of(c).moveCaretToEnd(false);
    EXPECT_TRUE(codeboxtest_key(c, juce::KeyPress::returnKey));
    codeboxtest_editor_of(c).getDocument().newTransaction();
    codeboxtest_type(c, "return 1;");
    EXPECT_EQ(c.textEditor.getText(), "function f() {\n\treturn 1;");
    EXPECT_EQ(object_attr_getchar(&x->b.b_ob, gensym("dirty")), 1);
    codeboxtest_editor_of(c).getDocument().newTransaction();
    const juce::ModifierKeys ctrl = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE(codeboxtest_key(c, 'z', ctrl));
    EXPECT_EQ(c.textEditor.getText(), "function f() {\n\t");
    EXPECT_TRUE(codeboxtest_key(c, 'z', ctrl));
    EXPECT_EQ(c.textEditor.getText(), "function f() {");
    EXPECT_EQ(object_attr_getchar(&x->b.b_ob, gensym("dirty")), 0);
    EXPECT_TRUE(codeboxtest_key(c, 'z', ctrl.withFlags(juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ(c.textEditor.getText(), "function f() {\n\t");
    EXPECT_EQ(codeboxtest_saved_code(x), "function f() {\n\t");
}

// Each view edits its own document; the code is the first view's when that view goes, and
// "setcode" reaches both.
TEST_F(CodeBoxTest, TwoViewsEditTheSameBox) {
    t_codebox *x = codeboxtest_new_codebox(patcher, R"("code": "a")");
    CodeBoxComponent &first = show(x);
    CodeBoxComponent &second = show(x);
    EXPECT_EQ(second.textEditor.getText(), "a");
    codeboxtest_editor_of(first).moveCaretToEnd(false);
    codeboxtest_type(first, "bc");
    codeboxtest_editor_of(second).moveCaretToEnd(false);
    codeboxtest_type(second, "zz");
    object_free(views.front());
    views.erase(views.begin());
    EXPECT_EQ(std::string(x->code), "abc");
    t_object *s = reinterpret_cast<t_object *>(string_new("new"));
    object_method(x, gensym("setcode"), s);
    object_free(s);
    ASSERT_NE(codebox_component(x, 0), nullptr);
    EXPECT_EQ(codebox_component(x, 0)->textEditor.getText(), "new");
    EXPECT_EQ(codebox_component(x, 1), nullptr);
}

// At zoom 2 the bands, margins and the editor's font double.
TEST_F(CodeBoxTest, ZoomScalesTheFrameAndTheFont) {
    t_codebox *x = codeboxtest_new_codebox(patcher);
    CodeBoxComponent &c = show(x);
    const float height = codeboxtest_editor_of(c).getFont().getHeight();
    juce::Component &area = *c.textEditor.area;
    EXPECT_EQ(area.getY(), 16);
    EXPECT_EQ(area.getX(), 4);
    EXPECT_EQ(c.getHeight() - area.getBottom(), 16);
    const int gutter = c.textEditor.area->gutter.getWidth();
    object_attr_setfloat(views.front(), gensym("zoomfactor"), 2.0);
    EXPECT_TRUE(run_loop_until([&] { return c.getZoom() == 2.0; }, 30000));
    EXPECT_FLOAT_EQ(codeboxtest_editor_of(c).getFont().getHeight(), 2 * height);
    EXPECT_EQ(area.getY(), 32);
    EXPECT_EQ(area.getX(), 8);
    EXPECT_EQ(c.getHeight() - area.getBottom(), 32);
    EXPECT_GT(c.textEditor.area->gutter.getWidth(), gutter); // the digits widen with the font
    object_attr_setlong(&x->b.b_ob, gensym("margin"), 10);
    EXPECT_EQ(area.getX(), 20);
}

// Locked, the editor takes no clicks; unlocked, clicks in the bands edit the box itself.
TEST_F(CodeBoxTest, TheLockAndTheBandsDecideWhoGetsClicks) {
    t_codebox *x = codeboxtest_new_codebox(patcher);
    CodeBoxComponent &c = show(x);
    // Called as the box component calls it, with the point and two numbers by value.
    using mouse_fn = void *(*)(t_object *, t_object *, t_pt, t_atom_long, double, double);
    const auto wants = method_as<mouse_fn>(zgetfn(&x->b.b_ob, gensym("wantsunlockedinteraction")));
    bool self = false, children = false;
    codeboxtest_editor_of(c).getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    canvastest::set_locked(views.front(), true);
    codeboxtest_editor_of(c).getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    const struct {
        double y;
        bool wanted;
    } points[] = {{0, false}, {15.9, false}, {16, true}, {183.9, true}, {184, false}, {199, false}};
    for (const auto &p : points) {
        void *answer = wants(&x->b.b_ob, views.front(), t_pt{50, p.y}, 0, 0, 0);
        EXPECT_EQ(answer != nullptr, p.wanted) << p.y;
    }
    EXPECT_NE(object_method(x, gensym("unlockedinteraction_continuousfocus")), nullptr);
}

// "seterror" marks the line in every view, also in a view opened later; anything but one
// dictionary adds nothing; "clearerrors" removes every mark.
TEST_F(CodeBoxTest, ErrorsAreMarkedInEveryView) {
    t_codebox *x = codeboxtest_new_codebox(patcher, R"("code": "a\nb\nc\n")");
    CodeBoxComponent &first = show(x);
    t_dictionary *d = codeboxtest_error_dictionary(R"({"line": 2, "msg": "bad"})");
    t_atom a;
    atom_setobj(&a, d);
    codeboxtest_send_typed(x, "seterror", 1, &a);
    t_atom wrong[2];
    atom_setsym(wrong, gensym("line"));
    atom_setobj(wrong + 1, d);
    codeboxtest_send_typed(x, "seterror", 1, wrong);
    codeboxtest_send_typed(x, "seterror", 2, wrong);
    object_free(d); // the box keeps a copy
    CodeBoxComponent &second = show(x);
    for (CodeBoxComponent *c : {&first, &second}) {
        ASSERT_EQ(c->textEditor.annotations.size(), 1u);
        EXPECT_EQ(c->textEditor.annotations[0]->report.line, 2);
        EXPECT_EQ(c->textEditor.annotations[0]->shownText(), "bad");
        EXPECT_EQ(codeboxtest_visible_marks(*c), 1u);
    }
    EXPECT_EQ(linklist_getsize(x->errors), 1);
    codeboxtest_send_typed(x, "clearerrors", 0, nullptr);
    for (CodeBoxComponent *c : {&first, &second})
        EXPECT_TRUE(c->textEditor.annotations.empty());
    EXPECT_EQ(linklist_getsize(x->errors), 0);
}

// The compile button and Ctrl+Return send "compile" to the target; without one nothing happens.
TEST_F(CodeBoxTest, CompileGoesToTheTarget) {
    t_codebox *x = codeboxtest_new_codebox(patcher, R"("code": "x")");
    CodeBoxComponent &c = show(x);
    canvastest::set_locked(views.front(), true);
    object_method(x, gensym("compile")); // no target: nothing
    CodeBoxCompileTarget *target = codeboxtest_compiletarget_new();
    codebox_setcompiletarget(x, &target->ob);
    const juce::Point<int> button(13, c.getHeight() - 6);
    ASSERT_TRUE(c.isOnCompileButton(button.toFloat()));
    ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(c.getScreenPosition().x + button.x) +
                        " " + std::to_string(c.getScreenPosition().y + button.y) + " click 1"));
    EXPECT_TRUE(run_loop_until([&] { return target->compiles == 1; }, 30000));
    EXPECT_TRUE(c.isHovering());
    EXPECT_TRUE(codeboxtest_key(c, juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier));
    EXPECT_EQ(target->compiles, 2);
    EXPECT_EQ(c.textEditor.getText(), "x"); // Ctrl+Return inserts nothing
    const juce::Point<int> outside(c.getWidth() / 2, c.getHeight() - 6);
    EXPECT_FALSE(c.isOnCompileButton(outside.toFloat()));
    codebox_setcompiletarget(x, nullptr);
    object_free(target);
}

// The syntax chooses the tokeniser: JavaScript by default.
TEST_F(CodeBoxTest, TheSyntaxChoosesTheTokeniser) {
    const struct {
        const char *entries;
        const char *tokeniser; // the first token-kind name of the tokeniser, or "" for none
    } cases[] = {{"", "Error"}, {R"("syntax": ".lua")", "Error"}, {R"("syntax": ".txt")", ""}};
    for (const auto &k : cases) {
        t_codebox *x = codeboxtest_new_codebox(patcher, k.entries);
        CodeBoxComponent &c = show(x);
        juce::CodeTokeniser *t = c.textEditor.tokeniser.get();
        EXPECT_EQ(t != nullptr, *k.tokeniser != 0) << k.entries;
        if (*k.entries == 0) {
            EXPECT_NE(dynamic_cast<JSCodeTokeniser *>(t), nullptr);
        }
        if (std::string(k.entries).find("lua") != std::string::npos) {
            EXPECT_NE(dynamic_cast<LuaCodeTokeniser *>(t), nullptr);
        }
    }
}

// The frame is light grey with its label in the header and a dark outline.
TEST_F(CodeBoxTest, TheFrameIsPaintedAroundTheEditor) {
    t_codebox *x = codeboxtest_new_codebox(patcher);
    CodeBoxComponent &c = show(x);
    const juce::Image shot = c.createComponentSnapshot(c.getLocalBounds(), true);
    const juce::Colour frame(211, 211, 211);
    EXPECT_EQ(shot.getPixelAt(40, 8).withAlpha(1.0f), frame);                  // the header band
    EXPECT_EQ(shot.getPixelAt(2, 100).withAlpha(1.0f), frame);                 // the left band
    EXPECT_EQ(shot.getPixelAt(150, c.getHeight() - 3).withAlpha(1.0f), frame); // the footer
    int label = 0;
    for (int px = c.getWidth() - 70; px < c.getWidth() - 5; ++px)
        for (int py = 2; py < 14; ++py)
            label += shot.getPixelAt(px, py).getBrightness() < 0.6f;
    EXPECT_GT(label, 10); // the "CodeBox" label's letters
    EXPECT_LT(shot.getPixelAt(c.getWidth() / 2, 0).getBrightness(), 0.8f); // the outline
}

} // namespace
