// controller placement tests: pasting further each time, duplicating, keeping a paste in view,
// pasting at a point, replacing from the clipboard, and aligning and distributing boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "patcher/jpatchercontroller.h"
#include "patcher/jpatchercontroller_edit.h"
#include "patcher/jpatchline_internal.h"
#include "storage/loader/prototype_internal.h"
#include "tests/patcher/controller_ops_support.h"
#include "tests/storage/paths_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

using namespace opstest;

namespace {

class Placement : public ControllerOps {
  public:
    t_jbox *front() { return boxes().back(); }
    // The one box the call made.
    template <typename Call> t_jbox *made_by(Call call) {
        // The new box is found by difference, so the list must be taken before the call. A count
        // other than one fails the test without stopping it; with no box made the answer is null.
        std::vector<t_jbox *> before = boxes();
        call();
        std::vector<t_jbox *> made = added(before);
        EXPECT_EQ(made.size(), 1u);
        return made.empty() ? nullptr : made[0];
    }
};

// The shift grows by 15 in both directions with each paste of the same copy, so a box at 20 20
// lands at 35, 50 and then 65. A new copy starts the count again, and the paste after it is back
// at 35.
TEST_F(Placement, PastesLandFifteenFurtherEachTimeUntilTheNextCopy) {
    t_jbox *a = box(20, 20);
    ASSERT_EQ(send("copy", {obj(a)}), 0);
    auto paste = [&] { EXPECT_EQ(send("paste", {}), 0); };
    for (const char *expected : {"35 35 60 22", "50 50 60 22", "65 65 60 22"})
        EXPECT_EQ(rect(made_by(paste)), expected);
    ASSERT_EQ(send("copy", {obj(a)}), 0);
    EXPECT_EQ(rect(made_by(paste)), "35 35 60 22");
    EXPECT_EQ(boxes().size(), 5u);
    EXPECT_EQ(p->p_placementoffset.x, 0);
    ASSERT_EQ(ask("undo"), 0);
    EXPECT_EQ(boxes().size(), 4u);
}

// A cord is carried along when both of its ends were copied. Here a to b qualifies, while b to c3
// has an end outside the copy and is not repeated, so the patcher ends with 2 + 1 = 3 cords.
TEST_F(Placement, APasteCarriesTheCordsBetweenTheCopiedBoxes) {
    t_jbox *a = box(20, 20), *b = box(20, 80), *c3 = box(200, 80);
    cord(a, 0, b, 0);
    cord(b, 0, c3, 0);
    std::vector<t_jbox *> before = boxes();
    ASSERT_EQ(send("copy", {obj(a), obj(b)}), 0);
    ASSERT_EQ(send("paste", {}), 0);
    std::vector<t_jbox *> made = added(before);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(linklist_getsize(p->p_lines), 3);
    std::vector<std::string> rects{rect(made[0]), rect(made[1])};
    std::sort(rects.begin(), rects.end());
    EXPECT_EQ(rects, (std::vector<std::string>{"35 35 60 22", "35 95 60 22"}));
}

TEST_F(Placement, ADuplicateStandsFifteenAwaySelectedAndInFront) {
    OpsView *view = ops_view_new(p);
    // The paste of b comes first to advance the paste count. A duplicate sharing that count would
    // land 30 away, at 70 70; with its own fixed step of 15 it stands at 55 55.
    t_jbox *a = box(40, 40), *b = box(300, 300);
    ASSERT_EQ(send("copy", {obj(b)}), 0);
    ASSERT_EQ(send("paste", {}), 0); // the paste offset is not the duplicate's
    t_jbox *copy = made_by([&] { EXPECT_EQ(send("duplicate", {obj(a)}), 0); });
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(front(), copy);
    EXPECT_EQ(rect(copy), "55 55 60 22");
    ASSERT_EQ(view->nselected, 1);
    EXPECT_EQ(atom_getobj(view->selected), copy);
    EXPECT_EQ(p->p_placementoffset.x, 0);
    EXPECT_EQ(reinterpret_cast<t_jpatchercontroller *>(c)->c_disableoffset, 0);
    ops_view_free(view, p);
}

TEST_F(Placement, APasteOutsideTheVisibleAreaIsBroughtToItsCorner) {
    OpsView *view = ops_view_new(p);
    // The area is given as left, top, width and height. The ordinary landing place, 20 + 15 = 35,
    // lies far outside it, so the paste goes to the area's corner plus the same 15: 1015 and 2015.
    view->visible[0] = 1000;
    view->visible[1] = 2000;
    view->visible[2] = 400;
    view->visible[3] = 300;
    t_jbox *a = box(20, 20);
    ASSERT_EQ(send("copy", {obj(a)}), 0);
    t_jbox *pasted = made_by([&] { EXPECT_EQ(jpatchercontroller_paste_flags(c, 83), 0); });
    EXPECT_EQ(rect(pasted), "1015 2015 60 22");
    EXPECT_EQ(front(), pasted);
    EXPECT_EQ(view->log->back(), "scrollviewtoshow 1015 2015 60 22");
    ASSERT_EQ(view->nselected, 1);
    ops_view_free(view, p);
}

TEST_F(Placement, APasteInsideTheVisibleAreaStaysWhereTheOffsetPutsIt) {
    OpsView *view = ops_view_new(p);
    t_jbox *a = box(20, 20);
    ASSERT_EQ(send("copy", {obj(a)}), 0);
    t_jbox *pasted = made_by([&] { EXPECT_EQ(jpatchercontroller_paste_flags(c, 83), 0); });
    EXPECT_EQ(rect(pasted), "35 35 60 22");
    ops_view_free(view, p);
}

// The corner is that of the group as a whole, least x 20 and least y 30. Bringing it to 200 100
// moves both boxes by 180 and 70, so b goes from 50 90 to 230 160. The usual 15 is not added.
TEST_F(Placement, APasteAtAPointPutsTheGroupsCornerThere) {
    OpsView *view = ops_view_new(p);
    t_jbox *a = box(20, 30), *b = box(50, 90);
    ASSERT_EQ(send("copy", {obj(a), obj(b)}), 0);
    ASSERT_EQ(jpatchercontroller_pasteat(c, t_pt{200, 100}), 0);
    std::vector<t_jbox *> all = boxes();
    ASSERT_EQ(all.size(), 4u);
    // Brought to the front keeping the copied boxes' order: the later one made stands behind.
    EXPECT_EQ(rect(all[2]), "230 160 60 22");
    EXPECT_EQ(rect(all[3]), "200 100 60 22");
    EXPECT_EQ(p->p_placementoffset.x, 0);
    EXPECT_EQ(reinterpret_cast<t_jpatchercontroller *>(c)->c_disableoffset, 0);
    ops_view_free(view, p);
}

TEST_F(Placement, AGroupLandingOnOtherBoxesMovesRightOfThem) {
    OpsView *view = ops_view_new(p);
    box(100, 100, 50, 20);
    t_dictionary *d =
        json_parse(R"({"box": {"vekclass": "opstest_hop", "patching_rect": [110, 105, 40, 20]}})");
    // The new box overlaps the one that spans x 100 to 150 and y 100 to 120. With 0x20 it moves to
    // 3 past that box's right edge, 100 + 50 + 3 = 153, and keeps its y.
    t_jbox *moved = made_by([&] { EXPECT_EQ(jpatchercontroller_newobject(c, d, 0x20), 0); });
    EXPECT_EQ(rect(moved), "153 105 40 20");
    auto *record = reinterpret_cast<t_jpatchercontroller *>(c);
    // With 0x100 the position comes from c_placepoint, and the dictionary's rectangle gives just
    // the size. The same dictionary serves both calls, so the caller still owns it and frees it
    // once at the end.
    record->c_placepoint = {7, 9};
    t_jbox *pointed = made_by([&] { EXPECT_EQ(jpatchercontroller_newobject(c, d, 0x100), 0); });
    EXPECT_EQ(rect(pointed), "7 9 40 20");
    object_free(d);
    ops_view_free(view, p);
}

TEST_F(Placement, PasteReplaceSwapsTheBoxForTheClipboardsAndUndoes) {
    // The boxes differ in size to show what comes from where: the place 200 200 and the id from
    // the replaced box, the size 30 by 30 from the clipboard. The id is read beforehand because b
    // must not be touched after the replace.
    t_jbox *a = box(20, 20, 30, 30), *b = box(200, 200);
    const std::string id = b->b_id->s_name;
    const std::string before = state();
    ASSERT_EQ(send("copy", {obj(a)}), 0);
    ASSERT_EQ(send("pastereplace", {obj(b)}), 0);
    ASSERT_EQ(boxes().size(), 2u);
    t_jbox *now = jpatcher_boxbyid(p, gensym(id.c_str()));
    ASSERT_NE(now, nullptr); // a new box under the old id (it may reuse the old one's memory)
    EXPECT_EQ(rect(now), "200 200 30 30");
    ASSERT_EQ(ask("undo"), 0);
    EXPECT_EQ(state(), before);
}

// With no direction given, the spread of the boxes decides. The first case spans 190 across and 30
// down, so the boxes share a top; the second spans 40 across and 190 down, so they share a left
// edge. The value comes from the leading box and is not the smallest one: 40 although another top
// is 10, and 30 although another left is 10.
TEST_F(Placement, LiningUpFollowsTheWiderSpread) {
    struct Case {
        std::vector<t_rect> boxes;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{{10, 40, 60, 22}, {100, 10, 60, 22}, {200, 30, 60, 22}},
         {"10 40 60 22", "100 40 60 22", "200 40 60 22"}}, // wider: the leftmost's top
        {{{30, 10, 60, 22}, {10, 100, 60, 22}, {50, 200, 60, 22}},
         {"30 10 60 22", "30 100 60 22", "30 200 60 22"}}, // taller: the topmost's left
    };
    for (const Case &k : cases) {
        // Calling teardown and setup by hand gives each case an empty patcher with an empty undo
        // list. The patcher of the last case is left to the framework's own teardown.
        TearDown();
        SetUp();
        std::vector<t_atom> atoms{sym("patching_rect")};
        std::vector<t_jbox *> made;
        for (const t_rect &r : k.boxes) {
            made.push_back(box(r.x, r.y, r.width, r.height));
            atoms.push_back(obj(made.back()));
        }
        ASSERT_EQ(send("alignboxes", atoms), 0);
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(rect(made[i]), k.expected[i]);
        EXPECT_EQ(name("topundoname"), "");
    }
}

