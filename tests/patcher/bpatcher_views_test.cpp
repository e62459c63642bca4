// the "bpatcher" box's gestures and messages: dragging its contents, the "#BP" chain of the old
// format, undoing a change of its patcher, the context menu, the drop of a patcher file, the
// file browser's query, a file found beside an old-format file, and the requests passed to the
// inner boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/bpatcher.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jundo.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/storage/paths_test_support.h"
#include "tools/clue.h"
#include "vek.h"
#include "vek_jbox.h"
#include "vek_jpatcher.h"
#include "vek_linklist.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

using t_gesture = void *(*)(t_object *, t_object *, t_pt, t_atom_long);
// The bits add up: 2 alone stands for shift in the cases below, and command adds 1.
constexpr t_atom_long kCommandShift = 3;

// Adds a recording view to the outer patcher, because the gesture handlers take the view as an
// argument and its locked flag decides whether a drag may move the contents. Files written to the
// "app" folder are found by bare name.
class BpatcherViewsTest : public ::testing::Test {
  protected:
    // The classes must be registered before the patcher is made, and the patcher must exist before
    // its view.
    BpatcherViewsTest() : app_(tree_.folder("app")), scope_(app_) {
        patcher_test_initclasses();
        top_ = new_patcher();
        view_ = view_new(top_);
    }
    // The view goes first, since freeing it still needs the patcher it was made for.
    ~BpatcherViewsTest() override {
        view_free(view_, top_);
        object_free(top_);
    }
    void write(const std::string &name, const std::string &content) {
        tree_.file("app/" + name, content);
    }
    t_jbox *bpatcher(const std::string &keys) {
        return new_box(top_, R"({"vekclass": "bpatcher", "patching_rect": [50, 50, 200, 100], )" +
                                 keys + "}");
    }
    // Looks the handler up by message name and calls it directly through t_gesture, so the
    // argument types there must match the handler's. A failed assertion leaves only this helper,
    // not the test that called it.
    void gesture(t_jbox *b, const char *selector, double x, double y, t_atom_long modifiers) {
        method m = zgetfn(&b->b_ob, S(selector));
        ASSERT_NE(m, nullptr) << selector;
        method_as<t_gesture>(m)(&b->b_ob, &view_->ob, t_pt{x, y}, modifiers);
    }
    // The array starts at zero, so a read that writes nothing looks the same as an offset of 0, 0.
    static std::vector<double> offset(t_jbox *b) {
        double o[2] = {0, 0};
        object_attr_getdouble_array(&b->b_ob, S("offset"), 2, o);
        return {o[0], o[1]};
    }

    TempTree tree_;
    std::string app_;
    PathSystemScope scope_;
    t_jpatcher *top_;
    RecordingView *view_;
};

