// patcher controller tests: the controller made with its patcher, transactions that open, nest,
// close into one undo entry or cancel, the views told of them, and attribute changes undone and
// redone through replayed controller messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller.h"
#include "patcher/jundo.h"
#include "runtime/host/nativecall.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/unique_name.h"
#include "vek.h"

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// A view that hears the notifications sent to it through object_notify.
struct NotedView {
    // The object header has to come first, because the runtime's functions treat a pointer to the
    // view as a pointer to its t_object. The log is a pointer since object_alloc runs no C++
    // constructor that could set up a vector in place.
    t_object ob;
    std::vector<std::string> *log;
};

void *noted_notify(NotedView *v, t_symbol *, t_symbol *msg, void *, void *) {
    v->log->push_back(msg->s_name);
    return nullptr;
}

// Takes the other notifications a view is sent and drops them, so that the log holds transaction
// messages and can be compared as a whole.
void *noted_ignore(NotedView *, t_symbol *, t_atom_long, t_atom *) {
    return nullptr;
}

void *noted_free(NotedView *v) {
    delete v->log;
    return nullptr;
}

NotedView *noted_view(t_jpatcher *p) {
    static t_class *c = [] {
        t_class *k = class_new(unique_name("ctrltest_view").c_str(), nullptr, as_method(noted_free),
                               sizeof(NotedView), nullptr, 0);
        class_addmethod(k, as_method(noted_notify), "notify", ATOM_CCALL, 0);
        for (const char *sel : {"patchernotify", "boxnotify", "linenotify"})
            class_addmethod(k, as_method(noted_ignore), sel, ATOM_LISTARGS, 0);
        return k;
    }();
    auto *v = static_cast<NotedView *>(object_alloc(c));
    v->log = new std::vector<std::string>;
    // The view is registered under a name of its own and then attached to itself, so a
    // notification sent from it arrives at its own notify method. Registration has to come before
    // the attachment. With a null patcher the view is not put in a view list, which is how the
    // gesture view is made.
    object_register(S("nobox"), symbol_unique(), v);
    object_attach_byptr(v, v);
    if (p) linklist_append(p->p_views, v);
    return v;
}

void drop_view(NotedView *v, t_jpatcher *p) {
    // The view leaves the patcher's list before it is freed, so the patcher is not left with a
    // dead pointer. The patcher passed here must be the one given to noted_view, or null in both
    // places.
    if (p) linklist_chuckobject(p->p_views, v);
    object_detach_byptr(v, v);
    object_unregister(v);
    object_free(v);
}

class Controller : public ::testing::Test {
  protected:
    void SetUp() override {
        p = new_patcher();
        ASSERT_NE(p, nullptr);
        c = p->p_controller;
        ASSERT_NE(c, nullptr);
    }
    // The controller belongs to the patcher and goes with it, so c is not freed separately.
    void TearDown() override { object_free(p); }

    std::vector<double> bgcolor() {
        double rgba[4] = {};
        object_attr_getdouble_array(&p->p_ob, S("bgcolor"), 4, rgba);
        // Pointers do not convert to double, so the braces choose the vector's range constructor
        // and copy the four values.
        return {rgba, rgba + 4};
    }
    void set_bgcolor(std::vector<double> rgba) {
        std::vector<t_atom> av(4);
        for (size_t i = 0; i < 4; ++i)
            atom_setfloat(&av[i], rgba[i]);
        ASSERT_EQ(jpatchercontroller_setpatcherattr_values(c, S("bgcolor"), 4, av.data()), 0);
    }
    t_atom_long ask(const char *selector) {
        // The untyped call returns a pointer-sized value, and these selectors answer with a number
        // stored in it, not with an address.
        return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(object_method(c, S(selector))));
    }
    std::string name(const char *selector) {
        auto *text = static_cast<const char *>(object_method(c, S(selector)));
        return text ? text : "(null)";
    }
    t_jundo *undo() { return jpatchercontroller_getundo(c); }

    t_jpatcher *p = nullptr;
    t_object *c = nullptr;
};

