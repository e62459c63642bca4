// object extras tests: where extras live, quick slots, retain and release, freeing.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <vector>

#include "runtime/core/liveobjects_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "runtime/core/obex_holder_internal.h"
#include "runtime/core/obex_internal.h"
#include "runtime/core/registry_internal.h"
#include "runtime/runtime_init.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

struct Thing {
    t_object ob;
    t_hashtab *extras; // used by the class with a positive extras offset
    t_atom_long value;
};

// Shared by all tests in the file, so a test sets it to 0 just before the frees it wants to count.
int g_frees = 0;
int g_anything = 0;
t_symbol *g_anything_selector = nullptr;

// Runs when the object really goes and not when a free merely drops a reference, which is what
// lets the tests tell the two apart.
void thing_free(Thing *) {
    g_frees++;
}

void *thing_anything(Thing *, t_symbol *s, t_atom_long, t_atom *) {
    g_anything++;
    g_anything_selector = s;
    return nullptr;
}

// The values index the array in thing_class, so both must keep the same order.
enum class Kind { Holder, Offset, NoExtras, Tiny };

// Holder keeps the default offset. A positive offset places the extras in the instance, -1 rules
// them out, and Tiny marks the class through its c_tiny field.
t_class *make_class(const char *name, Kind kind) {
    t_class *c = class_new(name, nullptr, as_method(thing_free), sizeof(Thing), nullptr, 0);
    class_addmethod(c, as_method(thing_anything), "anything", ATOM_LISTARGS, 0);
    if (kind == Kind::Offset) class_obexoffset_set(c, offsetof(Thing, extras));
    if (kind == Kind::NoExtras) class_obexoffset_set(c, -1);
    if (kind == Kind::Tiny) c->c_tiny = 1;
    class_register(gensym("nobox"), c);
    return c;
}

// The first call builds and registers all four classes; later calls only index the array.
t_class *thing_class(Kind kind) {
    static t_class *classes[] = {
        make_class("obextest_holder", Kind::Holder), make_class("obextest_offset", Kind::Offset),
        make_class("obextest_noextras", Kind::NoExtras), make_class("obextest_tiny", Kind::Tiny)};
    return classes[static_cast<int>(kind)];
}

Thing *thing_new(Kind kind = Kind::Holder) {
    return static_cast<Thing *>(object_alloc(thing_class(kind)));
}

t_object *obj(Thing *x) {
    return &x->ob;
}

TEST(ObexTest, ExtrasFollowTheClassOffset) {
    struct Case {
        Kind kind;
        bool has_extras;
    } cases[] = {
        {Kind::Holder, true}, {Kind::Offset, true}, {Kind::NoExtras, false}, {Kind::Tiny, false}};
    for (const Case &c : cases) {
        Thing *x = thing_new(c.kind);
        t_hashtab *extras = object_obex_enforce(x);
        EXPECT_EQ(extras != nullptr, c.has_extras) << static_cast<int>(c.kind);
        EXPECT_EQ(object_obex_get(x), extras);
        // Retaining needs somewhere to keep the count, so it fails with -1 for the classes without
        // extras.
        EXPECT_EQ(object_retain(obj(x)), c.has_extras ? 0 : -1);
        EXPECT_EQ(object_obex_set(x, nullptr), c.has_extras ? 0 : -1);
        // Puts the table back after the null above detached it, so that it is freed with the
        // object.
        object_obex_set(x, extras);
        // The successful retain left two references, so the first free drops one and the second
        // frees the object. Without extras there was no retain, and one free is enough.
        if (c.has_extras) object_free(x);
        object_free(x);
    }
}

TEST(ObexTest, PositiveOffsetKeepsExtrasInTheInstance) {
    Thing *x = thing_new(Kind::Offset);
    ASSERT_NE(x->extras, nullptr); // made at allocation
    EXPECT_EQ(object_obex_get(x), x->extras);
    // With the extras in the instance, no container is needed in the inlet field.
    EXPECT_EQ(x->ob.o_inlet, nullptr);
    object_free(x);
}

