// object registry tests: registration counts, shared names, subscriptions, attaching and
// notification, unique names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/core/liveobjects_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/obex_internal.h"
#include "runtime/core/post_internal.h"
#include "runtime/core/symbol_internal.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// Drives the object registry with small test classes whose notify method logs each call and whose
// free method counts. Tests create objects through thing_new, register, subscribe or attach them,
// send notifications, and then read the log through notices_to. The registry outlives a single
// test, so tests use names of their own and free what they made, while the fixture clears the log
// and the counter before each one. The object header has to stay the first member, because a Thing
// and its t_object are converted into each other by plain casts.
struct Thing {
    t_object ob;
    t_atom_long value;
};

struct Notice {
    // The object whose notify method ran, that is the receiver; notices_to selects on it.
    t_object *client;
    // The name the sender is registered under, not the receiver's.
    t_symbol *name;
    t_symbol *msg;
    t_object *sender;
    // The pointer exactly as the notifier passed it, so tests compare addresses and not contents.
    void *data;
};

// Kept in order of arrival, which the test of "willfree" before "free" relies on.
std::vector<Notice> g_notices;
// Also counts objects that object_register itself frees when their name is taken.
int g_frees = 0;

void thing_free(Thing *) {
    g_frees++;
}

// Only records, so that a test can also assert that no call came.
void *thing_notify(Thing *x, t_symbol *name, t_symbol *msg, t_object *sender, void *data) {
    g_notices.push_back({&x->ob, name, msg, sender, data});
    return nullptr;
}

// Declared early because make_class takes its address before the body appears.
void *thing_newcopy(Thing *x);

// The values index the array in thing_class, so the order here and there must agree.
enum class Kind { Thing, Other, Box, UiBox, Tiny };

// The flags and c_tiny are set before class_register, so the class is complete when it enters the
// registry.
t_class *make_class(const char *name, Kind kind) {
    t_class *c = class_new(name, nullptr, as_method(thing_free), sizeof(Thing), nullptr, 0);
    class_addmethod(c, as_method(thing_notify), "notify", ATOM_CCALL, 0);
    class_addmethod(c, as_method(thing_newcopy), "newcopy", ATOM_CCALL, 0);
    if (kind == Kind::Box) c->c_flags |= CLASS_FLAG_BOX;
    if (kind == Kind::UiBox) c->c_flags |= CLASS_FLAG_BOX | CLASS_FLAG_UIOBJECT;
    // Objects of a tiny class carry no extras (obex), which the last test of the registry depends
    // on.
    if (kind == Kind::Tiny) c->c_tiny = 1;
    class_register(gensym("nobox"), c);
    return c;
}

// The static array builds the five classes once, on the first call, and later calls only index it.
// A new Kind needs its entry at the same position.
t_class *thing_class(Kind kind) {
    static t_class *classes[] = {
        make_class("regtest_thing", Kind::Thing), make_class("regtest_other", Kind::Other),
        make_class("regtest_box", Kind::Box), make_class("regtest_uibox", Kind::UiBox),
        make_class("regtest_tiny", Kind::Tiny)};
    return classes[static_cast<int>(kind)];
}

t_object *thing_new(Kind kind = Kind::Thing) {
    return static_cast<t_object *>(object_alloc(thing_class(kind)));
}

// Called by the registry when an object registered more than once is given a new name. Taking the
// class from x keeps the copy in the same class for any Kind.
void *thing_newcopy(Thing *x) {
    auto *copy = static_cast<Thing *>(object_alloc(object_class(x)));
    copy->value = x->value;
    return copy;
}

t_symbol *nobox() {
    return gensym("nobox");
}

// Returns copies, so a result stays usable after g_notices is cleared.
std::vector<Notice> notices_to(t_object *client) {
    std::vector<Notice> out;
    for (const Notice &n : g_notices)
        if (n.client == client) out.push_back(n);
    return out;
}

// Without a leading 0x, as the "registering" and "unregistering" texts print a namespace address;
// ptr below gives the %p form used in the attach and detach texts.
std::string hex(const void *p) {
    char text[32];
    snprintf(text, sizeof text, "%lx", (unsigned long)(uintptr_t)p);
    return text;
}

