// box text tests: widths fitted to the text by "reline", "bfixwidth" and "fontfixwidth", the
// text measured for a rectangle, the box text given to the text field, and font changes. The
// boxes measure through a text field of the test's with fixed metrics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "storage/formats/prototype.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// Characters 7 wide, lines 15 high, margins 4 at the sides and 3 above and below; words do not
// matter: a line holds as many characters as fit.
constexpr double kChar = 7, kLine = 15, kSides = 8, kEnds = 6;

struct Field {
    t_object ob;
    std::string *text;
    std::vector<double> *asked; // every width laid out at
    std::vector<std::string> *settexts;
};

t_class *g_field = nullptr;
t_class *g_fixed = nullptr; // "jbttest_fixed": a box of a fixed default size, no text field

void *fixed_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *b = static_cast<t_jbox *>(object_alloc(g_fixed));
    if (!b) return nullptr;
    jbox_new(b, 0, static_cast<t_atom_long>(argc), argv);
    b->b_firstin = &b->b_ob;
    jbox_ready(b);
    return b;
}

void *fixed_free(t_jbox *b) {
    jbox_free(b);
    return nullptr;
}

void *field_getlayoutinfo(Field *x, t_ptr_int, double *w, double *h, t_atom_long *lines,
                          double *minw, double *minh) {
    x->asked->push_back(*w);
    const auto n = static_cast<double>(x->text->size());
    const double perline = std::max(1.0, std::floor((*w - kSides) / kChar));
    const double count = n > 0 ? std::ceil(n / perline) : 0;
    *w = std::min(n, perline) * kChar + kSides;
    *h = std::max(count, 1.0) * kLine + kEnds;
    if (lines) *lines = static_cast<t_atom_long>(count);
    if (minw) *minw = kChar + kSides;
    if (minh) *minh = kLine + kEnds;
    return nullptr;
}

void *field_settext(Field *x, const char *text) {
    *x->text = text;
    x->settexts->push_back(text);
    return nullptr;
}

void *field_getptr(Field *x) {
    return const_cast<char *>(x->text->c_str());
}

void *field_free(Field *x) {
    delete x->text;
    delete x->asked;
    delete x->settexts;
    return nullptr;
}

void init_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        patcher_test_initclasses();
        g_field =
            class_new("jbttest_field", nullptr, as_method(field_free), sizeof(Field), nullptr, 0);
        class_addmethod(g_field, as_method(field_getlayoutinfo), "getlayoutinfo", ATOM_CCALL, 0);
        class_addmethod(g_field, as_method(field_settext), "settext", ATOM_CCALL, 0);
        class_addmethod(g_field, as_method(field_getptr), "getptr", ATOM_CCALL, 0);
        g_fixed = class_new("jbttest_fixed", as_method(fixed_new), as_method(fixed_free),
                            sizeof(t_jbox), nullptr, ATOM_LISTARGS, 0);
        g_fixed->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(g_fixed, JBOX_CLASS_FIXWIDTH);
        class_register(gensym("box"), g_fixed);
    });
}

// A text box at (x, 10) of the width whose text field is the test's, holding text.
struct TextBox {
    TextBox(t_jpatcher *p, const std::string &text, double width, double x = 10) {
        b = new_box(p, R"({"vekclass": "ptest_text", "patching_rect": [)" + std::to_string(x) +
                           ", 10, " + std::to_string(width) + ", 21]}");
        if (!b) return;
        if (b->b_textfield) object_free(b->b_textfield);
        field = static_cast<Field *>(object_alloc(g_field));
        field->text = new std::string(text);
        field->asked = new std::vector<double>;
        field->settexts = new std::vector<std::string>;
        b->b_textfield = &field->ob;
        jbox_validaterects(b); // as high as the test's field lays the text out
    }
    t_rect rect() const { return b->b_patching_rect; }
    double widest() const { return *std::max_element(field->asked->begin(), field->asked->end()); }
    t_jbox *b = nullptr;
    Field *field = nullptr;
};

void reline(t_jbox *b, t_atom_long lines) {
    object_method(b, S("reline"), S("patching_rect"), lines);
}

} // namespace

