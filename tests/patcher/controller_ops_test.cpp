// controller editing operation tests: every operation undone and redone back to the exact state,
// the checks that refuse bad atoms before any transaction, removal of boxes with their cords and
// z-order, the debugger's hold on a box, z-order passes, typing, and the dependency list.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_edit.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jundo.h"
#include "runtime/messaging/msgstack_internal.h"
#include "tests/patcher/controller_ops_support.h"
#include "tests/patcher/cord_test_support.h"
#include "standins/patcher.h"
#include "tests/support/console_capture.h"
#include "vek.h"

using namespace opstest;

namespace {

// Refuses every search, so cord routing in these tests never depends on a found path. The "route"
// case still has to succeed and change its cord.
t_errcode fail_search(struct astar *, t_atom_long, t_atom_long, t_atom_long, t_atom_long) {
    return VEK_ERR_GENERIC;
}

// Three boxes A (back), B, C (front) with cords A:0>B:0 (two midpoints) and B:1>C:0.
class Edits : public ControllerOps {
  public:
    // Boxes, cords and midpoints are made without going through controller messages, and the tests
    // count on starting with no undo entries. The ids and pointers are fresh after each call.
    void SetUp() override {
        ControllerOps::SetUp();
        a = box(10, 40);
        b = box(100, 10, 80, 30);
        c3 = box(200, 30, 50);
        ab = cord(a, 0, b, 0);
        cordtest::set_midpoints(ab, {20, 70, 110, 70});
        bc = cord(b, 1, c3, 0);
        // The setter hands back the search it replaces, which is kept for TearDown.
        kept = jpatchline_setroutesearch(fail_search);
    }
    // The installed search outlives the patcher, so it is put back here; otherwise later tests
    // would run with the failing one.
    void TearDown() override {
        jpatchline_setroutesearch(kept);
        ControllerOps::TearDown();
    }
    t_dictionary *box_dictionary(const std::string &json) { return json_parse(json); }