std::string ptr(const void *p) {
    char text[32];
    snprintf(text, sizeof text, "%p", p);
    return text;
}

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_notices.clear();
        g_frees = 0;
    }
    // Runs even when an ASSERT leaves a test early, so debugging posts do not leak into the next
    // test.
    void TearDown() override { runtime_setdebugging(0); }
};

TEST_F(RegistryTest, RegisteringTwiceNeedsTwoUnregistrations) {
    t_object *a = thing_new();
    EXPECT_EQ(object_register(nobox(), gensym("rt_x"), a), a);
    // A second registration under the same name only raises the count, to 2.
    EXPECT_EQ(object_register(nullptr, gensym("rt_x"), a), a); // null namespace: "nobox"
    // -1 here means that a registration remains: the count falls from 2 to 1 and the name can
    // still be found. The next call brings it to 0, returns 0 and removes the name.
    EXPECT_EQ(object_unregister(a), -1);
    EXPECT_EQ(object_findregistered(nobox(), gensym("rt_x")), a);
    EXPECT_EQ(object_unregister(a), 0);
    EXPECT_EQ(object_findregistered(nobox(), gensym("rt_x")), nullptr);
    object_free(a);
    EXPECT_EQ(g_frees, 1);
}

TEST_F(RegistryTest, TakenNameSharesWithItsClassAndRefusesOthers) {
    t_object *a = thing_new();
    t_object *b = thing_new();
    t_object *c = thing_new(Kind::Other);
    ASSERT_EQ(object_register(nobox(), gensym("rt_taken"), a), a);
    // b has the same class as a, so a is returned with its count at 2 and b is freed. A caller
    // must go on with the returned pointer, since the one it passed may be gone.
    EXPECT_EQ(object_register(nobox(), gensym("rt_taken"), b), a);
    EXPECT_FALSE(liveobject_contains(b));
    // A different class cannot share the name: the result is null, and c is freed too, which makes
    // g_frees 2.
    EXPECT_EQ(object_register(nobox(), gensym("rt_taken"), c), nullptr);
    EXPECT_FALSE(liveobject_contains(c));
    EXPECT_EQ(g_frees, 2);
    EXPECT_EQ(object_unregister(a), -1); // the share of b
    // The count is still 1 here, so freeing a registered object has to take its name out as well.
    object_free(a);
    EXPECT_EQ(object_findregistered(nobox(), gensym("rt_taken")), nullptr);
    EXPECT_EQ(g_frees, 3);
}

TEST_F(RegistryTest, EmptyNameUnregisters) {
    t_object *a = thing_new();
    object_register(nobox(), gensym("rt_empty"), a);
    // The empty name removes the registration and still returns the object, which stays alive; the
    // empty name itself is not registered.
    EXPECT_EQ(object_register(nobox(), gensym(""), a), a);
    EXPECT_EQ(object_findregistered(nobox(), gensym("rt_empty")), nullptr);
    EXPECT_EQ(object_findregistered(nobox(), gensym("")), nullptr);
    object_free(a);
}

TEST_F(RegistryTest, ReregisteringInAnotherNamespaceIsRefused) {
    t_object *a = thing_new();
    object_register(nobox(), gensym("rt_ns"), a);
    ConsoleCapture capture;
    // Unlike an object whose name is taken, a is not freed by this refusal: it keeps its old name
    // and namespace, as the lookups below show.
    EXPECT_EQ(object_register(gensym("rt_space"), gensym("rt_ns2"), a), nullptr);
    EXPECT_TRUE(capture.posted(
        "object_register: object already registered in nobox, cannot reregister in rt_space"));
    EXPECT_EQ(object_findregistered(nobox(), gensym("rt_ns")), a);
    EXPECT_EQ(object_findregistered(gensym("rt_space"), gensym("rt_ns2")), nullptr);
    object_free(a);
    EXPECT_EQ(object_findregistered(nobox(), gensym("rt_ns")), nullptr);
}

