// object box tests: objects made from typed text, placeholders for text that makes none, boxes of
// user-interface classes in the object box's place, retyping, saving the object's state, and name
// completion through a query plug-in over an SQLite database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/userhistory.h"
#include "patcher/jboxes_internal.h"
#include "patcher/jnewobj.h"
#include "patcher/jnewobj_internal.h"
#include "patcher/jpatcher_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/core/sysmem_internal.h"
#include "standins/app.h"
#include "standins/patcher.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"
#include "vek_loading.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// "jntest_keep": one int inlet passed to one outlet, a saved long "level" (default 0), and a
// "save" method that recreates it with the argument 7.
struct Keep {
    // First member, so that the object pointers the tests get from b_firstin can be cast to Keep.
    t_object ob;
    t_outlet *out;
    // Taken from the first argument, or 0 without one. Tests read it to tell where an object came
    // from: 7 means the saved message made it, another number means the typed text did.
    t_atom_long arg;
    // keep_new does not set it; the attribute system reads and writes it by offset. Saving it is
    // what gives a box entry "saved_object_attributes".
    t_atom_long level;
};

t_class *g_keep = nullptr;

// ATOM_LISTARGS hands over the class name, a count and the atoms, so the count has to be tested
// before argv is read. A failed allocation gives null, which the caller sees as no object.
void *keep_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<Keep *>(object_alloc(g_keep));
    if (!x) return nullptr;
    x->out = outlet_append(&x->ob, nullptr, nullptr);
    x->arg = argc > 0 ? atom_getlong(argv) : 0;
    return x;
}

// Adds the argument to the input before sending it on, so an object made with 3 answers 4 with 7.
void *keep_int(Keep *x, t_atom_long n) {
    outlet_int(x->out, n + x->arg);
    return nullptr;
}

void *keep_save(Keep *, t_binbuf *b) {
    // The number is always 7, whatever the object's own argument, so that an object rebuilt from
    // this message can be told from one built from the text. "ssl" asks for two symbols and a
    // long, hence the explicit width.
    binbuf_vinsert(b, "ssl", gensym("#N"), gensym("jntest_keep"), t_atom_long{7});
    return nullptr;
}

// "jntest_outs": as many outlets as its argument (at least one), and no "save" method.
t_class *g_outs = nullptr;

void *outs_new(t_symbol *, t_atom_long argc, t_atom *argv) {
    auto *x = static_cast<t_object *>(object_alloc(g_outs));
    if (!x) return nullptr;
    // The count is held to at least one: "jntest_outs 3" makes three outlets, while "jntest_outs",
    // "jntest_outs 0" and a negative number make one.
    t_atom_long n = argc > 0 ? std::max<t_atom_long>(atom_getlong(argv), 1) : 1;
    for (t_atom_long i = 0; i < n; ++i)
        outlet_append(x, nullptr, nullptr);
    return x;
}

void init_classes() {
    // The classes are registered once per process although each test calls this first, so a test
    // can run alone or in any order. The shared patcher classes come before the two made here.
    static std::once_flag once;
    std::call_once(once, [] {
        patcher_test_initclasses();
        g_outs = class_new("jntest_outs", as_method(outs_new), nullptr, sizeof(t_object), nullptr,
                           ATOM_LISTARGS, 0);
        class_register(gensym("box"), g_outs);
        g_keep = class_new("jntest_keep", as_method(keep_new), nullptr, sizeof(Keep), nullptr,
                           ATOM_LISTARGS, 0);
        class_addmethod(g_keep, as_method(keep_int), "int", ATOM_LONG, 0);
        class_addmethod(g_keep, as_method(keep_save), "save", ATOM_CCALL, 0);
        class_addattr(g_keep, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr,
                                              offsetof(Keep, level)));
        // Marks "level" for saving, with 0 as its default. A test that wants to see it saved
        // therefore sets another value first.
        class_attr_addattr_parse(g_keep, "level", "save", gensym("long"), 0, "1");
        class_attr_addattr_parse(g_keep, "level", "default", gensym("long"), 0, "0");
        class_register(gensym("box"), g_keep);
    });
}

t_jbox *newobj(t_jpatcher *x, const std::string &text, const std::string &more = "") {
    // The text is pasted between JSON quotes as it is, so a quote or backslash in it must already
    // be escaped. "more" is pasted after the rectangle and must start with its own comma.
    return new_box(x, R"({"vekclass": "newobj", "text": ")" + text +
                          R"(", "patching_rect": [30, 40, 100, 22])" + more + "}");
}

// Reads the text out of what the box would save, so a comma appears with its backslash here,
// whereas jbox_textstring gives it as typed. The string is copied before the dictionary that owns
// it is freed.
std::string text_of(t_jbox *b) {
    t_dictionary *d = dictionary_new();
    jbox_appendtodictionary(b, d);
    const char *text = nullptr;
    std::string out = dictionary_getstring(d, gensym("text"), &text) == 0 && text ? text : "";
    object_free(d);
    return out;
}

// Null for an empty patcher as well as for one with several boxes, so comparing the result with a
// box also proves that no second box was left behind.
t_jbox *only_box(t_jpatcher *x) {
    std::vector<t_jbox *> boxes = jpatcher_boxes(x);
    return boxes.size() == 1 ? boxes[0] : nullptr;
}

// Does what typing and leaving the box does. "enter" may put a new box in b's place, so b must not
// be used afterwards unless the test shows that it was kept; look the box up by its id instead.
void retype(t_jbox *b, const char *text) {
    object_method(b->b_textfield, gensym("settext"), text);
    object_method(b, gensym("enter"));
}

} // namespace

TEST(Jnewobj, TextMakesTheObjectAndUnknownTextAPlaceholder) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = newobj(x, "jntest_keep 3");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->b_firstin, nullptr);
    EXPECT_EQ(object_classname(b->b_firstin), S("jntest_keep"));
    EXPECT_EQ(jnewobj_getobject(&b->b_ob), b->b_firstin);
    EXPECT_EQ(reinterpret_cast<Keep *>(b->b_firstin)->arg, 3);
    EXPECT_EQ(b->b_bogus, 0);
    // Set for a box whose object was made from text: the object's own first inlet is one of those
    // the box draws.
    EXPECT_EQ(b->b_drawfirstin, 1);
    EXPECT_EQ(jbox_getnumoutlets(b), 1);
    t_object *recorded = nullptr;
    // The object carries a link back to its box under "#B"; b_firstin is the link in the other
    // direction, and the two have to agree.
    object_obex_lookup(b->b_firstin, S("#B"), &recorded);
    EXPECT_EQ(recorded, &b->b_ob);
    t_symbol *name = nullptr;
    // "postname" gives the name to use in console messages: the class for a real object and,
    // further down, the first typed word for a placeholder.
    object_method(b, S("postname"), &name);
    EXPECT_EQ(name, S("jntest_keep"));

    // Declared before the unknown text is typed, so that what the failure posts is caught here and
    // does not reach the test output.
    ConsoleCapture console;
    t_jbox *u = newobj(x, "jntest_nosuch 1 2");
    ASSERT_NE(u, nullptr);
    // A placeholder is not an empty box: b_bogus is 1 and b_firstin holds a real object, of class
    // "jbogus", while the box goes on saving the text it was given.
    EXPECT_EQ(u->b_bogus, 1);
    ASSERT_NE(u->b_firstin, nullptr);
    EXPECT_EQ(object_classname(u->b_firstin), S("jbogus"));
    EXPECT_EQ(text_of(u), "jntest_nosuch 1 2");
    object_method(u, S("postname"), &name);
    EXPECT_EQ(name, S("jntest_nosuch"));
    // The placeholder grows the outlet a cord needs.
    EXPECT_NE(jbogus_addoutlets(u, 3), nullptr);
    object_free(x);
}

// "numinlets" and the saved entry count what the box draws: its object's own inlet, whether or not
// the object keeps extras, plus the inlets it added.
TEST(Jnewobj, NuminletsCountsTheFirstInletAndTheAddedOnes) {
    init_classes();
    t_jpatcher *x = new_patcher();
    ConsoleCapture console;
    t_jbox *grown = newobj(x, "jntest_nosuch");
    ASSERT_NE(grown, nullptr);
    // A placeholder begins with one inlet, so two added ones make the 3 expected in the table; the
    // ordinary object stays at 1.
    ASSERT_NE(jbogus_addinlets(grown, 2), nullptr);
    struct Case {
        t_jbox *box;
        t_atom_long inlets;
    };
    const Case cases[] = {{newobj(x, "jntest_keep 3"), 1}, {grown, 3}};
    for (const Case &c : cases) {
        ASSERT_NE(c.box, nullptr);
        // The same count is asked of the function, the attribute and the saved entry, since each
        // could be worked out differently and a mismatch would show after a reload.
        EXPECT_EQ(jbox_getnuminlets(c.box), c.inlets);
        EXPECT_EQ(object_attr_getlong(&c.box->b_ob, S("numinlets")), c.inlets);
        t_dictionary *d = dictionary_new();
        jbox_appendtodictionary(c.box, d);
        // Starts at a value no box can have, so a missing entry cannot pass for a count.
        t_atom_long saved = -1;
        EXPECT_EQ(dictionary_getlong(d, S("numinlets"), &saved), VEK_ERR_NONE);
        EXPECT_EQ(saved, c.inlets);
        object_free(d);
    }
    object_free(x);
}

