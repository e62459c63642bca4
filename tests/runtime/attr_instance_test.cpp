// instance attribute tests: shadowing, names, attribute messages, values through object boxes
// and the notifications that changes send.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "runtime/host/object.h"
#include "standins/patcher_box.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// Instance memory behind the class attributes, which reach foo and hidden by their offsets. The
// t_object has to stay first, because the pointer from object_alloc is cast to Thing and &x->ob is
// handed back to the runtime as the object.
struct Thing {
    t_object ob;
    t_atom_long foo;
    t_atom_long hidden;
};

// Holds what the latest "dumpout" carried. The count tells a message that never came from one that
// came with no values.
struct Dumped {
    t_symbol *name = nullptr;
    std::vector<t_atom_long> values;
    int count = 0;
};

Dumped g_dumped;
std::vector<t_symbol *> g_anything;
struct Notice {
    t_object *client;
    t_symbol *msg;
    t_object *sender;
    void *data;
};
// Notices in the order they arrived. The pointers are borrowed and only compared, so a record must
// not be followed once its objects are freed.
std::vector<Notice> g_notices;

// Name and values are replaced on each call while count adds up, so a test that sends one message
// can check both the content and that it came once.
void *thing_dumpout(Thing *, t_symbol *s, t_atom_long ac, t_atom *av) {
    g_dumped.name = s;
    g_dumped.values.clear();
    for (t_atom_long i = 0; i < ac; ++i)
        g_dumped.values.push_back(atom_getlong(av + i));
    g_dumped.count++;
    return nullptr;
}

// Keeps the selector and drops the arguments, which is enough to show that a message no method or
// attribute took ended up here.
void *thing_anything(Thing *, t_symbol *s, t_atom_long, t_atom *) {
    g_anything.push_back(s);
    return nullptr;
}

// Here x is the listener that was attached, not the object that changed; the latter comes in as
// sender. Storing both lets a test tell which of several listeners was told and by whom.
void *thing_notify(t_object *x, t_symbol *, t_symbol *msg, t_object *sender, void *data) {
    g_notices.push_back({x, msg, sender, data});
    return nullptr;
}

void *thing_int(Thing *x, t_atom_long v) {
    x->foo = v;
    return nullptr;
}