TEST_F(Controller, EveryPatcherHasItsOwnControllerEditingIt) {
    EXPECT_EQ(object_classname(c), S("jpatchercontroller"));
    auto *record = reinterpret_cast<t_jpatchercontroller *>(c);
    EXPECT_EQ(record->c_patcher, p);
    EXPECT_NE(record->c_undo, nullptr);
    EXPECT_EQ(object_attr_getobj(&p->p_ob, S("controller")), c);
    t_jpatcher *other = new_patcher();
    EXPECT_NE(other->p_controller, c);
    object_free(other);
}

TEST_F(Controller, AnUndoneAndRedoneChangeRestoresTheExactValues) {
    std::vector<double> before = bgcolor();
    // These values are exact in binary, so comparing with == works however the numbers are stored
    // on the way.
    std::vector<double> after = {0.25, 0.5, 0.75, 1.0};
    set_bgcolor(after);
    EXPECT_EQ(bgcolor(), after);
    EXPECT_EQ(ask("canundo"), 1);
    EXPECT_EQ(ask("canredo"), 0);
    EXPECT_EQ(name("topundoname"), "patcherattrchange"); // no label: the id itself
    EXPECT_EQ(ask("topserialnumber"), 1);

    EXPECT_EQ(ask("undo"), 0);
    EXPECT_EQ(bgcolor(), before);
    EXPECT_EQ(ask("canundo"), 0);
    EXPECT_EQ(ask("canredo"), 1);
    EXPECT_EQ(name("topredoname"), "patcherattrchange");
    EXPECT_EQ(ask("topserialnumber"), 0);

    EXPECT_EQ(ask("redo"), 0);
    EXPECT_EQ(bgcolor(), after);
    EXPECT_EQ(name("topundoname"), "patcherattrchange");
    EXPECT_EQ(ask("topserialnumber"), 1); // the entry keeps its serial number
    EXPECT_EQ(ask("canredo"), 0);

    // The second undo shows that the redo recorded an inverse of its own, so the entry can go back
    // and forth more than once.
    EXPECT_EQ(ask("undo"), 0);
    EXPECT_EQ(bgcolor(), before);
}

TEST_F(Controller, UndoAndRedoOfEmptyStacksDoNothing) {
    EXPECT_EQ(ask("undo"), -1);
    EXPECT_EQ(ask("redo"), -1);
    EXPECT_EQ(name("topundoname"), "(null)");
    EXPECT_EQ(name("topredoname"), "(null)");
    EXPECT_EQ(ask("topserialnumber"), 0);
}

// Each replayed command of an entry records its own inverse; the views still hear of one
// transaction for the whole undo or redo.
TEST_F(Controller, AnUndoOrRedoOfAMoveIsOneTransactionForTheViews) {
    std::vector<t_atom> move(3);
    atom_setsym(&move[0], S("patching_rect"));
    atom_setfloat(&move[1], 5);
    atom_setfloat(&move[2], 7);
    // The boxes start at x 0, 70 and 140, and the move adds 5, so the last one stands at 145. Undo
    // has to bring it to 140, redo to 145 and the next undo to 140 again.
    for (int i = 0; i < 3; ++i) {
        t_jbox *b = new_box(p, "{\"vekclass\": \"ptest_color\", \"patching_rect\": [" +
                                   std::to_string(i * 70) + ", 0, 60, 22]}");
        ASSERT_NE(b, nullptr);
        move.emplace_back();
        atom_setobj(&move.back(), b);
    }
    t_atom rv;
    object_method_typed(c, S("moveboxes"), static_cast<t_atom_long>(move.size()), move.data(), &rv);
    auto *last = static_cast<t_jbox *>(atom_getobj(&move.back()));
    NotedView *v = noted_view(p);
    const std::pair<const char *, double> steps[] = {{"undo", 140}, {"redo", 145}, {"undo", 140}};
    for (auto [step, x] : steps) {
        SCOPED_TRACE(step);
        v->log->clear();
        ASSERT_EQ(ask(step), 0);
        EXPECT_EQ(*v->log, (std::vector<std::string>{"begintransaction", "endtransaction"}));
        t_rect r{};
        jbox_get_patching_rect(&last->b_ob, &r);
        EXPECT_EQ(r.x, x);
        // The entry passes from one stack to the other. A sum above one would mean that it was
        // copied, or split into an entry for each box.
        EXPECT_EQ(jundo_commandgroup_size(undo()->u_undostack) +
                      jundo_commandgroup_size(undo()->u_redostack),
                  1);
    }
    drop_view(v, p);
}