    std::vector<t_object *> owned; // dictionaries a case made
    t_jbox *a = nullptr, *b = nullptr, *c3 = nullptr;
    t_object *ab = nullptr, *bc = nullptr;
    t_jpatchline_routesearch kept = nullptr;
};

// The atoms come from a function and not from a stored list because they hold box and cord
// pointers, which may exist only once the case is about to run.
struct Case {
    const char *selector;
    std::function<std::vector<t_atom>(Edits &)> atoms;
};

// Each case is sent to a fresh patcher and then undone, redone and undone again, with the whole
// state text compared at each stop. Boxes and cords that are remade must therefore come back with
// their old ids, places, order and flags, not merely in the same number.
TEST_F(Edits, EveryOperationIsUndoneAndRedoneToTheExactState) {
    const Case cases[] = {
        {"moveboxes",
         [](Edits &t) {
             // The two numbers are an offset: A goes from 10 40 to 17 37 and B from 100 10 to 107
             // 7.
             return std::vector{sym("patching_rect"), num(7), num(-3), obj(t.a), obj(t.b)};
         }},
        {"sizeboxes",
         [](Edits &t) {
             return std::vector{sym("patching_rect"), num(10), num(5), obj(t.b)};
         }},
        {"setboxrect",
         [](Edits &t) {
             // The rectangle follows its box as four numbers; with only three of them the message
             // is refused, as a later test shows.
             return std::vector{
                 sym("patching_rect"), lng(1), obj(t.c3), num(1), num(2), num(30), num(40)};
         }},
        {"removeobjects",
         [](Edits &t) {
             // Each of the two cords has an end in a removed box, so both cords go too and only B
             // is left. The undo has to bring back two boxes and two cords.
             return std::vector{obj(t.a), obj(t.c3)};
         }},
        {"removeobjects", [](Edits &t) { return std::vector{obj(t.b)}; }},
        {"removelines", [](Edits &t) { return std::vector{obj(t.ab)}; }},
        {"setzorder",
         [](Edits &t) {
             // A pair asks for its first box directly behind its second. The boxes start in the
             // list as C, B, A with B in between, so this pair is sure to change the order. In the
             // same way C has room to come forward and A to go back in the cases below.
             return std::vector{obj(t.c3), obj(t.a)};
         }},
        {"setzorder",
         [](Edits &t) {
             return std::vector{obj(t.c3), sym("")};
         }},
        {"bringtofront", [](Edits &t) { return std::vector{obj(t.c3)}; }},
        {"sendtoback",
         [](Edits &t) {
             return std::vector{obj(t.a), obj(t.b)};
         }},
        {"bringforward", [](Edits &t) { return std::vector{obj(t.c3)}; }},
        {"sendbackward", [](Edits &t) { return std::vector{obj(t.a)}; }},
        {"includebg", [](Edits &t) { return std::vector{obj(t.c3)}; }},
        {"alignboxes",
         [](Edits &t) {
             return std::vector{sym("patching_rect"), obj(t.a), obj(t.b), obj(t.c3)};
         }},
        {"alignboxes_specific",
         [](Edits &t) {
             return std::vector{sym("patching_rect"), sym("align_right"), obj(t.a), obj(t.b)};
         }},
        {"distribute",
         [](Edits &t) {
             return std::vector{sym("patching_rect"), sym("distribute_vertically"), obj(t.a),
                                obj(t.b), obj(t.c3)};
         }},
        {"alignlines", [](Edits &t) { return std::vector{obj(t.ab)}; }},
        {"route", [](Edits &t) { return std::vector{obj(t.ab)}; }},
        {"hide",
         [](Edits &t) {
             // Two boxes in one message must still make a single undo entry.
             return std::vector{obj(t.a), obj(t.b)};
         }},
        {"ignoreclick", [](Edits &t) { return std::vector{obj(t.b)}; }},
        {"addtopresentation", [](Edits &t) { return std::vector{obj(t.c3)}; }},
        {"setattr",
         [](Edits &t) {
             return std::vector{sym("hidden"), lng(1), lng(1), obj(t.c3)};
         }},
        {"cut", [](Edits &t) { return std::vector{obj(t.b)}; }},
        {"duplicate",
         [](Edits &t) {
             return std::vector{obj(t.a), obj(t.b)};
         }},
        {"newobjects",
         [](Edits &t) {
             // The dictionary stays with the test, which records it in owned and frees it when the
             // case is over.
             t_dictionary *d = t.box_dictionary(
                 R"({"box": {"vekclass": "opstest_hop", "patching_rect": [300, 300, 40, 20]}})");
             t.owned.push_back(&d->d_ob);
             return std::vector{lng(0), obj(d)};
         }},
        {"newlines",
         [](Edits &t) {
             // The ids are spliced in when the case runs. The cord C:1>A:0 is not among the two
             // made by SetUp, so the state gains a third one.
             t_dictionary *d = t.box_dictionary(std::string(R"({"patchline": {"source": [")") +
                                                t.c3->b_id->s_name + R"(", 1], "destination": [")" +
                                                t.a->b_id->s_name + R"(", 0]}})");
             t.owned.push_back(&d->d_ob);
             return std::vector{obj(d)};
         }},
        {"replace",
         [](Edits &t) {
             // This dictionary holds a "boxes" array, unlike the single "box" of newobjects; the
             // box to be replaced comes after it in the atoms.
             t_dictionary *d = t.box_dictionary(
                 R"({"boxes": [{"box": {"vekclass": "opstest_hop", "patching_rect": [0, 0, 33, 44]}}]})");
             t.owned.push_back(&d->d_ob);
             return std::vector{lng(0), obj(d), obj(t.b)};
         }},
        {"adddependency",
         [](Edits &) {
             return std::vector{sym("lib.txt"), lng(1413830740)};
         }},
        {"restoredependencies",
         [](Edits &t) {
             // One entry gives its type as four letters and the other gives none, so both forms go
             // through the undo.
             t_dictionary *d = t.box_dictionary(
                 R"({"dependencies": [{"name": "x.js", "type": "TEXT"}, {"name": "lib"}]})");
             t.owned.push_back(&d->d_ob);
             return std::vector{obj(d)};
         }},
        {"paste",
         [](Edits &t) {
             // The copy happens after the state before has been read. It must leave no undo entry
             // of its own, since the test expects exactly one after the paste.
             t.send("copy", {obj(t.a), obj(t.b)});
             return std::vector<t_atom>{};
         }},
        {"pastereplace",
         [](Edits &t) {
             // Only A is copied, while C is the box given to the message.
             t.send("copy", {obj(t.a)});
             return std::vector{obj(t.c3)};
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.selector);
        // The first pass discards the patcher that the framework's SetUp made, and the framework's
        // final TearDown discards the last one, so the calls stay paired.
        TearDown();
        SetUp();
        const std::string before = state();
        ASSERT_EQ(send(k.selector, k.atoms(*this)), 0);
        const std::string after = state();
        EXPECT_NE(after, before);
        // However many boxes and cords an operation touches, the user takes it back in one step.
        EXPECT_EQ(undo_entries(), 1);
        ASSERT_EQ(ask("undo"), 0);
        EXPECT_EQ(state(), before);
        ASSERT_EQ(ask("redo"), 0);
        EXPECT_EQ(state(), after);
        // The second undo shows that the redo left behind an entry that works as well as the first
        // one.
        ASSERT_EQ(ask("undo"), 0);
        EXPECT_EQ(state(), before);
        // The fixture object lives through all cases, so the list must be emptied after the
        // freeing, or the next case would free the same dictionaries again.
        for (t_object *o : owned)
            object_free(o);
        owned.clear();
    }
}