// Builds a class with the recording handlers and two offset attributes. The extra flags are or-ed
// in, keeping the bits class_new set, and this happens before class_register. Callers keep the
// result in a static so that each name is registered once.
t_class *make_class(const char *name, bool anything, t_atom_long flags) {
    t_class *c = class_new(name, nullptr, nullptr, sizeof(Thing), nullptr, 0);
    class_addmethod(c, as_method(thing_dumpout), "dumpout", ATOM_CCALL, 0);
    class_addmethod(c, as_method(thing_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(thing_int), "int", ATOM_LONG, 0);
    // With this handler an unanswered message is recorded in g_anything; without it the runtime
    // posts "doesn't understand" to the console. The tests need one class of each kind.
    if (anything) class_addmethod(c, as_method(thing_anything), "anything", ATOM_LISTARGS, 0);
    class_addattr(
        c, attr_offset_new("foo", gensym("long"), 0, nullptr, nullptr, offsetof(Thing, foo)));
    // The flag hides the value from the user: usercanget answers 0 and "gethidden" is not
    // answered. The attribute's name still appears among the object's names.
    class_addattr(c, attr_offset_new("hidden", gensym("long"), ATTR_GET_OPAQUE_USER, nullptr,
                                     nullptr, offsetof(Thing, hidden)));
    c->c_flags |= flags;
    class_register(gensym("nobox"), c);
    return c;
}

// The static local builds the class on first use and shares it between tests, so running one test
// alone or all of them in another order makes no difference.
t_class *plain_class() {
    static t_class *c = make_class("attrinst_plain", false, 0);
    return c;
}
t_class *anything_class() {
    static t_class *c = make_class("attrinst_anything", true, 0);
    return c;
}
// This class still owns foo and hidden like the others. The flag alone turns off the messages that
// would reach them.
t_class *noattr_class() {
    static t_class *c = make_class("attrinst_noattr", false, CLASS_FLAG_NOATTRIBUTES);
    return c;
}

// The default argument is evaluated at each call that leaves it out, so the plain class is made
// only when needed. Tests count on foo being 0 in a new object, and they free it with object_free.
Thing *thing_new(t_class *c = plain_class()) {
    return static_cast<Thing *>(object_alloc(c));
}

class AttrInstance : public ::testing::Test {
  protected:
    // The records are globals that outlive a test, so each test starts by emptying them. g_target
    // is not among them: the test that sets it has to clear it itself.
    void SetUp() override {
        g_dumped = {};
        g_anything.clear();
        g_notices.clear();
    }
    // Compares symbols by pointer, which works because gensym gives the same pointer for the same
    // name. Each match adds 1.
    int notices(t_symbol *msg) const {
        int n = 0;
        for (const Notice &k : g_notices)
            n += k.msg == msg;
        return n;
    }
};

TEST_F(AttrInstance, InstanceAttributeShadowsTheClassesAndIsListedOnce) {
    Thing *x = thing_new();
    t_object *mine = attribute_new("foo", gensym("long"), 0, nullptr, nullptr);
    EXPECT_EQ(object_addattr(&x->ob, mine), 0);
    EXPECT_EQ(object_attr_get(&x->ob, gensym("foo")), mine);
    EXPECT_EQ(object_addattr(&x->ob, attribute_new("extra", gensym("long"), 0, nullptr, nullptr)),
              0);
    t_atom_long n = 0;
    t_symbol **names = nullptr;
    EXPECT_EQ(object_attr_getnames(&x->ob, &n, &names), 0);
    int foos = 0;
    int extras = 0;
    for (t_atom_long i = 0; i < n; ++i) {
        foos += names[i] == gensym("foo");
        extras += names[i] == gensym("extra");
    }
    EXPECT_EQ(foos, 1);
    EXPECT_EQ(extras, 1);
    // The three names are foo, hidden and extra: the two attributes called foo count once, and
    // hidden is listed although the user cannot read it.
    EXPECT_EQ(n, 3);
    // The array of names belongs to the caller, but the symbols in it do not, so only the array is
    // released.
    sysmem_freeptr(names);
    object_free(x);
}

TEST_F(AttrInstance, AddAndDeleteRefuseNullsAndNotify) {
    Thing *x = thing_new();
    // The codes differ by cause: a null object gives -2, a name with no attribute gives -1.
    EXPECT_EQ(object_addattr(nullptr, nullptr), -2);
    EXPECT_EQ(object_deleteattr(&x->ob, gensym("none")), -1);
    // The object listens to itself, so its own "notify" handler records the changes. This has to
    // come before the attribute is added, or "attr_added" would go out with no listener.
    object_attach_byptr_register(&x->ob, &x->ob, gensym("nobox"));
    t_object *attr = attribute_new("extra", gensym("long"), 0, nullptr, nullptr);
    EXPECT_EQ(object_addattr(&x->ob, attr), 0);
    EXPECT_EQ(notices(gensym("attr_added")), 1);
    EXPECT_EQ(object_deleteattr(&x->ob, gensym("extra")), 0);
    EXPECT_EQ(notices(gensym("attr_deleted")), 1);
    EXPECT_EQ(object_attr_get(&x->ob, gensym("extra")), nullptr);
    object_free(x);
}

TEST_F(AttrInstance, GetMessageSendsTheValueToDumpout) {
    Thing *x = thing_new();
    x->foo = 42;
    // No method is called "getfoo". The runtime takes the part after "get" as an attribute name
    // and sends the value to "dumpout" under that name, so the recorded selector is "foo".
    typedmess(&x->ob, gensym("getfoo"), 0, nullptr);
    EXPECT_EQ(g_dumped.count, 1);
    EXPECT_EQ(g_dumped.name, gensym("foo"));
    EXPECT_EQ(g_dumped.values, std::vector<t_atom_long>{42});
    object_free(x);
}

TEST_F(AttrInstance, SetMessageWritesAndAnnouncesTheChange) {
    Thing *x = thing_new();
    object_attach_byptr_register(&x->ob, &x->ob, gensym("nobox"));
    t_atom a;
    atom_setlong(&a, 7);
    // A message with the attribute's own name sets it, and the one atom becomes the value. The
    // self-attachment above makes the resulting notice visible.
    typedmess(&x->ob, gensym("foo"), 1, &a);
    EXPECT_EQ(x->foo, 7);
    EXPECT_EQ(notices(gensym("attr_modified")), 1);
    object_free(x);
}

TEST_F(AttrInstance, SetMessageWritesTheShadowingInstanceAttribute) {
    Thing *x = thing_new();
    t_object *mine = attribute_new("foo", gensym("long"), 0, nullptr, nullptr);
    object_addattr(&x->ob, mine);
    t_atom a;
    atom_setlong(&a, 3);
    typedmess(&x->ob, gensym("foo"), 1, &a);
    // The instance attribute keeps its value in its own storage, so 3 is found there while the
    // memory the class attribute points to stays 0.
    EXPECT_EQ(x->foo, 0);
    EXPECT_EQ(object_attr_getlong(&x->ob, gensym("foo")), 3);
    object_free(x);
}

TEST_F(AttrInstance, UnreadableAttributeFallsToAnythingOrIsNotUnderstood) {
    Thing *x = thing_new(anything_class());
    typedmess(&x->ob, gensym("gethidden"), 0, nullptr);
    EXPECT_EQ(g_dumped.count, 0);
    EXPECT_EQ(g_anything, std::vector<t_symbol *>{gensym("gethidden")});
    object_free(x);
    // Capturing starts after the first object is done, so the text found below can only come from
    // the object whose class has no "anything" handler.
    ConsoleCapture console;
    Thing *y = thing_new();
    typedmess(&y->ob, gensym("gethidden"), 0, nullptr);
    EXPECT_EQ(g_dumped.count, 0);
    EXPECT_TRUE(console.postedContaining("doesn't understand \"gethidden\""));
    object_free(y);
}

TEST_F(AttrInstance, ClassWithoutAttributeMessagesRefusesGet) {
    ConsoleCapture console;
    Thing *x = thing_new(noattr_class());
    typedmess(&x->ob, gensym("getfoo"), 0, nullptr);
    EXPECT_EQ(g_dumped.count, 0);
    EXPECT_TRUE(console.postedContaining("doesn't understand \"getfoo\""));
    void *attr = nullptr;
    t_atom_long get = 0;
    // The lookup must fail as well as the message: no method comes back, and get stays 0 rather
    // than marking this as a read.
    EXPECT_EQ(object_attr_method(&x->ob, gensym("getfoo"), &attr, &get), nullptr);
    EXPECT_EQ(get, 0);
    object_free(x);
}

TEST_F(AttrInstance, SetvalueofThroughABoxNotifiesTheBoxOnly) {
    Thing *inner = thing_new();
    // The box stands for inner, and attribute calls on it reach inner's memory. Inner remains the
    // test's own and is freed separately below.
    t_object *box = jnewobj_standin_new(&inner->ob);
    ASSERT_NE(box, nullptr);
    Thing *client = thing_new();
    object_attach_byptr_register(&client->ob, box, gensym("nobox"));
    Thing *innerclient = thing_new();
    // A second listener sits on the inner object itself. Since both would record into g_notices, a
    // size of 1 proves that this one was not told.
    object_attach_byptr_register(&innerclient->ob, &inner->ob, gensym("nobox"));
    t_atom a;
    atom_setlong(&a, 11);
    EXPECT_EQ(object_attr_setvalueof(box, gensym("foo"), 1, &a), 0);
    EXPECT_EQ(inner->foo, 11);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].client, &client->ob);
    EXPECT_EQ(g_notices[0].sender, box);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    EXPECT_EQ(object_attr_getvalueof(box, gensym("foo"), &ac, &av), 0);
    EXPECT_EQ(atom_getlong(av), 11);
    sysmem_freeptr(av);
    object_free(box);
    object_free(inner);
    object_free(client);
    object_free(innerclient);
}

