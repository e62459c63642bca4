// box operation tests: z-order moves and their waiting while the box list is walked, the
// messages that reach the object inside a box, dynamic inlets, the box's own notifications and
// the requests a box makes of its patcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "patcher/jboxes_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/time/sched_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// Equal texts give the same symbol pointer, which lets the tests compare class names and look up
// selectors by address.
t_symbol *S(const char *s) {
    return gensym(s);
}

// "jbotest_obj": keeps the last int, the count of a "set" message's atoms, the data "pupdate"
// received, and answers "subpatcher" 0 with the object it is given.
struct Inner {
    // Has to stay first, because inner_of turns the t_object pointer of a box into an Inner.
    t_object ob;
    t_atom_long got;
    t_atom_long setcount;
    void *pupdated;
    // Borrowed, not owned: the class has no free method, and the object set here goes away with
    // its patcher.
    t_object *sub;
};

t_class *g_inner = nullptr;

// Gives the object one outlet, which is the count the dynamic inlet test starts from. When the
// allocation fails the null pointer is passed on and no outlet is added.
void *inner_new(t_symbol *, t_atom_long, t_atom *) {
    auto *x = static_cast<Inner *>(object_alloc(g_inner));
    if (x) outlet_append(&x->ob, nullptr, nullptr);
    return x;
}

void *inner_int(Inner *x, t_atom_long n) {
    x->got = n;
    return nullptr;
}

// Counts the atoms after the selector, so the message set 7 9 leaves 2.
void *inner_set(Inner *x, t_symbol *, t_ptr_int argc, t_atom *) {
    x->setcount = static_cast<t_atom_long>(argc);
    return nullptr;
}

// Keeps the pointer itself, so a test can tell that its own data arrived by comparing addresses.
void *inner_pupdate(Inner *x, void *data) {
    x->pupdated = data;
    return nullptr;
}

t_object *inner_subpatcher(Inner *x, t_atom_long index, void *) {
    return index == 0 ? x->sub : nullptr;
}

void init_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        patcher_test_initclasses();
        g_inner = class_new("jbotest_obj", as_method(inner_new), nullptr, sizeof(Inner), nullptr,
                            ATOM_LISTARGS, 0);
        // The argument types decide how a method is called: ATOM_LONG hands over one integer,
        // ATOM_LISTARGS the count and the atoms, and ATOM_CCALL raw C arguments, which a typed
        // message cannot supply.
        class_addmethod(g_inner, as_method(inner_int), "int", ATOM_LONG, 0);
        class_addmethod(g_inner, as_method(inner_set), "set", ATOM_LISTARGS, 0);
        class_addmethod(g_inner, as_method(inner_pupdate), "pupdate", ATOM_CCALL, 0);
        class_addmethod(g_inner, as_method(inner_subpatcher), "subpatcher", ATOM_CCALL, 0);
        class_register(gensym("box"), g_inner);
    });
}

// The extra text is put in just before the closing brace, so it has to begin with a comma, as in ,
// "varname": "held".
t_jbox *holder(t_jpatcher *x, const std::string &more = "") {
    return new_box(x, R"({"vekclass": "newobj", "text": "jbotest_obj",
                          "patching_rect": [100, 50, 60, 22])" +
                          more + "}");
}

// Valid for boxes made by holder alone. In a ptest_color box b_firstin is the box itself, and the
// cast would read the wrong type.
Inner *inner_of(t_jbox *b) {
    return reinterpret_cast<Inner *>(b->b_firstin);
}

// Sends the selector through the message system and not by a direct call. The result comes back as
// a pointer and goes through a signed integer of pointer size, so that an answer of -1 keeps its
// sign. Selectors that take no other box are simply given null.
t_atom_long call(t_jbox *b, const char *selector, t_jbox *other = nullptr) {
    return static_cast<t_atom_long>(
        reinterpret_cast<t_ptr_int>(object_method(b, gensym(selector), other)));
}