// A comma or semicolon typed inside a word stays in that word, so these texts make their objects,
// which answer their input. The box shows the text as typed and saves it with the comma escaped.
TEST(Jnewobj, ACommaInsideAWordMakesAWorkingObject) {
    init_classes();
    struct Case {
        const char *text;
        const char *selector;
        t_atom_long in;
        const char *heard;
        const char *saved;
    };
    // In the "if" rows 5 gives min(5, 3) = 3, which is above 2, so 1 comes out; 1 gives min(1, 3)
    // = 1, so 0 does. The saved column holds one backslash, written as two in C++.
    const Case cases[] = {
        {"expr pow(2, 10)", "bang", 0, "int 1024", "expr pow(2\\, 10)"},
        {"expr min(3, 7)", "bang", 0, "int 3", "expr min(3\\, 7)"},
        {"expr atan2(1, 1)", "bang", 0, "float 0.785398", "expr atan2(1\\, 1)"},
        {"if min($i1, 3) > 2 then 1 else 0", "int", 5, "int 1",
         "if min($i1\\, 3) > 2 then 1 else 0"},
        {"if min($i1, 3) > 2 then 1 else 0", "int", 1, "int 0",
         "if min($i1\\, 3) > 2 then 1 else 0"},
    };
    t_jpatcher *x = new_patcher();
    for (const Case &c : cases) {
        ConsoleCapture console;
        t_jbox *b = newobj(x, c.text);
        ASSERT_TRUE(b && b->b_firstin) << c.text;
        EXPECT_EQ(b->b_bogus, 0) << c.text;
        EXPECT_FALSE(console.postedContaining("comma or semicolon")) << c.text;
        EXPECT_EQ(jbox_textstring(b), c.text);
        EXPECT_EQ(text_of(b), c.saved);
        // A listener attached to the object's first outlet; it records what comes out as text,
        // such as "int 1024".
        Catch *heard = catch_new();
        t_outlet *out = outlet_nth(b->b_firstin, 0);
        ASSERT_EQ(outlet_add(out, &heard->ob), 0) << c.text;
        // "int" carries its number in a pointer-sized argument, while "bang" is sent with no
        // argument at all.
        if (std::string(c.selector) == "int")
            object_method(b->b_firstin, S("int"), reinterpret_cast<void *>(c.in));
        else
            object_method(b->b_firstin, S(c.selector));
        EXPECT_EQ(*heard->heard, std::vector<std::string>{c.heard}) << c.text;
        // Unhooked before it is freed, as the box stays in the patcher until the end and its
        // outlet would otherwise still hold the listener's address.
        outlet_rm(out, &heard->ob);
        object_free(heard);
    }
    object_free(x);
}

// A separator atom, which comes in only as an argument put in for "#1", refuses the text: the
// box turns into a placeholder.
TEST(Jnewobj, ASeparatorAtomRefusesTheTextAndTheBoxTurnsBogus) {
    init_classes();
    t_atom first, separator;
    atom_setlong(&first, 0); // the arguments' first atom stands before "#1"
    // The long is the control: the same text and the same arguments with an ordinary number must
    // make the object, so a refusal in the other two rows can be put down to the atom's type.
    for (short type : {ATOM_COMMA, ATOM_SEMI, ATOM_LONG}) {
        atom_setlong(&separator, 4);
        // The value is set first and the type tag is then overwritten, because atom_setlong writes
        // the tag as well.
        separator.a_type = type;
        ConsoleCapture console;
        t_jpatcher *x = patcher_fromjson(
            R"({"patcher": {"boxes": [{"box": {"vekclass": "newobj", "text": "jntest_keep #1 2"}}]}})",
            {first, separator});
        ASSERT_NE(x, nullptr) << type;
        t_jbox *b = only_box(x);
        ASSERT_TRUE(b && b->b_firstin) << type;
        const bool refused = type != ATOM_LONG;
        EXPECT_EQ(console.postedContaining("object box has comma or semicolon"), refused) << type;
        EXPECT_EQ(b->b_bogus, refused ? 1 : 0) << type;
        EXPECT_EQ(object_classname(b->b_firstin), refused ? S("jbogus") : S("jntest_keep")) << type;
        object_free(x);
    }
}

TEST(Jnewobj, NoevalAndEmptyTextLeaveTheBoxEmpty) {
    init_classes();
    t_jpatcher *x = new_patcher();
    // With "noeval" the text is kept but no object is made from it. Such a box is empty and not
    // bogus, so b_firstin is null and b_bogus stays 0; empty text ends in the same state.
    t_jbox *b = newobj(x, "jntest_keep 3", R"(, "noeval": 1)");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->b_firstin, nullptr);
    EXPECT_EQ(b->b_bogus, 0);
    EXPECT_EQ(text_of(b), "jntest_keep 3");
    t_jbox *e = newobj(x, "");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->b_firstin, nullptr);
    EXPECT_EQ(e->b_bogus, 0);
    object_free(x);
}

TEST(Jnewobj, AUserInterfaceClassNameBecomesABoxOfThatClassInTheSamePlace) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "newobj", "text": "ptest_color @level 5",
                               "patching_rect": [30, 40, 100, 22], "id": "obj-9",
                               "varname": "dial"})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(&b->b_ob), S("ptest_color"));
    // The box handed back is the one left in the patcher, so the object box the text was first
    // read for does not remain beside it.
    EXPECT_EQ(only_box(x), b);
    EXPECT_EQ(b->b_patching_rect.x, 30);
    EXPECT_EQ(b->b_patching_rect.y, 40);
    // The "@level 5" after the class name is applied to the new box as an attribute, since here
    // the box itself is the object.
    EXPECT_EQ(object_attr_getlong(&b->b_ob, S("level")), 5);
    EXPECT_EQ(b->b_id, S("obj-9")) << b->b_id->s_name;
    EXPECT_EQ(b->b_varname, S("dial"));
    object_free(x);
}

TEST(Jnewobj, RetypingPWithAnotherNameKeepsTheSubpatcher) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = newobj(x, "p one");
    ASSERT_NE(b, nullptr);
    t_object *sub = b->b_firstin;
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(object_classname(sub), S("jpatcher"));
    // The subpatcher points back at the box that holds it, just as the box points at it through
    // b_firstin.
    EXPECT_EQ(reinterpret_cast<t_jpatcher *>(sub)->p_box, b);
    retype(b, "p other");
    EXPECT_EQ(only_box(x), b);
    // The pointer has to be the same, not merely the class: a new subpatcher under the new name
    // would have lost everything inside the old one.
    EXPECT_EQ(b->b_firstin, sub);
    EXPECT_EQ(text_of(b), "p other");
    object_free(x);
}

TEST(Jnewobj, RetypingReplacesTheBoxKeepingItsIdPlaceAndCords) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *src = newobj(x, "jntest_keep");
    t_jbox *b = newobj(x, "jntest_nosuch");
    ASSERT_TRUE(src && b);
    ASSERT_EQ(b->b_bogus, 1);
    t_atom args[4]; // from the placeholder (in front) to the first box
    // The four numbers are source box, outlet, destination box and inlet. Boxes are counted from
    // the front, newest first, so 0 is the placeholder and 1 is the box made before it.
    atom_setlong(args, 0);
    atom_setlong(args + 1, 0);
    atom_setlong(args + 2, 1);
    atom_setlong(args + 3, 0);
    object_method_typed(x, S("connect"), 4, args, nullptr);
    ASSERT_EQ(linklist_getsize(x->p_lines), 1);
    // Taken before retyping, since b may be gone afterwards. The id is what carries over to the
    // replacement and finds it again.
    t_symbol *id = b->b_id;
    retype(b, "jntest_keep 4");
    t_jbox *now = jpatcher_boxbyid(x, id);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->b_bogus, 0);
    ASSERT_NE(now->b_firstin, nullptr);
    EXPECT_EQ(reinterpret_cast<Keep *>(now->b_firstin)->arg, 4);
    EXPECT_EQ(now->b_patching_rect.x, 30);
    // The cord started at the placeholder's outlet, and the new object has an outlet 0 too, so the
    // cord must have been moved to the new box and not dropped.
    EXPECT_EQ(linklist_getsize(x->p_lines), 1);
    object_free(x);
}

TEST(Jnewobj, EnterWithoutTextFieldOrOnAnEmptyBoxChangesNothing) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *e = newobj(x, "");
    ASSERT_NE(e, nullptr);
    // Entering the same empty text must leave the box itself in place, not swap it for another
    // empty one.
    retype(e, "");
    EXPECT_EQ(only_box(x), e);
    t_object *tf = e->b_textfield;
    // The field is taken away only for the one call and put back before the patcher is freed, so
    // that the box still has it when it is torn down.
    e->b_textfield = nullptr;
    ConsoleCapture console;
    object_method(e, S("enter"));
    EXPECT_TRUE(console.postedContaining("jnewobj_enter: no textfield!"));
    e->b_textfield = tf;
    EXPECT_EQ(only_box(x), e);
    object_free(x);
}

TEST(Jnewobj, SavedMessagesAndAttributesComeBackOnLoading) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = newobj(x, "jntest_keep 1");
    ASSERT_NE(b, nullptr);
    // 3 differs from the default 0, which gives the saved entry an attribute to hold and the
    // reload something to prove.
    object_attr_setlong(b->b_firstin, S("level"), 3);
    std::string saved = patcher_tojson(x);
    EXPECT_NE(saved.find("\"save\" : [ \"#N\", \"jntest_keep\", 7, \"\\u003b\" ]"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("\"saved_object_attributes\""), std::string::npos) << saved;
    object_free(x);
    t_jpatcher *y = patcher_fromjson(saved);
    ASSERT_NE(y, nullptr);
    t_jbox *again = only_box(y);
    ASSERT_TRUE(again && again->b_firstin);
    EXPECT_EQ(reinterpret_cast<Keep *>(again->b_firstin)->arg, 7); // made by "save", not the text
    EXPECT_EQ(reinterpret_cast<Keep *>(again->b_firstin)->level, 3);
    EXPECT_EQ(text_of(again), "jntest_keep 1");
    // Saving the reloaded patcher must give the same text, so neither the 7 nor the level has
    // leaked into the typed text on the way.
    EXPECT_EQ(patcher_tojson(y), saved);
    object_free(y);
}