// A box dictionary's values go to the attribute the object answers for each name (an instance
// attribute before its class's), box-state attributes are left alone, and each attribute set is
// announced to the object's listeners.
TEST_F(AttrInstance, DictionaryProcessSetsTheFoundAttributeAndTellsListeners) {
    Thing *x = thing_new();
    t_object *mine = attribute_new("foo", gensym("long"), 0, nullptr, nullptr);
    object_addattr(&x->ob, mine);
    object_addattr(&x->ob,
                   attribute_new("state", gensym("long"), ATTR_IS_JUCEBOXSTATE, nullptr, nullptr));
    Thing *client = thing_new();
    object_attach_byptr_register(&client->ob, &x->ob, gensym("nobox"));
    // Forgets whatever the setup recorded, so the count below covers attr_dictionary_process
    // alone.
    g_notices.clear();
    // One key for each outcome: foo is found and set, state is found but left at 0, and nothing
    // matches no attribute. The call still answers 0, and only foo causes a notice.
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("foo"), 9);
    dictionary_appendlong(d, gensym("state"), 3);
    dictionary_appendlong(d, gensym("nothing"), 1);
    EXPECT_EQ(attr_dictionary_process(&x->ob, d), 0);
    EXPECT_EQ(object_attr_getlong(&x->ob, gensym("foo")), 9);
    EXPECT_EQ(x->foo, 0); // the class's attribute, shadowed, is not written
    EXPECT_EQ(object_attr_getlong(&x->ob, gensym("state")), 0);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].client, &client->ob);
    EXPECT_EQ(g_notices[0].msg, gensym("attr_modified"));
    EXPECT_EQ(g_notices[0].sender, &x->ob);
    // The notice carries the attribute that was set, which shows that the instance's foo was
    // chosen and not the class's.
    EXPECT_EQ(g_notices[0].data, mine);
    object_free(d);
    object_free(client);
    object_free(x);
}