// The outer entry holds two items, the first colour change and the whole inner transaction, with
// the inner one on top as the newest. Undo has to work from the top down: the other way round, the
// colour would end at the inner transaction's starting value instead of the original.
TEST_F(Controller, NestedTransactionsMakeOneEntryNamedAfterTheOuter) {
    std::vector<double> before = bgcolor();
    ASSERT_EQ(jpatchercontroller_begintransaction(c, "Outer"), 0);
    set_bgcolor({0.1, 0.2, 0.3, 0.4});
    ASSERT_EQ(jpatchercontroller_begintransaction(c, "Inner"), 0);
    set_bgcolor({0.5, 0.625, 0.75, 0.875});
    EXPECT_EQ(jpatchercontroller_endtransaction(c), 0);
    EXPECT_EQ(ask("canundo"), 0); // still inside the outer one
    EXPECT_EQ(jpatchercontroller_endtransaction(c), 0);
    EXPECT_EQ(name("topundoname"), "Outer");
    t_jundo_commandgroup *entry = jundo_topundo(undo());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(jundo_commandgroup_size(undo()->u_undostack), 1);
    EXPECT_EQ(jundo_commandgroup_size(entry), 2); // the inner group and the first change
    EXPECT_STREQ(jundo_getname(jundo_commandgroup_top(entry)), "Inner");

    EXPECT_EQ(ask("undo"), 0);
    EXPECT_EQ(bgcolor(), before);
    EXPECT_EQ(ask("redo"), 0);
    EXPECT_EQ(bgcolor(), (std::vector<double>{0.5, 0.625, 0.75, 0.875}));
}

TEST_F(Controller, ClosingWithNothingOpenFails) {
    EXPECT_EQ(jpatchercontroller_endtransaction(c), -1);
    EXPECT_EQ(jpatchercontroller_canceltransaction(c), -1);
    EXPECT_EQ(jpatchercontroller_currenttransaction(c), nullptr);
    EXPECT_EQ(ask("endtransaction"), -1);
    EXPECT_EQ(ask("canceltransaction"), -1);
}

TEST_F(Controller, TheViewsHearTheOutermostTransactionOpenAndClose) {
    NotedView *v = noted_view(p);
    jpatchercontroller_begintransaction(c, "nothing");
    jpatchercontroller_begintransaction(c, "inner");
    jpatchercontroller_endtransaction(c);
    jpatchercontroller_endtransaction(c);
    // A transaction that recorded nothing is announced when it opens but not when it closes, so a
    // view cannot count on an endtransaction for each begintransaction. The inner pair is not
    // reported at all.
    EXPECT_EQ(*v->log, std::vector<std::string>{"begintransaction"}); // empty: no close told
    EXPECT_EQ(ask("canundo"), 0);

    v->log->clear();
    set_bgcolor({0, 0, 0, 1});
    EXPECT_EQ(*v->log, (std::vector<std::string>{"begintransaction", "endtransaction"}));
    drop_view(v, p);
}

TEST_F(Controller, AGestureViewAloneHearsOfTransactions) {
    NotedView *shown = noted_view(p);
    NotedView *gesture = noted_view(nullptr);
    // While a view is set here, it gets the notifications in place of the patcher's listed views.
    // Setting null returns them to the list, as the two messages in shown's log confirm. That has
    // to happen before the gesture view is dropped, or the controller would keep a pointer to a
    // freed object.
    jpatchercontroller_setpatcherview(c, &gesture->ob);
    set_bgcolor({0, 0, 0, 1});
    EXPECT_TRUE(shown->log->empty());
    EXPECT_EQ(*gesture->log, (std::vector<std::string>{"begintransaction", "endtransaction"}));
    jpatchercontroller_setpatcherview(c, nullptr);
    set_bgcolor({1, 1, 1, 1});
    EXPECT_EQ(shown->log->size(), 2u);
    drop_view(gesture, nullptr);
    drop_view(shown, p);
}

