// "insertobj" tests: the box a view places for a key command, read back from the patcher (its
// class, text and place), the view (selection, the box opened for typing) and the undo history,
// the object box left without text that goes again, and the messages refused with an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/jnewobj.h"
#include "patcherview/canvas/textfieldcomponent.h"
#include "patcherview/selectedcomponentset.h"
#include "runtime/host/sched.h"
#include "tests/patcherview/canvas_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

using namespace canvastest;

namespace {

t_symbol *S(const char *s) {
    return gensym(s);
}

// An empty patcher shown by an unlocked view of 400 x 300 without a window.
class InsertobjTest : public ::testing::Test {
  protected:
    void SetUp() override {
        patcher = new_patcher();
        view = new_view(patcher);
        patchercomponent(view).setSize(400, 300);
        set_locked(view, false);
    }
    void TearDown() override { object_free(patcher); }

    // Sends the view "insertobj" with the atoms of the text ("1 newobj 120 80").
    void insert(const char *text) {
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        atom_setparse(&ac, &av, text);
        object_method_typed(view, S("insertobj"), ac, av, nullptr);
        sysmem_freeptr(av);
    }
    std::vector<t_object *> boxes() const {
        std::vector<t_object *> all;
        for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
            all.push_back(b);
        return all;
    }
    // The one box of the patcher, or null.
    t_object *only() const {
        std::vector<t_object *> all = boxes();
        return all.size() == 1 ? all[0] : nullptr;
    }
    static std::string position(t_object *box) {
        t_rect r{};
        jbox_get_patching_rect(box, &r);
        return std::to_string(static_cast<int>(r.x)) + " " + std::to_string(static_cast<int>(r.y));
    }
    static std::string text(t_object *box) {
        t_object *field = object_attr_getobj(box, S("textfield"));
        const auto *t =
            field ? static_cast<const char *>(object_method(field, S("getptr"))) : nullptr;
        return t ? t : "";
    }
    TextfieldComponent *edited() const {
        BoxComponent *c = patchercomponent(view).getEditingBox();
        return c ? dynamic_cast<TextfieldComponent *>(c->getTextfieldComponent()) : nullptr;
    }
    t_object *editedBox() const {
        BoxComponent *c = patchercomponent(view).getEditingBox();
        return c ? c->getBox() : nullptr;
    }
    int selected() const { return patchercomponent(view).getBoxSelection().getNumSelected(); }
    std::string redoName() const {
        t_object *controller = object_attr_getobj(patcher, S("controller"));
        auto *t = static_cast<const char *>(object_method(controller, S("topredoname")));
        return t ? t : "(none)";
    }

    t_object *patcher = nullptr;
    t_object *view = nullptr;
};

TEST_F(InsertobjTest, AnObjectBoxLandsAtThePlaceOpenForTypingAsOneUndoStep) {
    insert("1 newobj 120 80");
    t_object *box = only();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(object_classname(box), S("newobj"));
    EXPECT_EQ(position(box), "120 80");
    EXPECT_EQ(text(box), "");
    EXPECT_EQ(editedBox(), box);
    EXPECT_EQ(selected(), 0); // a box open for typing is not selected
    EXPECT_NE(top_undo_name(patcher), "(none)");
    undo_last(patcher);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(top_undo_name(patcher), "(none)");
}

TEST_F(InsertobjTest, TheTypedTextMakesTheObjectInTheBoxAsAStepOfItsOwn) {
    insert("1 newobj 40.5 60");
    ASSERT_NE(edited(), nullptr);
    edited()->replaceEditText("print typed");
    object_method(view, S("endeditbox"));
    sched_dequeue(); // the settling task finds a box with its object and keeps it
    t_object *box = only();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text(box), "print typed");
    ASSERT_NE(jbox_get_object(box), nullptr);
    EXPECT_EQ(object_classname(jbox_get_object(box)), S("print"));
    EXPECT_EQ(position(box), "40 60");
    undo_last(patcher); // the typing, a step of its own, gives the empty box back
    box = only();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text(box), "");
    EXPECT_EQ(jnewobj_getobject(box), nullptr);
    undo_last(patcher);
    EXPECT_TRUE(boxes().empty());
}

// An object box left without text goes by undoing its insertion: the history is as before,
// with the insertion to redo.
TEST_F(InsertobjTest, AnObjectBoxLeftWithoutTextGoesWithItsUndoStep) {
    insert("1 newobj 120 80");
    ASSERT_NE(only(), nullptr);
    object_method(view, S("endeditbox"));
    EXPECT_NE(only(), nullptr); // never inside the end of the editing
    sched_dequeue();
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(top_undo_name(patcher), "(none)");
    EXPECT_NE(redoName(), "(none)");
    EXPECT_EQ(object_attr_getlong(patcher, S("dirty")), 0);
}

// Typing and deleting leaves a step of its own after the insertion: the box goes as one more.
TEST_F(InsertobjTest, ABoxEmptiedAfterTypingGoesAsAStepOfItsOwn) {
    insert("1 newobj 120 80");
    ASSERT_NE(edited(), nullptr);
    edited()->replaceEditText("  ");
    object_method(view, S("endeditbox"));
    sched_dequeue();
    EXPECT_TRUE(boxes().empty());
    undo_last(patcher);
    EXPECT_EQ(boxes().size(), 1u);
}

// A box with its text given is made at once: it is selected, and nothing opens for typing.
TEST_F(InsertobjTest, EachKindOfClassMakesItsBoxSelected) {
    struct Case {
        const char *message;
        const char *boxclass;
        const char *text;
    };
    const Case cases[] = {
        {"3 newobj metro 100 30 40", "newobj", "metro 100"},
        {"1 pvtest_box 30 40", "pvtest_box", ""}, // a box class of its own
        {"2 print here 30 40", "newobj", "print here"},
    };
    for (const Case &c : cases) {
        insert(c.message);
        t_object *box = only();
        ASSERT_NE(box, nullptr) << c.message;
        EXPECT_EQ(object_classname(box), S(c.boxclass)) << c.message;
        EXPECT_EQ(position(box), "30 40") << c.message;
        if (object_attr_getobj(box, S("textfield"))) {
            EXPECT_EQ(text(box), c.text) << c.message;
        }
        EXPECT_EQ(editedBox(), nullptr) << c.message;
        EXPECT_EQ(selected(), 1) << c.message;
        undo_last(patcher);
        ASSERT_TRUE(boxes().empty()) << c.message;
    }
}

TEST_F(InsertobjTest, AMessageWithoutClassOrPlaceIsRefusedWithAnError) {
    const char *const refused[] = {
        "",                   // nothing
        "0 30 40",            // no class
        "1 5 30 40",          // a number for a class
        "2 newobj 30 40",     // the count does not match
        "1 newobj 30",        // no y
        "1 newobj thirty 40", // a place that is no number
        "newobj 30 40",       // no count
    };
    for (const char *message : refused) {
        ConsoleCapture console;
        insert(message);
        EXPECT_TRUE(boxes().empty()) << message;
        EXPECT_EQ(console.texts(),
                  std::vector<std::string>{
                      "insertobj: expects a count, a class name, its arguments and a place"})
            << message;
    }
}

TEST_F(InsertobjTest, ALockedViewPlacesNothing) {
    set_locked(view, true);
    insert("1 newobj 120 80");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(top_undo_name(patcher), "(none)");
}

} // namespace