// Four boxes from back to front: "bg" in the background, then "f1", "f2", "f3".
struct Stack {
    // The boxes are created as f1, f2, bg, f3, each asking for the front. The one marked as
    // background is made third and still ends up at the back, since background boxes form a
    // section of their own behind the rest.
    Stack() : x(new_patcher()) {
        for (const char *id : {"f1", "f2", "bg", "f3"}) {
            std::string bg = std::string(id) == "bg" ? R"(, "background": 1)" : "";
            new_box(x, R"({"vekclass": "ptest_color", "orderfront": 1, "id": ")" + std::string(id) +
                           "\"" + bg + "}");
        }
    }
    // The boxes belong to the patcher, so freeing it releases them too.
    ~Stack() { object_free(x); }
    t_jbox *box(const char *id) const { return jpatcher_boxbyid(x, gensym(id)); }
    std::string order() const {
        std::string s;
        // Walks the list from back to front, so the last name is the box drawn on top.
        for (t_jbox *b : jpatcher_boxes(x))
            s += (s.empty() ? "" : " ") + std::string(b->b_id->s_name);
        return s;
    }
    t_jpatcher *x;
};

// Compares whole lines; a log line that merely contains the text does not count.
bool logged(RecordingView *v, const std::string &line) {
    return std::find(v->log->begin(), v->log->end(), line) != v->log->end();
}

} // namespace

TEST(JboxOrder, MovesKeepBackgroundBoxesBehindAndAnswerMinusOneWhenTheyCannotMove) {
    init_classes();
    struct Case {
        const char *selector;
        const char *box;
        const char *other;
        t_atom_long answer;
        const char *order;
    };
    // Moves stay within a section: sending f3 to the back puts it before f1 but still after bg. A
    // move that changes nothing can answer 0 or -1 depending on the selector: bringforward on f3
    // gives 0 where orderincrement gives -1. With no other box, orderafter puts f2 at the start of
    // its section and orderbefore puts f1 at the front.
    const Case cases[] = {
        {"bringtofront", "bg", nullptr, 0, "bg f1 f2 f3"},
        {"bringtofront", "f1", nullptr, 0, "bg f2 f3 f1"},
        {"sendtoback", "f3", nullptr, 0, "bg f3 f1 f2"},
        {"sendtoback", "bg", nullptr, 0, "bg f1 f2 f3"},
        {"bringforward", "f1", nullptr, 0, "bg f2 f1 f3"},
        {"bringforward", "f3", nullptr, 0, "bg f1 f2 f3"},
        {"bringforward", "bg", nullptr, 0, "bg f1 f2 f3"},
        {"sendbackward", "f2", nullptr, 0, "bg f2 f1 f3"},
        {"sendbackward", "f1", nullptr, 0, "bg f1 f2 f3"},
        {"sendbackward", "bg", nullptr, -1, "bg f1 f2 f3"},
        {"orderafter", "f1", "f3", 0, "bg f2 f3 f1"},
        {"orderafter", "f2", nullptr, 0, "bg f2 f1 f3"},
        {"orderbefore", "f3", "f1", 0, "bg f3 f1 f2"},
        {"orderbefore", "f1", nullptr, 0, "bg f2 f3 f1"},
        {"orderincrement", "f1", nullptr, 0, "bg f2 f1 f3"},
        {"orderincrement", "f3", nullptr, -1, "bg f1 f2 f3"},
        {"orderdecrement", "f2", nullptr, 0, "bg f2 f1 f3"},
        {"orderdecrement", "bg", nullptr, -1, "bg f1 f2 f3"},
    };
    for (const Case &c : cases) {
        // A new stack for each case, so that no case starts from the order the last one left.
        Stack s;
        ASSERT_EQ(s.order(), "bg f1 f2 f3");
        t_jbox *other = c.other ? s.box(c.other) : nullptr;
        EXPECT_EQ(call(s.box(c.box), c.selector, other), c.answer) << c.selector << " " << c.box;
        EXPECT_EQ(s.order(), c.order) << c.selector << " " << c.box;
    }
}

TEST(JboxOrder, CanMoveAnswersFromTheBoxsSection) {
    init_classes();
    Stack s;
    struct Case {
        const char *box;
        t_atom_long forward, backward;
    };
    // The background box is alone in its section and cannot move either way, although three boxes
    // lie in front of it. f1 is the backmost of its own section, so it can go forward but not
    // behind bg.
    for (const Case &c : {Case{"bg", 0, 0}, Case{"f1", 1, 0}, Case{"f2", 1, 1}, Case{"f3", 0, 1}}) {
        EXPECT_EQ(call(s.box(c.box), "canmoveforward"), c.forward) << c.box;
        EXPECT_EQ(call(s.box(c.box), "canmovebackward"), c.backward) << c.box;
    }
}