TEST(Jnewobj, ASavedSubpatcherIsMadeFromItsDictionaryWithTheParentsArguments) {
    init_classes();
    t_atom args[2];
    atom_setsym(args, S("left"));
    atom_setlong(args + 1, 12);
    // "p inner" has no arguments of its own after the name, so the subpatcher is expected to
    // report those the outer patcher was opened with.
    t_jpatcher *x = patcher_fromjson(
        R"({"patcher": {"boxes": [{"box": {"vekclass": "newobj", "text": "p inner",
            "patching_rect": [1, 2, 50, 22], "patcher": {"title": "kept",
            "boxes": [{"box": {"vekclass": "newobj", "text": "jntest_keep"}}]}}}]}})",
        {args[0], args[1]});
    ASSERT_NE(x, nullptr);
    t_jbox *b = only_box(x);
    ASSERT_TRUE(b && b->b_firstin);
    auto *sub = reinterpret_cast<t_jpatcher *>(b->b_firstin);
    ASSERT_EQ(object_classname(&sub->p_ob), S("jpatcher"));
    EXPECT_EQ(jpatcher_count(sub), 1);
    t_atom_long n = 0;
    t_atom *v = nullptr;
    // With v null on entry the call allocates the atoms, so the test has to free them with
    // sysmem_freeptr once they are read.
    ASSERT_EQ(object_attr_getvalueof(&sub->p_ob, S("arguments"), &n, &v), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(atom_getsym(v), S("left"));
    EXPECT_EQ(atom_getlong(v + 1), 12);
    sysmem_freeptr(v);
    // Saved again, the box writes its subpatcher under "patcher".
    std::string saved = patcher_tojson(x);
    EXPECT_NE(saved.find("\"title\" : \"kept\""), std::string::npos) << saved;
    object_free(x);
}

TEST(Jnewobj, RetypingAUserInterfaceClassNameGivesABoxOfThatClassInThePlace) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = newobj(x, "jntest_keep");
    ASSERT_NE(b, nullptr);
    // Read before retyping, because an object box turning into another class cannot stay the same
    // box; id and place are what the new one must inherit.
    t_symbol *id = b->b_id;
    retype(b, "ptest_color @level 2");
    t_jbox *now = only_box(x);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(object_classname(&now->b_ob), S("ptest_color"));
    EXPECT_EQ(now->b_id, id);
    EXPECT_EQ(now->b_patching_rect.x, 30);
    EXPECT_EQ(now->b_patching_rect.y, 40);
    EXPECT_EQ(object_attr_getlong(&now->b_ob, S("level")), 2);
    object_free(x);
}

TEST(Jnewobj, SmallMethodsNameColourAndRewriteTheText) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = newobj(x, "");
    t_symbol *name = nullptr;
    object_method(b, S("postname"), &name);
    EXPECT_EQ(name, S("newobj")); // empty: the box's own class
    char *text = nullptr;
    t_atom_long start = -1, end = -1;
    // Swaps the first word for the given name and drops the blanks in front of it, leaving the
    // rest of the text alone. Both positions come back as 9, the length of "metronome", which puts
    // the caret right after the name.
    object_method(b, S("replacenametext"), S("metronome"), "  metro 100 @active 1", nullptr, &text,
                  &start, &end);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "metronome 100 @active 1");
    EXPECT_EQ(start, 9);
    EXPECT_EQ(end, 9);
    // The rewritten text is allocated for the caller, so it is freed here and the box is not
    // changed by the call.
    sysmem_freeptr(text);
    t_atom index;
    atom_setlong(&index, 2);
    object_method_typed(b, S("color"), 1, &index, nullptr);
    EXPECT_NEAR(b->b_color.red, 255 / 255.0, 1e-6); // entry 2 of the box colours: 255 189 156
    EXPECT_NEAR(b->b_color.green, 189 / 255.0, 1e-6);
    EXPECT_NEAR(b->b_color.blue, 156 / 255.0, 1e-6);
    // The default colours are not saved; a background colour of its own is.
    std::string entry = box_tojson(b);
    EXPECT_EQ(entry.find("\"bgcolor\""), std::string::npos) << entry;
    EXPECT_EQ(entry.find("\"textcolor\""), std::string::npos) << entry;
    // A colour given in the box's entry counts as its own and is written back, while "color",
    // which was not given, is still left out.
    t_jbox *c = newobj(x, "", R"(, "bgcolor": [0.5, 0.5, 0.5, 1.0])");
    entry = box_tojson(c);
    EXPECT_NE(entry.find("\"bgcolor\" : [ 0.5, 0.5, 0.5, 1.0 ]"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("\"color\""), std::string::npos) << entry;
    object_free(x);
}

TEST(Jnewobj, AnOldFormatRecordBecomesABoxDictionary) {
    init_classes();
    t_jpatcher *x = new_patcher();
    // The record has no line count of its own; the loading patcher holds it, and the dictionary is
    // expected to pass it on as "linecount" 2.
    x->p_oldlinecount = 2;
    t_symbol *pbind = S("#P");
    t_object *kept = pbind->s_thing;
    // The old loader finds the patcher being filled through the symbol "#P". The former binding is
    // kept and put back at the end, because symbols are shared by the whole process.
    pbind->s_thing = &x->p_ob;
    std::vector<t_atom> record(7);
    // Positions in the old record are 16-bit, so 70000 wraps to 70000 - 65536 = 4464. Negative
    // values survive: the -5 below is expected back unchanged.
    atom_setlong(&record[0], 70000); // 16-bit: 4464
    atom_setlong(&record[1], -5);
    atom_setlong(&record[2], 60);
    // Two numbers packed in one: the low 16 bits, 10, come out as the font size.
    atom_setlong(&record[3], (3 << 16) | 10);
    atom_setsym(&record[4], S("jntest_keep"));
    atom_setsym(&record[5], S(";"));
    atom_setsym(&record[6], S("$1"));
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(jnewobj_oldformat(d, S("newobj"), 7, record.data()), 0);
    t_atom_long donewobj = 0;
    EXPECT_EQ(dictionary_getlong(d, S("donewobj"), &donewobj), 0);
    EXPECT_EQ(donewobj, 1);
    t_atom_long n = 0;
    t_atom *v = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, S("patching_rect"), &n, &v), 0);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(atom_getfloat(v), 4464);
    EXPECT_EQ(atom_getfloat(v + 1), -5);
    EXPECT_EQ(atom_getfloat(v + 2), 60);
    // The old record gives a width and no height, so the fourth value of the rectangle is left at
    // 0.
    EXPECT_EQ(atom_getfloat(v + 3), 0);
    double size = 0;
    dictionary_getfloat(d, S("fontsize"), &size);
    EXPECT_EQ(size, 10);
    t_atom_long lines = 0;
    dictionary_getlong(d, S("linecount"), &lines);
    EXPECT_EQ(lines, 2);
    const char *text = nullptr;
    ASSERT_EQ(dictionary_getstring(d, S("text"), &text), 0);
    EXPECT_STREQ(text, "jntest_keep;\r\n$1"); // separator and placeholder, not words
    object_free(d);
    // A font override of the loading patcher wins; "newex" is not made yet.
    x->p_oldstate->o_name = S("Courier");
    x->p_oldstate->o_number = 9;
    // Four atoms are the least that is accepted: position, width and font. With no text after them
    // the dictionary has no "text" entry, and with three atoms the call reports an error.
    d = dictionary_new();
    ASSERT_EQ(jnewobj_oldformat(d, S("newex"), 4, record.data()), 0);
    t_symbol *font = nullptr;
    dictionary_getsym(d, S("fontname"), &font);
    EXPECT_EQ(font, S("Courier"));
    EXPECT_FALSE(dictionary_hasentry(d, S("donewobj")));
    EXPECT_FALSE(dictionary_hasentry(d, S("text")));
    EXPECT_NE(jnewobj_oldformat(d, S("newex"), 3, record.data()), 0);
    object_free(d);
    pbind->s_thing = kept;
    object_free(x);
}

TEST(Jnewobj, DonewobjTakesTheObjectTheOldFormatLoaderMade) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_atom five;
    atom_setlong(&five, 5);
    // The object is made in advance with 5 while the box text says 9, so the pointer comparison
    // below tells whether the waiting object was taken or a new one made.
    auto *made = static_cast<t_object *>(object_new_typed(S("box"), S("jntest_keep"), 1, &five));
    ASSERT_NE(made, nullptr);
    *objectcreator_newestslot() = made;
    t_jbox *b = newobj(x, "jntest_keep 9", R"(, "donewobj": 1)");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->b_firstin, made);
    // Taking the object empties the slot; if it stayed there, the next box marked "donewobj" could
    // claim the same object.
    EXPECT_EQ(*objectcreator_newestslot(), nullptr);
    EXPECT_EQ(b->b_bogus, 0);
    object_free(x);
}

