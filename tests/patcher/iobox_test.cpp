// patcher inlet and outlet boxes: the inlets and outlets of a "p" box follow the inlet and outlet
// boxes inside it in x order as they are added, moved and removed, with the cords that remain;
// their numbers, assistance, saved comment and drawing parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/jpatcher_internal.h"
#include "tests/patcher/cord_test_support.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

t_jbox *pbox(t_jpatcher *x, const char *text, double y) {
    return new_box(x, std::string(R"({"vekclass": "newobj", "text": ")") + text +
                          R"(", "patching_rect": [30, )" + std::to_string(y) + ", 100, 22]}");
}

t_jpatcher *inner(t_jbox *b) {
    return reinterpret_cast<t_jpatcher *>(b->b_firstin);
}

t_jbox *iobox(t_jpatcher *p, const char *cls, double x) {
    return new_box(p, std::string(R"({"vekclass": ")") + cls + R"(", "patching_rect": [)" +
                          std::to_string(x) + ", 20, 25, 25]}");
}

t_atom_long index_of(t_jbox *b) {
    return static_cast<t_atom_long>(
        reinterpret_cast<t_ptr_int>(object_method(&b->b_ob, S("getindex"))));
}

std::vector<t_atom_long> indexes(const std::vector<t_jbox *> &boxes) {
    std::vector<t_atom_long> out;
    for (t_jbox *b : boxes)
        out.push_back(index_of(b));
    return out;
}

void move_to(t_jbox *b, double x) {
    jbox_storerect(b, S("patching_rect"), x, b->b_patching_rect.y, b->b_patching_rect.width,
                   b->b_patching_rect.height);
}

struct Kind {
    const char *cls;
    bool inlets;
};

const Kind kKinds[] = {{"inlet", true}, {"outlet", false}};

t_atom_long count(t_jbox *holder, const Kind &k) {
    return k.inlets ? jbox_countinlets(holder) : jbox_countoutlets(holder);
}

void *iolet(t_jbox *holder, const Kind &k, t_atom_long n) {
    return k.inlets ? jbox_getinlet(holder, n) : jbox_getoutlet(holder, n);
}

// Boxes added in any x order number the holder's inlets (outlets) left to right.
TEST(Iobox, AddedBoxesNumberTheHoldersIoletsByX) {
    for (const Kind &k : kKinds) {
        t_jpatcher *top = new_patcher();
        t_jbox *holder = pbox(top, "p sub", 100);
        ASSERT_NE(holder, nullptr);
        t_jpatcher *sub = inner(holder);
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(count(holder, k), 0) << k.cls;
        std::vector<t_jbox *> made;
        struct Step {
            double x;
            std::vector<t_atom_long> numbers; // of the boxes made so far, in making order
        };
        for (const Step &s : {Step{200, {1}}, Step{50, {2, 1}}, Step{120, {3, 1, 2}}}) {
            made.push_back(iobox(sub, k.cls, s.x));
            ASSERT_NE(made.back(), nullptr);
            EXPECT_EQ(count(holder, k), static_cast<t_atom_long>(made.size())) << k.cls;
            EXPECT_EQ(indexes(made), s.numbers) << k.cls << " at " << s.x;
        }
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(iolet(holder, k, index_of(made[i]) - 1),
                      object_attr_getobj(&made[i]->b_ob, S(k.cls)))
                << k.cls;
        object_free(top);
    }
}

// A cord to the holder's second inlet (from its second outlet) follows its box when another box
// moves in front of it or is removed; a cord to the removed box's iolet goes with it.
TEST(Iobox, CordsFollowTheirBoxesWhenOthersMoveOrGo) {
    for (const Kind &k : kKinds) {
        t_jpatcher *top = new_patcher();
        t_jbox *holder = pbox(top, "p sub", 100);
        t_jbox *other = pbox(top, "p other", k.inlets ? 20 : 200);
        ASSERT_TRUE(holder && other);
        t_jpatcher *sub = inner(holder), *osub = inner(other);
        t_jbox *a = iobox(sub, k.cls, 30), *b = iobox(sub, k.cls, 90);
        // The other box gives (takes) two cords of the other kind.
        const char *opposite = k.inlets ? "outlet" : "inlet";
        iobox(osub, opposite, 30);
        iobox(osub, opposite, 90);
        t_object *toa = k.inlets ? cordtest::cord(top, other, 0, holder, 0)
                                 : cordtest::cord(top, holder, 0, other, 0);
        t_object *tob = k.inlets ? cordtest::cord(top, other, 1, holder, 1)
                                 : cordtest::cord(top, holder, 1, other, 1);
        ASSERT_TRUE(toa && tob) << k.cls;
        auto number = [&](t_object *l) {
            return k.inlets ? jpatchline_get_inletnum(l) : jpatchline_get_outletnum(l);
        };

        move_to(b, 10);
        EXPECT_EQ(indexes({a, b}), (std::vector<t_atom_long>{2, 1})) << k.cls;
        EXPECT_EQ(number(toa), 1) << k.cls;
        EXPECT_EQ(number(tob), 0) << k.cls;

        object_free(&b->b_ob);
        EXPECT_EQ(count(holder, k), 1) << k.cls;
        EXPECT_EQ(index_of(a), 1) << k.cls;
        ASSERT_EQ(linklist_getsize(top->p_lines), 1) << k.cls;
        EXPECT_EQ(linklist_getindex(top->p_lines, 0), toa) << k.cls;
        EXPECT_EQ(number(toa), 0) << k.cls;
        object_free(top);
    }
}

// Without a holder a box still gives its patcher an inlet (outlet) but has no number.
TEST(Iobox, ATopLevelBoxWiresItsPatcherAndHasNoNumber) {
    for (const Kind &k : kKinds) {
        t_jpatcher *top = new_patcher();
        t_jbox *b = iobox(top, k.cls, 30);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(index_of(b), 0) << k.cls;
        object_method(&b->b_ob, S("dblclick"));
        EXPECT_NE(k.inlets ? static_cast<void *>(top->p_ob.o_inlet)
                           : static_cast<void *>(top->p_ob.o_outlet),
                  nullptr)
            << k.cls;
        object_free(top);
    }
}

TEST(Iobox, AssistanceIsTheQuotedCommentOrTheDefault) {
    struct Case {
        const char *cls;
        const char *comment;
        std::string assist;
    };
    for (const Case &c : {Case{"inlet", "", "Outputs Incoming Messages to Patcher"},
                          Case{"outlet", "", "Sends Messages Out Patcher's Outlet"},
                          Case{"inlet", "abc", "\"abc\""}, Case{"outlet", "abc", "\"abc\""}}) {
        t_jpatcher *top = new_patcher();
        t_jbox *b = iobox(top, c.cls, 30);
        object_attr_setsym(&b->b_ob, S("comment"), S(c.comment));
        char text[512] = "";
        object_method(&b->b_ob, S("assist"), nullptr, nullptr, nullptr, text);
        EXPECT_EQ(text, c.assist) << c.cls;
        EXPECT_EQ(object_attr_getsym(&b->b_ob, S("comment")), S(c.comment));
        object_free(top);
    }
}

// The comment saves as a string and reads back; a box made without a rectangle is 25 square.
TEST(Iobox, TheCommentSavesAndTheBoxKeepsItsDefaults) {
    t_jpatcher *top = new_patcher();
    t_jbox *b = new_box(top, R"({"vekclass": "outlet", "comment": "left out"})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_attr_getsym(&b->b_ob, S("comment")), S("left out"));
    const std::string saved = box_tojson(b);
    EXPECT_NE(saved.find("\"comment\" : \"left out\""), std::string::npos) << saved;
    EXPECT_EQ(b->b_patching_rect.width, 25);
    EXPECT_EQ(b->b_patching_rect.height, 25);
    t_boxdrawparams params{};
    params.d_cornersize = 3;
    params.d_borderthickness = 2;
    jbox_getdrawparams(b, nullptr, &params);
    EXPECT_EQ(params.d_cornersize, 16);
    EXPECT_EQ(params.d_borderthickness, 0);
    object_free(top);
}

} // namespace