TEST(JboxOrder, ABoxOfAnotherPatcherIsRefusedAndTheViewsHearEveryMove) {
    init_classes();
    // Two patchers with the same ids in them: the f2 of the second is refused for the box it is,
    // even though the first patcher has an f2 too.
    Stack s, t;
    RecordingView *v = view_new(s.x);
    EXPECT_EQ(call(s.box("f1"), "orderafter", t.box("f2")), -1);
    EXPECT_EQ(call(s.box("f1"), "orderbefore", t.box("f2")), -1);
    EXPECT_EQ(s.order(), "bg f1 f2 f3");
    // A refused move must not be announced, so this is checked before the one move that succeeds.
    EXPECT_FALSE(logged(v, "boxnotify zorder"));
    call(s.box("f1"), "bringtofront");
    EXPECT_TRUE(logged(v, "boxnotify zorder"));
    // Done by hand before the end of the test, because the destructor of the stack frees the
    // patcher the view was made for.
    view_free(v, s.x);
}

// While the box list is being walked a move waits for the main queue, and a move whose other
// box is freed in the meantime does nothing.
TEST(JboxOrder, AMoveDuringAWalkWaitsForTheQueue) {
    init_classes();
    Stack s;
    t_linklist *boxes = s.x->p_boxes;
    // Setting the flag by hand stands in for a real walk through the list, during which changing
    // the order would disturb the walker.
    boxes->l_flags |= OBJ_FLAG_ITERATING;
    // The answer is 0 although nothing has moved yet: a waiting move counts as accepted.
    EXPECT_EQ(call(s.box("f1"), "bringtofront"), 0);
    EXPECT_EQ(call(s.box("f2"), "orderafter", s.box("f3")), 0);
    EXPECT_EQ(s.order(), "bg f1 f2 f3");
    // The flag has to be cleared before the queue runs, so that the waiting moves find the list
    // free.
    boxes->l_flags &= ~OBJ_FLAG_ITERATING;
    t_jbox *f3 = s.box("f3");
    // The second waiting move names this box as its target, so by the time the queue runs its
    // target is gone.
    object_free(&f3->b_ob);
    sched_dequeue();
    // The first move carried f1 past f2; the second was dropped, which leaves f2 where it was.
    EXPECT_EQ(s.order(), "bg f2 f1");
}

TEST(JboxObject, MessagesReachTheObjectInsideOnlyWhenItUnderstandsThem) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = holder(x);
    ASSERT_TRUE(b && b->b_firstin);
    t_atom m[3];
    // The first atom is the selector for the object inside and the rest are its arguments, so this
    // sends int 7.
    atom_setsym(m, S("int"));
    atom_setlong(m + 1, 7);
    object_method_typed(b, S("message"), 2, m, nullptr);
    EXPECT_EQ(inner_of(b)->got, 7);
    atom_setsym(m, S("set"));
    atom_setlong(m + 2, 9);
    // The second atom still holds the 7 from before, so the object gets 7 and 9 and counts two.
    object_method_typed(b, S("message"), 3, m, nullptr);
    EXPECT_EQ(inner_of(b)->setcount, 2);
    ConsoleCapture console;
    atom_setsym(m, S("jbotest_nosuch"));
    // Neither a selector the object lacks nor an empty message may post anything, so the capture
    // has to be empty after both.
    object_method_typed(b, S("message"), 2, m, nullptr);
    object_method_typed(b, S("message"), 0, nullptr, nullptr);
    EXPECT_TRUE(console.lines().empty());
    std::vector<t_atom> many(40000); // more arguments than a typed call can carry
    // The selector takes the first place, so the loop that fills in the arguments starts at 1.
    atom_setsym(many.data(), S("int"));
    for (size_t i = 1; i < many.size(); ++i)
        atom_setlong(&many[i], 1);
    object_method_typed(b, S("message"), static_cast<t_atom_long>(many.size()), many.data(),
                        nullptr);
    EXPECT_TRUE(console.posted("message too long (\"int\")"));
    // The long message is dropped and not cut short: had any of its ones arrived, this would be 1
    // and no longer 7.
    EXPECT_EQ(inner_of(b)->got, 7);

    struct Case {
        t_atom arg;
        t_atom_long answer;
    };
    t_atom known, unknown, number;
    atom_setsym(&known, S("set"));
    atom_setsym(&unknown, S("jbotest_nosuch"));
    atom_setlong(&number, 3);
    // An argument that is a number and not a symbol is answered with 0, like an unknown selector.
    for (const Case &c : {Case{known, 1}, Case{unknown, 0}, Case{number, 0}}) {
        t_atom rv;
        // The result starts at -1, so a call that gives no answer cannot pass for a 0.
        atom_setlong(&rv, -1);
        t_atom arg = c.arg;
        object_method_typed(b, S("understands"), 1, &arg, &rv);
        EXPECT_EQ(atom_getlong(&rv), c.answer);
    }
    object_free(x);
}

