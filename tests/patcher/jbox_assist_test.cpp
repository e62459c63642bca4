// box assistance tests: the texts shown over inlets and outlets, made by the object or from the
// box's description, scripting name and messages; help names; and the placeholder box painted
// into an image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "patcher/jboxes_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "storage/loader/nametab_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"
#include "vek_patcherview.h"

namespace {

t_symbol *S(const char *s) {
    // Equal texts give the same symbol pointer, so comparing symbols with EXPECT_EQ compares their
    // names.
    return gensym(s);
}

// Stands behind each listed message; the assistance texts use just the selector, so the body has
// no work to do.
void *nothing(t_object *) {
    return nullptr;
}

// An object with an "int" inlet (selector "in1") and a "bang" outlet after its own, and the
// listed messages.
void *messages_new(t_symbol *name, t_atom_long, t_atom *) {
    // One constructor serves all the message classes, finding the right one by the name it is
    // called with.
    auto *x = static_cast<t_object *>(object_alloc(class_findbyname(gensym("box"), name)));
    if (!x) return nullptr;
    inlet_append(x, x, gensym("int"), nullptr);
    // Appending keeps the order: "bang" is index 0, shown as "outlet 1 (bang)", and the untyped
    // one is index 1, shown as "outlet 2 ()".
    outlet_append(x, nullptr, gensym("bang"));
    outlet_append(x, nullptr, nullptr);
    return x;
}

// An object with an "int" inlet and a "bang" outlet after its own, then an
// untyped one, and the listed messages ("paint" called from code only).
void messages_class(const char *name, std::initializer_list<const char *> messages) {
    t_class *c = class_new(name, as_method(messages_new), nullptr, sizeof(t_object), nullptr,
                           ATOM_LISTARGS, 0);
    // "paint" gets ATOM_CCALL, which keeps it out of the inlet text: "jbatest_none" has no other
    // message of its own and shows just "sendbox".
    for (const char *m : messages)
        class_addmethod(c, as_method(nothing), m, std::string(m) == "paint" ? ATOM_CCALL : 0, 0);
    // Must be the "box" name space, as messages_new looks its class up there.
    class_register(gensym("box"), c);
}

t_class *g_assisted = nullptr;

void *assisted_new(t_symbol *, t_atom_long, t_atom *) {
    return object_alloc(g_assisted);
}

void *assisted_assist(t_object *, t_jbox *, t_ptr_int kind, t_ptr_int index, char *s) {
    // The casts match %ld on platforms where t_ptr_int is not a long.
    std::snprintf(s, 64, "kind %ld index %ld", static_cast<long>(kind), static_cast<long>(index));
    return nullptr;
}

// Raises the flag that the caller of jbox_getassist gets back; the tests see 1 for an inlet and 0
// for an outlet.
void *assisted_inletinfo(t_object *, t_jbox *, t_ptr_int, char *flag) {
    *flag = 1;
    return nullptr;
}

t_class *g_helped = nullptr;

void *helped_new(t_symbol *, t_atom_long, t_atom *) {
    return object_alloc(g_helped);
}

// Offers a name unlike the class name, so a test can tell which of the two was used.
void *helped_helpname(t_object *, char *out) {
    std::snprintf(out, 256, "%s", "jbatest_helpfile");
    return nullptr;
}

// Each test calls this first; the once flag keeps a class from being registered twice in one
// process.
void init_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        patcher_test_initclasses();
        // "in1", "preset" and "paint" stand before "list" so that the expected
        // "bang,int,float,list..." shows them being skipped, not merely cut off after four names.
        messages_class("jbatest_five",
                       {"bang", "int", "in1", "float", "preset", "paint", "list", "set", "ft2"});
        // Exactly four of its own: the "sendbox" that box classes have is the fifth and brings the
        // "...".
        messages_class("jbatest_four", {"bang", "int", "float", "list"});
        messages_class("jbatest_one", {"in1", "bang"});
        messages_class("jbatest_none", {"paint"});
        g_assisted = class_new("jbatest_assist", as_method(assisted_new), nullptr, sizeof(t_object),
                               nullptr, ATOM_LISTARGS, 0);
        class_addmethod(g_assisted, as_method(assisted_assist), "assist", ATOM_CCALL, 0);
        class_addmethod(g_assisted, as_method(assisted_inletinfo), "inletinfo", ATOM_CCALL, 0);
        class_register(gensym("box"), g_assisted);
        g_helped = class_new("jbatest_helped", as_method(helped_new), nullptr, sizeof(t_object),
                             nullptr, ATOM_LISTARGS, 0);
        class_addmethod(g_helped, as_method(helped_helpname), "helpname", ATOM_CCALL, 0);
        class_register(gensym("box"), g_helped);
    });
}