// The contents move only with command and shift together, and in a locked view only when
// lockeddragscroll is on as well.
TEST_F(BpatcherViewsTest, CommandShiftDragMovesTheContentsWhereTheViewAllowsIt) {
    struct Case {
        const char *label;
        char locked;
        t_atom_long lockeddragscroll;
        t_atom_long modifiers;
        std::vector<double> expected;
    } cases[] = {
        {"unlocked", 0, 0, kCommandShift, {20, 30}},
        {"unlocked, shift alone", 0, 0, 2, {0, 0}},
        {"locked", 1, 0, kCommandShift, {0, 0}},
        {"locked with drag-scrolling", 1, 1, kCommandShift, {20, 30}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        t_jbox *b = bpatcher(R"("name": "<none>", "lockeddragscroll": )" +
                             std::to_string(c.lockeddragscroll));
        ASSERT_NE(b, nullptr);
        // The view is shared by all the cases, so its state is set anew for each one before the
        // press.
        view_->locked = c.locked;
        gesture(b, "mousedown", 10, 10, c.modifiers);
        // The fraction checks that nothing is lost between steps. From 10 to 25.6 is 15.6 and on
        // to 30 is 4.4, together 20; cutting each step to a whole number would give 15 + 4 = 19.
        gesture(b, "mousedrag", 25.6, 40, c.modifiers);
        gesture(b, "mousedrag", 30, 40, c.modifiers);
        gesture(b, "mouseup", 30, 40, c.modifiers);
        EXPECT_EQ(offset(b), c.expected);
        // The clue is checked only for the cases in which the contents moved.
        if (c.expected[0] != 0) {
            EXPECT_STREQ(jclue_headline(), "Move bpatcher Contents");
            EXPECT_STREQ(jclue_text(), "X Offset 20, Y Offset 30");
        }
        // The drag ended: a further drag moves nothing.
        gesture(b, "mousedrag", 90, 90, c.modifiers);
        EXPECT_EQ(offset(b), c.expected);
        object_free(&b->b_ob);
    }
}

// Embedded boxes stand on the "#BP" chain until "pop"; a freed box leaves it.
TEST_F(BpatcherViewsTest, EmbeddedBoxesStandOnTheChainUntilPoppedOrFreed) {
    t_symbol *bp = S("#BP");
    // The symbol's s_thing is shared by the whole process, so its value is kept, cleared to start
    // from an empty chain, and put back at the end.
    t_object *before = bp->s_thing;
    bp->s_thing = nullptr;
    t_jbox *first = bpatcher(R"("embed": 1, "patcher": {"boxes": []})");
    // A box that is not embedded does not join the chain. It is made between the other two, so
    // freeing the second must lead back to the first and not to this one.
    t_jbox *file = bpatcher(R"("name": "<none>")");
    t_jbox *second = bpatcher(R"("embed": 1, "patcher": {"boxes": []})");
    ASSERT_TRUE(first && file && second);
    EXPECT_EQ(bp->s_thing, &second->b_ob);
    object_free(&second->b_ob);
    EXPECT_EQ(bp->s_thing, &first->b_ob);
    // The old-format reader has just finished a patcher: "pop" makes it the box's.
    t_jpatcher *made = new_patcher();
    *objectcreator_newestslot() = &made->p_ob;
    object_method_typed(&first->b_ob, S("pop"), 0, nullptr, nullptr);
    // The popped box was the last on the chain, which leaves it empty.
    EXPECT_EQ(bp->s_thing, nullptr);
    // The box has taken the new patcher in place of its embedded one, and the patcher points back
    // at it, so the test does not free it separately.
    EXPECT_EQ(bpatcher_getpatcher(&first->b_ob), &made->p_ob);
    EXPECT_EQ(made->p_box, first);
    *objectcreator_newestslot() = nullptr;
    bp->s_thing = before;
}

// Turning embed off loads the file; undoing it brings the embedded contents back.
TEST_F(BpatcherViewsTest, UndoingALoadRestoresThePreviousContents) {
    write("one.vekpat", iolets_json({10}, {}));
    // The embedded patcher has two inlets and the file one, so the inlet count shows which
    // contents the box holds at each step.
    t_jbox *b =
        bpatcher(R"("name": "one.vekpat", "embed": 1, "patcher": )" + patcher_json({10, 50}, {}));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(jbox_countinlets(b), 2);
    t_object *c = top_->p_controller;
    ASSERT_NE(c, nullptr);
    // The transaction gathers the changed flag and the load it causes, so that one undo takes both
    // back.
    ASSERT_EQ(jpatchercontroller_begintransaction(c, "unembed"), 0);
    t_atom target, value;
    atom_setobj(&target, &b->b_ob);
    atom_setlong(&value, 0);
    // The attribute is set through the controller rather than on the box, which is what gives the
    // undo below something to take back.
    ASSERT_EQ(jpatchercontroller_setattr_objects(1, c, 1, &target, S("embed"), &value), 0);
    ASSERT_EQ(jpatchercontroller_endtransaction(c), 0);
    EXPECT_EQ(jbox_countinlets(b), 1);
    t_jundo *u = jpatchercontroller_getundo(c);
    ASSERT_NE(u, nullptr);
    ASSERT_NE(jundo_topundo(u), nullptr);
    ASSERT_EQ(jundo_undo(u), 0); // the embed flag, then the contents

    EXPECT_EQ(object_attr_getlong(&b->b_ob, S("embed")), 1);
    EXPECT_EQ(jbox_countinlets(b), 2);
}

TEST_F(BpatcherViewsTest, AVekpatFileBesideAnOldFormatFileIsPreferred) {
    // Both files exist and the box names the old one. The name attribute changes to the file
    // really loaded, and the three inlets come from that one.
    write("legacy.pat", "max v2;\n");
    write("legacy.vekpat", iolets_json({10, 40, 80}, {}));
    t_jbox *b = bpatcher(R"("name": "legacy.pat")");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_attr_getsym(&b->b_ob, S("name")), S("legacy.vekpat"));
    EXPECT_EQ(jbox_countinlets(b), 3);
}