// Makes five edits, the last one through the direct call, and keeps the state text between them to
// compare with on the way back.
TEST_F(Edits, DependencyEditsAreUndoneAndRedone) {
    const t_fourcc text = 1413830740; // "TEXT"
    ASSERT_EQ(send("adddependency", {sym("a.txt"), lng(text)}), 0);
    ASSERT_EQ(send("adddependency", {sym("b.txt"), lng(text)}), 0);
    const std::string two = state();
    EXPECT_EQ(two, state()); // stable reading
    ASSERT_EQ(send("setdependency", {sym("a.txt"), lng(text), sym("c.txt"), lng(0)}), 0);
    const std::string renamed = state();
    // The renamed entry keeps its place: c.txt stands where a.txt stood, ahead of b.txt, and its
    // type is now 0.
    EXPECT_NE(renamed.find("dep c.txt 0; dep b.txt"), std::string::npos) << renamed;
    ASSERT_EQ(send("removedependency", {sym("b.txt"), lng(text)}), 0);
    const std::string one = state();
    ASSERT_EQ(jpatchercontroller_cleardependencies(c), 0);
    EXPECT_EQ(state().find("dep "), std::string::npos);

    // The first undo takes back the clearing, the second the removal of b.txt and the third the
    // renaming. The two additions stay in place, and three redos lead to the empty list again.
    for (const std::string &expected : {one, renamed, two}) {
        ASSERT_EQ(ask("undo"), 0);
        EXPECT_EQ(state(), expected);
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(ask("redo"), 0);
    EXPECT_EQ(state().find("dep "), std::string::npos); // the clearing again
}

// All cases share one patcher, which works because each must leave the state and the undo list
// untouched. The answer must be -1, the refusal, and no transaction may be left open.
TEST_F(Edits, BadAtomsAreRefusedBeforeATransactionOpens) {
    const Case refused[] = {
        {"moveboxes",
         [](Edits &) {
             // The rectangle name and the offset are there, but no box follows them.
             return std::vector{sym("patching_rect"), num(1), num(1)};
         }},
        {"moveboxes",
         [](Edits &t) {
             // A number stands where the name of the rectangle belongs.
             return std::vector{num(1), num(1), num(1), obj(t.a)};
         }},
        {"sizeboxes",
         [](Edits &t) {
             // A symbol stands where the first number belongs.
             return std::vector{sym("patching_rect"), sym("x"), num(1), obj(t.a)};
         }},
        {"setboxrect",
         [](Edits &t) {
             // The rectangle stops after three of its four numbers.
             return std::vector{sym("patching_rect"), lng(1), obj(t.a), num(1), num(2), num(3)};
         }},
        {"completeconnection",
         [](Edits &t) {
             // The box is given without the number that should follow it.
             return std::vector{obj(t.ab), obj(t.a)};
         }},
        {"completeconnection",
         [](Edits &t) {
             return std::vector{obj(t.ab), sym("obj-1"), lng(0)};
         }},
        {"setattr",
         [](Edits &) {
             return std::vector{sym("hidden"), lng(1), lng(1)};
         }},
        {"setzorder",
         [](Edits &t) {
             // Three atoms cannot be split into pairs, so the odd one refuses the whole message.
             return std::vector{obj(t.a), obj(t.b), obj(t.c3)};
         }},
        {"setpatcherattr", [](Edits &) { return std::vector{sym("bgcolor")}; }},
        {"setdependency",
         [](Edits &) {
             // The new name comes without its type; the full message has four atoms.
             return std::vector{sym("a"), lng(0), sym("b")};
         }},
        {"removedependency", [](Edits &) { return std::vector{sym("a")}; }},
        {"removedependency",
         [](Edits &) {
             // These atoms are well formed, but the patcher has no such dependency, and that is
             // refused as well.
             return std::vector{sym("absent"), lng(0)};
         }},
        {"adddependency",
         [](Edits &) {
             return std::vector{sym(""), lng(0)};
         }},
        {"newobjects", [](Edits &) { return std::vector<t_atom>{}; }},
        {"disableoffset", [](Edits &) { return std::vector<t_atom>{}; }},
    };
    auto *view = ops_view_new(p);
    jpatchercontroller_setpatcherview(c, &view->ob);
    for (const Case &k : refused) {
        SCOPED_TRACE(k.selector);
        const std::string before = state();
        view->log->clear();
        EXPECT_EQ(send(k.selector, k.atoms(*this)), -1);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(undo_entries(), 0);
        EXPECT_EQ(jpatchercontroller_currenttransaction(c), nullptr);
    }
    // The controller must let go of the view before it is freed, because it would otherwise keep a
    // pointer to a dead object.
    jpatchercontroller_setpatcherview(c, nullptr);
    ops_view_free(view, p);
}

// These messages are acceptable but have nothing to do, so they answer 0 where a malformed one
// answers -1. They must not leave an empty undo entry for the user to step through.
TEST_F(Edits, TooFewBoxesToAlignDoNothingAndSucceed) {
    const Case idle[] = {
        {"alignboxes",
         [](Edits &t) {
             // A single box has no other box to line up with.
             return std::vector{sym("patching_rect"), obj(t.a)};
         }},
        {"alignboxes_specific",
         [](Edits &t) {
             return std::vector{sym("patching_rect"), sym("align_left"), obj(t.a)};
         }},
        {"distribute",
         [](Edits &t) {
             // Distributing moves the boxes between the outer two, so it takes at least three.
             return std::vector{sym("patching_rect"), sym("distribute_horizontally"), obj(t.a),
                                obj(t.b)};
         }},
        {"distribute",
         [](Edits &t) {
             // Three boxes would be enough, but the direction is not a known one; that also counts
             // as nothing to do.
             return std::vector{sym("patching_rect"), sym("diagonally"), obj(t.a), obj(t.b),
                                obj(t.c3)};
         }},
        {"fixwidth", [](Edits &) { return std::vector{sym("patching_rect")}; }},
        {"removeobjects", [](Edits &) { return std::vector{sym("obj-999")}; }},
    };
    for (const Case &k : idle) {
        SCOPED_TRACE(k.selector);
        const std::string before = state();
        EXPECT_EQ(send(k.selector, k.atoms(*this)), 0);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(undo_entries(), 0);
    }
}

// Removes the boxes at both ends of the list, which leaves B alone and without cords. The undo
// must put C and A back on either side of B before the cords, since a cord needs both of its
// boxes. The pointers a and c3 are not used after the removal, because the undo makes new boxes.
TEST_F(Edits, UndoingARemovalRemakesTheBoxesInTheirOrderThenTheirCords) {
    const std::string before = state();
    ASSERT_EQ(send("removeobjects", {obj(c3), obj(a)}), 0);
    EXPECT_EQ(state(), std::string(b->b_id->s_name) + " 100 10 80 30; ");
    ASSERT_EQ(ask("undo"), 0);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(name("topredoname"), "removeobjects");
}

// A message pushed on the stack with an outlet of B as its sender makes B look as if it were in
// the middle of sending. The removal must then answer -1, post its reason and leave no entry; once
// the message is popped, the same removal succeeds.
TEST_F(Edits, RemovingABoxTheDebuggerHoldsPostsAndChangesNothing) {
    t_msg_stack *stack = msg_stack_getcurrent();
    ASSERT_NE(stack, nullptr);
    t_atom one = lng(1);
    msg_stack_pushmessage(&one, 1, stack, static_cast<t_outlet *>(b->b_ob.o_outlet), gensym("int"));
    const std::string before = state();
    {
        ConsoleCapture console;
        EXPECT_EQ(send("removeobjects", {obj(b)}), -1);
        EXPECT_TRUE(console.posted("removeobject: object in use by debugger"))
            << ::testing::PrintToString(console.texts());
    }
    msg_stack_popmessage(stack);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(undo_entries(), 0);
    EXPECT_EQ(send("removeobjects", {obj(b)}), 0); // free again
}

// The two pairs ask for A behind B and for B behind A, which no order can satisfy. What matters is
// that the passes stop and no box is lost, so the resulting order of the two is not checked.
TEST_F(Edits, ZOrderPassesEndEvenForPairsThatContradict) {
    ASSERT_EQ(send("setzorder", {obj(a), obj(b), obj(b), obj(a)}), 0);
    EXPECT_EQ(boxes().size(), 3u);
    ASSERT_EQ(send("setzorder", {obj(c3), obj(a)}), 0);
    std::vector<t_jbox *> order = boxes();
    // Gives a box's position counted from the back. The list is read once, after the second
    // message, so the positions belong to that order.
    auto at = [&](t_jbox *x) { return std::find(order.begin(), order.end(), x) - order.begin(); };
    EXPECT_EQ(at(c3) + 1, at(a));
}

// Each step starts from the order the step before it left, so the steps cannot be rearranged
// without working out new expected orders.
TEST_F(Edits, TheOrderMessagesMoveBoxesAndNameTheirEntries) {
    // Boxes made one by one stand back to front as C, B, A.
    std::string id_a = a->b_id->s_name, id_b = b->b_id->s_name, id_c = c3->b_id->s_name;
    auto ids = [&] {
        std::string s;
        for (t_jbox *x : boxes())
            s += std::string(x->b_id->s_name) + " ";
        return s;
    };
    ASSERT_EQ(ids(), id_c + " " + id_b + " " + id_a + " ");
    struct Step {
        const char *selector;
        t_jbox *box;
        std::string order;
    };
    // Starting from C B A, bringing C to the front gives B A C, sending A to the back gives A B C,
    // one place forward for A gives B A C, and one place backward for C gives B C A.
    const Step steps[] = {
        {"bringtofront", c3, id_b + " " + id_a + " " + id_c + " "},
        {"sendtoback", a, id_a + " " + id_b + " " + id_c + " "},
        {"bringforward", a, id_b + " " + id_a + " " + id_c + " "},
        {"sendbackward", c3, id_b + " " + id_c + " " + id_a + " "},
    };
    for (const Step &k : steps) {
        ASSERT_EQ(send(k.selector, {obj(k.box)}), 0);
        EXPECT_EQ(ids(), k.order) << k.selector;
        EXPECT_EQ(name("topundoname"), ""); // no menu labels
    }
    // Putting A directly behind B turns B C A into A B C. Unlike the four messages above, this one
    // names its entry.
    ASSERT_EQ(send("setzorder", {obj(a), obj(b)}), 0);
    EXPECT_EQ(ids(), id_a + " " + id_b + " " + id_c + " ");
    EXPECT_EQ(name("topundoname"), "changezorder");
}

// Three moves of 5 5 inside one transaction take A from 10 40 to 25 55. The rectangle recorded at
// the first step is already the start of the gesture, so later steps need no record of their own
// and one undo goes all the way back.
TEST_F(Edits, AMoveRecordsTheRectanglesOnlyOnTheFirstStepOfAGesture) {
    const std::string start = rect(a);
    ASSERT_EQ(jpatchercontroller_begintransaction(c, "drag"), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(send("moveboxes", {sym("patching_rect"), num(5), num(5), obj(a)}), 0);
    ASSERT_EQ(jpatchercontroller_endtransaction(c), 0);
    EXPECT_EQ(rect(a), "25 55 60 22");
    // The entry holds one group per recorded step, so its size shows how many of the three moves
    // were recorded.
    auto *entry = jundo_topundo(jpatchercontroller_getundo(c));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(jundo_commandgroup_size(entry), 1); // the first step's group alone
    ASSERT_EQ(ask("undo"), 0);
    EXPECT_EQ(rect(a), start);
}

// Uses the direct call, which takes a count and an array, in place of the message. The cord
// B:1>C:0 is the only one that ends at C, so no text after ">" may match C's id once it is gone.
TEST_F(Edits, RemovingACordThroughItsCallIsUndoneByRemakingIt) {
    const std::string before = state();
    ASSERT_EQ(jpatchercontroller_removelines(c, 1, &bc), 0);
    EXPECT_EQ(state().find(">" + std::string(c3->b_id->s_name)), std::string::npos);
    ASSERT_EQ(ask("undo"), 0);
    EXPECT_EQ(state(), before);
}

// The view is only in the patcher's list and was never set as the controller's own, yet its
// selection must be replaced by the new cord.
TEST_F(Edits, NewCordsBecomeTheViewsSelection) {
    auto *view = ops_view_new(p);
    t_dictionary *d = json_parse(std::string(R"({"patchline": {"source": [")") + c3->b_id->s_name +
                                 R"(", 0], "destination": [")" + a->b_id->s_name + R"(", 0]}})");
    ASSERT_EQ(send("newlines", {obj(d)}), 0);
    // The dictionary can go right after the message; the checks below read the cord itself.
    object_free(d);
    ASSERT_EQ(view->nlines, 1);
    // The selection holds the cord as an object atom, so its ends can be compared directly with
    // the boxes.
    auto *line = static_cast<t_jpatchline *>(atom_getobj(view->lines));
    EXPECT_EQ(line->box1, c3);
    EXPECT_EQ(line->box2, a);
    EXPECT_EQ(name("topundoname"), "insertline");
    ops_view_free(view, p);
}

