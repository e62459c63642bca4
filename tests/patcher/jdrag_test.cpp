// drag description tests: the description text and what it is trusted to name, item names and
// roles, the choice among drop actions, the actions a patcher offers, and the box a drop makes
// at its point as one undoable step, told to the item's object.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "patcher/jdrag.h"
#include "runtime/host/nativecall.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// "droptestitem": a dragged thing with a name, a role and a log of what it was told.
struct DropItem {
    // The header has to be the first member: keep() reinterprets the record's address as a
    // t_object pointer, and object_alloc's result is cast straight to the struct, so both views
    // must share offset 0.
    t_object ob;
    t_symbol *name;
    t_symbol *dragrole;
    // class_new is told a byte size and nothing about C++, so no constructor would run for a
    // vector held by value. The log is therefore a pointer that item_new fills with new and
    // item_free deletes.
    std::vector<std::string> *heard;
    t_atom_long keepselected; // answer to "selectdropped"
};

// "droptestview": what a drop asks of a view: its patcher, its lock and "dragactive".
struct DropView {
    t_object ob;
    // A borrowed pointer, published as the "patcher" attribute. The fixture owns both objects and
    // frees the view first, so the pointer stays valid as long as the view lives.
    t_object *patcher;
    // PatcherDropTest::SetUp leaves this unset and its tests expect an unlocked view, so they
    // count on object_alloc giving zeroed memory. The locked tests write 1 here directly.
    char locked;
    std::vector<std::string> *heard;
};

// "droptesttarget": takes any of three actions and logs which with its word.
struct DropTarget {
    t_object ob;
    // Whoever allocates a target must set this before anything is dropped on it, because
    // target_action pushes into it without a check. target_free deletes it.
    std::vector<std::string> *heard;
};

// Null until registerclasses has run, and doubles as its run-once mark; item_new, the fixture and
// the tests allocate from these three pointers.
t_class *g_item = nullptr;
t_class *g_view = nullptr;
t_class *g_target = nullptr;

// The name goes back through the out pointer; the return value carries nothing. It is the name
// that item strings and action labels are built from.
void *item_getname(DropItem *x, t_symbol **out) {
    *out = x->name;
    return nullptr;
}

// Logs the class of the new box rather than its address, so a test can compare plain text:
// dropping "metro 100" is expected to leave "dragobjectcreated newobj".
void *item_created(DropItem *x, t_object *box) {
    x->heard->push_back(std::string("dragobjectcreated ") + object_classname(box)->s_name);
    return nullptr;
}

// The answer is written through the flag pointer, which lets the test decide it per item; item_new
// sets it to 1 and no test here changes it.
void *item_selectdropped(DropItem *x, t_atom_long *flag) {
    *flag = x->keepselected;
    return nullptr;
}

void *item_free(DropItem *x) {
    delete x->heard;
    return nullptr;
}

// Each call adds a line with its argument, so the log shows both the values and their order; a
// full drag over a patcher is expected to read "dragactive 1", then "dragactive 0".
void *view_dragactive(DropView *x, t_atom_long on) {
    x->heard->push_back("dragactive " + std::to_string(on));
    return nullptr;
}

void *view_free(DropView *x) {
    delete x->heard;
    return nullptr;
}

// N is fixed at compile time, which gives three separate functions from one body. Each is
// registered under its own selector, so the logged number proves which selector the drop sent.
template <int N>
void *target_action(DropTarget *x, t_jdrag *, t_atom_long index, t_object *, t_symbol *word) {
    // A line reads action number, item index, word: the second action with word "w2" on the first
    // item gives "action2 0 w2". A null word is logged as "-" instead of being dereferenced.
    x->heard->push_back("action" + std::to_string(N) + " " + std::to_string(index) + " " +
                        (word ? word->s_name : "-"));
    return nullptr;
}

// What a box of files would accept: text files read with "read", sound files with "open".
void *target_acceptsdrag_unlocked(DropTarget *x, t_jdrag *drag, t_object *) {
    // Flags 0 demands the role of every item. The two tests are separate ifs, not a chain, so each
    // role is asked about on its own, and the files query test expects the answers in this order.
    if (jdrag_matchdragrole(drag, gensym("textfile"), 0))
        jdrag_object_add(drag, &x->ob, gensym("read"));
    if (jdrag_matchdragrole(drag, gensym("audiofile"), 0))
        jdrag_object_add(drag, &x->ob, gensym("open"));
    return nullptr;
}