TEST(ObexTest, ObjectWithoutInletsGetsAContainerFreedWithIt) {
    Thing *x = thing_new();
    EXPECT_EQ(x->ob.o_inlet, nullptr);
    t_hashtab *extras = object_obex_enforce(x);
    // The container sits in the inlet field, which was null until the extras were made.
    auto *container = reinterpret_cast<t_object *>(x->ob.o_inlet);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(object_classname(container), gensym("obex_container"));
    EXPECT_TRUE(object_class(container)->c_tiny);
    EXPECT_EQ(obex_holder_of(obj(x))->h_owner, obj(x));
    EXPECT_EQ(obex_holder_of(obj(x))->h_extras, extras);
    object_free(x);
    // Both pointers are stale by now and serve only as keys to look up among the live objects.
    EXPECT_FALSE(liveobject_contains(container));
    EXPECT_FALSE(liveobject_contains(extras));
}

TEST(ObexTest, RetainedTwiceIsFreedOnTheThirdFree) {
    // One reference from creation and two retains make three, so the first two frees leave the
    // object alive.
    Thing *x = thing_new();
    ASSERT_EQ(object_retain(obj(x)), 0);
    ASSERT_EQ(object_retain(obj(x)), 0);
    g_frees = 0;
    object_free(x);
    object_free(x);
    EXPECT_EQ(g_frees, 0);
    EXPECT_TRUE(liveobject_contains(x));
    object_free(x);
    EXPECT_EQ(g_frees, 1);
    EXPECT_FALSE(liveobject_contains(x));
}

TEST(ObexTest, ReleaseFreesWithTheLastReference) {
    Thing *x = thing_new();
    object_retain(obj(x));
    g_frees = 0;
    // Release returns 0 whether or not it frees, so the free counter is what tells the two calls
    // apart.
    EXPECT_EQ(object_release(obj(x)), 0);
    EXPECT_EQ(g_frees, 0);
    EXPECT_EQ(object_release(obj(x)), 0);
    EXPECT_EQ(g_frees, 1);
}

TEST(ObexTest, ReleaseReferenceAndUnreferencedTest) {
    Thing *tiny = thing_new(Kind::Tiny);
    EXPECT_TRUE(obex_release_reference(obj(tiny))); // no information block
    EXPECT_TRUE(obex_unreferenced(obj(tiny)));
    object_free(tiny);

    // The count goes from 1 to 2, then back to 1 (false) and to 0 (true). Reaching 0 this way does
    // not free the object, so it can still be asked about.
    Thing *x = thing_new();
    object_retain(obj(x));
    EXPECT_FALSE(obex_unreferenced(obj(x)));
    EXPECT_FALSE(obex_release_reference(obj(x)));
    EXPECT_TRUE(obex_release_reference(obj(x)));
    EXPECT_TRUE(obex_unreferenced(obj(x)));
    // Gives back a reference for object_free to take as the last one.
    object_retain(obj(x));
    object_free(x);
}