// What a box was loaded with and its object cannot write itself is written back, so that saving
// a loaded patcher, loading that and saving again gives the same text.
TEST(Jnewobj, SavingWhatWasLoadedGivesTheSameTextAgain) {
    init_classes();
    struct Case {
        const char *boxes;
        const char *lines;
        const char *kept; // in the text both times
    };
    const Case cases[] = {
        // The old-format mark with no object waiting: a placeholder, not a subpatcher.
        {R"({"box": {"id": "obj-1", "vekclass": "newobj", "donewobj": 1, "text": "p sub",
            "patching_rect": [10, 10, 50, 22]}})",
         "", "\"donewobj\" : 1"},
        // Creation messages made an object with more outlets than its text would.
        {R"({"box": {"id": "obj-1", "vekclass": "newobj", "text": "jntest_outs",
            "save": ["#N", "jntest_outs", 3, ";"], "patching_rect": [10, 10, 50, 22]}},
            {"box": {"id": "obj-2", "vekclass": "newobj", "text": "jntest_outs",
            "patching_rect": [10, 60, 50, 22]}})",
         R"({"patchline": {"source": ["obj-1", 2], "destination": ["obj-2", 0]}})",
         "\"source\" : [ \"obj-1\", 2 ]"},
        // The class named in another spelling reads its text as an object box all the same.
        {R"({"box": {"id": "obj-1", "vekclass": "neWobj", "text": "a 1, 2"}})", "",
         R"("text" : "a 1\\, 2")"},
        {R"({"box": {"id": "obj-1", "vekclass": "newex", "text": "a 1, 2"}})", "",
         R"("text" : "a 1\\, 2")"},
        // Messages for after creation that the object does not write.
        {R"({"box": {"id": "obj-1", "vekclass": "newobj", "text": "jntest_outs 2",
            "save2": ["#B", "color", 3, ";"], "patching_rect": [10, 10, 50, 22]}})",
         "", "\"save2\" : [ \"#B\", \"color\", 3, \";\" ]"},
        // A placeholder keeps the keys of its entry whatever class the entry names.
        {R"({"box": {"id": "obj-1", "vekclass": "", "text": "nosuch 1"}})", "",
         R"("text" : "nosuch 1")"},
        {R"({"box": {"id": "obj-1", "vekclass": "juibogus", "speed": 3}})", "", R"("speed" : 3)"},
        // A class of the box namespace that makes no box stands as a placeholder.
        {R"({"box": {"id": "obj-1", "vekclass": "jbogus", "speed": 3}})", "",
         R"("vekclass" : "jbogus")"},
        // Values holding dictionaries outlive the file's dictionary, in every kind of box.
        {R"({"box": {"id": "obj-1", "vekclass": "newofbj",
            "instance_attributes": {"mood": {"label": 3}}}})",
         "", R"("label" : 3)"},
        {R"({"box": {"id": "obj-1", "vekclass": "newobj", "text": "nosuch",
            "instance_attributes": {"mood": {"label": 3}}}})",
         "", R"("label" : 3)"},
        {R"({"box": {"id": "obj-1", "vekclass": "newofbj", "mood": {"label": [1, {"x": 2}]}}})", "",
         R"("x" : 2)"},
    };
    // Each row is loaded, saved, loaded and saved again. The two saved texts are compared with
    // each other and not with the row, which is free to leave out keys that saving adds.
    for (const Case &c : cases) {
        t_jpatcher *x = patcher_fromjson(std::string(R"({"patcher": {"boxes": [)") + c.boxes +
                                         R"(], "lines": [)" + c.lines + "]}}");
        ASSERT_NE(x, nullptr) << c.boxes;
        std::string saved = patcher_tojson(x);
        object_free(x);
        t_jpatcher *y = patcher_fromjson(saved);
        ASSERT_NE(y, nullptr) << saved;
        EXPECT_EQ(patcher_tojson(y), saved);
        // Two equal saves could both have lost the key, so the text that matters in each row is
        // looked for as well.
        EXPECT_NE(saved.find(c.kept), std::string::npos) << saved;
        object_free(y);
    }
}

TEST(Jnewobj, RetypingInPlaceForgetsTheLoadedCreationMessages) {
    init_classes();
    t_jpatcher *x = patcher_fromjson(
        R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "vekclass": "newobj",
            "text": "p one", "save": ["#N", "jntest_outs", 3, ";"], "save2": ["#B", "color", 3, ";"],
            "patching_rect": [10, 10, 50, 22]}}]}})");
    ASSERT_NE(x, nullptr);
    t_jbox *b = only_box(x);
    ASSERT_NE(b, nullptr);
    // Shows first that the loaded messages are written back untouched; without this the later
    // absence would prove nothing.
    EXPECT_NE(box_tojson(b).find("\"save\""), std::string::npos);
    // A "p" box is renamed in place, so the box survives with what it was loaded with. Saved
    // messages win over the text on loading, so keeping them would bring back the old object
    // instead of "p two".
    retype(b, "p two");
    ASSERT_EQ(only_box(x), b);
    std::string saved = box_tojson(b);
    EXPECT_EQ(saved.find("\"save\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\"save2\""), std::string::npos) << saved;
    object_free(x);
}

TEST(Jnewobj, TokenmodeTellsClassNameArgumentAndAttribute) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = newobj(x, "");
    struct Case {
        const char *text;
        t_atom_long caret;
        t_atom_long mode;
    };
    // Inside the first word the mode is 0 whatever follows. Past it the mode is 1, or 2 when the
    // text holds an "@" word, even with the caret still on the 100, as positions 6 and 9 of the
    // third text show.
    const Case cases[] = {
        {"metro 100", 2, 0},           {"metro 100", 9, 1},  {"  metro", 7, 0},
        {"metro 100 @active 1", 9, 2}, {"metro @x 1", 3, 0}, {"", 0, 0},
        {"metro 100 @active 1", 6, 2},
    };
    for (const Case &c : cases) {
        const char *rest = nullptr;
        // The caret is passed pointer-wide because the call is untyped, and the mode comes back as
        // a number in the returned pointer.
        auto mode = reinterpret_cast<t_ptr_int>(
            object_method(b, S("tokenmode"), c.text, static_cast<t_ptr_int>(c.caret), &rest));
        EXPECT_EQ(mode, c.mode) << c.text << " " << c.caret;
        ASSERT_NE(rest, nullptr);
        // The rest must begin at a word or at the end of the text: for empty input it points to
        // the terminating zero, so it can still be read.
        EXPECT_NE(*rest, ' ');
    }
    object_free(x);
}

TEST(JnewobjQuery, TheStatementsKeepTheirShapeAndTheEscapedPatternIsBound) {
    // "?" is the escape character, so it goes before "%", "_" and any "?" typed by the user. The
    // quote is left alone, because the value is bound and is not pasted into the statement.
    EXPECT_EQ(jnewobj_likepattern("a%b'c_d?e"), "a?%b'c?_d??e");
    // Mode 0 finds beginnings, so a wildcard is added at the end: m%'x becomes m?%'x%. Modes 1 and
    // 2 look anywhere and get one on each side.
    EXPECT_EQ(jnewobj_completionvalue("m%'x", 0), "m?%'x%");
    EXPECT_EQ(jnewobj_completionvalue("ab", 1), "%ab%");
    EXPECT_EQ(jnewobj_completionvalue("d_", 2), "%d?_%");
    // Compared character for character, tabs included, so a change of layout in the statement
    // counts as a change here. The pattern appears as a bare "?" to be bound.
    EXPECT_EQ(jnewobj_completionsql(0),
              "SELECT DISTINCT name, rolename FROM objects \t\t\tJOIN files ON objects.file_id_ext "
              "= files.file_id \t\t\tJOIN roles ON objects.role_id_ext = roles.role_id \t\t\tWHERE "
              "name LIKE ? ESCAPE '?' AND flags < 8 AND \t\t\t((( role_id_ext IN (SELECT "
              "role_id FROM roles WHERE rolename = 'object') AND (validity > 0) OR flags & 2)) OR "
              "\t\t\t( role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND "
              "typed_usage_count > 0 AND validity > 0)) \t\t\tORDER BY typed_usage_count DESC, "
              "name ASC");
    EXPECT_NE(jnewobj_completionsql(1).find("\t\t\t\tWHERE name LIKE ? ESCAPE '?'"),
              std::string::npos);
    EXPECT_EQ(jnewobj_completionsql(2),
              "SELECT DISTINCT object_name FROM metadata \t\t\t\tWHERE class = 'description' AND "
              "data LIKE ? ESCAPE '?' \t\t\t\tAND object_role_id_ext  IN (SELECT role_id FROM "
              "roles WHERE rolename = 'object')");
}

namespace {

// A file database of a few objects and the query plug-in in the application folder.
class CompletionTest : public ::testing::Test {
  protected:
    CompletionTest() : app_(tree_.folder("app")), scope_(app_) {
        // The plug-in must be in the application folder before the query is first sent, as that is
        // where it is found. A failed copy throws and fails the test.
        std::filesystem::copy_file(std::string(VEK_TEST_PLUGINS_DIR) + "/ezquery.vke",
                                   app_ + "/ezquery.vke");
        db_ = tree_.path("objects.db");
        seed();
        // The plug-in learns from this variable which database to open, so it is set after the
        // file has been filled and before a query can run.
        setenv("VEK_EZQUERY_DB", db_.c_str(), 1);
        init_classes();
        userhistory_clear(); // other tests type class names into object boxes
        x_ = new_patcher();
        b_ = newobj(x_, "");
    }
    ~CompletionTest() override {
        // The patcher goes first, while the folder and the path settings it was made under still
        // exist; the members are destroyed after this body.
        object_free(x_);
        unsetenv("VEK_EZQUERY_DB");
    }

