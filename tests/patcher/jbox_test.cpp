// box base tests: the rectangle, font, colour and scripting-name rules, ids and registration,
// and what a box writes into its entry of the patcher file.
#include <gtest/gtest.h>

#include <vector>

#include "patcher/jpatcher_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek.h"

namespace {

// Symbols are unique for their text, so the checks on names, ids and namespaces below compare
// pointers.
t_symbol *S(const char *s) {
    return gensym(s);
}

// Relies on the way the writer spaces its output, with a blank between the key and the colon. The
// opening quote is part of the search, so rect is not found inside patching_rect.
bool has_key(const std::string &json, const char *key) {
    return json.find(std::string("\"") + key + "\" :") != std::string::npos;
}

// Each test gets an empty patcher of its own, so automatic ids start afresh and counts begin at
// zero.
class BoxTest : public ::testing::Test {
  protected:
    BoxTest() : x_(new_patcher()) {}
    // Boxes still in the patcher are freed with it, so a test frees a box itself just when the
    // removal is the point or the box never had a patcher.
    ~BoxTest() override { object_free(x_); }
    t_jbox *box(const std::string &json) { return new_box(x_, json); }
    t_jpatcher *x_;
};

} // namespace

TEST_F(BoxTest, RectWithoutPatchingRectIsAppliedAndAdded) {
    t_dictionary *d = nullptr;
    // The definition is parsed by hand and not given to box(), because the test has to look at the
    // dictionary after the box is made.
    t_object *reader = static_cast<t_object *>(object_new(S("nobox"), S("jsonreader")));
    t_atom parsed;
    object_method(reader, S("parse"), R"({"vekclass": "ptest_color", "rect": [3, 4, 50, 60]})",
                  &parsed);
    // The parsed dictionary lives on without its reader and is freed at the end of the test.
    object_free(reader);
    d = static_cast<t_dictionary *>(atom_getobj(&parsed));
    t_atom a, rv;
    atom_setobj(&a, d);
    object_method_typed(x_, S("newobject"), 1, &a, &rv);
    auto *b = static_cast<t_jbox *>(atom_getobj(&rv));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->b_patching_rect.x, 3);
    EXPECT_EQ(b->b_patching_rect.height, 60);
    // The missing key was added to the caller's own dictionary, not just to the box.
    EXPECT_TRUE(dictionary_hasentry(d, S("patching_rect")));
    object_free(d);
}

TEST_F(BoxTest, RectangleRules) {
    t_jbox *b = box(R"({"vekclass": "ptest_color", "patching_rect": [0, 0, 40, 40],
                       "presentation_rect": [1, 2, 0, 30]})");
    ASSERT_NE(b, nullptr);
    // The y of 2 is dropped together with the zero width, so the rectangle is refused as a whole.
    EXPECT_EQ(b->b_presentation_rect.y, 0); // a width of 0: not applied
    const double small[2] = {5, 5};
    object_attr_setdouble_array(&b->b_ob, S("patching_size"), 2, small);
    // Both sides of 5 are raised to the least size of 10.
    EXPECT_EQ(b->b_patching_rect.width, 10);
    EXPECT_EQ(b->b_patching_rect.height, 10);
    t_atom one;
    atom_setfloat(&one, 20);
    // A size needs two values. With one the setter reports an error and leaves the width at 10,
    // where a partial write would have made it 20.
    EXPECT_NE(object_attr_setvalueof(&b->b_ob, S("patching_size"), 1, &one), 0);
    EXPECT_EQ(b->b_patching_rect.width, 10);
    t_jbox *p = box(R"({"vekclass": "ptest_color", "presentation": 1,
                       "presentation_rect": [7, 8, 90, 30]})");
    EXPECT_EQ(p->b_presentation_rect.x, 7);
    EXPECT_EQ(p->b_presentation_rect.width, 90);
    // Taking the box out of the presentation clears its rectangle there, so the width falls from
    // 90 to 0.
    object_attr_setlong(&p->b_ob, S("presentation"), 0);
    EXPECT_EQ(p->b_presentation_rect.width, 0);
}

