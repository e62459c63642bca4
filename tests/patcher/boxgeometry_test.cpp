// box geometry tests: box arrays and their filters, the attribute query, sorting, the box and
// iolet nearest a point, the span of boxes, snapping to boxes, cords and the grid, the moved-box
// pass, the patcher's geometry methods, the box path, the radial-menu name and font scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "tests/patcher/cord_test_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"
#include "vek_boxgeometry.h"

namespace {

// Checks the patcher's box geometry functions against small layouts whose answers can be worked
// out by hand. Each test gets a new patcher from the fixture, fills it with boxes described as
// JSON, wraps those boxes in atom arrays and hands the arrays to the function under test. Many of
// those functions edit the array and its count in place, so table-driven tests build a new array
// for each case. The box classes are registered once per process and shared by the tests, while
// the patcher and the optional view belong to a single test and are released in its teardown.
t_symbol *S(const char *s) {
    return gensym(s);
}

// "bgtest_box": its first inlet drawn and two outlets; "bgtest_source": no inlet, one outlet;
// "bgtest_files": a box whose object answers "getfilesquery".
struct GeoBox {
    t_jbox b;
};

// Filled by init_classes. The constructors read these pointers when a box is made, not when they
// are compiled, so no box of these classes may be created before init_classes has run.
t_class *g_box = nullptr;
t_class *g_source = nullptr;
t_class *g_files = nullptr;

// Takes the address of the class pointer, because the class does not exist yet when the template
// is instantiated for class_new. Dereferencing it inside the call gives the class as registered.
// Flags and Outlets let one body serve the three box classes.
template <t_class **C, t_atom_long Flags, int Outlets>
void *geobox_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    auto *x = static_cast<GeoBox *>(object_alloc(*C));
    if (!x) return nullptr;
    // The order matters: the box part is set up first, then the outlets are added to it, and
    // jbox_ready comes last, once the box has its final number of outlets.
    jbox_new(&x->b, Flags, static_cast<t_atom_long>(argc), argv);
    x->b.b_firstin = &x->b.b_ob;
    // outlet_append adds one outlet per call, so bgtest_box gets outlets 0 and 1, and the other
    // two classes get outlet 0 alone.
    for (int i = 0; i < Outlets; ++i)
        outlet_append(&x->b.b_ob, nullptr, nullptr);
    jbox_ready(&x->b);
    return x;
}

// Releases the box part only; GeoBox holds nothing else that needs freeing.
void *geobox_free(GeoBox *x) {
    jbox_free(&x->b);
    return nullptr;
}

// Returns null, and the radial-menu test still expects the name for a box with files, so what
// counts is that the class has the method and not what it answers.
void *getfilesquery(GeoBox *) {
    return nullptr;
}

// An object that holds patchers and numbers them through "getindex".
struct Owner {
    // Must stay the first member: an Owner is created by object_alloc and passed around as a plain
    // object, so its header has to sit at offset zero.
    t_object ob;
    // The number that "getindex" reports. The box path tests set it directly: 3 adds ".3" to the
    // name of the showing box, 0 adds nothing.
    t_atom_long index;
};

t_class *g_owner = nullptr;

void *owner_getindex(Owner *x, t_object *) {
    // The number travels in the pointer-sized return value, so it is widened to t_ptr_int before
    // the cast. The caller reads it back as an integer and must not follow it as a pointer.
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(x->index));
}

// Registers a box class under the name that the tests put in "vekclass". Every class made here
// allocates a GeoBox and shares geobox_free, so a class with extra fields would need its own size
// and free function.
t_class *geobox_class(const char *name, method mnew) {
    t_class *c = class_new(name, mnew, reinterpret_cast<method>(geobox_free), sizeof(GeoBox),
                           nullptr, ATOM_LISTARGS, 0);
    jbox_initclass(c, 0);
    class_register(gensym("box"), c);
    return c;
}