// The call answers the box itself where the newobjects message answers only a code. Nothing may
// remain in p_newobjects afterwards. The undo removes the box, so made must not be used past that
// point.
TEST_F(Edits, CreatingAnObjectAnswersTheBoxAndCanBeUndone) {
    t_dictionary *d =
        json_parse(R"({"box": {"vekclass": "opstest_hop", "patching_rect": [5, 6, 40, 20]}})");
    t_jbox *made = jpatchercontroller_createobject(c, d, 0);
    object_free(d);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(rect(made), "5 6 40 20");
    EXPECT_EQ(p->p_newobjects, nullptr);
    EXPECT_EQ(name("topundoname"), "insertobject");
    ASSERT_EQ(ask("undo"), 0);
    EXPECT_EQ(boxes().size(), 3u);
}

// The two cords from SetUp become three, but this call leaves nothing for the user to undo.
TEST_F(Edits, ConnectingObjectsMakesACordWithoutUndo) {
    ASSERT_EQ(jpatchercontroller_connectobjects(c, c3, 1, a, 0), 0);
    EXPECT_EQ(linklist_getsize(p->p_lines), 3);
    EXPECT_EQ(undo_entries(), 0);
}

} // namespace

namespace {

// A null text becomes "(none)", because building a string from a null pointer is undefined and a
// visible word makes a failed comparison readable.
std::string text_in(t_jbox *b) {
    auto *text = static_cast<const char *>(object_method(b->b_textfield, gensym("getptr")));
    return text ? text : "(none)";
}

// The undo of a move sets the boxes' rectangles before the cords follow them: a cord whose first
// point is pinned above the outlet of the one box moved comes back to its old points, and the redo
// pins it to the moved box again.
TEST_F(ControllerOps, AnUndoneMovePinsTheCordsToTheBoxesWhereTheyWere) {
    // Only a will move. The cord between b and far has neither end on it, and its part in the
    // state text must stay the same.
    t_jbox *a = box(10, 40), *b = box(200, 200), *far = box(300, 40);
    t_object *ab = cord(a, 0, b, 0);
    cord(b, 0, far, 0);
    // The first midpoint takes the x of the cord's start, which puts it in a vertical line with
    // the outlet; this is what pins it there.
    const double sx = cordtest::attr_doubles(ab, "startpoint").at(0);
    cordtest::set_midpoints(ab, {sx, 120, 210, 120});
    const std::vector<double> before = cordtest::attr_doubles(ab, "midpoints");
    ASSERT_EQ(send("moveboxes", {sym("patching_rect"), num(25), num(0), obj(a)}), 0);
    const std::vector<double> moved = cordtest::attr_doubles(ab, "midpoints");
    // Without this check the test would also pass if the move never touched the cord.
    ASSERT_NE(moved, before); // the pinned point followed the box
    const std::string after = state();

    ASSERT_EQ(ask("undo"), 0);
    EXPECT_EQ(rect(a), "10 40 60 22");
    // A move does not remake the cord, so ab still points to the same object after the undo and
    // the redo.
    EXPECT_EQ(cordtest::attr_doubles(ab, "midpoints"), before);
    ASSERT_EQ(ask("redo"), 0);
    EXPECT_EQ(cordtest::attr_doubles(ab, "midpoints"), moved);
    EXPECT_EQ(state(), after);
}

// The old text must be saved by jpatchercontroller_savebox before the field changes, since the
// undo has no other place to take it from. Entering the text makes the entry and clears what was
// saved.
TEST_F(ControllerOps, TypedTextIsOneEntryUndoneByTheOldText) {
    patcher_test_initclasses();
    t_jbox *b = new_box(p, R"({"vekclass": "ptest_text", "patching_rect": [10, 10, 80, 22]})");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->b_textfield, nullptr);
    object_method(b->b_textfield, gensym("settext"), "before");
    ASSERT_EQ(jpatchercontroller_savebox(c, b), 0);
    object_method(b->b_textfield, gensym("settext"), "after"); // the user types
    ASSERT_EQ(jpatchercontroller_entertext_box(b, c, 0), 0);
    EXPECT_EQ(text_in(b), "after");
    EXPECT_EQ(name("topundoname"), "typing");
    EXPECT_EQ(undo_entries(), 1);
    // The controller is handled as a plain t_object elsewhere; the cast gives access to the fields
    // that hold the saved box and text.
    auto *record = reinterpret_cast<t_jpatchercontroller *>(c);
    EXPECT_EQ(record->c_savebox, nullptr);
    EXPECT_EQ(record->c_savetext, nullptr);
    ASSERT_EQ(ask("undo"), 0);
    EXPECT_EQ(text_in(b), "before");
    ASSERT_EQ(ask("redo"), 0);
    EXPECT_EQ(text_in(b), "after");
}