TEST_F(RegistryTest, RenamingMovesOrCopiesASharedObject) {
    t_object *a = thing_new();
    object_register(nobox(), gensym("rt_c"), a);
    // Registered once, so the object itself moves to the new name and the old one becomes free.
    EXPECT_EQ(object_register(nobox(), gensym("rt_d"), a), a);
    EXPECT_EQ(object_findregistered(nobox(), gensym("rt_c")), nullptr);
    EXPECT_EQ(object_findregistered(nobox(), gensym("rt_d")), a);
    object_free(a);

    t_object *s = thing_new();
    reinterpret_cast<Thing *>(s)->value = 42;
    object_register(nobox(), gensym("rt_e"), s);
    // The second registration makes the count 2. Another holder may rely on rt_e, so the rename
    // below must not move s.
    object_register(nobox(), gensym("rt_e"), s);
    // The result is a new object made by thing_newcopy, which the value 42 proves; s stays under
    // rt_e. The two are separate registrations and each is freed on its own.
    auto *copy = static_cast<t_object *>(object_register(nobox(), gensym("rt_f"), s));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, s);
    EXPECT_EQ(reinterpret_cast<Thing *>(copy)->value, 42);
    EXPECT_EQ(object_findregistered(nobox(), gensym("rt_e")), s);
    EXPECT_EQ(object_findregistered(nobox(), gensym("rt_f")), copy);
    object_free(copy);
    object_free(s);
    EXPECT_EQ(object_findregistered(nobox(), gensym("rt_e")), nullptr);
    EXPECT_EQ(object_findregistered(nobox(), gensym("rt_f")), nullptr);
}

TEST_F(RegistryTest, QueriesByPointerAndNamespace) {
    t_symbol *ns = nullptr, *name = nullptr;
    t_object *a = thing_new();
    // Both result pointers are required; leaving out either one gives -1.
    EXPECT_EQ(object_findregisteredbyptr(nullptr, &name, a), -1);
    EXPECT_EQ(object_findregisteredbyptr(&ns, nullptr, a), -1);
    // Filled with junk to show that a failed lookup sets both results to null instead of leaving
    // them alone.
    ns = name = gensym("junk");
    EXPECT_EQ(object_findregisteredbyptr(&ns, &name, a), -1);
    EXPECT_EQ(ns, nullptr);
    EXPECT_EQ(name, nullptr);
    object_register(gensym("rt_names"), gensym("n1"), a);
    EXPECT_EQ(object_findregisteredbyptr(&ns, &name, a), 0);
    EXPECT_EQ(ns, gensym("rt_names"));
    EXPECT_EQ(name, gensym("n1"));

    t_object *b = thing_new();
    object_register(gensym("rt_names"), gensym("n2"), b);
    t_atom_long count = 0;
    t_symbol **names = nullptr;
    ASSERT_EQ(object_register_getnames(gensym("rt_names"), &count, &names), 0);
    ASSERT_EQ(count, 2);
    // The order of the names is not promised, so either one is accepted.
    EXPECT_TRUE((names[0] == gensym("n1") && names[1] == gensym("n2")) ||
                (names[0] == gensym("n2") && names[1] == gensym("n1")));
    // The array belongs to the caller and is released with sysmem_freeptr.
    sysmem_freeptr(names);
    EXPECT_EQ(object_register_getnames(gensym("rt_nothing"), &count, &names), -1);

    struct Case {
        const char *ns;
        t_atom_long slots;
    } cases[] = {{"rt_names", 59}, {"nobox", 1999}};
    // Puts an object in "nobox" so that the namespace surely exists when its slot count is read.
    t_object *inNobox = thing_new();
    object_register(gensym("nobox"), gensym("rt_in_nobox"), inNobox);
    for (const Case &c : cases)
        EXPECT_EQ(reg_object_namespace_lookup(gensym(c.ns))->h_slotcount, c.slots) << c.ns;
    // Looking up a namespace does not create it: an unused name and the empty name both give null.
    EXPECT_EQ(reg_object_namespace_lookup(gensym("rt_nothing")), nullptr);
    EXPECT_EQ(reg_object_namespace_lookup(gensym("")), nullptr);
    object_free(a);
    object_free(b);
    object_free(inNobox);
}