void *target_free(DropTarget *x) {
    delete x->heard;
    return nullptr;
}

// The method and attribute names registered here are the selectors the drag code and the tests
// send, so renaming one breaks the matching expectation without a compile error.
void registerclasses() {
    // SetUp calls this before each test, but the classes live for the whole process. g_item is the
    // first pointer assigned below, so a set g_item means the registration has been done.
    if (g_item) return;
    g_item = class_new("droptestitem", nullptr, as_method(item_free), sizeof(DropItem), nullptr, 0);
    class_addmethod(g_item, as_method(item_getname), "getname", ATOM_CCALL, 0);
    class_addmethod(g_item, as_method(item_created), "dragobjectcreated", ATOM_CCALL, 0);
    class_addmethod(g_item, as_method(item_selectdropped), "selectdropped", ATOM_CCALL, 0);
    // The role is exposed as an attribute while the name is a method. The attribute reads the
    // field by its byte offset, so its declared type must agree with the field's C++ type.
    class_addattr(g_item, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                          offsetof(DropItem, dragrole)));
    class_register(gensym("nobox"), g_item);
    g_view = class_new("droptestview", nullptr, as_method(view_free), sizeof(DropView), nullptr, 0);
    class_addmethod(g_view, as_method(view_dragactive), "dragactive", ATOM_CCALL, 0);
    class_addattr(g_view, attr_offset_new("patcher", gensym("object"), 0, nullptr, nullptr,
                                          offsetof(DropView, patcher)));
    // "char" matches the one-byte field. A wider type here would read and write past it into the
    // padding and the pointer that follow.
    class_addattr(g_view, attr_offset_new("locked", gensym("char"), 0, nullptr, nullptr,
                                          offsetof(DropView, locked)));
    class_register(gensym("nobox"), g_view);
    g_target = class_new("droptesttarget", nullptr, as_method(target_free), sizeof(DropTarget),
                         nullptr, 0);
    // The selectors follow the pattern "act" plus a number from 1, because the drop test builds
    // them as text from its loop counter.
    class_addmethod(g_target, as_method(target_action<1>), "act1", ATOM_CCALL, 0);
    class_addmethod(g_target, as_method(target_action<2>), "act2", ATOM_CCALL, 0);
    class_addmethod(g_target, as_method(target_action<3>), "act3", ATOM_CCALL, 0);
    class_addmethod(g_target, as_method(target_acceptsdrag_unlocked), "acceptsdrag_unlocked",
                    ATOM_CCALL, 0);
    class_register(gensym("nobox"), g_target);
}

// A null role leaves dragrole null, which makes an item that carries no role at all;
// RolesMatchSomeOrEveryItem needs one. The caller owns the result and normally passes it to
// keep().
DropItem *item_new(const char *name, const char *role) {
    auto *x = static_cast<DropItem *>(object_alloc(g_item));
    x->name = gensym(name);
    x->dragrole = role ? gensym(role) : nullptr;
    x->heard = new std::vector<std::string>();
    x->keepselected = 1;
    return x;
}

// The modifier keys and the menu choice a drop reads, set by each test.
t_atom_long g_modifiers = 0;
// -1 stands for a menu closed without a choice: with three actions offered and -1 returned, no
// action is expected to run. Other values are zero-based, so 2 runs the third action.
t_atom_long g_choice = -1;
std::vector<std::string> g_menu;

t_atom_long test_modifiers() {
    return g_modifiers;
}

// Stores the labels it was shown and answers at once with g_choice, so no real menu opens. An
// empty g_menu after a drop proves that the drop did not ask.
t_atom_long test_choose(const std::vector<std::string> &labels, t_atom_long, t_atom_long) {
    g_menu = labels;
    return g_choice;
}

class JdragTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerclasses();
        jdrag_initclass();
        // The hooks are process-wide, so the previous ones are copied before being replaced, and
        // TearDown puts them back for tests outside this fixture.
        saved = jdrag_hooks();
        jdrag_hooks() = {test_modifiers, test_choose};
        g_modifiers = 0;
        g_choice = -1;
        g_menu.clear();
    }
    // Frees from the front of the list, which keep() has arranged to be newest first.
    void TearDown() override {
        jdrag_hooks() = saved;
        for (t_object *o : owned)
            object_free(o);
    }
    template <typename T> T *keep(T *x) {
        // Inserting at the front makes the freeing order the reverse of the making order.
        // keep(item) followed by keep(drag) gives {drag, item}, so the drag goes before the items
        // it was given.
        owned.insert(owned.begin(), reinterpret_cast<t_object *>(x));
        return x;
    }
    // The items are added in list order, which fixes their indices: in {plain, spaced}, spaced is
    // item 1. The drag is kept here; the items must be kept by the caller.
    t_jdrag *drag_of(std::initializer_list<DropItem *> items) {
        t_jdrag *d = keep(jdrag_new());
        for (DropItem *i : items)
            jdrag_additem(d, &i->ob);
        return d;
    }

    JdragHooks saved{};
    std::vector<t_object *> owned;
};

TEST_F(JdragTest, TheDescriptionNamesTheDragUntilItIsFreed) {
    t_jdrag *d = jdrag_new();
    ASSERT_TRUE(d);
    // Copied into a string because the text is compared again after the drag it came from has been
    // freed.
    std::string text = jdrag_tostring(d);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
    EXPECT_EQ(jdrag_fromstring(text.c_str()), d);
    object_free(d);
    EXPECT_EQ(jdrag_fromstring(text.c_str()), nullptr); // stale: never followed
    // Drags made after it, at its address or elsewhere, are never named by its description.
    std::vector<t_jdrag *> later;
    // The eight drags stay alive together through the loop, so each has a different address and
    // one may well land on the freed drag's; the old text must name none of them.
    for (int i = 0; i < 8; ++i) {
        later.push_back(jdrag_new());
        EXPECT_EQ(jdrag_fromstring(text.c_str()), nullptr);
        EXPECT_NE(jdrag_tostring(later.back()), text);
    }
    for (t_jdrag *x : later)
        object_free(x);
    EXPECT_STREQ(jdrag_tostring(later.front()), ""); // a freed drag has no description
}

TEST_F(JdragTest, TextsNamingNoLiveDragAreRefused) {
    t_jpatcher *p = new_patcher();
    char patcher[32];
    // Writes a live patcher's address as hexadecimal digits. The text has the right form and
    // points at a real object, yet must be refused because that object is not a drag.
    std::snprintf(patcher, sizeof patcher, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<t_ptr_uint>(p)));
    // The rows cover empty text, zero, digits that are not hexadecimal, a prefix, a sign, a
    // leading blank, plausible addresses and a number wider than 64 bits. Each must give null
    // without the address being followed.
    const char *hostile[] = {
        "",
        "0",
        "00000000",
        "zz",
        "12g4",
        "0x1000",
        "-1000",
        " 1000",
        "deadbeef",
        "ffffffffffffffff",
        "1ffffffffffffffff0",
        "7fff0000",
        patcher,
    };
    for (const char *text : hostile)
        EXPECT_EQ(jdrag_fromstring(text), nullptr) << text;
    EXPECT_EQ(jdrag_fromstring(nullptr), nullptr);
    object_free(p);
}