// Makes a "newobj" box. The text and name go into the JSON unescaped, so they must hold no quotes
// or backslashes; an empty varname leaves the key out. For example, "a" and "v" give {"vekclass":
// "newobj", "text": "a", "varname": "v"}.
t_jbox *holder(t_jpatcher *x, const std::string &text, const std::string &varname = "") {
    std::string name = varname.empty() ? "" : R"(, "varname": ")" + varname + "\"";
    return new_box(x, R"({"vekclass": "newobj", "text": ")" + text + "\"" + name + "}");
}

std::string assist(t_jbox *b, t_atom_long kind, t_atom_long index, char *flag = nullptr) {
    // The filler shows when jbox_getassist writes nothing, which an empty buffer could not tell
    // from an empty text.
    char text[512] = "untouched";
    char info = 5;
    jbox_getassist(text, b, kind, index, flag ? flag : &info);
    return text;
}

} // namespace

TEST(JboxAssist, DefaultTextsNameTheBoxItsMessagesAndTheIoletTypes) {
    init_classes();
    t_jpatcher *x = new_patcher();
    struct Case {
        const char *text;
        const char *varname;
        // Kind 1 is an inlet and 2 an outlet. The index counts from 0 but the text from 1, so kind
        // 1 index 1 reads "inlet 2".
        t_atom_long kind, index;
        const char *expected;
    };
    const Case cases[] = {
        {"jbatest_five", "", 1, 0, "jbatest_five inlet 1 (bang,int,float,list...)"},
        {"jbatest_four", "", 1, 0, "jbatest_four inlet 1 (bang,int,float,list...)"},
        {"jbatest_one", "", 1, 0, "jbatest_one inlet 1 (bang,sendbox)"}, // every box class's
        {"jbatest_none", "", 1, 0, "jbatest_none inlet 1 (sendbox)"},
        {"jbatest_five", "v", 1, 0, "jbatest_five (v) inlet 1 (bang,int,float,list...)"},
        {"jbatest_five", "", 1, 1, "jbatest_five inlet 2 (int)"},
        {"jbatest_five", "w", 2, 0, "jbatest_five (w) outlet 1 (bang)"},
        {"jbatest_five", "", 2, 1, "jbatest_five outlet 2 ()"},
    };
    for (const Case &c : cases) {
        t_jbox *b = holder(x, c.text, c.varname);
        // b_firstin is the object in the box; without it there would be no assistance to compare.
        ASSERT_TRUE(b && b->b_firstin) << c.text;
        // Starts at neither 0 nor 1, so the 0 checked below must have been written by the call.
        char flag = 5;
        EXPECT_EQ(assist(b, c.kind, c.index, &flag), c.expected);
        EXPECT_EQ(flag, 0);
    }
    object_free(x);
}

TEST(JboxAssist, AnObjectsOwnAssistFollowsTheDescriptionAndItsInletFlag) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *named = holder(x, "jbatest_assist", "v");
    t_jbox *plain = holder(x, "jbatest_assist");
    ASSERT_TRUE(named && plain);
    char flag = 5;
    EXPECT_EQ(assist(named, 1, 0, &flag), "jbatest_assist (v): kind 1 index 0");
    EXPECT_EQ(flag, 1);
    // The object appends no outlets of its own, yet index 3 reaches its method unchanged.
    EXPECT_EQ(assist(plain, 2, 3, &flag), "jbatest_assist: kind 2 index 3");
    EXPECT_EQ(flag, 0);
    // A box without an object gets no text.
    t_jbox *empty = holder(x, "");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(assist(empty, 1, 0), "untouched");
    object_free(x);
}

// An object's own help name counts only for a class the name table records a file for.
TEST(JboxAssist, TheObjectsHelpNameCountsWhenTheNameTableKnowsTheClass) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = holder(x, "jbatest_helped");
    ASSERT_TRUE(b && b->b_firstin);
    // An entry cannot be taken out of the name table: a repeated run finds it made.
    char file[512] = "";
    // Without an entry the object's own help name is passed over for the class name; once the
    // entry is added, the same call on the same box gives "jbatest_helpfile".
    if (!nametab_lookupfilename(S("jbatest_helped"), file)) {
        EXPECT_EQ(jbox_gethelpname(b), S("jbatest_helped"));
        nametab_add(S("jbatest_helped"), S("jbatest_helped"), nullptr);
    }
    EXPECT_EQ(jbox_gethelpname(b), S("jbatest_helpfile"));
    // The help name also replaces the class name at the start of the default text.
    EXPECT_EQ(assist(b, 1, 0), "jbatest_helpfile inlet 1 (sendbox)");
    object_free(x);
}