// Retyping puts another object in the place of the old box, under the same id. The new one must
// have the typed class and attribute, and the undo must bring back the placeholder with its text.
TEST_F(ControllerOps, RetypingAnObjectBoxRemakesItAndUndoBringsTheOldOneBack) {
    patcher_test_initclasses();
    t_jbox *b = new_box(p, R"({"vekclass": "newobj", "text": "opstest_nothing 1",
                              "patching_rect": [30, 40, 100, 22]})");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->b_textfield, nullptr);
    t_symbol *id = b->b_id;
    // The box is looked up by id each time, because b and any later pointer die when the box is
    // remade.
    auto now = [&] { return jpatcher_boxbyid(p, id); };
    t_string *typed = string_new("ptest_color @level 2");
    {
        ConsoleCapture console; // the placeholder's complaint
        ASSERT_EQ(send("entertext", {obj(b), lng(0), obj(typed)}), 0);
    }
    object_free(typed);
    ASSERT_NE(now(), nullptr);
    EXPECT_EQ(object_classname(&now()->b_ob), gensym("ptest_color"));
    EXPECT_EQ(object_attr_getlong(&now()->b_ob, gensym("level")), 2);
    // Finding the text at position 0 means that the rectangle begins with 30 40. The size is left
    // out because the new box may have its own.
    EXPECT_EQ(rect(now()).rfind("30 40 ", 0), 0u) << rect(now()); // in the old box's place
    EXPECT_EQ(name("topundoname"), "typing");
    EXPECT_EQ(undo_entries(), 1);
    {
        // Remaking the placeholder can complain on the console again, so the undo is captured like
        // the typing was.
        ConsoleCapture console;
        ASSERT_EQ(ask("undo"), 0);
    }
    ASSERT_NE(now(), nullptr);
    EXPECT_EQ(object_classname(&now()->b_ob), gensym("newobj"));
    EXPECT_EQ(text_in(now()), "opstest_nothing 1");
    EXPECT_EQ(boxes().size(), 1u);
    ASSERT_EQ(ask("redo"), 0);
    EXPECT_EQ(object_attr_getlong(&now()->b_ob, gensym("level")), 2);
    EXPECT_EQ(boxes().size(), 1u);
}