void init_classes() {
    static std::once_flag once;
    // SetUp runs before each test, but the classes must be registered a single time per process; a
    // second pass would replace the pointers that the constructors read.
    std::call_once(once, [] {
        patcher_test_initclasses();
        g_box = geobox_class("bgtest_box",
                             reinterpret_cast<method>(geobox_new<&g_box, JBOX_DRAWFIRSTIN, 2>));
        g_source =
            geobox_class("bgtest_source", reinterpret_cast<method>(geobox_new<&g_source, 0, 1>));
        g_files = geobox_class("bgtest_files",
                               reinterpret_cast<method>(geobox_new<&g_files, JBOX_DRAWFIRSTIN, 1>));
        // Added after class_register, to this class alone. It is the difference from bgtest_box
        // that the radial-menu test relies on.
        class_addmethod(g_files, reinterpret_cast<method>(getfilesquery), "getfilesquery",
                        ATOM_CCALL, 0);
        g_owner = class_new("bgtest_owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
        class_addmethod(g_owner, reinterpret_cast<method>(owner_getindex), "getindex", ATOM_CCALL,
                        0);
        // Goes into the "nobox" name space, apart from the box classes, since an Owner is never
        // placed in a patcher as a box.
        class_register(gensym("nobox"), g_owner);
    });
}

// std::to_string writes six decimals, so 25.9 becomes 25.900000. Coordinates finer than that would
// be rounded on their way into the JSON.
std::string rect_json(const t_rect &r) {
    return "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
           ", " + std::to_string(r.height) + "]";
}

// Keeps the order of the atoms, so a comparison with its result checks order as well as
// membership. With a count of 0 the pointer is not read and may be null.
std::vector<t_object *> objects_of(const t_atom *atoms, t_atom_long count) {
    std::vector<t_object *> v;
    for (t_atom_long i = 0; i < count; ++i)
        v.push_back(static_cast<t_object *>(atom_getobj(atoms + i)));
    return v;
}

class BoxGeometry : public ::testing::Test {
  protected:
    void SetUp() override {
        init_classes();
        x = new_patcher();
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override {
        // The view goes first, because view_free still needs the patcher it was opened on.
        if (view) view_free(view, x);
        object_free(x);
    }

    // A box of the class at the rectangle, with more box attributes as JSON members. Each comes
    // to the front, so that the box list runs in the order the boxes were made.
    t_jbox *box(const t_rect &r, const std::string &more = "", const char *cls = "bgtest_box") {
        // Pastes the pieces into one JSON object. The text in more lands directly after the
        // rectangle, so it must start with a comma, as in R"(, "hidden": 1)".
        t_jbox *b =
            new_box(x, std::string(R"({"vekclass": ")") + cls +
                           R"(", "orderfront": 1, "patching_rect": )" + rect_json(r) + more + "}");
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a pointer. On failure the caller gets null.
        EXPECT_NE(b, nullptr);
        return b;
    }
    t_object *ob(t_jbox *b) { return &b->b_ob; }
    t_object *px() { return &x->p_ob; }
    // Opens the test's single view. The fixture keeps it in view so that TearDown can free it; a
    // second call in the same test would overwrite the pointer and leave the first view unfreed.
    RecordingView *new_view() {
        view = view_new(x);
        // Makes the visible area 1000 by 1000, large enough for the layouts used here, so that
        // boxes are not left out as unseen unless a test shrinks it.
        view->rect[2] = view->rect[3] = 1000;
        return view;
    }

    // Wraps boxes as object atoms in the order given. The atoms only point at the boxes, which
    // stay owned by their patcher.
    static std::vector<t_atom> atoms_of(std::initializer_list<t_jbox *> boxes) {
        std::vector<t_atom> v;
        for (t_jbox *b : boxes) {
            t_atom a;
            atom_setobj(&a, b);
            v.push_back(a);
        }
        return v;
    }

    t_jpatcher *x = nullptr;
    RecordingView *view = nullptr;
};

// Box arrays.

TEST_F(BoxGeometry, BoxAtomsAreEveryBoxInListOrderAndNoneForAnEmptyPatcher) {
    // Both outputs start with values that cannot be right, so the checks below prove that the call
    // writes them even when the patcher is empty.
    t_atom *atoms = reinterpret_cast<t_atom *>(1);
    t_atom_long count = -1;
    EXPECT_EQ(jpatcher_getboxatoms(&atoms, px(), &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(atoms, nullptr);
    t_jbox *a = box({0, 0, 20, 20}), *b = box({50, 0, 20, 20}), *c = box({0, 50, 20, 20});
    ASSERT_EQ(jpatcher_getboxatoms(&atoms, px(), &count), 0);
    EXPECT_EQ(objects_of(atoms, count), (std::vector<t_object *>{ob(a), ob(b), ob(c)}));
    // The array was allocated for the caller, who has to free it. The empty answer above is a null
    // pointer and needs no freeing.
    sysmem_freeptr(atoms);
    EXPECT_EQ(jpatcher_getboxatoms(nullptr, px(), &count), -1);
    EXPECT_EQ(jpatcher_getboxatoms(&atoms, px(), nullptr), -1);
}

TEST_F(BoxGeometry, FiltersAnswerMinusOneForAMissingArgumentAndZeroOnAnEmptyArray) {
    t_jbox *b = box({0, 0, 20, 20});
    const t_rect r{0, 0, 10, 10};
    const t_pt p{1, 1};
    t_atom value;
    atom_setlong(&value, 0);
    using Filter = std::function<t_errcode(t_atom *, t_atom_long *, bool)>;
    // Each filter with its needed arguments present (true) or one of them missing (false).
    const std::vector<std::pair<const char *, Filter>> filters = {
        {"canreceive",
         [&](t_atom *a, t_atom_long *n, bool all) {
             return jpatcher_filter_canreceive(a, n, px(), all ? ob(b) : nullptr, 0);
         }},
        {"cansend",
         [&](t_atom *a, t_atom_long *n, bool all) {
             return jpatcher_filter_cansend(a, n, all ? px() : nullptr, ob(b), 0);
         }},
        {"intersecting",
         [&](t_atom *a, t_atom_long *n, bool all) {
             return jpatcher_filter_intersecting(a, n, S("patching_rect"), px(),
                                                 all ? &r : nullptr);
         }},
        {"containing",
         [&](t_atom *a, t_atom_long *n, bool all) {
             return jpatcher_filter_containing(a, n, all ? S("patching_rect") : nullptr, px(), &p);
         }},
        {"byattr",
         [&](t_atom *a, t_atom_long *n, bool all) {
             return jpatcher_filter_byattr(a, n, all ? &value : nullptr, S("hidden"), px());
         }},
        {"excluding",
         [&](t_atom *a, t_atom_long *n, bool all) {
             // This filter takes the count last and the number of excluded boxes before it. Null
             // with 0 means that nothing is excluded.
             return jpatcher_filter_excluding(a, nullptr, all ? px() : nullptr, 0, n);
         }},
    };
    for (const auto &[name, f] : filters) {
        t_atom_long count = 0;
        // A null array is accepted when its count is 0, so a caller can filter the answer of an
        // empty patcher without a special case.
        EXPECT_EQ(f(nullptr, &count, true), 0) << name;
        EXPECT_EQ(count, 0) << name;
        std::vector<t_atom> one = atoms_of({b});
        count = 1;
        EXPECT_EQ(f(one.data(), &count, false), -1) << name;
        EXPECT_EQ(f(one.data(), nullptr, true), -1) << name;
    }
    t_atom_long count = 1;
    std::vector<t_atom> one = atoms_of({b});
    EXPECT_EQ(jpatcher_filterboxatoms(one.data(), nullptr, nullptr, &count), -1);
    // Here the array is null while the count was set to 1, which is refused, unlike the null array
    // with a count of 0 above.
    EXPECT_EQ(jpatcher_filterboxatoms(
                  nullptr, [](t_object *, void *) -> t_atom_long { return 1; }, nullptr, &count),
              -1);
}

TEST_F(BoxGeometry, FilterBoxAtomsKeepsObjectAtomsThePredicatePassesInOrder) {
    t_jbox *a = box({0, 0, 20, 20}), *b = box({50, 0, 20, 20}), *c = box({0, 50, 20, 20});
    std::vector<t_atom> v = atoms_of({a, b, c});
    t_atom sym, null;
    atom_setsym(&sym, S("obj-1"));
    atom_setobj(&null, nullptr);
    // After the two inserts the array is a, symbol, null, b, c, with a count of 5. Only a and c
    // may remain.
    v.insert(v.begin() + 1, sym);
    v.insert(v.begin() + 2, null);
    t_atom_long count = static_cast<t_atom_long>(v.size());
    // Would pass a null object, since null differs from b. The expected pair therefore shows that
    // the filter drops the null atom itself and does not leave it to the predicate.
    auto not_b = [](t_object *o, void *data) -> t_atom_long { return o != data; };
    ASSERT_EQ(jpatcher_filterboxatoms(v.data(), not_b, ob(b), &count), 0);
    EXPECT_EQ(objects_of(v.data(), count), (std::vector<t_object *>{ob(a), ob(c)}));
}

TEST_F(BoxGeometry, IntersectingAndContainingTestHalfOpenRectangles) {
    // Covers x from 100 up to but not including 150, and y from 100 up to but not including 120.
    // The cases sit on or next to those edges.
    t_jbox *b = box({100, 100, 50, 20});
    struct Case {
        t_rect r;
        bool kept;
    };
    // A rectangle at 90 with size 11 ends at 101 and overlaps by one unit; with size 10 it ends at
    // 100 and shares only the corner. A rectangle of zero width or height overlaps nothing, even
    // when it lies inside the box.
    const Case rects[] = {
        {{90, 90, 11, 11}, true},  {{90, 90, 10, 10}, false}, // touching the corner only
        {{149, 119, 5, 5}, true},  {{150, 100, 5, 5}, false}, {{120, 110, 0, 5}, false},
        {{120, 110, 5, 0}, false}, {{0, 0, 500, 500}, true},
    };
    for (const Case &c : rects) {
        std::vector<t_atom> v = atoms_of({b});
        t_atom_long n = 1;
        EXPECT_EQ(jpatcher_filter_intersecting(v.data(), &n, S("patching_rect"), px(), &c.r), 0);
        EXPECT_EQ(n, c.kept ? 1 : 0) << c.r.x << ", " << c.r.y << ", " << c.r.width;
    }
    struct Point {
        t_pt p;
        bool kept;
    };
    // The top left corner belongs to the box and the right and bottom edges do not: x 149.9 is
    // inside and 150 is outside.
    const Point points[] = {{{100, 100}, true},
                            {{149.9, 119.9}, true},
                            {{150, 110}, false},
                            {{120, 120}, false},
                            {{99.9, 110}, false}};
    for (const Point &c : points) {
        std::vector<t_atom> v = atoms_of({b});
        t_atom_long n = 1;
        EXPECT_EQ(jpatcher_filter_containing(v.data(), &n, S("patching_rect"), px(), &c.p), 0);
        EXPECT_EQ(n, c.kept ? 1 : 0) << c.p.x << ", " << c.p.y;
    }
}

TEST_F(BoxGeometry, ConnectFiltersKeepTheBoxesACordMayJoin) {
    t_jbox *from = box({0, 0, 40, 20});
    t_jbox *sink = box({0, 50, 40, 20});
    t_jbox *source = box({0, 100, 40, 20}, "", "bgtest_source");
    std::vector<t_atom> v = atoms_of({sink, source});
    t_atom_long n = 2;
    // Asks which boxes can take a cord from outlet 0 of from. The source has no inlet and is
    // dropped.
    ASSERT_EQ(jpatcher_filter_canreceive(v.data(), &n, px(), ob(from), 0), 0);
    EXPECT_EQ(objects_of(v.data(), n), std::vector<t_object *>{ob(sink)});
    v = atoms_of({sink, source});
    n = 2;
    // The other direction: which boxes can send to inlet 0 of from. Both have an outlet 0, so both
    // stay. The array is rebuilt because the previous call shortened it.
    ASSERT_EQ(jpatcher_filter_cansend(v.data(), &n, px(), ob(from), 0), 0);
    EXPECT_EQ(objects_of(v.data(), n), (std::vector<t_object *>{ob(sink), ob(source)}));
    v = atoms_of({sink, source});
    n = 2;
    ASSERT_EQ(jpatcher_filter_cansend(v.data(), &n, px(), ob(source), 0), 0);
    EXPECT_EQ(n, 0); // a box without inlets receives nothing
}

TEST_F(BoxGeometry, ExcludingDropsTheExcludedBoxesAndLeavesOuterMarks) {
    t_jbox *a = box({0, 0, 20, 20}), *b = box({50, 0, 20, 20}), *c = box({0, 50, 20, 20});
    std::vector<t_atom> outer = atoms_of({c});
    // Marks c in an outer layer before the filter runs. The filter must neither lose that mark nor
    // leave marks of its own, which the two istemp checks confirm. The closing poptemp matches
    // this push.
    jpatcher_box_pushtemp(x);
    jpatcher_box_cleartemp(x);
    jpatcher_box_marktemp(1, outer.data(), x);
    std::vector<t_atom> v = atoms_of({a, b, c});
    std::vector<t_atom> excluded = atoms_of({b});
    t_atom_long n = 3;
    ASSERT_EQ(jpatcher_filter_excluding(v.data(), excluded.data(), px(), 1, &n), 0);
    EXPECT_EQ(objects_of(v.data(), n), (std::vector<t_object *>{ob(a), ob(c)}));
    EXPECT_NE(jpatcher_box_istemp(c, x), 0);
    EXPECT_EQ(jpatcher_box_istemp(a, x), 0);
    jpatcher_box_poptemp(x);
}

// The attribute query.

struct Query {
    const char *label;
    bool text; // asks the text box, else the colour box
    const char *attr;
    // How the attribute compares with the values: -1 asks for less than, 0 for equal, and 1 for
    // not less than. With level 5, op 1 passes for 5 and fails for 7. Another number matches
    // nothing.
    int32_t op;
    // Turns the result of the comparison round. It does not apply when the attribute cannot be
    // read: that answers no with or without it.
    int32_t negate;
    std::vector<t_atom> values;
    bool kept;
};

// These three helpers build typed atoms for the table below. The type matters there: a long 5 and
// a float 5 do not count as equal.
t_atom L(t_atom_long v) {
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

t_atom F(double v) {
    t_atom a;
    atom_setfloat(&a, v);
    return a;
}

t_atom Y(const char *s) {
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

TEST_F(BoxGeometry, QueryAttrComparesByOperationAndNegates) {
    // The colour box's "level" holds 5, "varname" "five" and "patching_rect" 10 20 30 40; the
    // text box's "fontsize" holds 12.
    t_jbox *b = box({10, 20, 30, 40}, R"(, "level": 5, "varname": "five")", "ptest_color");
    t_jbox *text = box({10, 20, 30, 40}, R"(, "fontsize": 12.0)", "ptest_text");
    // Confirms that the JSON values reached the attributes, so that a failure in the table points
    // at the query and not at the setup.
    ASSERT_EQ(object_attr_getlong(ob(b), S("level")), 5);
    ASSERT_EQ(jbox_get_fontsize(ob(text)), 12);
    // Less than works across number types, so long 5 is below float 5.5, although equality demands
    // the same type. Symbols have no order: "five" comes before "six" in the alphabet, yet less
    // than answers no. A differing number of values makes equality fail.
    const Query cases[] = {
        {"less than", false, "level", -1, 0, {L(7)}, true},
        {"less than, negated", false, "level", -1, 1, {L(7)}, false},
        {"not less than", false, "level", -1, 0, {L(5)}, false},
        {"op 1 is not less than", false, "level", 1, 0, {L(5)}, true},
        {"op 1 negated", false, "level", 1, 1, {L(5)}, false},
        {"op 1 below", false, "level", 1, 0, {L(7)}, false},
        {"equal", false, "level", 0, 0, {L(5)}, true},
        {"equal, negated", false, "level", 0, 1, {L(5)}, false},
        {"equal to another type", false, "level", 0, 0, {F(5)}, false},
        {"long below a float", false, "level", -1, 0, {F(5.5)}, true},
        {"float less than", true, "fontsize", -1, 0, {F(12.5)}, true},
        {"float equal", true, "fontsize", 0, 0, {F(12)}, true},
        {"symbol equal", false, "varname", 0, 0, {Y("five")}, true},
        {"symbol unequal", false, "varname", 0, 0, {Y("six")}, false},
        {"array equal", false, "patching_rect", 0, 0, {F(10), F(20), F(30), F(40)}, true},
        {"array unequal", false, "patching_rect", 0, 0, {F(10), F(20), F(30), F(41)}, false},
        {"count differs", false, "level", 0, 0, {L(5), L(5)}, false},
        {"count differs, negated", false, "level", 0, 1, {L(5), L(5)}, true},
        {"array less than", false, "patching_rect", -1, 0, {F(1), F(1), F(1), F(1)}, false},
        {"symbol less than", false, "varname", -1, 0, {Y("six")}, false},
        {"symbol less than, negated", false, "varname", -1, 1, {Y("six")}, true},
        {"unknown op", false, "level", 2, 0, {L(5)}, false},
        {"unreadable attribute", false, "nosuchattr", 0, 1, {L(5)}, false},
    };
    for (const Query &q : cases) {
        // The query borrows the value array from q, which outlives the call. The cast is needed
        // because the field is not const.
        t_jpatcher_attrquery query{S(q.attr), q.op, q.negate,
                                   static_cast<t_atom_long>(q.values.size()),
                                   const_cast<t_atom *>(q.values.data())};
        EXPECT_EQ(jpatcher_queryattr(ob(q.text ? text : b), &query) != 0, q.kept) << q.label;
    }
    // The second box, with level 3, is made in place and has no name here, so the check after the
    // filter is that the one survivor is not b.
    std::vector<t_atom> v = atoms_of({b, box({0, 0, 20, 20}, R"(, "level": 3)", "ptest_color")});
    t_atom_long n = 2;
    t_atom three = L(3);
    ASSERT_EQ(jpatcher_filter_byattr(v.data(), &n, &three, S("level"), px()), 0);
    ASSERT_EQ(n, 1);
    EXPECT_NE(atom_getobj(v.data()), ob(b));
}

// Sorting and z-order.

TEST_F(BoxGeometry, SortsOrderByEachKeyAscending) {
    // The three rectangles are chosen so that x and y give different orders, and so that the
    // patching and presentation orders differ for the same coordinate. A comparison reading the
    // neighbouring field would fail.
    t_jbox *a = box({30, 10, 20, 20}, R"(, "presentation_rect": [5, 90, 20, 20])");
    t_jbox *b = box({10, 30, 20, 20}, R"(, "presentation_rect": [50, 70, 20, 20])");
    t_jbox *c = box({20, 20, 20, 20}, R"(, "presentation_rect": [40, 80, 20, 20])");
    struct Case {
        t_jpatcher_boxcompare compare;
        std::vector<t_jbox *> order;
    };
    // Patching x is 30, 10, 20 for a, b, c, which sorts to b, c, a. Presentation y is 90, 70, 80
    // and gives b, c, a as well; the other two keys give a, c, b.
    const Case cases[] = {{jpatcher_compare_patching_x, {b, c, a}},
                          {jpatcher_compare_patching_y, {a, c, b}},
                          {jpatcher_compare_presentation_x, {a, c, b}},
                          {jpatcher_compare_presentation_y, {b, c, a}}};
    for (const Case &k : cases) {
        std::vector<t_atom> v = atoms_of({a, b, c});
        jpatcher_sortboxes(3, v.data(), k.compare);
        EXPECT_EQ(objects_of(v.data(), 3),
                  (std::vector<t_object *>{ob(k.order[0]), ob(k.order[1]), ob(k.order[2])}));
    }
    std::vector<t_atom> v = atoms_of({a, b, c});
    // Takes the array before the count, the reverse of jpatcher_sortboxes, and chooses the
    // rectangle by attribute name.
    ASSERT_EQ(jpatcher_sortbyy(v.data(), 3, S("patching_rect"), px()), 0);
    EXPECT_EQ(objects_of(v.data(), 3), (std::vector<t_object *>{ob(a), ob(c), ob(b)}));
    ASSERT_EQ(jpatcher_sortbyy(v.data(), 3, S("presentation_rect"), px()), 0);
    EXPECT_EQ(objects_of(v.data(), 3), (std::vector<t_object *>{ob(b), ob(c), ob(a)}));
    EXPECT_EQ(jpatcher_sortbyy(v.data(), 3, S("patching_rect"), nullptr), -1);
}

// A comparison that answers yes for both (a, b) and (b, a) defines no order, and a sort that
// trusts it could run past the array or copy one element over another. The resulting order is
// meaningless, so only the set of boxes is checked.
TEST_F(BoxGeometry, ASortWithAnInconsistentComparisonKeepsEveryBox) {
    std::vector<t_jbox *> boxes;
    for (int i = 0; i < 40; ++i)
        boxes.push_back(box({double(i % 7), double(i), 20, 20}));
    std::vector<t_atom> v;
    for (t_jbox *b : boxes)
        v.push_back(atoms_of({b})[0]);
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one braced list. The second round sorts whatever
    // order the first one left.
    for (t_jpatcher_boxcompare always :
         {+[](t_object *, t_object *) -> t_atom_long { return 1; },
          +[](t_object *, t_object *) -> t_atom_long { return 0; }}) {
        jpatcher_sortboxes(static_cast<t_atom_long>(v.size()), v.data(), always);
        std::vector<t_object *> sorted = objects_of(v.data(), static_cast<t_atom_long>(v.size()));
        // Sorting both lists by address removes the order from the comparison, so a lost or
        // doubled box still shows as a difference.
        std::sort(sorted.begin(), sorted.end());
        std::vector<t_object *> all;
        for (t_jbox *b : boxes)
            all.push_back(ob(b));
        std::sort(all.begin(), all.end());
        EXPECT_EQ(sorted, all);
    }
}

TEST_F(BoxGeometry, FrontToBackFollowsTheBoxListFromItsEnd) {
    t_jbox *a = box({0, 0, 20, 20}), *b = box({50, 0, 20, 20}), *c = box({0, 50, 20, 20});
    // The boxes were made as a, b, c and each came to the front, so the list ends with the
    // frontmost. Read from its end it gives c, b, a, whatever order the array had.
    std::vector<t_atom> v = atoms_of({a, c, b});
    jpatcher_orderfronttoback(3, px(), v.data());
    EXPECT_EQ(objects_of(v.data(), 3), (std::vector<t_object *>{ob(c), ob(b), ob(a)}));
    t_jpatcher *other = new_patcher();
    // Belongs to another patcher, so it has no place in this patcher's box list. It is not dropped
    // but moved behind the boxes that do have one.
    t_jbox *stranger = new_box(other, R"({"vekclass": "bgtest_box"})");
    v = atoms_of({stranger, a, c});
    jpatcher_orderfronttoback(3, px(), v.data());
    EXPECT_EQ(objects_of(v.data(), 3), (std::vector<t_object *>{ob(c), ob(a), ob(stranger)}));
    object_free(other);
}

// Point queries.

TEST_F(BoxGeometry, NearestBoxPicksTheFrontOfBoxesUnderThePointElseTheNearest) {
    t_jbox *back = box({0, 0, 100, 100});
    t_jbox *front = box({50, 50, 100, 100});
    t_jbox *right = box({300, 0, 20, 20});
    t_jbox *below = box({0, 300, 20, 20});
    // Lists front ahead of back. At (60, 60) both contain the point, and the front one is
    // expected.
    std::vector<t_atom> v = atoms_of({front, back, right, below});
    struct Case {
        double x, y;
        t_jbox *found;
    };
    // Distance runs to the nearest part of the rectangle. From (250, 250) the corner of front at
    // (150, 150) is about 141 away, while right and below are each about 235 away.
    const Case cases[] = {
        {60, 60, front}, {10, 10, back},   {200, 60, front}, // 50 right of front
        {270, 5, right}, {10, 250, below}, {250, 250, front},
    };
    for (const Case &c : cases) {
        t_object *found = nullptr;
        ASSERT_EQ(jpatcher_nearestbox(nullptr, px(), 4, v.data(), &found, c.x, c.y), 0);
        EXPECT_EQ(found, ob(c.found)) << c.x << ", " << c.y;
    }
    // (200, 10) lies 100 from back and from right: the first in the array wins the tie.
    for (auto [first, second] : {std::pair{right, back}, {back, right}}) {
        std::vector<t_atom> tie = atoms_of({first, second});
        t_object *found = nullptr;
        ASSERT_EQ(jpatcher_nearestbox(nullptr, px(), 2, tie.data(), &found, 200, 10), 0);
        EXPECT_EQ(found, ob(first));
    }
    // Starts as a real box to show that an empty array clears the answer to null and still returns
    // 0. Only a missing output pointer is an error.
    t_object *found = ob(back);
    EXPECT_EQ(jpatcher_nearestbox(nullptr, px(), 0, nullptr, &found, 0, 0), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(jpatcher_nearestbox(nullptr, px(), 1, v.data(), nullptr, 0, 0), -1);
}

TEST_F(BoxGeometry, NearestIoletIsTheIoletWithTheNearestCentre) {
    t_jbox *b = box({100, 100, 200, 20});
    t_jbox *source = box({0, 0, 100, 20}, "", "bgtest_source");
    std::vector<t_atom> v = atoms_of({b, source});
    struct Case {
        const t_atom *box;
        t_atom_long inlets;
        double x, y;
        t_atom_long index;
    };
    // The box runs from x 100 to 300 with an outlet towards each end: x 180 picks outlet 0 and x
    // 230 picks outlet 1. It has one inlet, so 0 is the answer even at x 290. The source has no
    // inlet, which gives -1 without an error.
    const Case cases[] = {
        {&v[0], 0, 110, 125, 0}, {&v[0], 0, 290, 125, 1}, {&v[0], 0, 180, 125, 0},
        {&v[0], 0, 230, 80, 1},  {&v[0], 1, 290, 90, 0},  {&v[1], 1, 10, 0, -1},
    };
    for (const Case &c : cases) {
        // Starts at -2 so that an expected -1 has to come from the call.
        t_atom_long index = -2;
        ASSERT_EQ(jpatcher_nearestiolet(c.box, nullptr, c.inlets, &index, c.x, c.y), 0);
        EXPECT_EQ(index, c.index) << c.inlets << " " << c.x << ", " << c.y;
    }
    t_atom_long index = 0;
    EXPECT_EQ(jpatcher_nearestiolet(nullptr, nullptr, 1, &index, 0, 0), -1);
    EXPECT_EQ(index, -1);
}

TEST_F(BoxGeometry, BoxSpanJoinsShownBoxesAndTheCordsBetweenThem) {
    t_jbox *a = box({10, 20, 40, 20});
    // Hidden, so it counts in an unlocked view and not in a locked one. It covers x 100 to 150 and
    // y 200 to 220.
    t_jbox *b = box({100, 200, 50, 20}, R"(, "hidden": 1)");
    t_object *cord = cordtest::cord(x, a, 0, b, 0);
    ASSERT_NE(cord, nullptr);
    // Pulls the cord far to the right of both boxes. A right edge near 400 can then come only from
    // the cord, because b ends at 150.
    cordtest::set_midpoints(cord, {400, 100});
    RecordingView *v = new_view();
    t_rect span{};
    // In a locked view b is left out, yet the cord itself is not hidden and still counts, although
    // it leads to a hidden box.
    v->locked = 1;
    ASSERT_EQ(jpatcher_boxspan(px(), &v->ob, 0, nullptr, &span), 0);
    EXPECT_GT(span.x + span.width, 390); // the cord through its midpoint is within
    EXPECT_LT(span.x + span.width, 410);
    EXPECT_EQ(span.x, 10);
    EXPECT_EQ(span.y, 20);
    // With the cord hidden too, the span shrinks to exactly the rectangle of a.
    object_attr_setlong(cord, S("hidden"), 1);
    ASSERT_EQ(jpatcher_boxspan(px(), &v->ob, 0, nullptr, &span), 0);
    EXPECT_EQ(span.x, 10); // a hidden box and a hidden cord in a locked view: a alone
    EXPECT_EQ(span.y, 20);
    EXPECT_EQ(span.width, 40);
    EXPECT_EQ(span.height, 20);
    // Unlocked, the hidden box and cord count again: the bottom is that of b, 200 + 20 = 220.
    v->locked = 0;
    ASSERT_EQ(jpatcher_boxspan(px(), &v->ob, 0, nullptr, &span), 0);
    EXPECT_GT(span.x + span.width, 390);
    EXPECT_EQ(span.y + span.height, 220);
    // Naming boxes limits the span to them. The only one named is hidden in the locked view, so
    // the span is zero and does not fall back to the whole patcher.
    std::vector<t_atom> only_b = atoms_of({b});
    v->locked = 1;
    ASSERT_EQ(jpatcher_boxspan(px(), &v->ob, 1, only_b.data(), &span), 0);
    EXPECT_EQ(span.x, 0); // nothing shown
    EXPECT_EQ(span.width, 0);
    v->locked = 0;
    v->presentation = 1; // neither box is in presentation; no cords count there
    ASSERT_EQ(jpatcher_boxspan(px(), &v->ob, 0, nullptr, &span), 0);
    EXPECT_EQ(span.x, 0);
    EXPECT_EQ(span.y, 0);
    EXPECT_EQ(span.width, 0);
    EXPECT_EQ(span.height, 0);
}

TEST_F(BoxGeometry, BoxSpanOfAnEmptyPatcherIsZero) {
    // Starts with non-zero numbers so that the zero has to be written by the call. A null view is
    // accepted; a null result pointer is not.
    t_rect span{1, 2, 3, 4};
    ASSERT_EQ(jpatcher_boxspan(px(), nullptr, 0, nullptr, &span), 0);
    EXPECT_EQ(span.x + span.y + span.width + span.height, 0);
    EXPECT_EQ(jpatcher_boxspan(px(), nullptr, 0, nullptr, nullptr), -1);
}

TEST_F(BoxGeometry, NeighborBoxPrefersABoxStraightAlongTheDirection) {
    t_jbox *from = box({100, 100, 40, 20});
    t_jbox *straight = box({110, 300, 40, 20});
    t_jbox *aside = box({300, 110, 40, 20}); // nearer below, but off to the side
    // Lies above from, so it is not a valid answer for the directions asked below.
    box({100, 10, 40, 20});
    struct Case {
        t_atom_long kind;
        t_jbox *found;
    };
    // Kind 2 looks down and kind 4 looks to the right. Kind 2 has to reach past the nearer box at
    // the side to the one at y 300, whose left edge is only 10 off.
    for (const Case &c : {Case{2, straight}, Case{4, aside}}) {
        t_object *found = nullptr;
        ASSERT_EQ(jpatcher_neighborbox(nullptr, px(), ob(from), c.kind, &found), 0);
        EXPECT_EQ(found, ob(c.found)) << c.kind;
    }
    t_object *found = ob(from);
    // Kind 3 looks left, where there is no box. That is a success with a null answer, while kind 5
    // is outside the range and returns -1.
    EXPECT_EQ(jpatcher_neighborbox(nullptr, px(), ob(from), 3, &found), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(jpatcher_neighborbox(nullptr, px(), ob(from), 5, &found), -1);
}

// Snapping.

TEST_F(BoxGeometry, SnapToGridRoundsHalvesAwayFromZero) {
    struct Case {
        double grid, in, out;
    };
    // 15 is 1.5 steps of 10 and goes to 20, and -15 goes to -20; adding a half and rounding down
    // would give -10. With a grid of 8, 13 is 1.625 steps and becomes 16. A zero or negative grid
    // leaves the value alone, which also avoids dividing by zero.
    const Case cases[] = {{10, 14, 10}, {10, 15, 20},   {10, -15, -20}, {10, -14, -10},
                          {10, 0, 0},   {10, 4.9, 0},   {8, 13, 16},    {0, 14, 14},
                          {-5, 14, 14}, {10, 105, 110}, {10, -4.9, 0}};
    for (const Case &c : cases) {
        x->p_gridsize = {c.grid, c.grid};
        double vx = c.in, vy = c.in;
        jpatcher_snaptogrid(&vx, px(), &vy);
        EXPECT_EQ(vx, c.out) << c.grid << " " << c.in;
        EXPECT_EQ(vy, c.out) << c.grid << " " << c.in;
    }
    // Unequal steps show that each coordinate uses its own: 14 goes down to 10 on a step of 10,
    // and up to 20 on a step of 20. Either coordinate may be null and is then skipped.
    x->p_gridsize = {10, 20};
    double vx = 14, vy = 14;
    jpatcher_snaptogrid(&vx, px(), nullptr);
    jpatcher_snaptogrid(nullptr, px(), &vy);
    EXPECT_EQ(vx, 10);
    EXPECT_EQ(vy, 20);
}

TEST_F(BoxGeometry, SnapToBoxesAlignsThePointWithEachLineWithinTheThreshold) {
    RecordingView *v = new_view();
    t_jbox *target = box({100, 100, 40, 20});
    struct Case {
        t_atom_long kind;
        double x, y;
        bool snaps;
        double outx, outy;
    };
    // The lines: left 100, right 140, horizontal centre 120; top 100, bottom 120, vertical
    // centre 110. The threshold is 5, inclusive.
    const Case cases[] = {
        {1, 104, 300, true, 100, 300},      {1, 95, 300, true, 100, 300},
        {1, 105.5, 300, false, 105.5, 300}, {3, 145, 0, true, 140, 0},
        {6, 117, 0, true, 120, 0},          {2, 0, 97, true, 0, 100},
        {4, 0, 125, true, 0, 120},          {5, 0, 106, true, 0, 110},
        {5, 0, 104.9, false, 0, 104.9},     {7, 100, 100, false, 100, 100},
        {0, 100, 100, false, 100, 100},
    };
    for (const Case &c : cases) {
        // Copies, because the call writes the snapped position back through them. The underscore
        // keeps the name apart from the fixture's px(), which the same call uses.
        double px_ = c.x, py = c.y;
        // A count of 0 with a null array means that the patcher's own boxes are searched. The
        // second pair, after the coordinates, names the boxes to leave out.
        t_object *found =
            jpatcher_snaptoboxes(0, px(), &v->ob, &px_, &py, nullptr, 0, nullptr, c.kind, 5);
        EXPECT_EQ(found, c.snaps ? ob(target) : nullptr) << c.kind << " " << c.x << ", " << c.y;
        EXPECT_EQ(px_, c.outx) << c.kind;
        EXPECT_EQ(py, c.outy) << c.kind;
    }
}

TEST_F(BoxGeometry, SnapToBoxesLeavesOutExcludedAndUnseenBoxesAndTakesTheNearest) {
    RecordingView *v = new_view();
    t_jbox *near = box({100, 100, 40, 20});
    // Its left line at 102 and that of near at 100 are both 1 away from x 101. The tie goes to the
    // box closer to the point: far for y 380, near for y 90.
    t_jbox *far = box({102, 400, 40, 20});
    std::vector<t_atom> excluded = atoms_of({near});
    double sx = 101, sy = 380;
    EXPECT_EQ(jpatcher_snaptoboxes(0, px(), &v->ob, &sx, &sy, nullptr, 0, nullptr, 1, 5), ob(far));
    EXPECT_EQ(sx, 102);
    sx = 101;
    sy = 90;
    EXPECT_EQ(jpatcher_snaptoboxes(0, px(), &v->ob, &sx, &sy, nullptr, 0, nullptr, 1, 5), ob(near));
    // Reset because the previous call snapped it to 100.
    sx = 101;
    EXPECT_EQ(jpatcher_snaptoboxes(0, px(), &v->ob, &sx, &sy, nullptr, 1, excluded.data(), 1, 5),
              ob(far));
    v->rect[3] = 300; // far lies below what the view shows
    sx = 101;
    EXPECT_EQ(jpatcher_snaptoboxes(0, px(), &v->ob, &sx, &sy, nullptr, 1, excluded.data(), 1, 5),
              nullptr);
    EXPECT_EQ(sx, 101);
    std::vector<t_atom> given = atoms_of({far});
    // Restores the view's height so that far is visible again, then searches only the box that is
    // passed in.
    v->rect[3] = 1000;
    EXPECT_EQ(jpatcher_snaptoboxes(1, px(), &v->ob, &sx, &sy, given.data(), 0, nullptr, 1, 5),
              ob(far));
}

TEST_F(BoxGeometry, APresentationViewSnapsToPresentationRectangles) {
    RecordingView *v = new_view();
    t_jbox *b =
        box({100, 100, 40, 20}, R"(, "presentation": 1, "presentation_rect": [300, 50, 40, 20])");
    v->presentation = 1;
    double sx = 302, sy = 0;
    EXPECT_EQ(jpatcher_snaptoboxes(0, px(), &v->ob, &sx, &sy, nullptr, 0, nullptr, 1, 5), ob(b));
    EXPECT_EQ(sx, 300);
    // Within reach of the patching left edge at 100 but far from the presentation edge at 300, so
    // nothing may snap.
    sx = 102;
    EXPECT_EQ(jpatcher_snaptoboxes(0, px(), &v->ob, &sx, &sy, nullptr, 0, nullptr, 1, 5), nullptr);
    std::vector<t_atom> one = atoms_of({b});
    t_rect span{};
    ASSERT_EQ(jpatcher_boxspan(px(), &v->ob, 1, one.data(), &span), 0);
    EXPECT_EQ(span.x, 300);
    EXPECT_EQ(span.y, 50);
}

TEST_F(BoxGeometry, FindLineToBoxesTakesAStraightEnoughCordRunningDown) {
    t_jbox *above = box({100, 0, 40, 20});
    // Offset by 3 from the boxes above and below, so the cord from above slants by 3 units. That
    // is the number the thresholds below are tested against.
    t_jbox *moved = box({103, 100, 40, 20});
    t_jbox *below = box({100, 200, 40, 20});
    t_object *in = cordtest::cord(x, above, 0, moved, 0);
    ASSERT_NE(in, nullptr);
    // Receives the cord's two ends: first x and y at the moved box, then x and y at the other box.
    double out[4] = {0, 0, 0, 0};
    // On return, index is the number of the inlet or outlet on the moved box, and inletend tells
    // which of the two it is: 1 for an inlet, 0 for an outlet.
    t_atom_long index = -1, inletend = -1;
    EXPECT_EQ(jpatcher_findlinetoboxes(px(), ob(moved), nullptr, 0, out, 0, 5, &index, &inletend),
              in);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(inletend, 1);
    EXPECT_EQ(out[1], 100); // the moved box's end is its inlet, at its top
    EXPECT_LT(out[3], 25);  // the other end is above's outlet
    EXPECT_NEAR(out[0] - out[2], 3, 0.001);
    struct Case {
        const char *label;
        double threshold;
        t_atom_long skip0;
        std::vector<t_jbox *> given;
        bool found;
    };
    // The threshold is inclusive: a slant of 3 passes at 3 and fails at 2.9. A cord whose other
    // end is among the given boxes is ignored, and the skip flag rules out the cord at inlet 0
    // here.
    const Case cases[] = {
        {"over the threshold", 2.9, 0, {}, false},
        {"at the threshold", 3, 0, {}, true},
        {"iolet 0 skipped", 5, 1, {}, false},
        {"other end among the given boxes", 5, 0, {above}, false},
    };
    for (const Case &c : cases) {
        std::vector<t_atom> given;
        for (t_jbox *b : c.given)
            given.push_back(atoms_of({b})[0]);
        t_object *found = jpatcher_findlinetoboxes(px(), ob(moved), given.data(),
                                                   static_cast<t_atom_long>(given.size()), out,
                                                   c.skip0, c.threshold, &index, &inletend);
        EXPECT_EQ(found, c.found ? in : nullptr) << c.label;
    }
    // A cord with a midpoint is no longer one straight line, so it is passed over even though its
    // ends have not moved.
    cordtest::set_midpoints(in, {120, 50});
    EXPECT_EQ(jpatcher_findlinetoboxes(px(), ob(moved), nullptr, 0, out, 0, 5, &index, &inletend),
              nullptr);
    // A cord whose start lies below its end does not run down.
    t_object *up = cordtest::cord(x, below, 0, moved, 0);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(jpatcher_findlinetoboxes(px(), ob(moved), nullptr, 0, out, 0, 5, &index, &inletend),
              nullptr);
    // Runs from outlet 1, towards the right of the moved box, to the first inlet of below at the
    // left. That slants far more than the earlier cord, hence the threshold of 50.
    t_object *down = cordtest::cord(x, moved, 1, below, 0);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(jpatcher_findlinetoboxes(px(), ob(moved), nullptr, 0, out, 0, 50, &index, &inletend),
              down);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(inletend, 0);
    EXPECT_EQ(out[1], 119); // the outlet end, just inside the moved box's bottom
}

TEST_F(BoxGeometry, FindLineToBoxesPrefersInletsAndHigherIolets) {
    t_jbox *moved = box({100, 100, 200, 20});
    t_jbox *above = box({100, 0, 200, 20});
    t_jbox *below = box({100, 200, 200, 20});
    t_object *atinlet = cordtest::cord(x, above, 0, moved, 0);
    t_object *outlet0 = cordtest::cord(x, moved, 0, below, 0);
    ASSERT_TRUE(atinlet && outlet0);
    t_atom_long index = -1, inletend = -1;
    EXPECT_EQ(
        jpatcher_findlinetoboxes(px(), ob(moved), nullptr, 0, nullptr, 0, 50, &index, &inletend),
        atinlet); // the outlet's cord comes later but never replaces an inlet's
    EXPECT_EQ(inletend, 1);
    // Removes the inlet's cord so that only outlets compete from here on.
    object_free(atinlet);
    t_object *outlet1 = cordtest::cord(x, moved, 1, below, 0);
    ASSERT_NE(outlet1, nullptr);
    // Outlet 1 wins over outlet 0 although its cord slants much more: among the cords within the
    // threshold the higher number counts, not the straighter line. The wide threshold of 300 is
    // what admits it.
    EXPECT_EQ(
        jpatcher_findlinetoboxes(px(), ob(moved), nullptr, 0, nullptr, 0, 300, &index, &inletend),
        outlet1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(
        jpatcher_findlinetoboxes(px(), nullptr, nullptr, 0, nullptr, 0, 300, &index, &inletend),
        nullptr);
}

// The moved-box pass.

TEST_F(BoxGeometry, CordsOfBoxesMovedInAMarkMovedPassFollowAtItsEnd) {
    RecordingView *v = new_view();
    t_jbox *a = box({20, 10, 60, 22});
    t_jbox *b = box({200, 100, 60, 22});
    ASSERT_NE(cordtest::cord(x, a, 0, b, 0), nullptr);
    // Counts the cord change messages logged since the last call and clears the log, so each check
    // sees only what happened in between.
    auto changes = [&] {
        const auto n = std::count(v->log->begin(), v->log->end(), "linenotify linechanged");
        v->log->clear();
        return n;
    };
    auto move = [&](double left) {
        // The temporary vector lives until the end of this statement, long enough for the setter
        // to read its four numbers.
        object_attr_setdouble_array(ob(b), S("patching_rect"), 4,
                                    std::vector<double>{left, 100, 60, 22}.data());
    };
    // Building the boxes and the cord may have logged messages already, so the log is emptied
    // before counting starts.
    v->log->clear();
    jpatcher_beginmarkmoved(px());
    jpatcher_beginmarkmoved(px()); // a nested pass ends on its own
    // Inside a pass a move only marks the box, and the cord's view is not told until the pass
    // ends. Ending the inner pass reports this move; the next one waits for the outer pass.
    move(50);
    EXPECT_EQ(changes(), 0);
    jpatcher_endmarkmoved(px());
    EXPECT_GT(changes(), 0);
    move(300);
    EXPECT_EQ(changes(), 0); // the outer pass still marks
    jpatcher_endmarkmoved(px());
    EXPECT_GT(changes(), 0);
    EXPECT_EQ(x->p_tempmask, 0);
    EXPECT_EQ(x->p_markmoved, 0);
    // An end without a begin must leave the state at zero, or the next move would be held back and
    // the check below would see no change.
    jpatcher_endmarkmoved(px()); // no pass open: nothing to end
    EXPECT_EQ(x->p_tempmask, 0);
    move(500);
    EXPECT_GT(changes(), 0); // at once outside a pass
}

// The patcher's geometry methods.

using Hittest = void *(*)(t_object *, t_object *, double, double, t_atom_long *, t_object **,
                          t_atom_long *);
using Getneighbors = void *(*)(t_object *, t_object *, t_atom_long, t_atom_long, t_symbol **,
                               t_atom_long *, t_atom **);
using Findconnected = void *(*)(t_object *, t_atom_long, t_atom *, t_atom_long *, t_atom **);

// Looks a method up on the patcher by name and casts it to the given pointer type. A wrong F would
// compile and then misread the arguments.
template <typename F> F patcher_method(t_jpatcher *x, const char *name) {
    return reinterpret_cast<F>(zgetfn(&x->p_ob, gensym(name)));
}

TEST_F(BoxGeometry, HittestPicksTheFrontClickableBox) {
    RecordingView *v = new_view();
    t_jbox *back = box({0, 0, 100, 100});
    t_jbox *front = box({50, 50, 100, 100});
    auto hittest = patcher_method<Hittest>(x, "hittest");
    ASSERT_NE(hittest, nullptr);
    struct Case {
        const char *label;
        std::string attr; // set to 1 on the front box
        char bglocked;
        double x, y;
        t_jbox *found;
        t_atom_long part;
    };
    // The box found and the part hit are separate answers. At (400, 75) nothing is hit, yet the
    // nearest box is still reported as front with the part "nothing". In the locked case the
    // background box no longer counts, and back is merely the nearest one left, since it ends at x
    // 100.
    const Case cases[] = {
        {"front of two", "", 0, 75, 75, front, JBOX_HIT_BODY},
        {"back alone", "", 0, 25, 25, back, JBOX_HIT_BODY},
        {"outside", "", 0, 400, 75, front, JBOX_HIT_NOTHING},
        {"hidden front", "hidden", 0, 75, 75, back, JBOX_HIT_BODY},
        {"ignoreclick front", "ignoreclick", 0, 75, 75, back, JBOX_HIT_BODY},
        // Setting "background" sends the box behind the others; (125, 125) is on it alone.
        {"background, unlocked", "background", 0, 125, 125, front, JBOX_HIT_BODY},
        {"background, locked", "background", 1, 125, 125, back, JBOX_HIT_NOTHING},
    };
    t_atom_long part = -1, index = -1;
    t_object *found = nullptr;
    hittest(px(), &v->ob, 57, 51, &part, &found, &index); // the front box's first inlet
    EXPECT_EQ(found, ob(front));
    EXPECT_EQ(part, JBOX_HIT_INLET);
    EXPECT_EQ(index, 0);
    for (const Case &c : cases) {
        // Sets the case's own attribute to 1 and the other two to 0, so nothing carries over from
        // the case before.
        for (const char *a : {"hidden", "ignoreclick", "background"})
            object_attr_setlong(ob(front), S(a), c.attr == a ? 1 : 0);
        x->p_bglocked = c.bglocked;
        part = index = -1;
        found = nullptr;
        EXPECT_EQ(hittest(px(), &v->ob, c.x, c.y, &part, &found, &index), nullptr) << c.label;
        EXPECT_EQ(found, ob(c.found)) << c.label;
        EXPECT_EQ(part, c.part) << c.label;
    }
}

TEST_F(BoxGeometry, HittestOfAnEmptyPatcherFindsNothing) {
    auto hittest = patcher_method<Hittest>(x, "hittest");
    t_atom_long part = -1, index = -1;
    // Starts as the patcher itself to show that an empty patcher clears the answer. A null view is
    // accepted.
    t_object *found = px();
    EXPECT_EQ(hittest(px(), nullptr, 10, 10, &part, &found, &index), nullptr);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(part, JBOX_HIT_NOTHING);
}

TEST_F(BoxGeometry, BoxspanMethodAnswersTheSpan) {
    box({10, 20, 40, 20});
    using Boxspan = void *(*)(t_object *, t_object *, t_atom_long, const t_atom *, t_rect *);
    auto boxspan = patcher_method<Boxspan>(x, "boxspan");
    ASSERT_NE(boxspan, nullptr);
    t_rect span{};
    // The method itself returns null; the answer arrives through the last argument, as with the
    // other geometry methods below.
    EXPECT_EQ(boxspan(px(), nullptr, 0, nullptr, &span), nullptr);
    EXPECT_EQ(span.x, 10);
    EXPECT_EQ(span.width, 40);
}

TEST_F(BoxGeometry, GetneighborsHoldsTheNNearestBelowInTheOrderHeld) {
    // The reference point is (120, 20): the bottom centre of from.
    t_jbox *from = box({100, 0, 40, 20});
    // Its top centre is at (120, 25.9), 5.9 from the reference point; the unnamed box after it is
    // 9 away. The top centre of three is (123, 20), 3 away.
    t_jbox *five = box({100, 25.9, 40, 20});
    box({100, 29, 40, 20}); // 9
    t_jbox *three = box({103, 20, 40, 20});
    auto getneighbors = patcher_method<Getneighbors>(x, "getneighbors");
    ASSERT_NE(getneighbors, nullptr);
    t_atom_long count = -1;
    t_atom *atoms = nullptr;
    // Asks for two neighbours. The unnamed box falls out, and the pair comes back as five, three,
    // which is not sorted by distance.
    ASSERT_EQ(getneighbors(px(), ob(from), 0, 2, nullptr, &count, &atoms), nullptr);
    EXPECT_EQ(objects_of(atoms, count), (std::vector<t_object *>{ob(five), ob(three)}));
    sysmem_freeptr(atoms);
    ASSERT_EQ(getneighbors(px(), ob(from), 0, 0, nullptr, &count, &atoms), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(atoms, nullptr);
    // A list of class names to leave out. The boxes placed so far share the one class named here,
    // so none remains.
    t_symbol *excluded[] = {S("bgtest_box"), S("")};
    ASSERT_EQ(getneighbors(px(), ob(from), 0, 2, excluded, &count, &atoms), nullptr);
    EXPECT_EQ(count, 0);
    t_jbox *source = box({100, 21, 40, 20}, "", "bgtest_source"); // distance 1, no inlet
    ASSERT_EQ(getneighbors(px(), ob(from), 0, 1, nullptr, &count, &atoms), nullptr);
    EXPECT_EQ(objects_of(atoms, count), std::vector<t_object *>{ob(three)});
    sysmem_freeptr(atoms);
    // With the flag before the count set to 1, boxes without inlets are allowed, and source at
    // distance 1 beats three at distance 3. With 0 it was passed over.
    ASSERT_EQ(getneighbors(px(), ob(from), 1, 1, nullptr, &count, &atoms), nullptr);
    EXPECT_EQ(objects_of(atoms, count), std::vector<t_object *>{ob(source)});
    sysmem_freeptr(atoms);
}

TEST_F(BoxGeometry, FindconnectedFollowsCordsDownstreamOnceEachAndKeepsOuterMarks) {
    t_jbox *a = box({0, 0, 20, 20}), *b = box({0, 50, 20, 20}), *c = box({0, 100, 20, 20});
    t_jbox *upstream = box({100, 0, 20, 20}), *after = box({100, 100, 20, 20});
    t_jbox *alone = box({200, 0, 20, 20});
    // Forms the loop a, b, c, a, plus one cord leading into it and one leading out. The search has
    // to stop on its own when it returns to a box it has already visited.
    for (auto [from, to] : {std::pair{a, b}, {b, c}, {c, a}, {upstream, a}, {c, after}})
        ASSERT_NE(cordtest::cord(x, from, 0, to, 0), nullptr);
    auto findconnected = patcher_method<Findconnected>(x, "findconnected");
    ASSERT_NE(findconnected, nullptr);
    std::vector<t_atom> outer = atoms_of({alone});
    // Marks a box outside the connected set in an outer layer. The search must not disturb this
    // mark, and its own must be gone afterwards, which the checks on alone and a confirm.
    jpatcher_box_pushtemp(x);
    jpatcher_box_cleartemp(x);
    jpatcher_box_marktemp(1, outer.data(), x);
    std::vector<t_atom> given = atoms_of({b});
    t_atom_long count = -1;
    t_atom *atoms = nullptr;
    // Starting at b it reaches c, then a and after. The box upstream only feeds into the loop and
    // is left out. The answer includes b itself and follows the order in which the boxes were
    // made.
    ASSERT_EQ(findconnected(px(), 1, given.data(), &count, &atoms), nullptr);
    EXPECT_EQ(objects_of(atoms, count), (std::vector<t_object *>{ob(a), ob(b), ob(c), ob(after)}));
    sysmem_freeptr(atoms);
    EXPECT_NE(jpatcher_box_istemp(alone, x), 0);
    EXPECT_EQ(jpatcher_box_istemp(a, x), 0);
    jpatcher_box_poptemp(x);
    ASSERT_EQ(findconnected(px(), 0, nullptr, &count, &atoms), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(atoms, nullptr);
}

// One box.

TEST_F(BoxGeometry, BoxPathNamesTheBoxFromTheTopDown) {
    t_jbox *top = box({0, 0, 20, 20}, R"(, "id": "obj-5")");
    EXPECT_STREQ(jbox_get_boxpath(top)->s_name, "obj-5");
    t_jbox *holder = new_box(x, R"({"vekclass": "ptest_sub", "id": "obj-2", "patcher": {"boxes": [
        {"box": {"vekclass": "bgtest_box", "id": "obj-5", "patching_rect": [0, 0, 20, 20]}}]}})");
    ASSERT_NE(holder, nullptr);
    // Owned by its box, so the test does not free it.
    t_jpatcher *sub = box_subpatcher(holder);
    ASSERT_TRUE(sub && !jpatcher_boxes(sub).empty());
    EXPECT_STREQ(jbox_get_boxpath(jpatcher_boxes(sub).front())->s_name, "obj-2::obj-5");
    // A null box gives an empty name and not a null symbol, so the result can be read without a
    // check.
    EXPECT_STREQ(jbox_get_boxpath(nullptr)->s_name, "");

    // A patcher that belongs to an object numbering its patchers, shown by the object's box.
    t_jbox *shown = box({0, 0, 20, 20}, R"(, "id": "obj-7")");
    auto *owner = static_cast<Owner *>(object_alloc(g_owner));
    // The "#B" entry ties the owner to the box that shows it, and setassoc ties the inner patcher
    // to the owner. The path climbs over both links, from deep to its patcher, to the owner, to
    // the box shown.
    object_obex_store(owner, S("#B"), ob(shown));
    t_jpatcher *inner = new_patcher();
    object_method(&inner->p_ob, S("setassoc"), owner);
    t_jbox *deep = new_box(inner, R"({"vekclass": "bgtest_box", "id": "obj-1"})");
    for (auto [index, path] : {std::pair{t_atom_long{3}, "obj-7.3::obj-1"}, {0, "obj-7::obj-1"}}) {
        owner->index = index;
        EXPECT_STREQ(jbox_get_boxpath(deep)->s_name, path);
    }
    // The inner patcher goes first, as it still refers to the owner.
    object_free(inner);
    object_free(owner);
}

TEST_F(BoxGeometry, ABoxPathThatClimbsInACircleEndsWithinItsLimits) {
    // The patcher's owner names a box inside the same patcher as the one that shows it.
    auto *owner = static_cast<Owner *>(object_alloc(g_owner));
    owner->index = 0;
    t_jpatcher *inner = new_patcher();
    object_method(&inner->p_ob, S("setassoc"), owner);
    t_jbox *self = new_box(inner, R"({"vekclass": "bgtest_box", "id": "obj-1"})");
    ASSERT_NE(self, nullptr);
    // Closes the circle: self lies in inner, inner belongs to owner, and owner is shown by self.
    // Climbing from self leads back to self without end.
    object_obex_store(owner, S("#B"), ob(self));
    const std::string path = jbox_get_boxpath(self)->s_name;
    // The path is cut at a fixed length: 2047 characters and a terminator make 2048 bytes. The
    // start is still made of whole names joined by "::".
    EXPECT_EQ(path.size(), 2047u);
    EXPECT_EQ(path.substr(0, 12), "obj-1::obj-1");
    object_free(inner);
    object_free(owner);
}

TEST_F(BoxGeometry, WheelMenuNameTellsWhatTheBoxOffers) {
    t_jbox *plain = box({0, 0, 20, 20});
    t_jbox *files = box({0, 50, 20, 20}, "", "bgtest_files");
    EXPECT_STREQ(jbox_wheelmenuname(plain)->s_name, "_menus_wonderwheel_box_blank");
    EXPECT_STREQ(jbox_wheelmenuname(files)->s_name, "_menus_wonderwheel_box_files");
    // Installs a hook that gives the number of prototypes for a class and returns the one it
    // replaces. Here files and prototypes occur together, which has a menu name of its own.
    t_jbox_prototypecount previous = jbox_setprototypecount(
        [](t_symbol *cls) -> t_atom_long { return cls == gensym("bgtest_files") ? 2 : 0; });
    EXPECT_STREQ(jbox_wheelmenuname(files)->s_name, "_menus_wonderwheel_box_files_and_prototypes");
    jbox_setprototypecount(
        [](t_symbol *cls) -> t_atom_long { return cls == gensym("bgtest_box") ? 1 : 0; });
    EXPECT_STREQ(jbox_wheelmenuname(plain)->s_name, "_menus_wonderwheel_box_prototypes");
    // The hook is shared by the whole process, so the earlier one is put back for the tests that
    // follow. The last check shows that it is in force again.
    jbox_setprototypecount(previous);
    EXPECT_STREQ(jbox_wheelmenuname(plain)->s_name, "_menus_wonderwheel_box_blank");
}

TEST_F(BoxGeometry, ScalingTheRectangleScalesTheFontOfATextBox) {
    t_jbox *text = new_box(x, R"({"vekclass": "ptest_text", "text": "hello",
        "patching_rect": [10, 10, 100, 20], "fontsize": 12.0})");
    ASSERT_NE(text, nullptr);
    t_rect r{};
    // Reads back the rectangle the box really has, which need not be the one in the JSON, so that
    // the height is doubled exactly.
    jbox_get_patching_rect(ob(text), &r);
    const double size = jbox_get_fontsize(ob(text));
    // Position and width stay as they are and only the height doubles, so the font must double as
    // well.
    t_rect doubled{r.x, r.y, r.width, r.height * 2};
    jbox_setrect_scalefont(text, S("patching_rect"), &doubled);
    EXPECT_DOUBLE_EQ(jbox_get_fontsize(ob(text)), size * 2);
    // From here on a change of height no longer touches the font: it stays at twice the first size
    // while the rectangle still moves to x 50.
    text->b_growboth = 1;
    jbox_get_patching_rect(ob(text), &r);
    t_rect moved{50, 60, r.width, r.height * 2};
    jbox_setrect_scalefont(text, S("patching_rect"), &moved);
    EXPECT_DOUBLE_EQ(jbox_get_fontsize(ob(text)), size * 2); // growing both ways keeps the font
    jbox_get_patching_rect(ob(text), &r);
    EXPECT_EQ(r.x, 50);
    t_jbox *plain = box({0, 0, 20, 20});
    const t_rect bigger{5, 5, 40, 40};
    // A box without a font of its own simply takes the new rectangle.
    jbox_setrect_scalefont(plain, S("patching_rect"), &bigger);
    jbox_get_patching_rect(ob(plain), &r);
    EXPECT_EQ(r.width, 40);
    EXPECT_EQ(r.height, 40);
}

} // namespace