TEST_F(RegistryTest, BigNamespacesAreMadeWith1999Slots) {
    // The table is made when a namespace is first registered into, so the lookup has to follow
    // object_register.
    for (const char *space : {"box", "vantel"}) {
        t_object *a = thing_new();
        object_register(gensym(space), gensym("rt_big"), a);
        EXPECT_EQ(reg_object_namespace_lookup(gensym(space))->h_slotcount, 1999) << space;
        object_free(a);
    }
}

TEST_F(RegistryTest, SubscribersAttachOnRegistrationByClass) {
    t_object *any = thing_new();
    t_object *picky = thing_new();
    t_symbol *y = gensym("rt_sub_y");
    // An empty class name accepts an object of any class. The result is null because nothing is
    // registered under this name yet; the subscription waits.
    EXPECT_EQ(object_subscribe(nobox(), y, gensym(""), any), nullptr);
    EXPECT_EQ(object_subscribe(nobox(), y, gensym("regtest_other"), picky), nullptr);
    EXPECT_EQ(object_subscribe(nobox(), y, gensym(""), any), nullptr); // already subscribed

    t_object *thing = thing_new();
    ASSERT_EQ(object_register(nobox(), y, thing), thing);
    // One notice although any subscribed twice: the repeated subscription was not added again.
    auto got = notices_to(any);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, gensym("subscribe_attach"));
    EXPECT_EQ(got[0].name, y);
    EXPECT_EQ(got[0].sender, thing);
    EXPECT_EQ(got[0].data, thing);
    // picky asked for regtest_other and the object is a regtest_thing, so it is neither attached
    // nor told.
    EXPECT_TRUE(notices_to(picky).empty());

    t_object *other = thing_new(Kind::Other);
    object_subscribe(nobox(), gensym("rt_sub_z"), gensym("regtest_other"), picky);
    object_register(nobox(), gensym("rt_sub_z"), other);
    ASSERT_EQ(notices_to(picky).size(), 1u);
    EXPECT_EQ(notices_to(picky)[0].sender, other);

    // Removes the subscription and also detaches the client; a second removal finds nothing and
    // returns -1.
    EXPECT_EQ(object_unsubscribe(nobox(), y, gensym(""), any), 0);
    EXPECT_EQ(object_unsubscribe(nobox(), y, gensym(""), any), -1);
    // Drops the earlier subscribe_attach notice, so that an empty list really shows the client was
    // detached.
    g_notices.clear();
    object_notify(thing, gensym("hello"), nullptr);
    EXPECT_TRUE(notices_to(any).empty()); // unsubscribing detached it

    // The subscriptions of picky are still in place; they are removed before the client they point
    // to is freed.
    object_unsubscribe(nobox(), y, gensym("regtest_other"), picky);
    object_unsubscribe(nobox(), gensym("rt_sub_z"), gensym("regtest_other"), picky);
    for (t_object *x : {thing, other, any, picky})
        object_free(x);
}

TEST_F(RegistryTest, SubscribingToARegisteredNameAttachesAtOnce) {
    t_object *thing = thing_new();
    t_object *client = thing_new();
    object_register(nobox(), gensym("rt_sub_now"), thing);
    // The name is already taken, so the object is returned and subscribe_attach arrives during
    // this call.
    EXPECT_EQ(object_subscribe(nobox(), gensym("rt_sub_now"), gensym(""), client), thing);
    auto got = notices_to(client);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, gensym("subscribe_attach"));
    EXPECT_EQ(got[0].data, thing);
    object_unsubscribe(nobox(), gensym("rt_sub_now"), gensym(""), client);
    object_free(thing);
    object_free(client);
}