TEST_F(AttrInstance, TouchParseNotifiesEachAttributeAndAnswersMinusOne) {
    Thing *x = thing_new();
    object_addattr(&x->ob, attribute_new("a", gensym("long"), 0, nullptr, nullptr));
    object_addattr(&x->ob, attribute_new("b", gensym("long"), 0, nullptr, nullptr));
    object_attach_byptr_register(&x->ob, &x->ob, gensym("nobox"));
    // The text is split into two names and each one gives a notice. The answer is -1 even so,
    // which means a caller cannot use it to tell success from failure.
    EXPECT_EQ(object_attr_touch_parse(&x->ob, "a b"), -1);
    EXPECT_EQ(notices(gensym("attr_modified")), 2);
    EXPECT_EQ(object_attr_touch(&x->ob, gensym("nothing")), -1);
    object_free(x);
}

TEST_F(AttrInstance, UsercangetAndUsercansetOfMissingAttributesAreZero) {
    Thing *x = thing_new();
    // foo has no flags and is readable by the user, hidden is refused by its flag, and a missing
    // name answers 0 instead of an error code.
    EXPECT_EQ(object_attr_usercanget(&x->ob, gensym("foo")), 1);
    EXPECT_EQ(object_attr_usercanget(&x->ob, gensym("hidden")), 0);
    EXPECT_EQ(object_attr_usercanset(&x->ob, gensym("nothing")), 0);
    object_free(x);
}