    // A function of its own because ASSERT macros return from the function they stand in and need
    // it to return void, which a constructor cannot offer.
    void seed() {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
        // Two decoys sit beside the row 50%'off: 50a'off would match if "%" acted as a wildcard,
        // and 50%xoff would match if the quote were lost. A doubled quote in the SQL text is one
        // quote in the name.
        const char *sql =
            "CREATE TABLE files (file_id INTEGER PRIMARY KEY, validity INTEGER);"
            "CREATE TABLE roles (role_id INTEGER PRIMARY KEY, rolename VARCHAR(256));"
            "CREATE TABLE objects (object_id INTEGER PRIMARY KEY, file_id_ext INTEGER, name "
            "VARCHAR(256), role_id_ext INTEGER, typed_usage_count INTEGER, flags INTEGER);"
            "CREATE TABLE metadata (metadata_id INTEGER PRIMARY KEY, class VARCHAR(256), data "
            "TEXT, object_name VARCHAR(256), object_role_id_ext INTEGER);"
            "INSERT INTO files VALUES (1, 1);"
            "INSERT INTO roles VALUES (1, 'object'), (2, 'patcher');"
            "INSERT INTO objects (file_id_ext, name, role_id_ext, typed_usage_count, flags) VALUES"
            " (1, '50%''off', 1, 0, 0), (1, '50a''off', 1, 0, 0), (1, '50%xoff', 1, 0, 0),"
            " (1, 'metro', 1, 1, 0), (1, 'metronome', 1, 5, 0), (1, 'bigmetro', 1, 0, 0);"
            "INSERT INTO metadata (class, data, object_name, object_role_id_ext) VALUES"
            " ('description', 'counts the beat', 'tempo', 1);";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // Names and roles come back as two arrays of equal length that belong to the caller. The
    // arrays are freed, the symbols in them are not; either array may be null when nothing is
    // found.
    std::vector<std::pair<std::string, std::string>> complete(const char *pattern,
                                                              t_atom_long mode) {
        t_atom_long n = 0;
        t_symbol **names = nullptr, **roles = nullptr;
        object_method(b_, gensym("autocompletion_query"), pattern, static_cast<t_ptr_int>(mode), &n,
                      &names, &roles);
        std::vector<std::pair<std::string, std::string>> out;
        for (t_atom_long i = 0; i < n; ++i)
            out.emplace_back(names[i]->s_name, roles[i]->s_name);
        if (names) sysmem_freeptr(names);
        if (roles) sysmem_freeptr(roles);
        return out;
    }

    // What the query object last ran.
    static std::string last(const char *what) {
        // Makes a fresh query object just to ask, so what was last run has to be remembered beyond
        // the object that ran it. The text is copied before the object is freed.
        t_object *q = static_cast<t_object *>(object_new(gensym("box"), gensym("ezquery")));
        if (!q) return "";
        std::string text = static_cast<const char *>(object_method(q, gensym(what)));
        object_free(q);
        return text;
    }

    // Members are built in the order they are declared: the tree must exist before app_ names a
    // folder in it, and app_ before scope_ uses it. Destruction runs backwards, so the scope ends
    // before the folder goes.
    TempTree tree_;
    std::string app_;
    PathSystemScope scope_;
    std::string db_;
    t_jpatcher *x_ = nullptr;
    t_jbox *b_ = nullptr;
};

} // namespace

TEST_F(CompletionTest, APatternWithPercentAndQuoteIsBoundEscapedAndFindsItsRow) {
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // Just one row may come back, which shows that both the percent sign and the quote were
    // matched as ordinary characters.
    EXPECT_EQ(complete("50%'", 0), (Rows{{"50%'off", "object"}}));
    EXPECT_EQ(last("lastsql"), jnewobj_completionsql(0));
    EXPECT_NE(last("lastsql").find("\t\t\tWHERE name LIKE ? ESCAPE '?' AND flags < 8"),
              std::string::npos);
    // The typed 50%' arrives with its percent sign escaped and the closing wildcard unescaped; the
    // values are listed one to a line.
    EXPECT_EQ(last("lastvalues"), "50?%'%\n");
    // Bound as a value, this is merely a name nobody has. The query after it still finds its rows,
    // so the table is still there.
    EXPECT_EQ(complete("'; DROP TABLE objects; --", 0), Rows{});
    // Sorted by how often a name was typed and then by name: metronome has 5, metro has 1.
    EXPECT_EQ(complete("metro", 0), (Rows{{"metronome", "object"}, {"metro", "object"}}));
}

TEST_F(CompletionTest, ContainsAndDescriptionModesAndTheHistoryFirst) {
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // "metro" and "metronome" contain the pattern as well, but they begin with it and belong to
    // mode 0, so mode 1 leaves them out.
    EXPECT_EQ(complete("metro", 1), (Rows{{"bigmetro", "object"}}));
    EXPECT_EQ(complete("beat", 2), (Rows{{"tempo", "object"}}));
    // One use in the history is enough to move "metro" ahead of "metronome", although the database
    // counts still say 1 against 5.
    userhistory_add(S("newobj"), S("metro"), S("object"), S(""));
    EXPECT_EQ(complete("metro", 0), (Rows{{"metro", "object"}, {"metronome", "object"}}));
}

TEST(Jnewobj, DrawParamsAreTheObjectBoxFrameInItsColoursOrThePlaceholderColour) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *made = newobj(x, "jntest_keep",
                          R"(, "color": [0.1, 0.2, 0.3, 1.0],)"
                          R"( "bgcolor": [0.4, 0.5, 0.6, 0.7])");
    t_jbox *bogus = newobj(x, "jntest_nosuchclass");
    ASSERT_TRUE(made && bogus);
    ASSERT_EQ(bogus->b_bogus, 1);
    x->p_drawingparameters[0] = 8; // the box's own values win over the patcher's
    x->p_drawingparameters[5] = 2;
    t_boxdrawparams p{};
    // A mark to see whether the call touches this field: it has to be 5 still after both boxes
    // have filled the rest.
    p.d_spare = 5;
    jbox_getdrawparams(made, nullptr, &p);
    EXPECT_EQ(p.d_inletheight, 3.0f);
    EXPECT_EQ(p.d_inletvoffset, 0.0f);
    EXPECT_EQ(p.d_outletheight, 3.0f);
    EXPECT_EQ(p.d_outletvoffset, 0.0f);
    EXPECT_EQ(p.d_cornersize, 10.0f);
    EXPECT_EQ(p.d_borderthickness, 3.0f);
    EXPECT_EQ(p.d_spare, 5.0f);
    EXPECT_NEAR(p.d_bordercolor.red, 0.1, 1e-6);
    EXPECT_NEAR(p.d_bordercolor.blue, 0.3, 1e-6);
    EXPECT_NEAR(p.d_fillcolor.red, 0.4, 1e-6);
    EXPECT_NEAR(p.d_fillcolor.alpha, 0.7, 1e-6);
    // The same structure is filled again, so each value checked from here on must have been
    // overwritten by the second call.
    jbox_getdrawparams(bogus, nullptr, &p);
    // A placeholder keeps the ordinary border colour; what sets it apart is the fill, which comes
    // from the shared placeholder colour read below.
    EXPECT_NEAR(p.d_bordercolor.red, 0.8, 1e-6); // the class default "color"
    EXPECT_NEAR(p.d_bordercolor.green, 0.84, 1e-6);
    t_jrgba shared{};
    jpatcher_boguscolor(&shared);
    // The object defaults' entry, whose atoms hold 32-bit floats.
    EXPECT_NEAR(shared.red, 0.73, 1e-6);
    EXPECT_NEAR(shared.green, 0.62, 1e-6);
    EXPECT_NEAR(shared.blue, 0.52, 1e-6);
    EXPECT_NEAR(shared.alpha, 0.35, 1e-6);
    EXPECT_NEAR(p.d_fillcolor.red, 0.73, 1e-6);
    EXPECT_NEAR(p.d_fillcolor.alpha, 0.35, 1e-6);
    EXPECT_EQ(p.d_spare, 5.0f);
    object_free(x);
}