// Characters per line at a width w are (w - 8) / 7.
TEST(JboxText, RelineFindsTheWidthThatGivesTheWantedLines) {
    init_classes();
    struct Case {
        const char *what;
        size_t chars;
        double width;
        t_atom_long lines;
        double newwidth, newheight;
    };
    const Case cases[] = {
        {"fits already", 10, 100, 1, 100, 21},
        {"widened to one line", 20, 100, 1, 148, 21},
        {"narrowed to two lines", 10, 100, 2, 76, 36},
        {"grow-only, still two lines at 1.2 times", 20, 100, 0, 100, 36},
        {"grow-only, one line at 1.2 times", 20, 130, 0, 148, 21},
        // The width kept, the rectangle rule gives the height of the text at that width.
        {"never one line below 1200", 200, 100, 1, 100, 16 * kLine + kEnds},
    };
    for (const Case &c : cases) {
        t_jpatcher *x = new_patcher();
        TextBox t(x, std::string(c.chars, 'a'), c.width);
        ASSERT_TRUE(t.b && t.field) << c.what;
        reline(t.b, c.lines);
        EXPECT_EQ(t.rect().width, c.newwidth) << c.what;
        EXPECT_EQ(t.rect().height, c.newheight) << c.what;
        EXPECT_LE(t.widest(), 1200) << c.what;
        object_free(x);
    }
}

// Every rectangle stored for a box with a text field is at least one character wide and exactly
// as high as the text at its width; a box that grows both ways keeps the size it is given.
TEST(JboxText, AStoredRectangleFitsTheTextUnlessTheBoxGrowsBothWays) {
    init_classes();
    struct Case {
        const char *what;
        size_t chars;
        char growboth;
        double width, height;
        double newwidth, newheight;
    };
    const Case cases[] = {
        {"too low for two lines", 20, 0, 100, 3, 100, 2 * kLine + kEnds},
        {"too high for two lines", 20, 0, 100, 500, 100, 2 * kLine + kEnds},
        {"narrower than a character", 20, 0, 5, 500, kChar + kSides, 20 * kLine + kEnds},
        {"no text is one line high", 0, 0, 100, 50, 100, kLine + kEnds},
        {"growing both ways", 20, 1, 100, 50, 100, 50},
    };
    for (const Case &c : cases) {
        t_jpatcher *x = new_patcher();
        TextBox t(x, std::string(c.chars, 'a'), 100);
        ASSERT_TRUE(t.b && t.field) << c.what;
        t.b->b_growboth = c.growboth;
        jbox_storerect(t.b, S("patching_rect"), 10, 10, c.width, c.height);
        EXPECT_EQ(t.rect().width, c.newwidth) << c.what;
        EXPECT_EQ(t.rect().height, c.newheight) << c.what;
        object_free(x);
    }
}

TEST(JboxText, RelineTellsTextchangedAndWithoutATextFieldDoesNothing) {
    init_classes();
    t_jpatcher *x = new_patcher();
    TextBox t(x, std::string(20, 'a'), 100);
    ASSERT_TRUE(t.b);
    RecordingView *v = view_new(x);
    reline(t.b, 1);
    EXPECT_NE(std::find(v->log->begin(), v->log->end(), "boxnotify textchanged"), v->log->end());
    object_free(t.b->b_textfield);
    t.b->b_textfield = nullptr;
    reline(t.b, 3);
    EXPECT_EQ(t.rect().width, 148);
    view_free(v, x);
    object_free(x);
}

TEST(JboxText, MeasuretextGivesLinesAndTheTextsShareOfTheWidth) {
    init_classes();
    t_jpatcher *x = new_patcher();
    TextBox t(x, std::string(20, 'a'), 100);
    ASSERT_TRUE(t.b);
    t_atom_long lines = 0;
    double ratio = 0;
    object_method(t.b, S("measuretext"), S("patching_rect"), &lines, &ratio);
    EXPECT_EQ(lines, 2);
    EXPECT_DOUBLE_EQ(ratio, (13 * kChar + kSides) / 100);
    object_free(x);
}

// "bfixwidth" lays the text out at 600 without a view, else up to 5 short of the view's
// visible right edge, and takes that width plus 2 (or what the iolets need).
TEST(JboxText, BfixwidthFitsTheWidthToTheTextWithinTheView) {
    init_classes();
    t_jpatcher *x = new_patcher();
    TextBox t(x, std::string(10, 'a'), 300, 150);
    ASSERT_TRUE(t.b);
    t.field->asked->clear();
    object_method_typed(t.b, S("bfixwidth"), 0, nullptr, nullptr);
    EXPECT_EQ(t.field->asked->front(), 600);
    EXPECT_EQ(t.rect().width, 10 * kChar + kSides + 2);
    RecordingView *v = view_new(x);
    v->rect[2] = 200;
    t_atom a;
    atom_setobj(&a, &v->ob);
    t.field->asked->clear();
    object_method_typed(t.b, S("bfixwidth"), 1, &a, nullptr);
    EXPECT_EQ(t.field->asked->front(), 200 - 150 - 5);
    EXPECT_EQ(t.rect().width, 5 * kChar + kSides + 2);
    // A presentation rectangle never given is left alone.
    const t_rect before = t.b->b_presentation_rect;
    atom_setsym(&a, S("presentation_rect"));
    object_method_typed(t.b, S("bfixwidth"), 1, &a, nullptr);
    EXPECT_EQ(t.b->b_presentation_rect.width, before.width);
    view_free(v, x);
    object_free(x);
}