// The first atoms of the marks asked, as text: a symbol's name, a number's digits, "-" for none.
std::string marks_text(t_object *attr, const std::vector<const char *> &names) {
    std::vector<t_symbol *> asked;
    for (const char *n : names)
        asked.push_back(gensym(n));
    // Has one atom for each name asked, in the same order, because the call fills the array by
    // position and gets a single count for both arrays.
    std::vector<t_atom> first(asked.size());
    object_attr_getmarkatoms(attr, static_cast<t_atom_long>(asked.size()), asked.data(),
                             first.data());
    std::string text;
    for (const t_atom &a : first) {
        if (!text.empty()) text += ' ';
        if (a.a_type == ATOM_SYM)
            text += a.a_value.w_sym->s_name;
        else if (a.a_type == ATOM_LONG)
            text += std::to_string(a.a_value.w_long);
        else
            text += '-';
    }
    return text;
}

// Marks are attributes added to an attribute. The first character alone picks the type: "2"
// becomes a long and "knob" a symbol, while "-5" or an empty text would also be a symbol.
void add_mark(t_object *attr, const char *name, const char *value) {
    object_addattr_parse(attr, name, gensym(value[0] >= '0' && value[0] <= '9' ? "long" : "symbol"),
                         0, value);
}

// Each change of an attribute's marks shows in the next read of them, the reads before it made
// while the attribute had other marks.
TEST_F(AttrInstance, MarksReadAfterEachChangeAreTheMarksThen) {
    struct Step {
        const char *scene;
        std::function<void(t_object *)> change;
        const char *expected; // label order style m8
    };
    // The steps build on one another and must keep their order. For example "One 5 knob -" needs
    // the label from the first step, the style from the second and the new order from the third.
    const std::vector<Step> steps = {
        {"first marks",
         [](t_object *a) {
             add_mark(a, "label", "One");
             add_mark(a, "order", "2");
         },
         "One 2 - -"},
        {"a mark added after a read", [](t_object *a) { add_mark(a, "style", "knob"); },
         "One 2 knob -"},
        {"a mark replaced", [](t_object *a) { add_mark(a, "order", "5"); }, "One 5 knob -"},
        {"a mark's value set", [](t_object *a) { object_attr_setlong(a, gensym("order"), 7); },
         "One 7 knob -"},
        {"a mark deleted", [](t_object *a) { object_deleteattr(a, gensym("label")); },
         "- 7 knob -"},
        {"a mark chucked",
         [](t_object *a) {
             // Chucking takes the mark off without freeing it, unlike the deletion in the step
             // before. The pointer is therefore fetched first, while the name still finds it, and
             // freed afterwards.
             t_object *style = object_attr_get(a, gensym("style"));
             object_chuckattr(a, gensym("style"));
             object_free(style);
         },
         "- 7 - -"},
        {"more marks than a few",
         [](t_object *a) {
             // Adds m0 to m8, each with its own number as value. The last one, m8, is among the
             // marks asked for, so its 8 shows that the ninth was kept.
             for (int i = 0; i < 9; ++i)
                 add_mark(a, ("m" + std::to_string(i)).c_str(), std::to_string(i).c_str());
         },
         "- 7 - 8"},
        {"a few again",
         [](t_object *a) {
             for (int i = 0; i < 9; ++i)
                 object_deleteattr(a, gensym(("m" + std::to_string(i)).c_str()));
             add_mark(a, "label", "Two");
         },
         "Two 7 - -"},
    };
    // Runs the same steps on an attribute that stores its own value and on one that points into
    // its owner. Each run gets a new object, as the steps expect to start without marks.
    for (const char *type : {"plain", "offset"}) {
        Thing *x = thing_new();
        t_object *attr =
            std::string(type) == "plain"
                ? attribute_new("a", gensym("long"), 0, nullptr, nullptr)
                : attr_offset_new("a", gensym("long"), 0, nullptr, nullptr, offsetof(Thing, foo));
        object_addattr(&x->ob, attr);
        // Reading before any mark exists makes the first step, too, a change that follows a read.
        EXPECT_EQ(marks_text(attr, {"label", "order", "style", "m8"}), "- - - -") << type;
        for (const Step &step : steps) {
            step.change(attr);
            EXPECT_EQ(marks_text(attr, {"label", "order", "style", "m8"}), step.expected)
                << type << ": " << step.scene;
        }
        object_free(x);
    }
}