TEST_F(Controller, CancellingRevertsWhatTheTransactionDidAndLeavesNoEntry) {
    std::vector<double> before = bgcolor();
    jpatchercontroller_begintransaction(c, "drag");
    set_bgcolor({0.1, 0.1, 0.1, 1});
    set_bgcolor({0.2, 0.2, 0.2, 1});
    // Cancelling takes back both changes and discards the record. It is not an undo, so nothing
    // can be redone afterwards.
    EXPECT_EQ(jpatchercontroller_canceltransaction(c), 0);
    EXPECT_EQ(bgcolor(), before);
    EXPECT_EQ(ask("canundo"), 0);
    EXPECT_EQ(ask("canredo"), 0);
    EXPECT_EQ(jpatchercontroller_currenttransaction(c), nullptr);
}

TEST_F(Controller, CancellingAnInnerTransactionKeepsWhatTheOuterRecorded) {
    std::vector<double> before = bgcolor();
    std::vector<double> outer = {0.5, 0.5, 0.5, 1};
    jpatchercontroller_begintransaction(c, "outer");
    set_bgcolor(outer);
    jpatchercontroller_begintransaction(c, "gesture");
    set_bgcolor({0.25, 0.25, 0.25, 1});
    EXPECT_EQ(jpatchercontroller_canceltransaction(c), 0);
    EXPECT_EQ(bgcolor(), outer);
    EXPECT_EQ(jpatchercontroller_endtransaction(c), 0);
    EXPECT_EQ(name("topundoname"), "outer");
    // The size of one is the outer colour change. The cancelled inner transaction leaves no empty
    // group behind in the entry.
    EXPECT_EQ(jundo_commandgroup_size(jundo_topundo(undo())), 1);
    ask("undo");
    EXPECT_EQ(bgcolor(), before);
}

TEST_F(Controller, APatcherFreedInsideATransactionTakesItsRecordWithIt) {
    t_jpatcher *other = new_patcher();
    t_object *oc = other->p_controller;
    jpatchercontroller_begintransaction(oc, "open");
    t_atom a;
    atom_setsym(&a, S("left open"));
    jpatchercontroller_setpatcherattr_values(oc, S("title"), 1, &a);
    object_free(other); // the sanitizer's leak check holds the rest
    EXPECT_EQ(ask("canundo"), 0);
}

// A redo takes one entry and leaves the rest for further redoing, but a new change drops them,
// since they no longer follow from the current state. The two changes took serial numbers 1 and 2,
// and the third gets 3 although one of them is gone: numbers are not used again.
TEST_F(Controller, ANewActionEmptiesTheRedoStackAndARedoDoesNot) {
    set_bgcolor({0.1, 0.1, 0.1, 1});
    set_bgcolor({0.2, 0.2, 0.2, 1});
    ask("undo");
    ask("undo");
    EXPECT_EQ(jundo_commandgroup_size(undo()->u_redostack), 2);
    ask("redo");
    EXPECT_EQ(jundo_commandgroup_size(undo()->u_redostack), 1); // the redo left the other
    set_bgcolor({0.3, 0.3, 0.3, 1});
    EXPECT_EQ(ask("canredo"), 0);
    EXPECT_EQ(ask("topserialnumber"), 3); // a new action, a new serial number
}