// The background is kept beside the box record: set as an array of four is set (the values
// given, zeros after them), read back whole or cut to the caller's array, drawn, saved, and
// forgotten with the box, so that a new box starts white again.
TEST(Jnewobj, TheBackgroundIsSetReadDrawnAndSavedAsFourValues) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = newobj(x, "jntest_keep");
    ASSERT_NE(b, nullptr);
    struct Case {
        std::vector<double> given;
        std::vector<double> stored;
    };
    // Two given values leave the other two at 0, not at their earlier 0.75 and 0.125, and a fifth
    // value is ignored. The rows share one box, so the row that expects the untouched white has to
    // stay first.
    const Case cases[] = {
        {{}, {1, 1, 1, 1}}, // a new box's white
        {{0.25, 0.5, 0.75, 0.125}, {0.25, 0.5, 0.75, 0.125}},
        {{0.5, 0.25}, {0.5, 0.25, 0, 0}},
        {{0.125, 0.375, 0.625, 0.875, 0.5}, {0.125, 0.375, 0.625, 0.875}},
        {{1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given.size());
        // An empty row sets nothing and goes straight to reading what is there.
        if (!c.given.empty()) {
            std::vector<t_atom> av(c.given.size());
            for (size_t i = 0; i < c.given.size(); ++i)
                atom_setfloat(&av[i], c.given[i]);
            ASSERT_EQ(object_attr_setvalueof(&b->b_ob, S("bgcolor"),
                                             static_cast<t_atom_long>(av.size()), av.data()),
                      0);
        }
        t_atom_long ac = 0;
        // A null pointer asks the call to allocate the atoms, which are then freed below. Passing
        // an array with its size, as done next, makes it fill that array instead.
        t_atom *av = nullptr;
        ASSERT_EQ(object_attr_getvalueof(&b->b_ob, S("bgcolor"), &ac, &av), 0);
        ASSERT_EQ(ac, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(atom_getfloat(av + i), c.stored[i]) << i;
        sysmem_freeptr(av);
        t_atom two[2];
        // Room for two of the four values: the count stays 2 and the array, which lies on the
        // stack, is not written past its end.
        ac = 2;
        av = two;
        ASSERT_EQ(object_attr_getvalueof(&b->b_ob, S("bgcolor"), &ac, &av), 0);
        EXPECT_EQ(ac, 2);
        EXPECT_EQ(atom_getfloat(two + 1), c.stored[1]);
        t_boxdrawparams p{};
        jbox_getdrawparams(b, nullptr, &p);
        // Exact comparison works because the table uses fractions such as 0.125 and 0.625, which
        // binary floating point holds without rounding, whether in 32 or 64 bits.
        EXPECT_EQ(p.d_fillcolor.red, c.stored[0]);
        EXPECT_EQ(p.d_fillcolor.alpha, c.stored[3]);
    }
    const double teal[4] = {0, 0.5, 0.5, 1};
    object_attr_setdouble_array(&b->b_ob, S("bgcolor"), 4, const_cast<double *>(teal));
    t_dictionary *saved = dictionary_new();
    ASSERT_EQ(jbox_appendtodictionary(b, saved), 0);
    t_dictionary *entry = nullptr;
    dictionary_getdictionary(saved, S("box"), &entry);
    t_jrgba back{};
    // Looks in the "box" entry if the saved dictionary has one and in the dictionary itself
    // otherwise, so both layouts can be read.
    ASSERT_EQ(dictionary_getdefjrgba(entry ? entry : saved, S("bgcolor"), &back, nullptr), 0);
    EXPECT_EQ(back.green, 0.5);
    EXPECT_EQ(back.alpha, 1.0);
    object_free(saved);
    object_free(x);
    // Made right after the teal box was freed, when its memory may well be used again; a
    // background still filed under the old box would show up as teal instead of white.
    t_jpatcher *y = new_patcher();
    t_jbox *fresh = newobj(y, "jntest_keep");
    ASSERT_NE(fresh, nullptr);
    double rgba[4] = {};
    object_attr_getdouble_array(&fresh->b_ob, S("bgcolor"), 4, rgba);
    EXPECT_EQ(rgba[0], 1.0);
    EXPECT_EQ(rgba[1], 1.0);
    object_free(y);
}

TEST(Jnewobj, EveryPatcherSharesOnePlaceholderColour) {
    init_classes();
    t_jpatcher *a = new_patcher();
    t_jpatcher *b = new_patcher();
    t_jrgba before{};
    // The colour is shared by the whole process, so the old one is kept and put back before the
    // end; otherwise later tests would see these values.
    jpatcher_boguscolor(&before);
    double set[4] = {0.1, 0.2, 0.3, 0.4};
    // Set through one patcher and read through the other, which has not been touched, to prove
    // that the value is not stored per patcher.
    ASSERT_EQ(object_attr_setdouble_array(&a->p_ob, S("boguscolor"), 4, set), VEK_ERR_NONE);
    double got[4] = {};
    // The getter returns how many values it wrote, here 4, whereas the setter above returns an
    // error code.
    EXPECT_EQ(object_attr_getdouble_array(&b->p_ob, S("boguscolor"), 4, got), 4);
    EXPECT_NEAR(got[0], 0.1, 1e-6);
    EXPECT_NEAR(got[3], 0.4, 1e-6);
    t_jrgba shared{};
    jpatcher_boguscolor(&shared);
    EXPECT_NEAR(shared.blue, 0.3, 1e-6);
    jpatcher_setboguscolor(&before);
    object_free(b);
    object_free(a);
}

TEST(Jnewobj, ThePatchersNewexMakesAnObjectBoxFromTheOldRecord) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_symbol *pbind = S("#P");
    t_object *kept = pbind->s_thing;
    x->p_oldlinecount = 1;
    // x, y, width, font number (9 << 16 | 10), then the text.
    auto record = [](std::vector<t_atom> text) {
        std::vector<t_atom> r(4);
        atom_setlong(&r[0], 70);
        atom_setlong(&r[1], 80);
        atom_setlong(&r[2], 65536 + 90); // taken as a 16-bit number: 90
        atom_setlong(&r[3], (9 << 16) | 10);
        // The text atoms follow the four numbers directly, so a record with a name and one
        // argument has six atoms.
        r.insert(r.end(), text.begin(), text.end());
        return r;
    };
    t_atom name, arg;
    atom_setsym(&name, S("jntest_keep"));
    atom_setlong(&arg, 4);
    std::vector<t_atom> keep = record({name, arg});
    auto *box = static_cast<t_jbox *>(
        typedmess(&x->p_ob, S("newex"), static_cast<short>(keep.size()), keep.data()));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(pbind->s_thing, kept); // "#P" is given back
    EXPECT_EQ(object_classname(&box->b_ob), S("newobj"));
    EXPECT_EQ(box->b_patcher, x);
    // The patcher remembers the box just made, so what the loader reads next can refer to it.
    EXPECT_EQ(x->p_lastbox, box);
    EXPECT_EQ(box->b_patching_rect.x, 70);
    EXPECT_EQ(box->b_patching_rect.y, 80);
    EXPECT_EQ(box->b_patching_rect.width, 90);
    // The low half of the packed number (9 << 16) | 10 is the size.
    EXPECT_EQ(box->b_fontsize, 10);
    EXPECT_EQ(text_of(box), "jntest_keep 4");
    ASSERT_NE(box->b_firstin, nullptr);
    EXPECT_EQ(object_classname(box->b_firstin), S("jntest_keep"));
    EXPECT_EQ(reinterpret_cast<Keep *>(box->b_firstin)->arg, 4);
    EXPECT_EQ(box->b_bogus, 0);
    // Text naming no class: a bogus object box keeping the text; a record too short: nothing.
    atom_setsym(&name, S("jntest_nowhere"));
    std::vector<t_atom> none = record({name});
    auto *bogus = static_cast<t_jbox *>(
        typedmess(&x->p_ob, S("newex"), static_cast<short>(none.size()), none.data()));
    ASSERT_NE(bogus, nullptr);
    EXPECT_EQ(bogus->b_bogus, 1);
    EXPECT_EQ(text_of(bogus), "jntest_nowhere");
    // The array still holds six atoms, but a count of 3 says that the font number is missing, so
    // the call must refuse by the count and give null.
    EXPECT_EQ(typedmess(&x->p_ob, S("newex"), 3, keep.data()), nullptr);
    // One box for the good record and one for the unknown name; the short record must not have
    // left a half-made third.
    EXPECT_EQ(jpatcher_count(x), 2);
    object_free(x);
}

TEST(Jnewobj, AnOldNewobjRecordDoesNotTakeThePatcherItLiesInNorAnotherBoxsObject) {
    init_classes();
    ConsoleCapture capture;
    t_jpatcher *x = new_patcher();
    t_jbox *held = newobj(x, "jntest_keep");
    ASSERT_TRUE(held && held->b_firstin);
    // Four numbers and then the text "p sub". A "p" box expects a patcher as its object, which
    // makes a waiting patcher look like a fit.
    std::vector<t_atom> record(6);
    for (int i = 0; i < 4; ++i)
        atom_setlong(&record[i], 10);
    atom_setsym(&record[4], S("p"));
    atom_setsym(&record[5], S("sub"));
    // What a damaged file leaves waiting: the patcher being loaded, then another box's object.
    for (t_object *waiting : {&x->p_ob, held->b_firstin}) {
        *objectcreator_newestslot() = waiting;
        // Both waiting objects are owned already: one is the very patcher the box goes into, the
        // other sits in another box. Taking either would give one object two owners.
        auto *b = reinterpret_cast<t_jbox *>(jnewobj_newoldbox(
            x, S("newobj"), static_cast<t_atom_long>(record.size()), record.data()));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->b_bogus, 1);
        EXPECT_NE(b->b_firstin, waiting);
        // The slot is emptied even though the object was refused, so the next record does not meet
        // the same one again.
        EXPECT_EQ(*objectcreator_newestslot(), nullptr);
    }
    // The other box must still have its own object, neither taken away nor freed by the refusal.
    EXPECT_EQ(held->b_firstin != nullptr && object_classname(held->b_firstin) == S("jntest_keep"),
              true);
    EXPECT_TRUE(capture.postedContaining("newobj: the waiting object is not free to take"));
    EXPECT_FALSE(patcher_tojson(x).empty()); // saving ends: no box holds its own patcher
    object_free(x);
}