// The block comes with the extras table the object system makes, or is made for a table handed
// over without one; either way it starts the same, lives with its object and goes with it.
TEST(ObexTest, InformationBlockStartsWithMarksAndOneReference) {
    static_assert(sizeof(t_obex_info) == 12 * sizeof(void *), "twelve words");
    enum class Table { Made, HandedOver, MovedFromAnother };
    for (Table how : {Table::Made, Table::HandedOver, Table::MovedFromAnother}) {
        SCOPED_TRACE(static_cast<int>(how));
        Thing *x = thing_new();
        // This table was not made by the object system, so it arrives without an information block
        // and one has to be added.
        if (how == Table::HandedOver) {
            ASSERT_EQ(object_obex_set(x, hashtab_new(7)), 0);
        }
        if (how == Table::MovedFromAnother) {
            Thing *first = thing_new();
            t_hashtab *table = object_obex_enforce(first);
            // Detached before its owner is freed, or the table would go with it and x would
            // receive a dead pointer.
            ASSERT_EQ(object_obex_set(first, nullptr), 0);
            object_free(first);
            ASSERT_EQ(object_obex_set(x, table), 0);
        }
        t_obex_info *info = obex_info_enforce(obj(x));
        ASSERT_NE(info, nullptr);
        // Enforcing makes the block at most once, and a plain get then finds the same one.
        EXPECT_EQ(obex_info_get(obj(x)), info);
        EXPECT_EQ(info->i_retaincount, 1);
        EXPECT_EQ(info->i_notify, OBEX_NOTIFY_UNKNOWN);
        // Pins the number behind the marker, so a changed definition fails here even though the
        // check above would still pass.
        EXPECT_EQ(reinterpret_cast<t_ptr_uint>(info->i_notify), 74u);
        EXPECT_EQ(info->i_flags, 0);
        EXPECT_EQ(info->i_attachedcount, 0);
        EXPECT_EQ(info->i_namespace, nullptr);
        EXPECT_EQ(info->i_name, nullptr);
        for (t_object *slot :
             {info->i_attributes, info->i_patcher, info->i_box, info->i_time, info->i_scheduler})
            EXPECT_EQ(slot, nullptr);
        Thing *patcher = thing_new();
        // The store goes straight into the block's field, as the next check shows.
        EXPECT_EQ(object_obex_store(x, gensym("#P"), obj(patcher)), 0);
        EXPECT_EQ(info->i_patcher, obj(patcher));
        EXPECT_EQ(object_retain(obj(x)), 0);
        EXPECT_EQ(info->i_retaincount, 2);
        g_frees = 0;
        object_free(x); // one reference left
        EXPECT_EQ(g_frees, 0);
        object_free(x);
        // Just x was freed: the value under "#P" is not owned, even though it was stored without a
        // flag. The test therefore frees the patcher itself.
        EXPECT_EQ(g_frees, 1);
        EXPECT_FALSE(liveobject_contains(x));
        object_free(patcher);
    }
}

TEST(ObexTest, QuickKeysLiveInTheInformationBlock) {
    Thing *x = thing_new();
    Thing *value = thing_new();
    // The "#" keys map to fields of the block. The names "attributes" and "time" do not, although
    // the block has fields of that kind, and go into the table like any other key.
    struct Case {
        const char *key;
        bool in_table;
    } cases[] = {{"#P", false},        {"#B", false},  {"#S", false},
                 {"attributes", true}, {"time", true}, {"other", true}};
    for (const Case &c : cases) {
        t_symbol *key = gensym(c.key);
        EXPECT_EQ(object_obex_storeflags(x, key, obj(value), OBJ_FLAG_OBJ), 0) << c.key;
        t_object *found = nullptr;
        EXPECT_EQ(object_obex_lookup(x, key, &found), 0);
        EXPECT_EQ(found, obj(value)) << c.key;
        t_object *intable = nullptr;
        // Looks into the table directly, past the object's own lookup, to see where the value
        // really lies.
        EXPECT_EQ(hashtab_lookup(object_obex_get(x), key, &intable) == 0, c.in_table) << c.key;
        EXPECT_EQ(object_obex_chuck(x, key), 0);
        // After the removal the lookup still returns 0, since the object has extras; the null
        // value is the sign that the key is gone.
        EXPECT_EQ(object_obex_lookup(x, key, &found), 0);
        EXPECT_EQ(found, nullptr) << c.key;
    }
    EXPECT_EQ(object_obex_get(x)->h_slotcount, 7);
    g_frees = 0;
    object_free(x);
    EXPECT_EQ(g_frees, 1); // the value was never owned
    object_free(value);
}

TEST(ObexTest, StoredValuesAreFreedWithTheExtras) {
    Thing *x = thing_new();
    Thing *owned = thing_new();
    // Stored without a flag, the value belongs to x, so freeing x runs thing_free for both and
    // counts 2.
    object_obex_store(x, gensym("mine"), obj(owned));
    g_frees = 0;
    object_free(x);
    EXPECT_EQ(g_frees, 2);
    EXPECT_FALSE(liveobject_contains(owned));
}

// An object freed without extras skips their teardown; extras its free function makes then
// must still go with it, the value they own included.
Thing *g_late_value = nullptr;
// Kept to check later whether the table is still live; the pointer is not followed after the free.
t_hashtab *g_late_extras = nullptr;