TEST_F(BpatcherViewsTest, TheContextMenuNamesItsItemsByKind) {
    write("abs.vekpat", iolets_json({10}, {}));
    // Embedding changes only the first item's wording; the second is the same for both kinds. A
    // box without a file offers no items.
    struct Case {
        const char *keys;
        t_atom_long count;
        const char *first;
    } cases[] = {
        {R"("name": "abs.vekpat")", 2, "Open Original abs.vekpat"},
        {R"("name": "abs.vekpat", "embed": 1, "patcher": {"boxes": []})", 2,
         "New Patcher With Contents of abs.vekpat"},
        {R"("name": "<none>")", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        t_jbox *b = bpatcher(c.keys);
        ASSERT_NE(b, nullptr);
        // The box writes its labels into these buffers. They start empty, so with a count of 0
        // both must still be empty afterwards.
        char one[256] = "", two[256] = "";
        char *labels[2] = {one, two};
        t_atom_long count = 0;
        object_method(&b->b_ob, S("contextmenu"), &count, labels);
        EXPECT_EQ(count, c.count);
        EXPECT_STREQ(one, c.first);
        EXPECT_STREQ(two, c.count ? "New View of abs.vekpat" : "");
        object_free(&b->b_ob);
    }
}

TEST_F(BpatcherViewsTest, TheFileBrowserQueryAndTheDragTargetAnswerForTheBox) {
    write("abs.vekpat", iolets_json({10}, {}));
    t_jbox *b = bpatcher(R"("name": "abs.vekpat")");
    ASSERT_NE(b, nullptr);
    t_linklist *records = nullptr;
    // The box stores a list it has made through the pointer passed here, and the caller has to
    // free it.
    object_method(&b->b_ob, S("getfilesquery"), &records);
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(linklist_getsize(records), 1);
    auto *record = static_cast<t_dictionary *>(linklist_getindex(records, 0));
    t_symbol *category = nullptr, *message = nullptr;
    dictionary_getsym(record, S("category"), &category);
    dictionary_getsym(record, S("message"), &message);
    EXPECT_EQ(category, S("bpatchers"));
    // The record names the message "replace", which takes a file name and swaps the box's patcher
    // for that file.
    EXPECT_EQ(message, S("replace"));
    // The record came out of this list, so its entries are read before the list is freed.
    object_free(records);
    using t_dragtarget = t_object *(*)(t_object *, t_atom_long);
    auto dragtarget = method_as<t_dragtarget>(zgetfn(&b->b_ob, S("dragtarget")));
    // The second argument picks the target: 1 gives the inner patcher, 0 the box itself.
    EXPECT_EQ(dragtarget(&b->b_ob, 1), bpatcher_getpatcher(&b->b_ob));
    EXPECT_EQ(dragtarget(&b->b_ob, 0), &b->b_ob);
}

} // namespace