// The patching size's minimum as a box's own attribute holds it: two values, or more, of
// which the first two count.
TEST_F(BoxTest, TheMinimumSizeOfTheBoxsOwnAttributeHolds) {
    const std::vector<std::vector<double>> minimums = {{20, 30}, {25, 35, 7}};
    for (const std::vector<double> &min : minimums) {
        t_jbox *b = box(R"({"vekclass": "ptest_color", "patching_rect": [0, 0, 40, 40]})");
        ASSERT_NE(b, nullptr);
        // Gives this one box a copy of the attribute, so the minimum set next does not reach other
        // boxes of the class.
        ASSERT_EQ(object_attr_enforcelocal(&b->b_ob, S("patching_size")), VEK_ERR_NONE);
        std::vector<t_atom> atoms(min.size());
        for (size_t i = 0; i < min.size(); ++i)
            atom_setfloat(&atoms[i], min[i]);
        ASSERT_EQ(object_attr_attr_setvalueof(&b->b_ob, S("patching_size"), S("min"),
                                              static_cast<t_atom_long>(atoms.size()), atoms.data()),
                  VEK_ERR_NONE);
        const double small[2] = {5, 5};
        object_attr_setdouble_array(&b->b_ob, S("patching_size"), 2, small);
        // The request for 5 by 5 becomes 20 by 30, then 25 by 35; the third value, 7, has no
        // effect.
        EXPECT_EQ(b->b_patching_rect.width, min[0]) << min.size();
        EXPECT_EQ(b->b_patching_rect.height, min[1]) << min.size();
    }
}

TEST_F(BoxTest, FontsAndColours) {
    t_jbox *t = box(R"({"vekclass": "ptest_text", "fontsize": 2, "fontface": "bold_italic"})");
    ASSERT_NE(t, nullptr);
    // A font size of 2 is below the least one allowed and is raised to 4.
    EXPECT_EQ(t->b_fontsize, 4.0);
    EXPECT_EQ(t->b_fontface, 3);
    EXPECT_EQ(t->b_fontname, S("Arial")); // the patcher's default font
    t_jbox *b = box(R"({"vekclass": "ptest_color"})");
    struct Case {
        t_atom_long n;
        double red, green, blue;
    };
    // Index 3 gives a colour of its own, while 16, -1 and 0 all give white.
    for (const Case &c : {Case{3, 204, 140, 140}, Case{16, 255, 255, 255}, Case{-1, 255, 255, 255},
                          Case{0, 255, 255, 255}}) {
        object_attr_setlong(&b->b_ob, S("color"), c.n);
        // Components are kept from 0 to 1, so a red of 204 is stored as 204 / 255 = 0.8.
        EXPECT_DOUBLE_EQ(b->b_color.red, c.red / 255) << c.n;
        EXPECT_DOUBLE_EQ(b->b_color.green, c.green / 255) << c.n;
        EXPECT_DOUBLE_EQ(b->b_color.blue, c.blue / 255) << c.n;
        EXPECT_EQ(b->b_color.alpha, 1.0) << c.n;
    }
}

TEST_F(BoxTest, ScriptingNamesStayUnique) {
    t_jbox *a = box(R"({"vekclass": "ptest_color", "varname": "name"})");
    t_jbox *b = box(R"({"vekclass": "ptest_color", "varname": "name"})");
    t_jbox *c = box(R"({"vekclass": "ptest_color", "varname": "name[1]"})");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->b_varname, S("name"));
    // The second box asks for a name already in use and gets the first free number in brackets.
    EXPECT_EQ(b->b_varname, S("name[1]"));
    // The wanted name[1] was given to the box before, so the number is counted up to name[2] and
    // no second pair of brackets is added.
    EXPECT_EQ(c->b_varname, S("name[2]"));
    object_attr_setsym(&c->b_ob, S("varname"), S("name[2]")); // its own name: no change
    EXPECT_EQ(c->b_varname, S("name[2]"));
}

TEST_F(BoxTest, IdsAreUniqueAndCommentsAreNotRegistered) {
    t_jbox *a = box(R"({"vekclass": "ptest_color", "id": "obj-7"})");
    t_jbox *b = box(R"({"vekclass": "ptest_color", "id": "obj-7"})");
    t_jbox *c = box(R"({"vekclass": "ptest_color"})");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->b_id, S("obj-7"));
    // A taken id is replaced by the first automatic one, obj-1, and not by the number after 7. The
    // box without an id then gets obj-2.
    EXPECT_EQ(b->b_id, S("obj-1"));
    EXPECT_EQ(c->b_id, S("obj-2"));
    t_symbol *ns = nullptr, *name = nullptr;
    // A result of 0 means that the box was found; the comment below must give something else.
    EXPECT_EQ(object_findregisteredbyptr(&ns, &name, a), 0);
    EXPECT_EQ(ns, S("box"));
    t_jbox *comment = box(R"({"vekclass": "comment"})");
    ASSERT_NE(comment, nullptr);
    EXPECT_NE(object_findregisteredbyptr(&ns, &name, comment), 0);
}