TEST_F(RegistryTest, ClientsReceiveNotificationsWithTheRegisteredName) {
    t_object *thing = thing_new();
    t_object *client = thing_new();
    object_register(nobox(), gensym("rt_notify"), thing);
    EXPECT_EQ(object_attach(nobox(), gensym("rt_notify"), client), thing);
    int data = 0;
    EXPECT_EQ(object_notify(thing, gensym("hello"), &data), 0);
    auto got = notices_to(client);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, gensym("rt_notify"));
    EXPECT_EQ(got[0].msg, gensym("hello"));
    EXPECT_EQ(got[0].sender, thing);
    EXPECT_EQ(got[0].data, &data);
    // A sender does not hear its own notifications unless it is attached to itself, as the next
    // step does.
    EXPECT_TRUE(notices_to(thing).empty());

    EXPECT_EQ(object_attach(nobox(), gensym("rt_notify"), thing), thing); // to itself
    g_notices.clear();
    object_notify(thing, gensym("again"), nullptr);
    EXPECT_EQ(notices_to(thing).size(), 1u);
    EXPECT_EQ(notices_to(client).size(), 1u);
    // Ends the attachment to itself before the object is freed.
    EXPECT_EQ(object_detach(nobox(), gensym("rt_notify"), thing), 0);

    g_notices.clear();
    object_free(thing);
    got = notices_to(client);
    // Freeing a registered object tells its clients twice: "willfree" first, then "free".
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg, gensym("willfree"));
    EXPECT_EQ(got[1].msg, gensym("free"));
    // The freed object also took itself off the client's count, so freeing the client afterwards
    // has nothing left to detach.
    EXPECT_EQ(obex_info_get(client)->i_attachedcount, 0);
    object_free(client);
}

TEST_F(RegistryTest, NotifyRefusesNonObjects) {
    // Readable memory filled with zeros: the pointer is not null, so the refusal must come from
    // what it points to.
    static t_ptr_uint fake[4];
    EXPECT_EQ(object_notify(nullptr, gensym("x"), nullptr), -1);
    EXPECT_EQ(object_notify(fake, gensym("x"), nullptr), -1);
    t_object *bare = thing_new();
    EXPECT_EQ(object_notify(bare, gensym("x"), nullptr), 0); // no extras: nothing happens
    object_free(bare);
}

TEST_F(RegistryTest, BoxObjectsForwardNotificationsToTheirBox) {
    t_object *box = thing_new();
    t_object *client = thing_new();
    object_register(nobox(), gensym("rt_thebox"), box);
    object_attach(nobox(), gensym("rt_thebox"), client);
    struct Case {
        Kind kind;
        bool forwarded;
    } cases[] = {{Kind::Box, true}, {Kind::UiBox, false}, {Kind::Thing, false}};
    for (const Case &c : cases) {
        t_object *inner = thing_new(c.kind);
        // "#B" holds an object's box. inner is not registered and has no clients, so client can
        // hear of it only through the box.
        object_obex_store(inner, gensym("#B"), box);
        g_notices.clear();
        int data = 0;
        object_notify(inner, gensym("changed"), &data);
        auto got = notices_to(client);
        // Forwarding needs the box flag without the user interface flag: Box forwards, while UiBox
        // and Thing do not. The message and data pass unchanged, but the sender becomes the box.
        ASSERT_EQ(got.size(), c.forwarded ? 1u : 0u) << static_cast<int>(c.kind);
        if (c.forwarded) {
            EXPECT_EQ(got[0].sender, box);
            EXPECT_EQ(got[0].msg, gensym("changed"));
            EXPECT_EQ(got[0].data, &data);
        }
        object_free(inner);
    }
    t_object *self = thing_new(Kind::Box);
    // The object is its own box. The notification must return 0 instead of forwarding to itself
    // without end.
    object_obex_store(self, gensym("#B"), self);
    EXPECT_EQ(object_notify(self, gensym("changed"), nullptr), 0);
    object_free(self);
    object_free(client);
    object_free(box);
}