// The reference is the rectangle round both boxes, x 10 to 130 and y 20 to 140. Centring on x 70
// puts the 40 wide box at 50 and the 80 wide one at 30; the right edge gives 130 - 40 = 90 and 130
// - 80 = 50. The other coordinate is kept.
TEST_F(Placement, AligningEdgesAndCentres) {
    struct Case {
        const char *alignment;
        const char *first;
        const char *second;
    };
    const Case cases[] = {
        {"align_left", "10 20 40 20", "10 100 80 40"},
        {"align_center", "50 20 40 20", "30 100 80 40"},
        {"align_right", "90 20 40 20", "50 100 80 40"},
        {"align_top", "10 20 40 20", "50 20 80 40"},
        {"align_middle", "10 70 40 20", "50 60 80 40"},
        {"align_bottom", "10 120 40 20", "50 100 80 40"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.alignment);
        TearDown();
        SetUp();
        t_jbox *a = box(10, 20, 40, 20), *b = box(50, 100, 80, 40);
        ASSERT_EQ(
            send("alignboxes_specific", {sym("patching_rect"), sym(k.alignment), obj(a), obj(b)}),
            0);
        EXPECT_EQ(rect(a), k.first);
        EXPECT_EQ(rect(b), k.second);
        EXPECT_EQ(name("topundoname"), " "); // no menu labels: the two empty labels
    }
}