TEST_F(JdragTest, ItemStringsAreTheNamesQuotedOnlyWhenTheyHoldWhiteSpace) {
    DropItem *plain = keep(item_new("metro", "object"));
    DropItem *spaced = keep(item_new("my patch.vekpat", "patcher"));
    t_jdrag *d = drag_of({plain, spaced});
    // An index outside the items, 2 or -1 here, gives an empty string and not null. Escaping puts
    // a backslash before the quotes, so it changes nothing for "metro", which gets no quotes in
    // the first place.
    struct Case {
        t_atom_long index;
        bool quote, escape;
        const char *text;
    } cases[] = {
        {0, true, true, "metro"},
        {1, false, false, "my patch.vekpat"},
        {1, true, false, "\"my patch.vekpat\""},
        {1, true, true, "\\\"my patch.vekpat\\\""},
        {2, true, false, ""},
        {-1, false, false, ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(jdrag_getitemstring(d, c.index, c.quote, c.escape), c.text) << c.index;
    EXPECT_EQ(jdrag_getobject(d, 1), &spaced->ob);
    EXPECT_EQ(jdrag_getobject(d, 2), nullptr);
}

TEST_F(JdragTest, RolesMatchSomeOrEveryItem) {
    DropItem *object = keep(item_new("metro", "object"));
    DropItem *patcher = keep(item_new("a.vekpat", "patcher"));
    DropItem *none = keep(item_new("thing", nullptr));
    // Flags 1 asks whether some item has the role, 0 whether every item has it. For {none, object}
    // the second item satisfies 1 and the first fails 0. An empty drag matches in neither mode.
    struct Case {
        t_jdrag *drag;
        t_atom_long flags;
        t_atom_long match;
    } cases[] = {
        {drag_of({object, patcher}), 1, 1},
        {drag_of({object, patcher}), 0, 0},
        {drag_of({object, object}), 0, 1},
        {drag_of({none, object}), 1, 1},
        {drag_of({none, object}), 0, 0},
        {drag_of({}), 1, 0},
        {drag_of({}), 0, 0},
    };
    int i = 0;
    for (const Case &c : cases)
        EXPECT_EQ(jdrag_matchdragrole(c.drag, gensym("object"), c.flags), c.match) << i++;
    t_jdrag *d = drag_of({object});
    // The same question asked by message. object_method passes arguments untyped, so the flag is
    // written as a full-width t_atom_long, and the answer returns in a pointer that is cast back
    // to a number.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(
                  object_method(d, gensym("matchdragrole"), gensym("object"), t_atom_long{0})),
              1);
}

TEST_F(JdragTest, TheDropRunsTheFirstActionTheSecondWithAltOrAskesAmongMore) {
    DropItem *item = keep(item_new("metro", "object"));
    auto *target = keep(static_cast<DropTarget *>(object_alloc(g_target)));
    target->heard = new std::vector<std::string>();
    // With one action the modifiers do not matter; with two, modifiers 8 picks the second; with
    // three the menu decides and the modifiers are ignored, as the row with 8 and choice 0 running
    // action1 shows.
    struct Case {
        int actions;
        t_atom_long modifiers;
        t_atom_long choice;
        std::vector<std::string> heard;
        std::vector<std::string> menu;
    } cases[] = {
        {1, 8, -1, {"action1 0 w1"}, {}},
        {2, 0, -1, {"action1 0 w1"}, {}},
        {2, 8, -1, {"action2 0 w2"}, {}},
        {3, 0, 2, {"action3 0 w3"}, {"one metro", "two metro", "three metro"}},
        {3, 8, 0, {"action1 0 w1"}, {"one metro", "two metro", "three metro"}},
        {3, 0, -1, {}, {"one metro", "two metro", "three metro"}},
    };
    // "%s" is replaced by the item's name before the menu sees the label, so "one %s" turns up in
    // g_menu as "one metro".
    const char *labels[] = {"one %s", "two %s", "three %s"};
    for (const Case &c : cases) {
        // A new drag for each row, because added actions pile up on a drag; the target is shared
        // instead, so its log is cleared before each drop.
        t_jdrag *d = drag_of({item});
        for (int a = 0; a < c.actions; ++a) {
            std::string n = std::to_string(a + 1);
            // The null target leaves the receiver open, and the action then goes to the object
            // handed to jdrag_dodrop, as the target's log shows.
            jdrag_add(d, nullptr, gensym(("act" + n).c_str()), labels[a],
                      gensym(("w" + n).c_str()));
        }
        target->heard->clear();
        g_menu.clear();
        g_modifiers = c.modifiers;
        g_choice = c.choice;
        jdrag_dodrop(d, &target->ob, nullptr, 10.7, 20.2);
        EXPECT_EQ(*target->heard, c.heard) << c.actions << " " << c.modifiers;
        EXPECT_EQ(g_menu, c.menu) << c.actions;
        t_atom_long x = 0, y = 0;
        jdrag_getlocation(d, &x, &y);
        // The drop point was 10.7, 20.2 and is kept as whole numbers with the fraction cut off;
        // rounding would have given 11.
        EXPECT_EQ(x, 10);
        EXPECT_EQ(y, 20);
    }
}