namespace {

// n object boxes of "jntest_keep" and a cord from each to the next; the first box has a
// background colour of its own. Blanks between the boxes make the text large.
std::string keep_ring(int n) {
    std::string file = "{\"patcher\": {\"boxes\": [";
    // Ids count from 1. Boxes are laid out in rows by i % 700 and i / 700 * 30, so box 699 is at
    // 699, 0 and box 700 at 0, 30. The thousand blanks per box are what bring the text above a
    // megabyte.
    for (int i = 1; i <= n; ++i)
        file += std::string(i > 1 ? ", " : "") + std::string(1000, ' ') +
                "{\"box\": {\"vekclass\": \"newobj\", \"text\": \"jntest_keep\", \"id\": \"obj-" +
                std::to_string(i) + "\", \"patching_rect\": [" + std::to_string(i % 700) + ", " +
                std::to_string(i / 700 * 30) + ", 60, 22]" +
                (i == 1 ? ", \"bgcolor\": [0.5, 0.5, 0.5, 1.0]" : "") + "}}";
    file += "], \"lines\": [";
    // i % n + 1 closes the ring: with n = 3 the cords run 1 to 2, 2 to 3 and 3 back to 1, which
    // makes exactly as many cords as boxes.
    for (int i = 1; i <= n; ++i)
        file += std::string(i > 1 ? ", " : "") + "{\"patchline\": {\"source\": [\"obj-" +
                std::to_string(i) + "\", 0], \"destination\": [\"obj-" + std::to_string(i % n + 1) +
                "\", 0]}}";
    return file + "]}}";
}

t_jpatcher *load_text(std::string &text, bool carve) {
    // The setting is process-wide, so the former value is put back straight after the load, also
    // when the load gave null.
    bool previous = sysmem_pool_setcarving(carve);
    auto *x = reinterpret_cast<t_jpatcher *>(jpatcher_load_frombuffer(
        nullptr, 0, text.data(), static_cast<t_ptr_int>(text.size()), 0, nullptr));
    sysmem_pool_setcarving(previous);
    return x;
}

std::vector<double> bgcolor_of(t_jpatcher *x, const char *id) {
    t_jbox *b = jpatcher_boxbyid(x, S(id));
    // Starts at -1, which is no colour, so a missing box gives a result that differs from both a
    // set colour and the default.
    double rgba[4] = {-1, -1, -1, -1};
    if (b) object_attr_getdouble_array(&b->b_ob, S("bgcolor"), 4, rgba);
    return {rgba, rgba + 4};
}

} // namespace

// A file large enough that its load gives the freed parsed file back to the system: what the
// boxes' dictionaries grew by during the build went with it, and the patcher keeps every box,
// cord and colour, saves as the same file loaded otherwise, and a colour set on one box stays
// on that box.
TEST(Jnewobj, ALargeFileLoadedKeepsItsBoxesCordsAndColours) {
    init_classes();
    constexpr int kBoxes = 1000;
    std::string text = keep_ring(kBoxes);
    // Guards the test itself: if the text ever shrank below a megabyte, the load would no longer
    // be the large one this test is about.
    ASSERT_GT(text.size(), 1u << 20);
    t_jpatcher *x = load_text(text, true);
    // The same text loaded with carving off serves as the yardstick; the two patchers must save
    // identically, character for character.
    t_jpatcher *plain = load_text(text, false);
    ASSERT_TRUE(x && plain);
    EXPECT_EQ(linklist_getsize(x->p_boxes), kBoxes);
    EXPECT_EQ(linklist_getsize(x->p_lines), kBoxes);
    EXPECT_EQ(patcher_tojson(x), patcher_tojson(plain));
    const std::vector<double> own{0.5, 0.5, 0.5, 1.0};
    std::vector<double> fallback = bgcolor_of(plain, "obj-2");
    EXPECT_EQ(bgcolor_of(x, "obj-1"), own);
    EXPECT_EQ(bgcolor_of(x, "obj-2"), fallback);
    // Box 2 has the default background, which is not saved. A colour that had spilled over from
    // box 1 would turn up in its entry.
    EXPECT_EQ(box_tojson(jpatcher_boxbyid(x, S("obj-2"))).find("\"bgcolor\""), std::string::npos);
    const double red[4] = {1, 0, 0, 1};
    // Boxes that were given no colour may share a default, so setting one must not write into the
    // shared values: box 3 has to keep the default and box 1 its grey.
    object_attr_setdouble_array(&jpatcher_boxbyid(x, S("obj-2"))->b_ob, S("bgcolor"), 4, red);
    EXPECT_EQ(bgcolor_of(x, "obj-2"), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(bgcolor_of(x, "obj-3"), fallback);
    EXPECT_EQ(bgcolor_of(x, "obj-1"), own);
    object_free(x);
    object_free(plain);
}

namespace {

// The box that replaced b after retyping: the one with b's id.
t_jbox *typed_into_new_box(t_jpatcher *x, const char *text) {
    t_jbox *b = newobj(x, "");
    if (!b) return nullptr;
    // The id is read before retyping because the empty box may be replaced. Null means that the
    // box could not be made or that nothing carries the id any more.
    t_symbol *id = b->b_id;
    retype(b, text);
    return jpatcher_boxbyid(x, id);
}

} // namespace

// Typing into a new empty box: a class registered under the typed name makes its object; a name
// nothing defines leaves a placeholder that keeps the text and saves it back unchanged; "+ 5"
// keeps its text whether or not the operator exists yet.
TEST(JnewobjTyping, TheTypedTextMakesItsObjectOrAPlaceholderThatSavesItBack) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *made = typed_into_new_box(x, "jntest_keep 5");
    ASSERT_TRUE(made && made->b_firstin);
    EXPECT_EQ(object_classname(made->b_firstin), S("jntest_keep"));
    EXPECT_EQ(reinterpret_cast<Keep *>(made->b_firstin)->arg, 5);
    EXPECT_EQ(made->b_bogus, 0);
    EXPECT_EQ(made->b_patching_rect.x, 30);

    ConsoleCapture console;
    t_jbox *unknown = typed_into_new_box(x, "jntest_nosuch 5");
    ASSERT_TRUE(unknown && unknown->b_firstin);
    EXPECT_EQ(unknown->b_bogus, 1);
    EXPECT_EQ(object_classname(unknown->b_firstin), S("jbogus"));
    EXPECT_EQ(text_of(unknown), "jntest_nosuch 5");

    t_jbox *plus = typed_into_new_box(x, "+ 5");
    ASSERT_TRUE(plus && plus->b_firstin);
    EXPECT_EQ(text_of(plus), "+ 5");
    // Follows whichever way the box went, so the test holds both where "+" is a registered class
    // and where it is not.
    EXPECT_EQ(object_classname(plus->b_firstin), plus->b_bogus ? S("jbogus") : S("+"));

    // Saved with all three boxes in it, so one round trip covers the made object and the
    // placeholder alike.
    std::string saved = patcher_tojson(x);
    object_free(x);
    t_jpatcher *y = patcher_fromjson(saved);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(patcher_tojson(y), saved);
    EXPECT_NE(saved.find("\"text\" : \"jntest_nosuch 5\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"text\" : \"+ 5\""), std::string::npos) << saved;
    object_free(y);
}

// Typed commas and semicolons stay inside their words: the object is made, the box shows the
// text as typed, and the patcher saved and loaded again saves the same text.
TEST(JnewobjTyping, TypedCommaOrSemicolonInAWordMakesTheObject) {
    init_classes();
    t_jpatcher *x = new_patcher();
    // A comma or semicolon ends a message elsewhere, so each of these would fall apart if it were
    // split. The console must stay free of the complaint that a real separator atom causes.
    for (const char *typed : {"expr min(3, 7)", "jntest_keep 1, 2", "jntest_keep 1; 2"}) {
        ConsoleCapture console;
        t_jbox *b = typed_into_new_box(x, typed);
        ASSERT_TRUE(b && b->b_firstin) << typed;
        EXPECT_FALSE(console.postedContaining("comma or semicolon")) << typed;
        EXPECT_EQ(b->b_bogus, 0) << typed;
        EXPECT_EQ(jbox_textstring(b), typed);
    }
    std::string saved = patcher_tojson(x);
    // The raw string holds two backslashes, as the file does; JSON reads them as one, so the text
    // itself has a single backslash before the semicolon.
    EXPECT_NE(saved.find(R"("text" : "jntest_keep 1\\; 2")"), std::string::npos) << saved;
    object_free(x);
    t_jpatcher *y = patcher_fromjson(saved);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(patcher_tojson(y), saved);
    // The escaped text has to be read back as words again: if the backslash were ignored, these
    // boxes would come back as placeholders.
    for (t_jbox *b : jpatcher_boxes(y))
        EXPECT_EQ(b->b_bogus, 0) << jbox_textstring(b);
    object_free(y);
}

// Retyping a box with three outlets as one with two keeps the cords from the outlets that are
// still there, into the same inlets, and drops the cord from the outlet that went.
TEST(JnewobjTyping, RetypingKeepsTheCordsWhoseOutletsAndInletsStillExist) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = newobj(x, "jntest_outs 3");
    t_jbox *to = newobj(x, "jntest_keep", R"(, "id": "obj-to")");
    ASSERT_TRUE(b && to);
    ASSERT_EQ(jbox_countoutlets(b), 3);
    // Outlet 0 exists before and after, outlet 2 only before, so one cord must survive the
    // retyping and one must go.
    for (t_atom_long outlet : {0, 2}) {
        t_atom args[4]; // boxes by list index from the front: 0 is to, 1 is b
        atom_setlong(args, 1);
        atom_setlong(args + 1, outlet);
        atom_setlong(args + 2, 0);
        atom_setlong(args + 3, 0);
        object_method_typed(x, S("connect"), 4, args, nullptr);
    }
    ASSERT_EQ(linklist_getsize(x->p_lines), 2);
    // Read now because b is replaced by the retyping; "to" is left alone, so its pointer is still
    // good for the check at the end.
    t_symbol *id = b->b_id;
    ConsoleCapture console;
    retype(b, "jntest_outs 2");
    t_jbox *now = jpatcher_boxbyid(x, id);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(jbox_countoutlets(now), 2);
    ASSERT_EQ(linklist_getsize(x->p_lines), 1);
    auto *kept = static_cast<t_object *>(linklist_getindex(x->p_lines, 0));
    // The surviving cord must start at the new box, not at the old one's address, and still leave
    // from outlet 0.
    EXPECT_EQ(object_attr_getobj(kept, S("box1")), &now->b_ob);
    EXPECT_EQ(object_attr_getlong(kept, S("outletnum")), 0);
    EXPECT_EQ(object_attr_getobj(kept, S("box2")), &to->b_ob);
    object_free(x);
}