// A "p" box made anew, or by typing into a box, opens its subpatcher's window. Undone and redone,
// the box comes back with its window open, and the patcher saves the same text as before.
TEST_F(ControllerOps, UndoAndRedoOfANewSubpatcherBoxBringItsWindowBack) {
    patcher_test_initclasses();
    // Two ways to the same "p inner" box. Each maker answers the box that stands in the patcher at
    // the end, so the loop can treat them alike.
    const std::function<t_jbox *()> makers[] = {
        [&] {
            t_dictionary *d = json_parse(
                R"({"box": {"vekclass": "newobj", "text": "p inner", "patching_rect": [5, 6, 80, 22]}})");
            t_jbox *made = jpatchercontroller_createobject(c, d, 0);
            object_free(d);
            return made;
        },
        [&] {
            t_jbox *b = new_box(p, R"({"vekclass": "newobj", "text": "opstest_nothing",
                                      "patching_rect": [5, 6, 80, 22]})");
            t_string *typed = string_new("p inner");
            ConsoleCapture console; // the placeholder's complaint
            send("entertext", {obj(b), lng(0), obj(typed)});
            object_free(typed);
            // The typed box has replaced b, so the answer is read from the patcher's list, where
            // it is the only box.
            return boxes().empty() ? nullptr : boxes().front();
        },
    };
    // Counts how often the subpatcher's window was shown; -1 stands for no box or a box without a
    // patcher inside, which no check accepts.
    auto shown = [](t_jbox *b) {
        return b && jpatcher_is(b->b_firstin) ? patcher_standincounts(b->b_firstin).vis : -1;
    };
    for (const auto &make : makers) {
        t_jbox *b = make();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(shown(b), 1);
        // The saved text must already contain the open window, or the comparison after the redo
        // would prove nothing about it.
        const std::string saved = patcher_tojson(p);
        ASSERT_NE(saved.find("\"visible\" : 1"), std::string::npos) << saved;
        ConsoleCapture console;
        ASSERT_EQ(ask("undo"), 0);
        ASSERT_EQ(ask("redo"), 0);
        ASSERT_EQ(boxes().size(), 1u);
        // The redo makes a new subpatcher with a count of its own, so 1 means that its window was
        // opened once again.
        EXPECT_EQ(shown(boxes().front()), 1);
        EXPECT_EQ(patcher_tojson(p), saved);
        // Empties the patcher for the next maker, which relies on its box being the only one.
        object_free(&boxes().front()->b_ob);
    }
}