TEST_F(BoxTest, ADictionaryConstructorNeedsItsPatcher) {
    t_jbox *b = box(R"({"vekclass": "ptest_dict", "patching_rect": [1, 2, 30, 40]})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->b_patcher, x_);
    EXPECT_EQ(jpatcher_count(x_), 1);
    ConsoleCapture capture;
    t_dictionary *d = dictionary_new();
    t_atom a;
    atom_setobj(&a, d);
    // Made directly and not through a patcher, from a dictionary that names none. The box is still
    // created, with a posted message and a null patcher.
    auto *lone = static_cast<t_jbox *>(object_new_typed(S("box"), S("ptest_dict"), 1, &a));
    ASSERT_NE(lone, nullptr);
    EXPECT_TRUE(capture.posted("no patcher in box dictionary constructor"));
    EXPECT_EQ(lone->b_patcher, nullptr);
    EXPECT_EQ(jpatcher_count(x_), 1);
    // No patcher holds this box, so the test has to free it.
    object_free(lone);
    object_free(d);
}

TEST_F(BoxTest, EntriesLeaveDefaultsOutUnlessImprinting) {
    t_jbox *b = box(R"({"vekclass": "ptest_text", "text": "one line", "hidden": 0,
                       "patching_rect": [0, 0, 80, 20]})");
    ASSERT_NE(b, nullptr);
    std::string entry = box_tojson(b);
    EXPECT_TRUE(has_key(entry, "patching_rect"));
    EXPECT_FALSE(has_key(entry, "presentation_rect"));
    // The definition gave hidden its default of 0 outright, and it is left out all the same: what
    // counts is the value and not whether it was set.
    EXPECT_FALSE(has_key(entry, "hidden"));
    EXPECT_FALSE(has_key(entry, "linecount"));
    EXPECT_NE(entry.find("\"text\" : \"one line\""), std::string::npos);
    // Imprinting is a setting of the patcher, so the same unchanged box is written once more and
    // now shows its defaults.
    object_attr_setlong(&x_->p_ob, S("imprint"), 1);
    entry = box_tojson(b);
    EXPECT_NE(entry.find("\"presentation_rect\" : [ 0.0, 0.0, 0.0, 0.0 ]"), std::string::npos);
    EXPECT_NE(entry.find("\"hidden\" : 0"), std::string::npos);
}

TEST_F(BoxTest, FreeingABoxTakesItOutOfItsPatcher) {
    t_jbox *a = box(R"({"vekclass": "ptest_color"})");
    t_jbox *b = box(R"({"vekclass": "ptest_color", "orderfront": 1})");
    ASSERT_TRUE(a && b);
    // The list runs from back to front, so index 1 of two boxes is the front.
    EXPECT_EQ(linklist_getindex(x_->p_boxes, 1), b); // brought to the front
    object_free(a);
    EXPECT_EQ(jpatcher_count(x_), 1);
    // Neither earlier box gave an id, so obj-2 is the automatic id of b, the second one made.
    t_jbox *c = box(R"({"vekclass": "ptest_color", "orderbefore": "obj-2"})");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(linklist_getindex(x_->p_boxes, 0), c);
}

namespace {

// A box with a saved list attribute longer than a short value.
struct ListBox {
    t_jbox b;
    // Says how many of the values are in use; the attribute finds both fields by their offsets.
    t_atom_long count;
    t_atom_long values[40];
};

void *listbox_free(ListBox *x) {
    jbox_free(&x->b);
    return nullptr;
}

t_class *g_listbox = nullptr;

void *listbox_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<ListBox *>(object_alloc(g_listbox));
    if (!x) return nullptr;
    jbox_new(&x->b, 0, static_cast<t_atom_long>(argc), argv);
    x->b.b_firstin = &x->b.b_ob;
    // The dictionary is the second argument, and the count is tested first so that a shorter list
    // is not read past its end. Its values are applied before jbox_ready ends the construction.
    if (argc >= 2 && atomisdictionary(argv + 1))
        attr_dictionary_process(x, static_cast<t_dictionary *>(atom_getobj(argv + 1)));
    jbox_ready(&x->b);
    return x;
}