TEST(JboxAssist, HelpNamesAreTheDescription) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *five = holder(x, "jbatest_five");
    t_jbox *bogus = holder(x, "jbatest_nosuch");
    t_jbox *sub = holder(x, "p inner");
    t_jbox *ui = new_box(x, R"({"vekclass": "ptest_color"})");
    ASSERT_TRUE(five && bogus && sub && ui);
    EXPECT_EQ(jbox_gethelpname(five), S("jbatest_five"));
    EXPECT_EQ(jbox_gethelpname(bogus), S("jbogus"));
    // rfind with position 0 tests for a prefix, so whatever follows "patcher - " is left open.
    EXPECT_EQ(std::string(jbox_gethelpname(sub)->s_name).rfind("patcher - ", 0), 0u)
        << jbox_gethelpname(sub)->s_name;
    EXPECT_EQ(jbox_gethelpname(ui), S("ptest_color"));
    for (t_jbox *b : {five, bogus, sub, ui})
        EXPECT_EQ(object_attr_getsym(&b->b_ob, S("description")), jbox_gethelpname(b));
    object_free(x);
}

namespace {

// The placeholder for a box class nobody registered, painted into a fresh image of its size (the
// view clips each box to its own rectangle).
struct Painted {
    // x is declared before view, so the patcher exists when view_new needs it.
    Painted(double width, double height) : x(new_patcher()), view(view_new(x)) {
        box = new_box(x, R"({"vekclass": "jbatest_unknownui", "patching_rect": [0, 0, )" +
                             std::to_string(width) + ", " + std::to_string(height) + "]}");
        surface =
            jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, static_cast<t_atom_long>(width),
                                           static_cast<t_atom_long>(height));
        g = jgraphics_create(surface);
        // Lends the context to the view, which is all that "paint" is given to draw through.
        patcherview_set_jgraphics(&view->ob, g);
        if (box) object_method(box, S("paint"), &view->ob);
    }
    ~Painted() {
        // The view lets go of the context before it is destroyed, and is itself freed before its
        // patcher.
        patcherview_set_jgraphics(&view->ob, nullptr);
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
        view_free(view, x);
        object_free(x);
    }
    t_jrgba at(int px, int py) const {
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(surface, px, py, &c);
        return c;
    }
    // Pixels of the region whose colour passes the test.
    template <typename F> int count(int x0, int y0, int x1, int y1, F test) const {
        // The right and bottom edges are excluded: (20, 95, 60, 96) is 40 pixels of the single row
        // 95.
        int n = 0;
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px)
                n += test(at(px, py)) ? 1 : 0;
        return n;
    }
    t_jpatcher *x;
    RecordingView *view;
    t_jbox *box = nullptr;
    t_jsurface *surface = nullptr;
    t_jgraphics *g = nullptr;
};

bool grey(const t_jrgba &c, double level) {
    return c.alpha > 0.3 && std::fabs(c.red - level) < 0.08 && std::fabs(c.green - level) < 0.08 &&
           std::fabs(c.blue - level) < 0.08;
}

// Partly transparent and redder than blue, which neither grey can be by more than its tolerance
// allows at full opacity.
bool hatch(const t_jrgba &c) {
    return c.alpha > 0.1 && c.alpha < 0.6 && c.red > c.blue + 0.05;
}

} // namespace

// An outline in grey 0.8, diagonal hatching 5 apart in the placeholder colour, and the class
// name in grey 0.6 when a size from 24 down to 10 fits.
TEST(JuibogusPaint, OutlineHatchingAndTheClassNameWhenItFits) {
    init_classes();
    Painted big(200, 100);
    ASSERT_NE(big.box, nullptr);
    EXPECT_EQ(object_classname(&big.box->b_ob), S("juibogus"));
    // Looks for the left edge of the outline at half height, clear of the corners.
    EXPECT_GT(big.count(0, 50, 1, 51, [](const t_jrgba &c) { return c.alpha > 0.3; }), 0);
    EXPECT_GT(big.count(20, 0, 180, 1, [](const t_jrgba &c) { return grey(c, 0.8); }), 40);
    const int hatched = big.count(20, 95, 60, 96, hatch);
    EXPECT_GE(hatched, 4);
    EXPECT_LE(hatched, 30);
    // The gaps between the lines stay wholly transparent.
    EXPECT_GT(big.count(20, 95, 60, 96, [](const t_jrgba &c) { return c.alpha == 0; }), 4);
    EXPECT_GT(big.count(20, 10, 180, 90, [](const t_jrgba &c) { return grey(c, 0.6); }), 20);

    // The 17 letters of the class name cannot fit in 40 by 12 even at size 10, so the name is
    // dropped while the hatching stays. The region starts 2 pixels in to miss the outline.
    Painted small(40, 12);
    ASSERT_NE(small.box, nullptr);
    EXPECT_EQ(small.count(2, 2, 38, 10, [](const t_jrgba &c) { return grey(c, 0.6); }), 0);
    EXPECT_GT(small.count(2, 2, 38, 10, hatch), 0);
}