TEST_F(Controller, ABoxAttributeIsUndoneThroughItsReference) {
    t_jbox *b = new_box(p, R"({"vekclass": "ptest_color", "level": 3})");
    ASSERT_NE(b, nullptr);
    t_atom target, value;
    atom_setsym(&target, b->b_id);
    atom_setlong(&value, 9);
    ASSERT_EQ(jpatchercontroller_setattr_objects(1, c, 1, &target, S("level"), &value), 0);
    EXPECT_EQ(object_attr_getlong(&b->b_ob, S("level")), 9);
    EXPECT_EQ(name("topundoname"), "setattr");

    t_jundo_command *recorded =
        reinterpret_cast<t_jundo_command *>(jundo_commandgroup_top(jundo_topundo(undo())));
    // The stored command is the inverse, so it carries the old value 3 and not the 9 just set. The
    // box is named by a dictionary reference instead of a pointer, which leaves it to be looked up
    // on replay. The cast above holds because this entry's top item is a command and not a nested
    // group.
    ASSERT_EQ(recorded->c_argc, 4); // "level" 1 3 {reference}
    EXPECT_EQ(recorded->c_message, S("setattr"));
    EXPECT_EQ(atom_getlong(recorded->c_argv + 2), 3);
    EXPECT_TRUE(atomisdictionary(recorded->c_argv + 3));

    ask("undo");
    EXPECT_EQ(object_attr_getlong(&b->b_ob, S("level")), 3);
    ask("redo");
    EXPECT_EQ(object_attr_getlong(&b->b_ob, S("level")), 9);
}

TEST_F(Controller, ACommandWhoseBoxIsGoneDoesNothing) {
    t_jbox *b = new_box(p, R"({"vekclass": "ptest_color", "level": 3})");
    t_atom target, value;
    atom_setobj(&target, &b->b_ob);
    atom_setlong(&value, 4);
    jpatchercontroller_setattr_objects(1, c, 1, &target, S("level"), &value);
    t_atom remove;
    atom_setobj(&remove, &b->b_ob);
    // The box is removed through the patcher itself, so the controller records nothing and its
    // undo entry still refers to a box that is gone. Replaying it counts as success, and the final
    // count shows that the box is not made again.
    object_method_typed(&p->p_ob, S("remove"), 1, &remove, nullptr);
    EXPECT_EQ(ask("undo"), 0);
    EXPECT_EQ(ask("redo"), 0);
    EXPECT_EQ(jpatcher_count(p), 0);
}

TEST_F(Controller, BadSetattrListsAreRefusedWithoutATransaction) {
    NotedView *v = noted_view(p);
    auto send = [this](const char *selector, std::vector<t_atom> av) {
        t_atom rv;
        object_method_typed(c, S(selector), static_cast<t_atom_long>(av.size()), av.data(), &rv);
        return atom_getlong(&rv);
    };
    t_atom level, one, nine, id;
    atom_setsym(&level, S("level"));
    atom_setlong(&one, 1);
    atom_setlong(&nine, 9);
    atom_setsym(&id, S("obj-1"));
    struct Case {
        const char *selector;
        std::vector<t_atom> atoms;
    };
    // A setattr list holds the name, the number of values, the values and at least one target.
    // With level 1 9, the 9 is taken as the value and no target is left; with level 9 and an id,
    // nine values are announced and none can be complete. The empty log shows that lists are
    // checked before a transaction opens.
    const std::vector<Case> cases = {
        {"setattr", {level, one}},         // no target
        {"setattr", {level, one, nine}},   // values but no target
        {"setattr", {one, one, nine, id}}, // the name is not a symbol
        {"setattr", {level, nine, id}},    // more values counted than given
        {"setpatcherattr", {level}},       {"setpatcherattr", {level, nine, one}},
    };
    for (const Case &k : cases)
        EXPECT_EQ(send(k.selector, k.atoms), -1) << k.selector << " " << k.atoms.size();
    EXPECT_TRUE(v->log->empty());
    EXPECT_EQ(ask("canundo"), 0);
    drop_view(v, p);
}

TEST_F(Controller, TheDirtyTestFollowsTheNewestUndoEntry) {
    object_attr_setchar(&p->p_ob, S("cansave"), 1);
    EXPECT_EQ(object_attr_getlong(c, S("topserialnumber")), 0);
    set_bgcolor({0.3, 0.3, 0.3, 1});
    // The number and the dirty state move together: 1 after the change, and back to 0 once the
    // undo empties the stack. Dirty is thus no flag that stays set after an edit.
    EXPECT_EQ(object_attr_getlong(c, S("topserialnumber")), 1);
    EXPECT_EQ(object_attr_getlong(&p->p_ob, S("dirty")), 1);
    ask("undo");
    EXPECT_EQ(object_attr_getlong(&p->p_ob, S("dirty")), 0);
}

} // namespace