TEST_F(RegistryTest, DetachingAClientThatWasNeverAttached) {
    t_object *thing = thing_new();
    t_object *client = thing_new();
    t_object *stranger = thing_new();
    t_symbol *name = gensym("rt_detach");
    object_register(nobox(), name, thing);
    // Without a clients table the result is -1. Once one client is attached, the same call gives 0
    // and, while debugging, a message.
    EXPECT_EQ(object_detach(nobox(), name, stranger), -1); // no clients table yet
    object_attach(nobox(), name, client);
    runtime_setdebugging(1);
    ConsoleCapture capture;
    EXPECT_EQ(object_detach(nobox(), name, stranger), 0);
    EXPECT_TRUE(capture.posted("object_detach: object " + ptr(stranger) +
                               " wasn't attached to object " + ptr(thing)));
    EXPECT_EQ(object_detach(nobox(), name, client), 0);
    // The flag goes away with the last client, which returns the object to the state it had before
    // any attachment.
    EXPECT_EQ(obex_info_get(thing)->i_flags & OBEX_FLAG_CLIENTS, 0);
    EXPECT_EQ(object_detach(nobox(), gensym("rt_unknown"), client), -1);
    EXPECT_EQ(object_detach(nobox(), gensym(""), client), -1);
    runtime_setdebugging(0);
    for (t_object *x : {thing, client, stranger})
        object_free(x);
}

TEST_F(RegistryTest, AttachingByPointer) {
    t_object *thing = thing_new();
    t_object *client = thing_new();
    ConsoleCapture capture;
    // Attaching by pointer goes through the registered name, so an unregistered object is refused.
    // Both objects have the same class, which is why the message shows that name twice.
    EXPECT_EQ(object_attach_byptr(client, thing), -1);
    EXPECT_TRUE(capture.posted(
        "object_attach_byptr: regtest_thing is not registered. trying to attach regtest_thing"));
    EXPECT_EQ(object_detach_byptr(client, thing), -1);
    // This variant registers the object first: a null namespace means "nobox", and the name is a
    // unique one made for it.
    EXPECT_EQ(object_attach_byptr_register(client, thing, nullptr), 0);
    t_symbol *ns = nullptr, *name = nullptr;
    ASSERT_EQ(object_findregisteredbyptr(&ns, &name, thing), 0);
    EXPECT_EQ(ns, nobox());
    EXPECT_TRUE(symbol_is_unique_name(name));
    object_notify(thing, gensym("ping"), nullptr);
    EXPECT_EQ(notices_to(client).size(), 1u);
    EXPECT_EQ(object_detach_byptr(client, thing), 0);
    g_notices.clear();
    object_notify(thing, gensym("ping"), nullptr);
    EXPECT_TRUE(notices_to(client).empty());
    object_free(thing);
    object_free(client);
}

TEST_F(RegistryTest, AFreedClientIsDetachedFromEverything) {
    t_object *client = thing_new();
    t_object *things[3];
    const char *names[3] = {"rt_many1", "rt_many2", "rt_many3"};
    for (int i = 0; i < 3; i++) {
        things[i] = thing_new();
        object_register(nobox(), gensym(names[i]), things[i]);
        object_attach(nobox(), gensym(names[i]), client);
    }
    // Fetched once and read through the following steps; it belongs to client and must not be used
    // after client is freed.
    t_obex_info *info = obex_info_get(client);
    EXPECT_EQ(info->i_attachedcount, 3);
    // Attaching again to the same object leaves the count at 3, so a later single detach balances
    // it.
    object_attach(nobox(), gensym(names[0]), client); // already attached: not counted again
    EXPECT_EQ(info->i_attachedcount, 3);
    // A freed object lowers the count of its clients: 3 becomes 2, the number the warning below
    // reports.
    object_free(things[1]);
    EXPECT_EQ(info->i_attachedcount, 2);

    runtime_setdebugging(1);
    ConsoleCapture capture;
    // The client is freed while attached to things[0] and things[2]. Both must drop it, or the
    // notifications below would call into freed memory.
    object_free(client);
    EXPECT_TRUE(capture.posted("warning: object " + ptr(client) +
                               " was freed but was still attached to 2 registered object(s)"));
    runtime_setdebugging(0);
    g_notices.clear();
    object_notify(things[0], gensym("after"), nullptr);
    object_notify(things[2], gensym("after"), nullptr);
    EXPECT_TRUE(g_notices.empty());
    EXPECT_EQ(obex_info_get(things[0])->i_flags & OBEX_FLAG_CLIENTS, 0);
    object_free(things[0]);
    object_free(things[2]);
}