// The field is a pointer to a member, so one loop can check three different flags on both boxes.
// Each clearing message follows the one that sets the same flag; in another order it would find
// the flag already 0 and show nothing.
TEST_F(ControllerOps, TheFlagMessagesSetTheAttributeOnEveryBox) {
    t_jbox *a = box(0, 0), *b = box(100, 0);
    struct Flag {
        const char *selector;
        char t_jbox::*field;
        char value;
    };
    const Flag cases[] = {
        {"hide", &t_jbox::b_hidden, 1},
        {"show", &t_jbox::b_hidden, 0},
        {"ignoreclick", &t_jbox::b_ignoreclick, 1},
        {"respondtoclick", &t_jbox::b_ignoreclick, 0},
        {"addtopresentation", &t_jbox::b_presentation, 1},
        {"removefrompresentation", &t_jbox::b_presentation, 0},
    };
    for (const Flag &k : cases) {
        SCOPED_TRACE(k.selector);
        ASSERT_EQ(send(k.selector, {obj(a), obj(b)}), 0);
        EXPECT_EQ(a->*k.field, k.value);
        EXPECT_EQ(b->*k.field, k.value);
    }
    // Six messages make six entries, although each of them changes two boxes.
    EXPECT_EQ(undo_entries(), 6);
}

} // namespace