TEST(JboxObject, SubpatcherBpupdateAndBoxdumpAskTheObjectInside) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = holder(x, R"(, "varname": "held")");
    t_jbox *plain = new_box(x, R"({"vekclass": "ptest_color"})");
    ASSERT_TRUE(b && b->b_firstin && plain);
    // Any object of known address would do here; the test checks that the same pointer comes back.
    inner_of(b)->sub = &plain->b_ob;
    t_atom zero, rv;
    atom_setlong(&zero, 0);
    atom_setobj(&rv, nullptr);
    object_method_typed(b, S("subpatcher"), 1, &zero, &rv);
    EXPECT_EQ(atom_getobj(&rv), &plain->b_ob);
    // Emptied first, so that an unchanged type shows that the box gave no answer.
    rv.a_type = ATOM_NONE;
    object_method_typed(plain, S("subpatcher"), 1, &zero, &rv); // the box is its own object
    EXPECT_EQ(rv.a_type, ATOM_NONE);

    int data = 0;
    // The box passes the bpupdate message on to its object under the name pupdate, with the same
    // pointer.
    object_method(b, S("bpupdate"), &data);
    EXPECT_EQ(inner_of(b)->pupdated, &data);

    ConsoleCapture console;
    object_method(b, S("boxdump"));
    object_method(plain, S("boxdump"));
    // The class printed is that of the object inside, jbotest_obj, and not the newobj of the box
    // around it. A box without a scripting name prints empty brackets.
    EXPECT_TRUE(console.posted("jbox: varname=[held] vekclass=[jbotest_obj] background=[0]"));
    EXPECT_TRUE(console.posted("jbox: varname=[] vekclass=[ptest_color] background=[0]"));
    object_free(x);
}

// An object that adds an inlet and an outlet between "dynlet_begin" and "dynlet_end" gives its
// box the new ones, and the patcher hears "inletoutlet".
TEST(JboxObject, DynamicInletsAndOutletsReachTheBox) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = holder(x);
    ASSERT_TRUE(b && b->b_firstin);
    RecordingView *v = view_new(x);
    EXPECT_EQ(jbox_countinlets(b), 1);
    EXPECT_EQ(jbox_countoutlets(b), 1);
    object_method(b, S("dynlet_begin"));
    // Both are added to the object inside, and jbox_updateiolets is not called here: the
    // dynlet_end message has to bring the box up to date.
    inlet_append(b->b_firstin, b->b_firstin, nullptr, nullptr);
    outlet_append(b->b_firstin, nullptr, nullptr);
    object_method(b, S("dynlet_end"));
    EXPECT_EQ(jbox_countinlets(b), 2);
    EXPECT_EQ(jbox_countoutlets(b), 2);
    EXPECT_TRUE(logged(v, "boxnotify inletoutlet"));
    EXPECT_EQ(b->b_redrawrequest, 2);
    view_free(v, x);
    object_free(x);
}

TEST(JboxNotify, OnlyTheBoxsOwnNoticesCountAndFreeReachesTheViewsOnce) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = holder(x);
    ASSERT_NE(b, nullptr);
    // Two attributes that differ in their paint mark: bgcolor has it and id does not.
    t_object *bg = object_attr_get(&b->b_ob, S("bgcolor")); // "paint" 1
    t_object *id = object_attr_get(&b->b_ob, S("id"));
    ASSERT_TRUE(bg && id);
    struct Case {
        void *sender;
        t_object *attr;
        char request;
    };
    // A redraw is requested when the box itself is the sender and the attribute is marked for
    // painting. The same attribute sent by the patcher leaves the request at 0, and so does the id
    // of the box.
    for (const Case &c : {Case{b, bg, 2}, Case{x, bg, 0}, Case{b, id, 0}}) {
        // Reset for each case, so that an earlier request does not show up in the next result.
        b->b_redrawrequest = 0;
        jbox_notify(b, S(""), S("attr_modified"), c.sender, c.attr);
        EXPECT_EQ(b->b_redrawrequest, c.request);
    }
    RecordingView *v = view_new(x);
    t_jbox *d = new_box(x, R"({"vekclass": "ptest_dict"})"); // attached to itself
    ASSERT_NE(d, nullptr);
    object_free(&d->b_ob);
    // This box also hears its own notices, so the exact count matters: passing the free notice on
    // a second time would give 2.
    EXPECT_EQ(std::count(v->log->begin(), v->log->end(), "boxnotify free"), 1);
    view_free(v, x);
    object_free(x);
}