TEST_F(RegistryTest, DebuggingTexts) {
    t_object *thing = thing_new();
    t_object *client = thing_new();
    runtime_setdebugging(1);
    ConsoleCapture capture;
    object_register(nobox(), gensym("rt_dbg"), thing);
    // The number in the text is the address of the namespace symbol in hexadecimal.
    EXPECT_TRUE(capture.posted("registering: rt_dbg in " + hex(nobox())));
    object_attach(nobox(), gensym("rt_dbg"), client);
    // Repeated on purpose, to bring out the "already attached" text.
    object_attach(nobox(), gensym("rt_dbg"), client);
    EXPECT_TRUE(capture.posted("object_attach: object " + ptr(client) +
                               " is already attached to object " + ptr(thing)));
    object_detach(nobox(), gensym("rt_dbg"), client);
    object_unregister(thing);
    EXPECT_TRUE(capture.posted("unregistering: rt_dbg in " + hex(nobox()) + ". ref count now 0"));
    runtime_setdebugging(0);
    object_free(thing);
    object_free(client);
}

TEST_F(RegistryTest, UniqueNamesGoBackForReuse) {
    // Names left waiting by earlier tests would shift which name comes back first.
    symbol_unique_clear_reuse();
    // One more than the 10,000 names that must stay waiting before one is handed out again. With
    // 10,001 waiting the oldest is reused; that leaves 10,000, and the next request gets a fresh
    // name.
    constexpr int kGivenUp = 10001;
    std::vector<t_object *> things;
    std::vector<t_symbol *> names;
    for (int i = 0; i < kGivenUp; i++) {
        t_object *x = thing_new();
        // With neither namespace nor name, the object goes into "nobox" under a unique name.
        object_register(nullptr, nullptr, x);
        t_symbol *ns = nullptr, *name = nullptr;
        ASSERT_EQ(object_findregisteredbyptr(&ns, &name, x), 0);
        ASSERT_TRUE(symbol_is_unique_name(name)) << name->s_name;
        things.push_back(x);
        names.push_back(name);
    }
    runtime_setdebugging(1);
    {
        ConsoleCapture capture;
        // Freed first, so its name is the oldest one waiting and the one symbol_unique returns
        // below.
        object_free(things[0]);
        EXPECT_TRUE(capture.posted(std::string("object_unregister: slating unique sym ") +
                                   names[0]->s_name + " for reuse"));
    }
    runtime_setdebugging(0);
    for (int i = 1; i < kGivenUp; i++)
        object_free(things[i]);
    EXPECT_EQ(symbol_unique(), names[0]);
    EXPECT_NE(symbol_unique(), names[1]); // 10,000 names left: a fresh one
    // Leaves no waiting names for later tests.
    symbol_unique_clear_reuse();
}

TEST_F(RegistryTest, ObjectsWithoutExtrasAreUnregisteredWhenFreed) {
    t_object *tiny = thing_new(Kind::Tiny);
    ConsoleCapture capture;
    // The missing extras are reported in the debug output, yet the registration succeeds.
    EXPECT_EQ(object_register(nobox(), gensym("rt_tiny"), tiny), tiny);
    EXPECT_NE(capture.debugOutput().find("trying to register object, but no obex pointer\n"),
              std::string::npos);
    EXPECT_EQ(object_findregistered(nobox(), gensym("rt_tiny")), tiny);
    t_symbol *ns = nullptr, *name = nullptr;
    // Finds the name by pointer even though the object has no extras to keep it in.
    EXPECT_EQ(object_findregisteredbyptr(&ns, &name, tiny), 0);
    EXPECT_EQ(name, gensym("rt_tiny"));
    // The registry entry must go even without extras, or the name would lead to freed memory.
    object_free(tiny);
    EXPECT_EQ(object_findregistered(nobox(), gensym("rt_tiny")), nullptr);
}

} // namespace