TEST_F(JdragTest, ReadingIntoAnObjectOrABoxIsOfferedWithTheItemsPath) {
    t_jdrag *d = drag_of({keep(item_new("/a/b.txt", "textfile"))});
    auto *target = keep(static_cast<DropTarget *>(object_alloc(g_target)));
    target->heard = new std::vector<std::string>();
    jdrag_object_add(d, &target->ob, gensym("read"));
    ASSERT_EQ(d->actions->size(), 1u); // no box: nothing to connect
    EXPECT_EQ((*d->actions)[0].label, "Read /a/b.txt into this object");
    // The action sends this message to the target with "read" as its argument, so the one handler
    // can serve whichever word the object takes.
    EXPECT_EQ((*d->actions)[0].message, gensym("drag_newobj_message"));
    EXPECT_EQ((*d->actions)[0].argument, gensym("read"));
    t_jpatcher *p = new_patcher();
    t_jbox *box = new_box(p, R"({"vekclass": "newobj", "text": "t"})");
    // Adding appends to the offers already there, so the list is emptied before each new question;
    // otherwise the size checked below would count the earlier offer too.
    jdrag_clearactions(d);
    jdrag_box_add(d, box, gensym("read"));
    EXPECT_EQ(d->actions->size(), 1u); // a locked patcher: no message box to connect
    object_attr_setlong(&p->p_ob, gensym("locked"), 0);
    jdrag_clearactions(d);
    jdrag_box_add(d, box, gensym("read"));
    std::vector<std::string> labels;
    // Joins message and label so that a single comparison checks both, together with the order in
    // which the offers stand.
    for (const t_dropaction &a : *d->actions)
        labels.push_back(std::string(a.message->s_name) + ": " + a.label);
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "drag_jbox_message: Read /a/b.txt into this object (using message read)",
                          "drag_jbox_connect: Connect a message box containing read /a/b.txt to "
                          "this object"}));
    object_free(p);
}

TEST_F(JdragTest, AFilesQueryCollectsTheRolesAnObjectTakesWithTheirMessages) {
    auto *target = keep(static_cast<DropTarget *>(object_alloc(g_target)));
    target->heard = new std::vector<std::string>();
    // The query works from the target's "acceptsdrag_unlocked" method: the roles that method tests
    // for come back paired with the words it offers. An item has no such method and gives an empty
    // list.
    std::vector<t_droprole> roles = jdrag_filesquery(&target->ob);
    ASSERT_EQ(roles.size(), 2u);
    EXPECT_EQ(roles[0].role, gensym("textfile"));
    EXPECT_EQ(roles[0].message, gensym("read"));
    EXPECT_EQ(roles[1].role, gensym("audiofile"));
    EXPECT_EQ(roles[1].message, gensym("open"));
    DropItem *none = keep(item_new("x", "object"));
    EXPECT_TRUE(jdrag_filesquery(&none->ob).empty());
}

TEST_F(JdragTest, ColourDragsAreKeptByColour) {
    std::string red = jdrag_colordragstring(1, 0, 0, 1);
    EXPECT_EQ(jdrag_colordragstring(1, 0, 0, 1), red);
    EXPECT_NE(jdrag_colordragstring(0, 0, 1, 1), red);
    // The test does not free this drag. Asking for the same colour again gives the same text, so
    // the drag belongs to the colour code and lives on after the call that made it.
    t_jdrag *d = jdrag_fromstring(red.c_str());
    ASSERT_TRUE(d);
    EXPECT_EQ(jdrag_matchdragrole(d, gensym("color"), 0), 1);
}