// Runs in the middle of the object's free. The store makes an extras table that was not there when
// the free began.
void late_free(Thing *x) {
    g_late_value = thing_new();
    object_obex_store(x, gensym("late"), obj(g_late_value));
    g_late_extras = object_obex_get(x);
}

TEST(ObexTest, ExtrasMadeWhileFreeingGoWithTheObject) {
    static t_class *c = [] {
        t_class *k =
            class_new("obextest_late", nullptr, as_method(late_free), sizeof(Thing), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<Thing *>(object_alloc(c));
    // The case depends on this: with extras present beforehand, the free would take the ordinary
    // path.
    ASSERT_EQ(object_obex_get(x), nullptr);
    object_free(x);
    ASSERT_NE(g_late_extras, nullptr);
    EXPECT_FALSE(liveobject_contains(g_late_value));
    EXPECT_FALSE(liveobject_contains(g_late_extras));
    EXPECT_FALSE(liveobject_contains(x));
    g_late_value = nullptr;
    g_late_extras = nullptr;
}

TEST(ObexTest, LookupRefusals) {
    Thing *x = thing_new();
    // Starts non-null, to show that a failed lookup also clears the result.
    t_object *found = obj(x);
    EXPECT_EQ(object_obex_lookup(x, gensym("#P"), &found), -1); // no extras yet
    EXPECT_EQ(found, nullptr);
    object_obex_enforce(x);
    EXPECT_EQ(object_obex_lookup(x, gensym("#P"), nullptr), -1);
    // With extras in place, an absent key is no error: the lookup returns 0 and null, so a caller
    // has to test the value and not just the code. Removing an absent key does return -1.
    EXPECT_EQ(object_obex_lookup(x, gensym("absent"), &found), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(object_obex_chuck(x, gensym("absent")), -1);
    object_free(x);

    Thing *none = thing_new(Kind::NoExtras);
    EXPECT_EQ(object_obex_store(none, gensym("k"), obj(none)), -1);
    EXPECT_EQ(object_obex_chuck(none, gensym("k")), -1);
    EXPECT_EQ(object_obex_lookup(none, gensym("k"), &found), -1);
    object_free(none);
}

TEST(ObexTest, SettingASecondTableIsRefused) {
    Thing *x = thing_new();
    t_hashtab *extras = object_obex_enforce(x);
    t_hashtab *other = hashtab_new(7);
    ConsoleCapture capture;
    // The slot holds one table at a time. A different one is refused with a message, while setting
    // the same one again succeeds.
    EXPECT_EQ(object_obex_set(x, other), -1);
    EXPECT_TRUE(capture.posted("object_obex_set_sneaky: already existing outlet object hashtab for "
                               "obextest_holder"));
    EXPECT_EQ(object_obex_get(x), extras);
    EXPECT_EQ(object_obex_set(x, extras), 0);
    // The refused table stayed with the caller.
    object_free(other);
    object_free(x);
}

TEST(ObexTest, BadExtrasTableIsReportedAndLeftAlone) {
    Thing *x = thing_new();
    static t_ptr_uint fake[8]; // not an object
    // The setter takes the pointer without checking it, as the slot is empty; the check comes when
    // the extras are freed.
    ASSERT_EQ(object_obex_set(x, reinterpret_cast<t_hashtab *>(fake)), 0);
    ConsoleCapture capture;
    object_obex_free(x);
    char text[64];
    // The message carries the address in hex, so the expected text has to be built at run time.
    snprintf(text, sizeof text, "object_obex_free: %lx: bad obex object",
             (unsigned long)(uintptr_t)fake);
    EXPECT_NE(capture.debugOutput().find(text), std::string::npos);
    EXPECT_EQ(object_obex_get(x), reinterpret_cast<t_hashtab *>(fake));
    // The bad table is still in its slot, so it is taken out before the object's own free would
    // come upon it.
    object_obex_set(x, nullptr);
    object_free(x);
}

TEST(ObexTest, StickyTablesPerKind) {
    Thing *x = thing_new();
    Thing *value = thing_new();
    t_symbol *kind = gensym("sticky_attr");
    // A null object, kind or name gives -2, whereas a missing table or entry gives -1.
    EXPECT_EQ(object_sticky(nullptr, kind, gensym("a"), obj(value)), -2);
    EXPECT_EQ(object_sticky(obj(x), nullptr, gensym("a"), obj(value)), -2);
    EXPECT_EQ(object_sticky(obj(x), kind, nullptr, obj(value)), -2);
    EXPECT_EQ(object_sticky_clear(obj(x), kind, gensym("a")), -1);
    EXPECT_EQ(object_sticky(obj(x), kind, gensym("a"), obj(value)), 0);
    t_object *table = nullptr;
    // The table for a kind is itself stored among the extras, with the kind as its key.
    ASSERT_EQ(object_obex_lookup(x, kind, &table), 0);
    t_object *found = nullptr;
    EXPECT_EQ(hashtab_lookup(reinterpret_cast<t_hashtab *>(table), gensym("a"), &found), 0);
    EXPECT_EQ(found, obj(value));
    EXPECT_EQ(object_sticky_clear(obj(x), kind, gensym("b")), -1);
    g_frees = 0;
    EXPECT_EQ(object_sticky_clear(obj(x), kind, gensym("a")), 0);
    EXPECT_EQ(g_frees, 1); // the table owns its values
    // A null value is stored to have an entry in place before the clear.
    object_sticky(obj(x), kind, gensym("c"), nullptr);
    // The name "all" removes the whole table and not an entry of that name, so the lookup below
    // finds null.
    EXPECT_EQ(object_sticky_clear(obj(x), kind, gensym("all")), 0);
    EXPECT_EQ(object_obex_lookup(x, kind, &table), 0);
    EXPECT_EQ(table, nullptr);
    object_free(x);
}

TEST(ObexTest, DumpoutSendsOutOfTheStoredOutlet) {
    Thing *x = thing_new();
    Thing *out = thing_new();
    // With no outlet stored yet, nothing is sent and the call still succeeds.
    EXPECT_EQ(object_obex_dumpout(x, gensym("size"), 0, nullptr), 0);
    t_outlet *dumpout = outlet_append(obj(x), nullptr, nullptr);
    ASSERT_EQ(outlet_add(dumpout, obj(out)), 0);
    // The flag keeps the extras from owning the outlet, which was appended to x.
    object_obex_storeflags(x, gensym("dumpout"), reinterpret_cast<t_object *>(dumpout),
                           OBJ_FLAG_OBJ);
    g_anything = 0;
    t_atom a;
    atom_setlong(&a, 3);
    EXPECT_EQ(object_obex_dumpout(x, gensym("size"), 1, &a), 0);
    EXPECT_EQ(g_anything, 1);
    EXPECT_EQ(g_anything_selector, gensym("size"));
    std::vector<t_atom> many(40000, a); // more than an outlet's 16-bit count holds
    ConsoleCapture capture;
    // 40000 is above 32767, the largest signed 16-bit count. The message is refused whole, so the
    // receiver's counter stays at 1.
    EXPECT_EQ(object_obex_dumpout(x, gensym("size"), 40000, many.data()), -1);
    EXPECT_EQ(g_anything, 1);
    EXPECT_TRUE(capture.posted("message too long (\"size\")"));
    object_free(x);
    EXPECT_TRUE(liveobject_contains(out)); // the receiver outlives the object and its outlet
    object_free(out);
}

TEST(ObexTest, QuickrefIsObsolete) {
    ConsoleCapture capture;
    // Null arguments are enough, as the call does no more than post one warning.
    object_obex_quickref(nullptr, nullptr, nullptr);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].text, "object_obex_quickref obsolete");
    EXPECT_EQ(capture.lines()[0].kind, VEK_POST_KIND_WARNING);
}

TEST(ObexTest, StartupMadeTheCoreClassesAndRunsOnce) {
    for (const char *name : {"linklist", "hashtab", "hashtab_entry", "reg_object",
                             "reg_object_pmap", "reg_object_subscription_entry",
                             "reg_object_subscriber", "atomarray", "string", "quickmap"})
        EXPECT_NE(class_findbyname(gensym("nobox"), gensym(name)), nullptr) << name;
    // Startup has already run, so this repeated call has to report success.
    EXPECT_EQ(obex_init(), 0);
}

} // namespace