// Another object whose memory a class's attributes read, named by its "attr_gettarget" hook.
Thing *g_target = nullptr;

// Ignores which object and attribute are asked about, so while g_target is set every attribute of
// the class reads from that one Thing.
t_object *thing_gettarget(t_object *, t_symbol *) {
    return g_target ? &g_target->ob : nullptr;
}

t_class *target_class() {
    // The hook is added after make_class has already registered the class, and the static makes
    // sure this happens once.
    static t_class *c = [] {
        t_class *k = make_class("attrinst_target", false, 0);
        class_addmethod(k, as_method(thing_gettarget), "attr_gettarget", ATOM_CCALL, 0);
        return k;
    }();
    return c;
}

// A count of 0 never touches av, so a null array gives an empty list.
std::vector<t_atom_long> longs_of(t_atom_long ac, const t_atom *av) {
    std::vector<t_atom_long> out;
    for (t_atom_long i = 0; i < ac; ++i)
        out.push_back(atom_getlong(av + i));
    return out;
}

// A value read with the attribute found beforehand is the value read by name.
TEST_F(AttrInstance, ValueReadWithTheFoundAttributeIsTheValueReadByName) {
    Thing *x = thing_new();
    Thing *hooked = thing_new(target_class());
    // This Thing lives on the stack and only its memory is read. It must not be passed to
    // object_free, and g_target must be cleared before it goes out of scope.
    Thing target{};
    g_target = &target;
    x->foo = 4;
    hooked->foo = 5;
    target.foo = 6;
    t_atom pair[2];
    atom_setlong(pair, 1);
    atom_setlong(pair + 1, 2);
    object_addattr_atoms(&x->ob, "own", gensym("long"), 0, 2, pair);
    struct Case {
        const char *scene;
        t_object *object;
        const char *name;
        std::vector<t_atom_long> expected;
    };
    // The three foo values differ so that the result names its source: 5 in the last case would
    // mean the hook was ignored, and 6 means it was followed.
    const Case cases[] = {
        {"a class attribute", &x->ob, "foo", {4}},
        {"an instance attribute", &x->ob, "own", {1, 2}},
        {"an attribute read from the object the class's hook names", &hooked->ob, "foo", {6}},
    };
    for (const Case &c : cases) {
        t_symbol *name = gensym(c.name);
        t_atom_long found_ac = 0, named_ac = 0;
        t_atom *found_av = nullptr, *named_av = nullptr;
        // First the two return codes are compared with each other, then both values with the
        // expected list, so two calls failing alike would still be noticed.
        EXPECT_EQ(object_attr_getfound(c.object, object_attr_get(c.object, name), name, &found_ac,
                                       &found_av),
                  object_attr_getvalueof(c.object, name, &named_ac, &named_av))
            << c.scene;
        EXPECT_EQ(longs_of(found_ac, found_av), c.expected) << c.scene;
        EXPECT_EQ(longs_of(named_ac, named_av), c.expected) << c.scene;
        sysmem_freeptr(found_av);
        sysmem_freeptr(named_av);
    }
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // Without an attribute the call fails even though the name exists on the object, and it leaves
    // the array pointer null, so there is nothing to free.
    EXPECT_EQ(object_attr_getfound(&x->ob, nullptr, gensym("foo"), &ac, &av), -1);
    EXPECT_EQ(av, nullptr);
    g_target = nullptr;
    object_free(hooked);
    object_free(x);
}

} // namespace