// The first box stays, and so does the last when there is room. In the first case the span is 220
// and the widths add up to 60, so two gaps of 80 put the middle box at 20 + 80 = 100. In the
// second the widths add up to 300, the gap would be negative and is held at 0, so the last box is
// pushed from 120 to 200. Expected values follow the order in which the boxes were given.
TEST_F(Placement, DistributingSpreadsTheGapsEvenlyAndNeverOverlaps) {
    struct Case {
        const char *direction;
        std::vector<t_rect> boxes;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"distribute_horizontally",
         {{0, 0, 20, 10}, {200, 5, 20, 10}, {30, 9, 20, 10}},
         {"0 0 20 10", "200 5 20 10", "100 9 20 10"}},
        {"distribute_horizontally", // wider than the span: touching, gap 0
         {{0, 0, 100, 10}, {50, 0, 100, 10}, {120, 0, 100, 10}},
         {"0 0 100 10", "100 0 100 10", "200 0 100 10"}},
        {"distribute_vertically",
         {{0, 0, 20, 10}, {7, 40, 20, 20}, {3, 100, 20, 10}},
         {"0 0 20 10", "7 45 20 20", "3 100 20 10"}},
        {"distribute_vertically", // sorted by place, not by the order given
         {{3, 100, 20, 10}, {7, 90, 20, 20}, {0, 0, 20, 10}},
         {"3 100 20 10", "7 45 20 20", "0 0 20 10"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.direction);
        TearDown();
        SetUp();
        std::vector<t_atom> atoms{sym("patching_rect"), sym(k.direction)};
        std::vector<t_jbox *> made;
        for (const t_rect &r : k.boxes) {
            made.push_back(box(r.x, r.y, r.width, r.height));
            atoms.push_back(obj(made.back()));
        }
        ASSERT_EQ(send("distribute", atoms), 0);
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(rect(made[i]), k.expected[i]);
    }
}