TEST(JboxRequests, FocusCaptionsAndDragHiliteGoThroughThePatcher) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = holder(x);
    ASSERT_NE(b, nullptr);
    RecordingView *v = view_new(x);
    jbox_grabfocus(b);
    jbox_show_caption(b);
    jbox_hide_caption(b);
    for (const char *line :
         {"boxnotify grabfocus", "boxnotify showcaption", "boxnotify hidecaption"})
        EXPECT_TRUE(logged(v, line)) << line;
    object_method(b, S("dragenter"));
    EXPECT_EQ(b->b_draghilite, 1);
    // The highlight comes on when the drag enters and goes off when it leaves; a move in between
    // must not upset that.
    object_method(b, S("dragmove"));
    object_method(b, S("dragexit"));
    EXPECT_EQ(b->b_draghilite, 0);
    EXPECT_EQ(b->b_redrawrequest, 2);
    view_free(v, x);
    object_free(x);
}

TEST(JboxRequests, ReplaceobjectPutsTheDefinitionInTheBoxsPlace) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *b = new_box(x, R"({"vekclass": "ptest_color", "patching_rect": [7, 8, 30, 30]})");
    ASSERT_NE(b, nullptr);
    // Saved before the replacement, since the old box must not be read afterwards.
    t_symbol *id = b->b_id;
    // The definition has the form of a patcher, a list of boxes with each one under its own box
    // key, and not that of a bare box.
    t_dictionary *d = json_parse(
        R"({"boxes": [{"box": {"vekclass": "newobj", "text": "jbotest_obj",
                               "patching_rect": [7, 8, 60, 22]}}]})");
    ASSERT_NE(d, nullptr);
    jbox_replaceobject(b, reinterpret_cast<t_object *>(d));
    // The dictionary still belongs to the caller after the replacement and is freed here.
    object_free(d);
    t_jbox *now = jpatcher_boxbyid(x, id);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(object_classname(&now->b_ob), S("newobj"));
    // One box remains, so the old one was removed and the new one did not just join it.
    EXPECT_EQ(jpatcher_count(x), 1);
    object_free(x);
}

// An inlet the object removes takes its cord with it; the cord into the inlet after it is
// renumbered.
TEST(JboxObject, AnInletRemovedBetweenDynletCallsTakesItsCordAndRenumbersTheNext) {
    init_classes();
    t_jpatcher *x = new_patcher();
    t_jbox *source = holder(x);
    t_jbox *b = holder(x);
    ASSERT_TRUE(source && b);
    // The object has inlet 0 already, so this one is inlet 1 and the next is inlet 2.
    t_inlet *gone = inlet_append(b->b_firstin, b->b_firstin, nullptr, nullptr);
    inlet_append(b->b_firstin, b->b_firstin, nullptr, nullptr);
    jbox_updateiolets(b);
    t_object *into1 = nullptr, *into2 = nullptr;
    // Makes one cord into each added inlet. The arguments of a cord are the patcher, the source
    // box, its outlet, the target box and its inlet.
    for (auto [inlet, line] : {std::pair{1, &into1}, std::pair{2, &into2}}) {
        t_atom args[5];
        atom_setobj(args, x);
        atom_setobj(args + 1, source);
        atom_setlong(args + 2, 0);
        atom_setobj(args + 3, b);
        atom_setlong(args + 4, inlet);
        *line = static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatchline"), 5, args));
    }
    ASSERT_TRUE(into1 && into2);
    object_method(b, S("dynlet_begin"));
    inlet_delete(gone);
    object_method(b, S("dynlet_end"));
    EXPECT_EQ(jbox_countinlets(b), 2);
    // An assertion that stops the test, because the next lines read the cord that is left. From
    // here on into1 must not be used, as it was freed along with its inlet.
    ASSERT_EQ(linklist_getsize(x->p_lines), 1);
    EXPECT_EQ(linklist_getindex(x->p_lines, 0), into2);
    // The inlet it leads to moved from 2 to 1 when the one before it went away.
    EXPECT_EQ(object_attr_getlong(into2, S("inletnum")), 1);
    object_free(x);
}