// A patcher, a view of it and its controller, for the drop tests.
class PatcherDropTest : public JdragTest {
  protected:
    void SetUp() override {
        // The base SetUp comes first because it registers the view class that object_alloc needs
        // below.
        JdragTest::SetUp();
        patcher_test_initclasses();
        patcher = new_patcher();
        view = static_cast<DropView *>(object_alloc(g_view));
        view->patcher = &patcher->p_ob;
        view->heard = new std::vector<std::string>();
    }
    void TearDown() override {
        // The view goes before the patcher it points to, and both go before the base frees the
        // drags and items, so nothing here outlives what it refers to by way of this fixture.
        object_free(view);
        object_free(patcher);
        JdragTest::TearDown();
    }
    // Clears the old offers and asks the patcher again, so labels() afterwards shows the answer to
    // this question alone. The result is a number carried in a pointer.
    t_ptr_int accepts(t_jdrag *d) {
        jdrag_clearactions(d);
        return reinterpret_cast<t_ptr_int>(
            object_method(patcher, gensym("acceptsdrag"), d, &view->ob));
    }
    std::vector<std::string> labels(t_jdrag *d) {
        std::vector<std::string> out;
        for (const t_dropaction &a : *d->actions)
            out.push_back(a.label);
        return out;
    }
    std::vector<t_jbox *> boxes() {
        std::vector<t_jbox *> out;
        for (t_object *b = jpatcher_get_firstobject(&patcher->p_ob); b; b = jbox_get_nextobject(b))
            out.push_back(reinterpret_cast<t_jbox *>(b));
        return out;
    }
    // Reads the text a box shows through its text field. A box without a field, or a field without
    // text, gives an empty string, so a comparison fails in the ordinary way instead of crashing.
    std::string text_of(t_jbox *b) {
        t_object *field = jbox_get_textfield(&b->b_ob);
        auto *text =
            field ? static_cast<const char *>(object_method(field, gensym("getptr"))) : nullptr;
        return text ? text : "";
    }
    // accepts() has to be called first, since the drop carries out an offer already stored in the
    // drag. The coordinates are t_atom_long, the width an untyped call needs.
    void drop(t_jdrag *d, t_atom_long x, t_atom_long y) {
        object_method(patcher, gensym("dragdrop"), d, &view->ob, nullptr, x, y);
    }

    t_jpatcher *patcher = nullptr;
    DropView *view = nullptr;
};

TEST_F(PatcherDropTest, AnUnlockedPatcherOffersActionsByRole) {
    struct Case {
        const char *name;
        const char *role;
        std::vector<std::string> labels;
    } cases[] = {
        {"metro", "object", {"Create a new instance of metro"}},
        {"a b.vekpat",
         "patcher",
         {"Create an instance of a b.vekpat as an abstraction",
          "Create a subpatcher with the contents of a b.vekpat",
          "Insert the contents of a b.vekpat into the patcher",
          "Create a bpatcher with the contents of a b.vekpat", "Open a b.vekpat in a new window"}},
        {"a.wav",
         "audiofile",
         {"Create an sfplay~ object with a.wav", "Create a buffer~ object with a.wav",
          "Create a message box with 'open a.wav'"}},
        {"s", "prototype", {"Create a new instance of the s prototype"}},
        {"k.vekpat",
         "clipping",
         {"Insert the contents of k.vekpat into the patcher",
          "Create a bpatcher with the contents of k.vekpat"}},
        {"c", "color", {"Set the background color", "Set the editing background color"}},
        {"x.txt",
         "textfile",
         {"Create a text object that loads x.txt", "Create a message box with 'read x.txt'"}},
        {"bang", "message", {"Create a message box with this message name"}},
        {"y.txt", "file", {"Create a message box with 'read y.txt'"}},
    };
    // Each label must match in wording and position: the order is part of the behaviour, because a
    // drop picks an action by its place in the list.
    for (const Case &c : cases) {
        t_jdrag *d = drag_of({keep(item_new(c.name, c.role))});
        EXPECT_EQ(accepts(d), 1) << c.name;
        EXPECT_EQ(labels(d), c.labels) << c.name;
    }
    t_jdrag *unknown = drag_of({keep(item_new("q", "nosuchrole"))});
    EXPECT_EQ(accepts(unknown), 0);
    EXPECT_TRUE(labels(unknown).empty());
    t_jdrag *mixed = drag_of({keep(item_new("metro", "object")), keep(item_new("p", "patcher"))});
    EXPECT_EQ(accepts(mixed), 0); // every item must carry the role
}