const std::string &listbox_name() {
    // The static is set up on the first call, which also creates and registers the class; later
    // calls just return the name. The name has to be asked for before a box of this class is made.
    static const std::string name = [] {
        std::string n = unique_name("ptest_list");
        g_listbox = class_new(n.c_str(), as_method(listbox_new), as_method(listbox_free),
                              sizeof(ListBox), nullptr, ATOM_LISTARGS, 0);
        jbox_initclass(g_listbox, 0);
        // The limit of 40 must match the size of the values array, since the attribute writes
        // straight into it.
        class_addattr(g_listbox,
                      attr_offset_array_new("values", gensym("long"), 40, 0, nullptr, nullptr,
                                            offsetof(ListBox, count), offsetof(ListBox, values)));
        // The save mark is what brings the list into the entry that box_tojson writes.
        class_attr_addattr_parse(g_listbox, "values", "save", gensym("long"), 0, "1");
        class_register(gensym("box"), g_listbox);
        return n;
    }();
    return name;
}

} // namespace

TEST_F(BoxTest, SavedValuesOfEveryLengthAreWrittenWhole) {
    const std::string name = listbox_name();
    // Takes a single value, the lengths on both sides of 16, and the full array.
    for (int count : {1, 15, 16, 17, 40}) {
        std::string list;
        for (int i = 0; i < count; ++i)
            list += (i ? ", " : "") + std::to_string(i + 100);
        t_jbox *b = box(R"({"vekclass": ")" + name + R"(", "values": [)" + list + "]}");
        ASSERT_NE(b, nullptr) << count;
        std::string json = box_tojson(b);
        // One value is written bare, as 100, while two or more stand in brackets with a comma
        // between them.
        std::string written = count == 1 ? "\"values\" : 100" : "[ " + list + " ]";
        EXPECT_NE(json.find(written), std::string::npos) << count << json;
        object_free(b);
    }
}

namespace {

// The class is neither registered nor given a constructor, because the test reads its attribute
// marks and makes no box. The font flag is needed for fontsize and fontface to be there.
t_class *marked_class(const char *stem) {
    t_class *c =
        class_new(unique_name(stem).c_str(), nullptr, nullptr, sizeof(t_jbox), nullptr, 0, 0);
    jbox_initclass(c, JBOX_CLASS_FONTATTR);
    return c;
}

// A mark of a class's attribute as text: its atoms, a space between each.
std::string mark_text(t_class *c, const char *attr, const char *mark) {
    t_atom_long ac = 0;
    // Starts out null so that the getter allocates the atoms, which are freed below once the text
    // is built.
    t_atom *av = nullptr;
    if (class_attr_attr_getvalueof(c, gensym(attr), gensym(mark), &ac, &av) != VEK_ERR_NONE)
        return "<none>";
    std::string text;
    for (t_atom_long i = 0; i < ac; ++i) {
        // The blank that joins the atoms looks like one inside a symbol, so the text does not tell
        // the two words of one atom from two atoms.
        if (i) text += ' ';
        if (atom_gettype(av + i) == ATOM_SYM)
            text += atom_getsym(av + i)->s_name;
        else
            text += std::to_string(atom_getlong(av + i));
    }
    sysmem_freeptr(av);
    return text;
}

} // namespace

// Every interface class gets the box attributes with the same marks, read from the same texts:
// each class has them as its own, and a mark changed on one class stays on that class.
TEST(BoxClassMarks, EveryClassHasTheMarksOfItsOwn) {
    t_class *first = marked_class("ptest_marks_a");
    t_class *second = marked_class("ptest_marks_b");
    const struct {
        const char *attr, *mark, *text;
    } cases[] = {
        {"patching_rect", "label", "Patching Rectangle"},
        {"patching_rect", "save", "1"},
        {"patching_rect", "jboxattr", "1"},
        {"rect", "jboxattr", "1"},
        {"fontface", "enumvals", "regular bold italic bold italic"},
        {"fontface", "default", "0"},
        {"fontsize", "enumvals", "8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72"},
        {"fontsize", "style", "enum"},
        {"presentation_position", "alias", "presentation_rect"},
    };
    // Both classes are read in the same pass, so marks that reached just the first class to be set
    // up would fail on the second.
    for (const auto &k : cases) {
        EXPECT_EQ(mark_text(first, k.attr, k.mark), k.text) << k.attr << " " << k.mark;
        EXPECT_EQ(mark_text(second, k.attr, k.mark), k.text) << k.attr << " " << k.mark;
    }
    EXPECT_NE(class_attr_get(first, gensym("fontsize")),
              class_attr_get(second, gensym("fontsize")));
    // The change comes after all the comparisons, as it replaces the whole list of sizes on the
    // first class.
    class_attr_addattr_parse(first, "fontsize", "enumvals", gensym("atom"), 0, "7");
    EXPECT_EQ(mark_text(first, "fontsize", "enumvals"), "7");
    EXPECT_EQ(mark_text(second, "fontsize", "enumvals"),
              "8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72");
}