// The answer is the old value and not a status, which lets a caller put it back later: setting 1
// over 0 answers 0, and setting 0 over 1 answers 1. Nothing is recorded for undo.
TEST_F(Placement, DisablingTheOffsetAnswersThePreviousValue) {
    EXPECT_EQ(send("disableoffset", {lng(1)}), 0);
    EXPECT_EQ(send("disableoffset", {lng(0)}), 1);
    EXPECT_EQ(undo_entries(), 0);
}

} // namespace

namespace {

// The file's boxes sit at 0 0 and 0 60, so a corner at 100 50 gives tops of 50 and 50 + 60 = 110.
// Boxes and cord come in as one entry, which a single undo takes back, leaving the box made here.
TEST_F(Placement, APatcherFileIsPastedAtThePointGiven) {
    TempTree tree;
    std::string file =
        tree.file("pieces/piece.vekpat",
                  R"({"patcher": {"boxes": [{"box": {"vekclass": "opstest_hop", "id": "obj-1",)"
                  R"( "patching_rect": [0, 0, 40, 20]}}, {"box": {"vekclass": "opstest_hop",)"
                  R"( "id": "obj-2", "patching_rect": [0, 60, 40, 20]}}], "lines": [{"patchline":)"
                  R"( {"source": ["obj-1", 0], "destination": ["obj-2", 0]}}]}})");
    box(5, 5);
    std::vector<t_jbox *> before = boxes();
    ASSERT_EQ(jpatchercontroller_pastefileat(c, file.c_str(), 100, 50), 0);
    std::vector<t_jbox *> made = added(before);
    ASSERT_EQ(made.size(), 2u);
    std::vector<std::string> rects{rect(made[0]), rect(made[1])};
    std::sort(rects.begin(), rects.end());
    EXPECT_EQ(rects, (std::vector<std::string>{"100 110 40 20", "100 50 40 20"}));
    EXPECT_EQ(linklist_getsize(p->p_lines), 1);
    EXPECT_EQ(p->p_placementoffset.x, 0);
    ASSERT_EQ(ask("undo"), 0);
    EXPECT_EQ(boxes().size(), 1u);

    ConsoleCapture console;
    EXPECT_EQ(jpatchercontroller_pastefileat(c, tree.path("pieces/none.vekpat").c_str(), 0, 0), -1);
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(Placement, CompletingACordIsUndoneAsConnect) {
    t_jbox *a = box(0, 0), *b = box(100, 100);
    // The cord starts with its source alone, outlet 1 of a, and a null box as destination. The
    // message fills in the box and inlet; after a refused inlet the same cord can still be
    // completed.
    t_atom args[5] = {obj(p), obj(a), lng(1), obj(nullptr), lng(0)};
    auto *line =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, args));
    ASSERT_NE(line, nullptr);
    {
        ConsoleCapture console;
        EXPECT_EQ(send("completeconnection", {obj(line), obj(b), lng(5)}), -1); // no such inlet
    }
    EXPECT_EQ(undo_entries(), 0);
    ASSERT_EQ(send("completeconnection", {obj(line), obj(b), lng(0)}), 0);
    EXPECT_EQ(name("topundoname"), "connect");
    ASSERT_EQ(ask("undo"), 0);
    EXPECT_EQ(linklist_getsize(p->p_lines), 0);
    ASSERT_EQ(ask("redo"), 0);
    ASSERT_EQ(linklist_getsize(p->p_lines), 1);
    auto *made = static_cast<t_jpatchline *>(linklist_getindex(p->p_lines, 0));
    EXPECT_EQ(made->box1, a);
    EXPECT_EQ(made->outletnum, 1);
    EXPECT_EQ(made->box2, b);
}

} // namespace