TEST_F(PatcherDropTest, ALockedViewRefusesAllButModules) {
    // The lock is set on the view and not on the patcher, so the refusal has to come from the view
    // passed along with the question.
    view->locked = 1;
    for (const char *role : {"object", "patcher"}) {
        t_jdrag *d = drag_of({keep(item_new("m.vekpat", role))});
        EXPECT_EQ(accepts(d), 0) << role;
        EXPECT_TRUE(labels(d).empty()) << role;
    }
    t_jdrag *module = drag_of({keep(item_new("m.vekpat", "module"))});
    EXPECT_EQ(accepts(module), 1);
    EXPECT_EQ(labels(module),
              std::vector<std::string>{"Insert the contents of m.vekpat in module mode"});
    t_jdrag *patchermodule = drag_of({keep(item_new("m.vekpat", "patchermodule"))});
    EXPECT_EQ(accepts(patchermodule), 1);
    EXPECT_EQ(labels(patchermodule),
              std::vector<std::string>{"Create a bpatcher with m.vekpat in module mode"});
}

TEST_F(PatcherDropTest, DroppingAnObjectMakesItsBoxAtThePointInOneUndoableStep) {
    DropItem *item = keep(item_new("metro 100", "object"));
    t_jdrag *d = drag_of({item});
    ASSERT_EQ(accepts(d), 1);
    // Entering is what sends "dragactive 1" to the view, and the drop sends the closing 0; without
    // this call the log compared below would lack its first line.
    object_method(patcher, gensym("dragenter"), d, &view->ob, nullptr, t_atom_long{0},
                  t_atom_long{0});
    drop(d, 140, 75);
    std::vector<t_jbox *> made = boxes();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(object_classname(made[0]), gensym("newobj"));
    EXPECT_EQ(text_of(made[0]), "metro 100");
    t_rect r{};
    // Four doubles are written starting at r.x, which relies on t_rect holding x, y, width and
    // height side by side as doubles.
    object_attr_getdouble_array(&made[0]->b_ob, gensym("patching_rect"), 4, &r.x);
    EXPECT_EQ(r.x, 140);
    EXPECT_EQ(r.y, 75);
    EXPECT_EQ(*item->heard, std::vector<std::string>{"dragobjectcreated newobj"});
    EXPECT_EQ(*view->heard, (std::vector<std::string>{"dragactive 1", "dragactive 0"}));
    // One undo has to remove the box entirely and one redo has to bring it back; a drop recorded
    // as several steps would leave something behind here.
    object_method(jpatcher_get_controller(&patcher->p_ob), gensym("undo"));
    EXPECT_TRUE(boxes().empty());
    object_method(jpatcher_get_controller(&patcher->p_ob), gensym("redo"));
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(PatcherDropTest, ABoxLocationPlacesTheBoxFortyAboveIt) {
    t_jbox *anchor = new_box(patcher, R"({"vekclass": "newobj", "text": "t",
                                          "patching_rect": [200, 300, 40, 22]})");
    ASSERT_TRUE(anchor);
    t_jdrag *d = drag_of({keep(item_new("metro", "object"))});
    ASSERT_EQ(accepts(d), 1);
    jdrag_setboxlocation(d, anchor);
    drop(d, 10, 10);
    ASSERT_EQ(boxes().size(), 2u);
    t_rect r{};
    // The anchor was made first and is index 0, so index 1 is the dropped box. It takes the
    // anchor's x of 200 and y 300 - 40 = 260, and the drop point 10, 10 is ignored.
    object_attr_getdouble_array(&boxes()[1]->b_ob, gensym("patching_rect"), 4, &r.x);
    EXPECT_EQ(r.x, 200);
    EXPECT_EQ(r.y, 260);
}

TEST_F(PatcherDropTest, ADropWhoseTargetOfferedNothingMakesNothing) {
    view->locked = 1;
    t_jdrag *d = drag_of({keep(item_new("metro", "object"))});
    EXPECT_EQ(accepts(d), 0);
    // The drag holds no actions after the refusal, so even a drop sent by message finds nothing to
    // run.
    drop(d, 10, 10);
    EXPECT_TRUE(boxes().empty());
}

} // namespace