TEST(JboxText, FontfixwidthDividesTheTextWidthByTheRatio) {
    init_classes();
    t_jpatcher *x = new_patcher();
    TextBox t(x, std::string(10, 'a'), 100);
    ASSERT_TRUE(t.b);
    using t_fontfixwidth = void *(*)(t_jbox *, t_symbol *, t_atom_long, double);
    auto fixwidth = method_as<t_fontfixwidth>(zgetfn(&t.b->b_ob, S("fontfixwidth")));
    ASSERT_NE(fixwidth, nullptr);
    fixwidth(t.b, S("patching_rect"), 1, 0.75);
    EXPECT_EQ(t.rect().width, std::ceil((10 * kChar + kSides) / 0.75));
    fixwidth(t.b, S("patching_rect"), 1, 0);
    EXPECT_EQ(t.rect().width, std::ceil((10 * kChar + kSides) / 0.75));
    object_free(x);
}

TEST(JboxText, TheBoxTextReachesItsFieldAndRedrawsThroughTheImage) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_text", "text": "one 2 three"})");
    ASSERT_TRUE(b && b->b_text);
    TextBox t(x, "", 100);
    std::swap(t.b->b_text, b->b_text); // the test's field, the other box's parsed text
    t.b->b_useimagebuffer = 1;
    t.b->b_redrawrequest = 0;
    jbox_updatetextfield(t.b);
    ASSERT_EQ(t.field->settexts->size(), 1u);
    EXPECT_EQ(t.field->settexts->back(), "one 2 three");
    EXPECT_EQ(t.b->b_redrawrequest, 2);
    jbox_updatetextfield_safe(t.b, 1);
    EXPECT_EQ(t.field->settexts->size(), 2u);
    object_method(t.b, S("settext"), "four");
    EXPECT_EQ(t.field->settexts->back(), "four");
    std::swap(t.b->b_text, b->b_text);
    void **none = t.b->b_text;
    t.b->b_text = nullptr;
    jbox_updatetextfield(t.b); // nothing without a text
    EXPECT_EQ(t.field->settexts->size(), 3u);
    t.b->b_text = none;
    object_free(x);
}

TEST(JboxText, BfontSetsTheSizeAndTellsFontchanged) {
    init_classes();
    t_jpatcher *x = new_patcher();
    TextBox t(x, "abc", 100);
    ASSERT_TRUE(t.b);
    RecordingView *v = view_new(x);
    const double size = t.b->b_fontsize;
    object_method(t.b, S("bfont"), t_ptr_int{0}, t_ptr_int{0});
    EXPECT_EQ(t.b->b_fontsize, size);
    object_method(t.b, S("bfont"), t_ptr_int{14}, t_ptr_int{0});
    EXPECT_EQ(t.b->b_fontsize, 14);
    EXPECT_NE(std::find(v->log->begin(), v->log->end(), "boxnotify fontchanged"), v->log->end());
    EXPECT_EQ(t.b->b_redrawrequest, 2);
    view_free(v, x);
    object_free(x);
}

// Without a text field "bfixwidth" gives back the size of the class's prototype, the patching
// one standing in for a presentation rectangle the prototype lacks.
TEST(JboxText, BfixwidthWithoutATextFieldRestoresTheDefaultSize) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "jbttest_fixed", "patching_rect": [10, 20, 100, 50],
                               "presentation": 1, "presentation_rect": [5, 6, 70, 80]})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(zgetfn(&b->b_ob, S("reline")), nullptr);
    object_method_typed(b, S("bfixwidth"), 0, nullptr, nullptr); // no prototype size yet
    EXPECT_EQ(b->b_patching_rect.width, 100);
    t_atom size[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(size + i, i < 2 ? 0 : 45 - (i - 2) * 15);
    dictionary_appendatoms(dictionary_prototypefromclass(g_fixed), S("patching_rect"), 4, size);
    object_method_typed(b, S("bfixwidth"), 0, nullptr, nullptr);
    const t_rect p = b->b_patching_rect;
    EXPECT_EQ(std::vector<double>({p.x, p.y, p.width, p.height}),
              std::vector<double>({10, 20, 45, 30}));
    t_atom which;
    atom_setsym(&which, S("presentation_rect"));
    object_method_typed(b, S("bfixwidth"), 1, &which, nullptr);
    const t_rect q = b->b_presentation_rect;
    EXPECT_EQ(std::vector<double>({q.x, q.y, q.width, q.height}),
              std::vector<double>({5, 6, 45, 30}));
    dictionary_deleteentry(dictionary_prototypefromclass(g_fixed), S("patching_rect"));
    object_free(x);
}