namespace {

TEST_F(Placement, TheFlagsOfTheStepTagSelectOpenAndShowInPresentation) {
    patcher_test_initclasses();
    OpsView *view = ops_view_new(p);
    auto *record = reinterpret_cast<t_jpatchercontroller *>(c);
    auto make = [&](const char *cls, t_atom_long flags) {
        t_dictionary *d = json_parse(std::string(R"({"box": {"vekclass": ")") + cls +
                                     R"(", "patching_rect": [10, 10, 40, 20]}})");
        t_jbox *b = made_by([&] { EXPECT_EQ(jpatchercontroller_newobject(c, d, flags), 0); });
        object_free(d);
        return b;
    };

    // With 0x80 the controller's tag goes into the new box's mark and is then cleared, so it
    // applies to one box and not to those made later.
    record->c_boxtag = 0x40000000;
    t_jbox *tagged = make("opstest_hop", 0x80);
    EXPECT_EQ(tagged->b_mark & 0x40000000, 0x40000000);
    EXPECT_EQ(record->c_boxtag, 0);

    // Under 0x10 this asks for the next box to be opened for typing. It is used up whether or not
    // that is possible: the comment is opened and left unselected, while the opstest_hop is
    // selected instead.
    record->c_editnewbox = 1;
    t_jbox *typed = make("comment", 0x10);
    EXPECT_EQ(view->log->back(), std::string("begineditbox ") + typed->b_id->s_name);
    EXPECT_EQ(view->nselected, 0); // opened for typing, not selected
    EXPECT_EQ(record->c_editnewbox, 0);

    record->c_editnewbox = 1;
    t_jbox *plain = make("opstest_hop", 0x10); // not a box one types into
    EXPECT_NE(view->log->back(), std::string("begineditbox ") + plain->b_id->s_name);
    ASSERT_EQ(view->nselected, 1);
    EXPECT_EQ(atom_getobj(view->selected), plain);
    EXPECT_EQ(record->c_editnewbox, 0);

    view->locked = 1;
    // The previous box left the count at one, so it is reset by hand; otherwise the check below
    // could not tell a refused selection from an old one.
    view->nselected = 0;
    make("opstest_hop", 0x10);
    EXPECT_EQ(view->nselected, 0); // a locked view selects nothing
    view->locked = 0;

    view->presentation = 1;
    t_jbox *shown = make("opstest_hop", 0);
    EXPECT_EQ(shown->b_presentation, 1);
    ops_view_free(view, p);
}

TEST_F(Placement, AMissingPrototypeChangesNothing) {
    t_jbox *b = box(10, 10);
    const std::string before = state();
    ConsoleCapture console;
    EXPECT_EQ(jpatchercontroller_applyprototype(b, c, gensym("opstest_none")), -1);
    EXPECT_TRUE(console.posted("opstest_none: no such prototype"))
        << ::testing::PrintToString(console.texts());
    EXPECT_EQ(state(), before);
    EXPECT_EQ(undo_entries(), 0);
}

TEST_F(Placement, APrototypeReplacesTheBoxInItsPlaceAsOneNamedEntry) {
    TempTree tree;
    tree.file("app/object-prototypes/opstest_hop/wide.vekproto",
              R"({"box": {"vekclass": "opstest_hop", "patching_rect": [0, 0, 200, 30]}})");
    // Locals are destroyed in reverse order, so this rebuild runs after paths is gone and while
    // tree still exists. Declared after paths, it would run with the test's folder still on the
    // search path and index it once more.
    struct Reindex {
        ~Reindex() { prototype_reindex(); } // after the folders are gone
    } reindex;
    PathSystemScope paths(tree.path("app"));
    prototype_reindex();
    t_jbox *b = box(10, 10);
    t_symbol *id = b->b_id;
    const std::string before = state();
    // The replacement keeps the old box's id and corner 10 10 and takes the size 200 by 30 from
    // the prototype, whose own corner 0 0 is not used.
    ASSERT_EQ(jpatchercontroller_applyprototype(b, c, gensym("wide")), 0);
    t_jbox *now = jpatcher_boxbyid(p, id);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(rect(now), "10 10 200 30");
    EXPECT_EQ(name("topundoname"), "applyprototype (wide)");
    EXPECT_EQ(undo_entries(), 1);
    ASSERT_EQ(ask("undo"), 0);
    EXPECT_EQ(state(), before);
}

TEST_F(Placement, FixingWidthsIsUndone) {
    patcher_test_initclasses();
    t_jbox *b = new_box(p, R"({"vekclass": "ptest_text", "patching_rect": [10, 10, 300, 22]})");
    ASSERT_NE(b, nullptr);
    // Two letters in a box 300 wide leave plenty to trim, so the width must change. The test does
    // not name the new width, which depends on how the text is measured.
    object_method(b->b_textfield, gensym("settext"), "hi");
    const std::string before = rect(b);
    ASSERT_EQ(send("fixwidth", {sym("patching_rect"), obj(b)}), 0);
    EXPECT_NE(rect(b), before);
    ASSERT_EQ(ask("undo"), 0);
    EXPECT_EQ(rect(b), before);
}

} // namespace