// The subpatcher is shown at once, unlocked for editing.
TEST(JnewobjTyping, TypingPAndANameMakesAVisibleSubpatcher) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = typed_into_new_box(x, "p inner");
    ASSERT_TRUE(b && b->b_firstin);
    t_object *sub = b->b_firstin;
    ASSERT_EQ(object_classname(sub), S("jpatcher"));
    EXPECT_EQ(reinterpret_cast<t_jpatcher *>(sub)->p_box, b);
    // The test patcher code counts the times the subpatcher was told to show itself; exactly one
    // is expected, so it is neither left hidden nor shown twice.
    EXPECT_EQ(patcher_standincounts(sub).vis, 1);
    EXPECT_EQ(reinterpret_cast<t_jpatcher *>(sub)->p_locked, 0);
    EXPECT_EQ(text_of(b), "p inner");
    object_free(x);
}

namespace {

// Without the file database a patcher offers the classes registered in its namespace: here a
// namespace of its own, so that the names offered are these and no others.
class RegisteredCompletionTest : public ::testing::Test {
  protected:
    RegisteredCompletionTest() {
        init_classes();
        static std::once_flag once;
        // Class registration lasts for the process while the fixture is built anew for each test,
        // so a second round would register the same names again.
        std::call_once(once, [] {
            for (const char *name :
                 {"metro", "metronome", "bigmetro", "mtof", "tempo", "Metro", "drunk"})
                class_register(S("cmptest"),
                               class_new(name, nullptr, nullptr, sizeof(t_object), nullptr, 0));
        });
        userhistory_clear();
        // The hooks are copied first and then just the description is replaced, so the others stay
        // as they were; the destructor restores the lot.
        kept_ = jnewobj_completionhooks();
        jnewobj_completionhooks().description = describe;
        x_ = new_patcher();
        b_ = newobj(x_, "");
        x_->p_classnamespace = S("cmptest"); // after the box, whose class is in "box"
    }
    ~RegisteredCompletionTest() override {
        jnewobj_completionhooks() = kept_;
        object_free(x_);
    }

    // Gives null for a name without a description. "tempo" has "Beat" with a capital and "metro"
    // has the word "tempo", which the rows on case and on names found through another's
    // description depend on.
    static const char *describe(t_symbol *name) {
        if (name == S("tempo")) return "counts the Beat at a steady rate";
        if (name == S("mtof")) return "converts a note number to a frequency";
        if (name == S("metro")) return "bangs at a tempo";
        return nullptr;
    }

    std::vector<std::string> complete(const char *pattern, t_atom_long mode) {
        t_atom_long n = 0;
        t_symbol **names = nullptr, **roles = nullptr;
        object_method(b_, S("autocompletion_query"), pattern, static_cast<t_ptr_int>(mode), &n,
                      &names, &roles);
        std::vector<std::string> out;
        for (t_atom_long i = 0; i < n; ++i) {
            out.emplace_back(names[i]->s_name);
            // Checked for each name because there is no database to tell roles apart here: a
            // registered class is offered as an "object".
            EXPECT_EQ(roles[i], S("object"));
        }
        if (names) sysmem_freeptr(names);
        if (roles) sysmem_freeptr(roles);
        return out;
    }

    JnewobjCompletionHooks kept_{};
    t_jpatcher *x_ = nullptr;
    t_jbox *b_ = nullptr;
};

} // namespace

// Section 0 begins with the pattern, section 1 holds it elsewhere (two characters or more),
// section 2 has it in the description, ignoring case, while the name holds it nowhere; each
// sorted, the case of the name kept.
TEST_F(RegisteredCompletionTest, EachSectionOffersItsNamesSorted) {
    using Names = std::vector<std::string>;
    struct Case {
        const char *pattern;
        t_atom_long mode;
        Names offered;
    };
    // Names are matched with their case, so "M" finds "Metro" alone, and sorting puts capitals
    // first. Descriptions ignore case: "TEMPO" finds "metro" through "bangs at a tempo".
    const Case cases[] = {
        {"met", 0, {"metro", "metronome"}},
        {"metro", 0, {"metro", "metronome"}},
        {"metronome", 0, {"metronome"}},
        {"m", 0, {"metro", "metronome", "mtof"}},
        {"M", 0, {"Metro"}},
        {"x", 0, {}},
        {"etro", 1, {"Metro", "bigmetro", "metro", "metronome"}},
        {"metro", 1, {"bigmetro"}},
        {"m", 1, {}}, // one character finds too much to be of use
        {"beat", 2, {"tempo"}},
        {"TEMPO", 2, {"metro"}},
        {"tempo", 2, {"metro"}}, // "tempo" itself begins with it
        {"frequency", 2, {"mtof"}},
        {"metro", 2, {}}, // the names that hold it are offered in the sections before
        {"", 2, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(complete(c.pattern, c.mode), c.offered) << c.pattern << " " << c.mode;
}

TEST_F(RegisteredCompletionTest, TheHistoryComesFirstAndTheDescriptionIsTheCatalogues) {
    // By the alphabet "metro" stands before "metronome", so the reversed order below can come only
    // from the history.
    userhistory_add(S("newobj"), S("metronome"), S("object"), S(""));
    EXPECT_EQ(complete("met", 0), (std::vector<std::string>{"metronome", "metro"}));
    // Starts as text, so that null for "drunk" must have been written by the call and is not just
    // left over.
    const char *said = "unset";
    object_method(b_, S("getdescription"), S("tempo"), S("object"), &said);
    EXPECT_STREQ(said, "counts the Beat at a steady rate");
    object_method(b_, S("getdescription"), S("drunk"), S("object"), &said);
    EXPECT_EQ(said, nullptr);
    // Put back early to see the box without a catalogue; the destructor does the same again, which
    // changes nothing.
    jnewobj_completionhooks() = kept_; // no catalogue: no description and no section 2
    EXPECT_EQ(complete("beat", 2), std::vector<std::string>{});
}

namespace {

// "jntest_attrs": attributes a typed "@" word can set ("rate" with a label, "mode"), one hidden
// and one the user cannot set.
struct Attrs {
    t_object ob;
    // A double, as the attribute type "float64" requires; the other fields pair with "symbol" and
    // "long" in the same way.
    double rate;
    t_symbol *mode;
    t_atom_long hidden;
    t_atom_long fixed;
};

void init_attrs_class() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c =
            class_new("jntest_attrs", nullptr, nullptr, sizeof(Attrs), nullptr, ATOM_LISTARGS, 0);
        class_addattr(
            c, attr_offset_new("rate", S("float64"), 0, nullptr, nullptr, offsetof(Attrs, rate)));
        class_attr_addattr_parse(c, "rate", "label", S("symbol"), 0, "Rate");
        class_addattr(
            c, attr_offset_new("mode", S("symbol"), 0, nullptr, nullptr, offsetof(Attrs, mode)));
        class_addattr(
            c, attr_offset_new("hidden", S("long"), 0, nullptr, nullptr, offsetof(Attrs, hidden)));
        // "hidden" stays settable in code but is marked invisible, so it must not be offered.
        // "fixed" is left out for another reason: its flag bars the user from setting it.
        class_attr_addattr_parse(c, "hidden", "invisible", S("long"), 0, "1");
        class_addattr(c, attr_offset_new("fixed", S("long"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                         offsetof(Attrs, fixed)));
        class_register(S("box"), c);
    });
}

} // namespace

TEST(Jnewobj, AttributeInfoListsWhatATypedAtWordCanSet) {
    init_classes();
    init_attrs_class();
    t_jpatcher *x = new_patcher();
    t_jbox *b = newobj(x, "");
    // -1 cannot be a count, so the 2 expected below has to come from the call.
    t_atom_long n = -1;
    t_jnewobj_attribute *a = nullptr;
    object_method(b, S("getattributeinfo"), S("jntest_attrs"), &n, &a);
    // Two of the four attributes remain, in the order in which the class added them.
    ASSERT_EQ(n, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[0].name, S("rate"));
    EXPECT_STREQ(a[0].type, "float64");
    EXPECT_STREQ(a[0].label, "Rate");
    EXPECT_EQ(a[0].count, 1);
    EXPECT_EQ(a[1].name, S("mode"));
    EXPECT_STREQ(a[1].type, "symbol");
    // "mode" was given no label, which is reported as null and not as an empty string, so a reader
    // of the array has to test for it.
    EXPECT_EQ(a[1].label, nullptr);
    EXPECT_EQ(a[1].description, nullptr);
    // One call frees the whole array. The names and strings in it belong to the classes and are
    // not freed here.
    sysmem_freeptr(a);
    // The count still holds 2 from the question before, so a call that returned early without
    // writing it would be caught.
    for (const char *none : {"jntest_nosuchclass", "jntest_outs"}) { // unknown; no attributes
        a = nullptr;
        object_method(b, S("getattributeinfo"), S(none), &n, &a);
        EXPECT_EQ(n, 0) << none;
        EXPECT_EQ(a, nullptr) << none;
    }
    object_free(x);
}
