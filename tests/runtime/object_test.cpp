// object tests: allocation and its links, creation by name with words, atoms or a dictionary,
// and the teardown order of freeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/class_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/host/liveobjects.h"
#include "runtime/host/object.h"
#include "tests/doubles/transport_parameter.h"
#include "tests/runtime/dispatch_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// The header has to be the first member: the tests use one address both as a Thing and as a
// t_object, and the runtime writes its header at the start of the block.
struct Thing {
    t_object ob;
    t_atom_long number;
    t_symbol *name;
    t_object *extras; // the extras word of classes with a positive offset
};

// Each free method appends its name, so the list shows both how many ran and in what order. SetUp
// empties it before each ObjectTest.
std::vector<std::string> g_freed;
// Stays -1 until thing_free runs, which keeps "no free happened" apart from a count of 0.
t_atom_long g_freeing_seen = -1;

// Samples the freeing count from inside the teardown, the one place where the object being freed
// is still counted.
void thing_free(Thing *) {
    g_freed.push_back("thing");
    g_freeing_seen = object_freeingcount();
}
void base_free(Thing *) {
    g_freed.push_back("base");
}

// Flags are set before the class is registered. Passing a null name_space skips registration, so a
// caller can first set an extras offset or a superclass and then register the class itself, or
// leave it unregistered.
t_class *thing_class(const char *name, t_atom_long flags = 0, const char *name_space = "nobox") {
    t_class *c = class_new(name, nullptr, as_method(thing_free), sizeof(Thing), nullptr, 0);
    c->c_flags |= flags;
    if (name_space) class_register(gensym(name_space), c);
    return c;
}

Thing *thing_new(t_class *c) {
    return static_cast<Thing *>(object_alloc(c));
}

// The lookup's result code is dropped: a key that is not there shows as null because found starts
// out null.
t_object *extra(void *x, const char *key) {
    t_object *found = nullptr;
    object_obex_lookup(x, gensym(key), &found);
    return found;
}

class ObjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_freed.clear();
        g_freeing_seen = -1;
    }
};

TEST_F(ObjectTest, AllocationWritesTheHeaderAndZeroes) {
    // Static, as in most tests here: registered classes stay for the process, so a repeated run
    // must reuse the class instead of registering the name again.
    static t_class *c = thing_class("otest_plain");
    Thing *x = thing_new(c);
    ASSERT_NE(x, nullptr);
    // The header points at the second entry of the class's method table, not at its start.
    EXPECT_EQ(x->ob.o_messlist, c->c_messlist + 1);
    EXPECT_EQ(x->ob.o_magic, VEK_OBJECT_MAGIC);
    EXPECT_EQ(x->ob.o_inlet, nullptr);
    EXPECT_EQ(x->ob.o_outlet, nullptr);
    EXPECT_EQ(x->number, 0);
    EXPECT_EQ(x->name, nullptr);
    EXPECT_TRUE(object_valid(&x->ob));
    EXPECT_EQ(object_alloc(nullptr), nullptr);
    EXPECT_EQ(object_free(x), 0);
    EXPECT_FALSE(object_valid(&x->ob));
    EXPECT_EQ(g_freed, std::vector<std::string>{"thing"});
    // The count was 1 while thing_free ran and is back to 0 once object_free has returned.
    EXPECT_EQ(g_freeing_seen, 1);
    EXPECT_EQ(object_freeingcount(), 0);
}

TEST_F(ObjectTest, RetainedObjectSurvivesTheFirstFree) {
    static t_class *c = thing_class("otest_retained");
    Thing *x = thing_new(c);
    // One retain means two frees are needed. The first uses up the retain and runs no free method;
    // the second runs thing_free and ends the object. Both return 0, so the result does not tell
    // which of the two happened.
    EXPECT_EQ(object_retain(&x->ob), 0);
    EXPECT_EQ(object_free(x), 0);
    EXPECT_TRUE(object_valid(&x->ob));
    EXPECT_TRUE(g_freed.empty());
    EXPECT_EQ(object_free(x), 0);
    EXPECT_FALSE(object_valid(&x->ob));
    EXPECT_EQ(g_freed, std::vector<std::string>{"thing"});
}

// Work that goes on after the object it runs for is freed (a box retyped while its own edit is
// handled) finds no object in the records that named it, plain objects and boxes alike, and the
// records of other objects keep theirs.
TEST_F(ObjectTest, FreeingAnObjectTakesItOutOfTheEventContexts) {
    static t_class *plain = thing_class("otest_context_plain");
    static t_class *box = thing_class("otest_context_box", CLASS_FLAG_BOX, nullptr);
    for (t_class *c : {plain, box}) {
        Thing *kept = thing_new(plain);
        Thing *freed = thing_new(c);
        // The record naming the doomed object is pushed first and lies under another one, so the
        // free has to clear it below the top of the stack. The caller links previous itself from
        // what the push returns.
        t_eventcontext *outer = eventcontext_new(EVENTCONTEXT_UI, 0, &freed->ob);
        outer->previous = eventcontext_push(outer);
        t_eventcontext *inner = eventcontext_new(EVENTCONTEXT_QUEUE, 0, &kept->ob);
        inner->previous = eventcontext_push(inner);
        object_free(freed);
        EXPECT_EQ(outer->object, nullptr);
        EXPECT_EQ(inner->object, &kept->ob);
        // One pop for each push; the null that follows shows that nothing else is left on the
        // stack for later tests.
        eventcontext_pop();
        eventcontext_pop();
        EXPECT_EQ(eventcontext_get(), nullptr);
        object_free(kept);
    }
}

TEST_F(ObjectTest, FreeingTwiceIsReported) {
    static t_class *c = thing_class("otest_twice");
    Thing *x = thing_new(c);
    object_free(x);
    ConsoleCapture capture;
    // A second free still returns 0, and the trouble shows only in the posted text. The single
    // entry in g_freed proves the free method did not run again. A null pointer, by contrast,
    // gives -2.
    EXPECT_EQ(object_free(x), 0);
    char text[64];
    snprintf(text, sizeof text, "freeobject: %lx: bad object", (unsigned long)(uintptr_t)x);
    EXPECT_TRUE(capture.posted(text));
    EXPECT_EQ(g_freed.size(), 1u);
    EXPECT_EQ(object_free(nullptr), -2);
}

// A live object whose header was damaged is refused (no method table) or reported (no magic),
// and left in place either way.
TEST_F(ObjectTest, FreeingALiveObjectWithADamagedHeader) {
    static t_class *c = thing_class("otest_damaged");
    Thing *x = thing_new(c);
    // Keeps the real table so the object can be repaired later. Without a table the free returns
    // -2 and posts nothing.
    t_messlist *messlist = std::exchange(x->ob.o_messlist, nullptr);
    ConsoleCapture capture;
    EXPECT_EQ(object_free(x), -2);
    EXPECT_TRUE(capture.lines().empty());
    x->ob.o_messlist = messlist;
    // With the table back but no magic, the free returns 0 and posts the report, yet the object
    // stays: g_freed is still empty. Restoring the magic lets the last call free it properly.
    x->ob.o_magic = 0;
    EXPECT_EQ(object_free(x), 0);
    char text[64];
    snprintf(text, sizeof text, "freeobject: %lx: bad object", (unsigned long)(uintptr_t)x);
    EXPECT_TRUE(capture.posted(text));
    EXPECT_TRUE(g_freed.empty());
    x->ob.o_magic = VEK_OBJECT_MAGIC;
    EXPECT_EQ(object_free(x), 0);
    EXPECT_EQ(g_freed.size(), 1u);
}

// The containers' free of the values they own: a live object goes as object_free frees it (the
// registry takes it out, a retained one survives), a pointer freed already or never made is
// passed over in silence, and a damaged header is refused or reported as object_free does.
TEST_F(ObjectTest, FreeingIfLiveFreesOnlyLiveObjects) {
    static t_class *c = thing_class("otest_iflive");
    Thing *x = thing_new(c);
    object_free_iflive(x);
    EXPECT_FALSE(liveobject_contains(x));
    EXPECT_EQ(g_freed, std::vector<std::string>{"thing"});
    EXPECT_EQ(object_freeingcount(), 0);

    // Takes the same path as object_free: the first call uses up the retain and leaves the object
    // valid, and the second takes it out of the registry.
    Thing *retained = thing_new(c);
    object_retain(&retained->ob);
    object_free_iflive(retained);
    EXPECT_TRUE(object_valid(&retained->ob));
    object_free_iflive(retained);
    EXPECT_FALSE(liveobject_contains(retained));
    EXPECT_EQ(g_freed.size(), 2u);

    ConsoleCapture capture;
    int never_made = 0;
    // Three pointers that name no live object: one freed above, the address of a local int, and
    // null. The loop must run before another Thing is allocated, since a new one could land at x's
    // old address and make that pointer live again.
    void *gone[] = {x, &never_made, nullptr};
    for (void *p : gone)
        object_free_iflive(p);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(g_freed.size(), 2u);

    Thing *damaged = thing_new(c);
    t_messlist *messlist = std::exchange(damaged->ob.o_messlist, nullptr);
    object_free_iflive(damaged);
    EXPECT_TRUE(capture.lines().empty());
    // The table is put back before the magic is cleared, so each kind of damage is tried alone.
    damaged->ob.o_messlist = messlist;
    damaged->ob.o_magic = 0;
    object_free_iflive(damaged);
    char text[64];
    snprintf(text, sizeof text, "freeobject: %lx: bad object", (unsigned long)(uintptr_t)damaged);
    EXPECT_TRUE(capture.posted(text));
    EXPECT_TRUE(liveobject_contains(damaged));
    damaged->ob.o_magic = VEK_OBJECT_MAGIC;
    object_free_iflive(damaged);
    EXPECT_FALSE(liveobject_contains(damaged));
    // The three frees counted are x, retained and damaged.
    EXPECT_EQ(g_freed.size(), 3u);
}

// The words after a tiny header belong to the instance: freeing never reads them as inlets,
// outlets or extras.
TEST_F(ObjectTest, TinyInstancesHaveOnlyTwoHeaderFields) {
    struct Tiny {
        t_messlist *messlist;
        t_atom_ulong magic;
        void *first;
        void *second;
    };
    static t_class *c = [] {
        t_class *k =
            class_new("otest_tiny", nullptr, as_method(thing_free), sizeof(Tiny), nullptr, 0);
        // Set before the first allocation, so the instance is laid out and freed with the short
        // header from the start.
        k->c_tiny = 1;
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<Tiny *>(object_alloc(c));
    EXPECT_EQ(x->first, nullptr);
    // Non-null values that point at nothing usable. If freeing took either word for an inlet,
    // outlet or extras pointer, it would follow a bad address.
    x->first = reinterpret_cast<void *>(0x5151);
    x->second = reinterpret_cast<void *>(0x7171);
    EXPECT_EQ(object_obex_get(x), nullptr);
    object_free(x);
    // thing_free can serve this class although its parameter is a Thing, because it does not touch
    // the instance.
    EXPECT_EQ(g_freed, std::vector<std::string>{"thing"});
}

TEST_F(ObjectTest, ClassSizeBelowTheHeaderStillHoldsIt) {
    // Asks for 4 bytes, less than a t_object needs. Reading o_outlet as null shows the block was
    // enlarged to the full header. The class is not registered, so the test frees it itself, after
    // its last instance.
    t_class *c = class_new("otest_small", nullptr, nullptr, 4, nullptr, 0);
    auto *x = static_cast<t_object *>(object_alloc(c));
    EXPECT_EQ(x->o_outlet, nullptr);
    object_free(x);
    class_free(c);
}

TEST_F(ObjectTest, AllocationBeforeObexInitIsTooEarly) {
    static t_class *c = thing_class("otest_early", 0, "box");
    t_object *patcher = recorder_new("#P");
    ConsoleCapture capture;
    // Not ready for just this one allocation. The flag is shared by the whole process, so it goes
    // back before the assertion below can leave the test. The object still gets a proper header,
    // but the patcher bound to "#P" is not linked to it.
    obex_setready(false);
    Thing *x = thing_new(c);
    obex_setready(true);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->ob.o_magic, VEK_OBJECT_MAGIC);
    EXPECT_NE(capture.debugOutput().find("trying to do this too early"), std::string::npos);
    EXPECT_EQ(extra(x, "#P"), nullptr);
    object_free(x);
    recorder_free(patcher, "#P");
}

TEST_F(ObjectTest, BoxObjectsFindTheirPatcherAndBox) {
    static t_class *box = thing_class("otest_box", 0, "box");
    static t_class *ui = thing_class("otest_ui", CLASS_FLAG_UIOBJECT, "box");
    t_object *patcher = recorder_new("#P");
    t_object *holder = recorder_new("#B");

    // The flag serves one allocation: x takes the box bound to "#B", and y, made right after from
    // the same class, gets only the patcher.
    object_setboxflag();
    Thing *x = thing_new(box);
    EXPECT_EQ(extra(x, "#P"), patcher);
    EXPECT_EQ(extra(x, "#B"), holder);
    Thing *y = thing_new(box); // the box flag was cleared
    EXPECT_EQ(extra(y, "#P"), patcher);
    EXPECT_EQ(extra(y, "#B"), nullptr);

    // The UI object uses up the flag without taking the box, so w finds no flag left even though
    // its class is an ordinary box class.
    object_setboxflag();
    Thing *z = thing_new(ui);
    EXPECT_EQ(extra(z, "#B"), nullptr);
    Thing *w = thing_new(box);
    EXPECT_EQ(extra(w, "#B"), nullptr);

    for (Thing *t : {x, y, z, w})
        object_free(t);
    recorder_free(holder, "#B");
    recorder_free(patcher, "#P");
}

std::vector<std::string> g_box_notices;

// Records the message name, which is the third argument, and ignores who sent it and the data.
void *notice_box_notify(Thing *, t_symbol *, t_symbol *msg, void *, void *) {
    g_box_notices.push_back(msg->s_name);
    return nullptr;
}

// Many box objects of the class told their patcher and box as they are made, freed in a
// scattered order: each keeps answering its own links, its notices reach its box, and a store of
// another key gives it extras with the links moved in.
void expect_box_links_kept(t_class *box) {
    static t_class *plain = thing_class("otest_linkplain");
    static t_class *holder_class = [] {
        t_class *k = thing_class("otest_linkholder");
        class_addmethod(k, as_method(notice_box_notify), "notify", ATOM_CCALL, 0);
        return k;
    }();
    t_object *patchers[3];
    for (t_object *&p : patchers)
        p = &thing_new(plain)->ob;
    Thing *holder = thing_new(holder_class);
    object_notifyself(&holder->ob); // hears the notices it is sent
    // Both bindings are changed by hand below, so the old ones are kept and put back as soon as
    // the objects are made. Otherwise later allocations would link to objects that this function
    // frees.
    t_object *saved_patcher = gensym("#P")->s_thing;
    t_object *saved_box = gensym("#B")->s_thing;
    gensym("#B")->s_thing = &holder->ob;
    constexpr size_t n = 700;
    std::vector<Thing *> things(n);
    for (size_t i = 0; i < n; ++i) {
        // The links follow from the index, so they can be worked out again later: object 10 has
        // patchers[1] (10 % 3) and the box (10 % 5 is 0), while object 4 has patchers[1] and no
        // box.
        gensym("#P")->s_thing = patchers[i % 3];
        if (i % 5 == 0) object_setboxflag();
        things[i] = thing_new(box);
    }
    gensym("#P")->s_thing = saved_patcher;
    gensym("#B")->s_thing = saved_box;
    for (size_t k = 0; k < n; ++k) {
        // 293 and 700 share no factor, so the product modulo 700 visits each index once: 0, 293,
        // 586, 179 and so on. The odd indices are freed, which leaves 350 objects with gaps
        // between them.
        size_t i = k * 293 % n; // every index once, scattered
        if (i % 2 == 0) continue;
        object_free(things[i]);
        things[i] = nullptr;
    }
    for (size_t i = 0; i < n; i += 2) {
        SCOPED_TRACE(i);
        EXPECT_EQ(extra(things[i], "#P"), patchers[i % 3]);
        EXPECT_EQ(extra(things[i], "#B"), i % 5 == 0 ? &holder->ob : nullptr);
    }

    g_box_notices.clear();
    // Object 0 was made with the box flag and object 2 was not, so of the two notices only the
    // first can reach the holder.
    object_notify(things[0], gensym("otest_notice"), nullptr);
    object_notify(things[2], gensym("otest_unboxed"), nullptr);
    EXPECT_EQ(g_box_notices, std::vector<std::string>{"otest_notice"});

    EXPECT_EQ(object_obex_get(things[10]), nullptr); // no extras until they are needed
    // The first key that is not a link creates the extras. From then on the patcher and box must
    // be found there, and notices must still reach the box.
    EXPECT_EQ(object_obex_store(things[10], gensym("otest_key"), patchers[2]), 0);
    EXPECT_NE(object_obex_get(things[10]), nullptr);
    EXPECT_EQ(extra(things[10], "otest_key"), patchers[2]);
    EXPECT_EQ(extra(things[10], "#P"), patchers[1]);
    EXPECT_EQ(extra(things[10], "#B"), &holder->ob);
    g_box_notices.clear();
    object_notify(things[10], gensym("otest_notice"), nullptr);
    EXPECT_EQ(g_box_notices, std::vector<std::string>{"otest_notice"});

    // Chucking removes the link and leaves the patcher alone; it is still freed once with the
    // others at the end.
    EXPECT_EQ(object_obex_chuck(things[4], gensym("#P")), 0);
    EXPECT_EQ(extra(things[4], "#P"), nullptr);

    for (size_t i = 0; i < n; i += 2)
        object_free(things[i]);
    // Objects made where the freed ones were know nothing of their links.
    std::vector<Thing *> fresh(n / 2);
    // The bindings have their earlier values again and the box flag is not set, so a patcher found
    // on one of these could only be left over from a freed object.
    for (Thing *&t : fresh)
        t = thing_new(box);
    for (Thing *t : fresh) {
        EXPECT_EQ(extra(t, "#P"), nullptr);
        object_free(t);
    }
    object_free(holder);
    for (t_object *p : patchers)
        object_free(p);
}

// Box classes keep their extras in a holder or, with a positive offset, in a word of the record.
TEST_F(ObjectTest, BoxLinksStayTheObjectsOwnThroughFreesAndExtras) {
    static t_class *inholder = thing_class("otest_linkbox", 0, "box");
    static t_class *inword = [] {
        t_class *k = thing_class("otest_linkwordbox", 0, nullptr);
        // The offset is set between creation and registration, which is why thing_class gets no
        // name space here. The word used is the extras member of Thing.
        class_obexoffset_set(k, offsetof(Thing, extras));
        class_register(gensym("box"), k);
        return k;
    }();
    for (t_class *box : {inholder, inword}) {
        // Names the class in a failure message, since both layouts run through the same checks.
        SCOPED_TRACE(box->c_sym->s_name);
        expect_box_links_kept(box);
    }
}

// A box object's links wait at the end of its block, after whatever room its class asks for:
// the room and the links never overwrite each other, a copy keeps links of its own, and an
// object made before its class entered "box" keeps its links in extras instead.
TEST_F(ObjectTest, BoxLinksKeepClearOfTheRoomAskedFor) {
    static t_class *plain = thing_class("otest_roomplain");
    static t_class *box = thing_class("otest_roombox", 0, "box");
    t_object *patcher = &thing_new(plain)->ob;
    t_object *holder = &thing_new(plain)->ob;
    // Sizes with no room, with odd amounts that do not end on a word boundary, and with a multiple
    // of the word size, so that any padding before the links is exercised.
    for (size_t room : {size_t{0}, size_t{1}, size_t{13}, size_t{32}}) {
        SCOPED_TRACE(room);
        auto *x = static_cast<Thing *>(object_alloc_withroom(box, room));
        ASSERT_NE(x, nullptr);
        // The asked-for room starts right after the Thing. It is filled with a known byte and
        // number is set to all one bits, so a link stored on top of either would show in the
        // checks below.
        auto *bytes = reinterpret_cast<unsigned char *>(x + 1);
        std::memset(bytes, 0xAB, room);
        x->number = -1;
        EXPECT_EQ(object_obex_store(x, gensym("#P"), patcher), 0);
        EXPECT_EQ(object_obex_store(x, gensym("#B"), holder), 0);
        EXPECT_EQ(object_obex_get(x), nullptr); // no extras for the links alone
        EXPECT_EQ(std::count(bytes, bytes + room, 0xAB), static_cast<std::ptrdiff_t>(room));
        EXPECT_EQ(x->number, -1);
        EXPECT_EQ(extra(x, "#P"), patcher);
        EXPECT_EQ(extra(x, "#B"), holder);

        // The copy takes over the record's fields, number included, but starts without links.
        // Storing another object under "#P" in the copy must leave the original's patcher as it
        // was.
        auto *copy = reinterpret_cast<Thing *>(object_clone_generic(&x->ob));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->number, -1);
        EXPECT_EQ(extra(copy, "#P"), nullptr);
        EXPECT_EQ(object_obex_store(copy, gensym("#P"), holder), 0);
        EXPECT_EQ(extra(x, "#P"), patcher);
        object_free(copy);
        object_free(x);
    }

    t_class *late = thing_class("otest_latebox", 0, nullptr);
    // Allocated before the class enters "box", so its block has no place for links. The store that
    // follows creates extras, unlike the same store on x above, which left them null.
    Thing *early = thing_new(late);
    class_register(gensym("box"), late);
    EXPECT_EQ(object_obex_store(early, gensym("#P"), patcher), 0);
    EXPECT_NE(object_obex_get(early), nullptr);
    EXPECT_EQ(extra(early, "#P"), patcher);
    object_free(early);
    object_free(holder);
    object_free(patcher);
}

TEST_F(ObjectTest, PositiveExtrasOffsetGetsExtrasAtAllocation) {
    static t_class *c = [] {
        t_class *k = thing_class("otest_offset", 0, nullptr);
        class_obexoffset_set(k, offsetof(Thing, extras));
        class_register(gensym("nobox"), k);
        return k;
    }();
    Thing *x = thing_new(c);
    EXPECT_NE(object_obex_get(x), nullptr);
    // The word at the offset holds the extras table itself, and it is there without any store. The
    // box class with the same offset, by contrast, has no extras until a key needs them.
    EXPECT_EQ(reinterpret_cast<t_hashtab *>(x->extras), object_obex_get(x));
    object_free(x);
}

TEST_F(ObjectTest, ParameterClassesInitialiseTheirParameter) {
    static t_class *c = thing_class("otest_param", CLASS_FLAG_PARAMETER);
    // The counter is shared with whatever ran before, so the test checks for a rise of one and not
    // for a fixed value.
    t_atom_long before = transport_record().autoinits;
    Thing *x = thing_new(c);
    EXPECT_EQ(transport_record().autoinits, before + 1);
    object_free(x);
}

TEST_F(ObjectTest, SuperclassConstructionAllocatesThePendingClass) {
    static t_class *base = [] {
        // Smaller than a Thing on purpose of the check below: the object is asked for through this
        // class but must get the room and the class of the subclass.
        t_class *k = class_new("otest_base", nullptr, as_method(base_free), sizeof(t_object) + 8,
                               nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    static t_class *sub = [] {
        t_class *k = thing_class("otest_sub", CLASS_FLAG_NOZERO, nullptr);
        k->c_superclass = base;
        class_register(gensym("nobox"), k);
        return k;
    }();
    // The call returns the class that was pending before, here none. The allocation of base then
    // makes a sub instead and uses the setting up, which is why clearing it afterwards returns
    // null again.
    EXPECT_EQ(object_setpendingclass(sub), nullptr);
    Thing *x = thing_new(base);
    EXPECT_EQ(object_class(x), sub);
    EXPECT_EQ(x->name, nullptr); // zeroed despite the no-zero flag
    EXPECT_EQ(object_setpendingclass(nullptr), nullptr);
    object_free(x);
    // The subclass's free method runs before its superclass's.
    EXPECT_EQ(g_freed, (std::vector<std::string>{"thing", "base"}));
}

void *thing_construct(t_atom_long number, t_symbol *name) {
    // The class is looked up by name, so made_class() must have run first; otherwise the lookup
    // finds nothing and the result is null. It also means that whoever calls this gets an
    // "otest_made" object, whatever class the creation was asked for.
    Thing *x = thing_new(class_findbyname(gensym("nobox"), gensym("otest_made")));
    if (x) {
        x->number = number;
        x->name = name;
    }
    return x;
}

t_class *made_class() {
    static t_class *c = [] {
        // The type list tells the typed path how to turn atoms into the constructor's two
        // arguments; the 0 ends the list.
        t_class *k = class_new("otest_made", as_method(thing_construct), as_method(thing_free),
                               sizeof(Thing), nullptr, ATOM_LONG, ATOM_SYM, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(ObjectTest, NewByNameWithWordsOrAtoms) {
    made_class();
    auto *x = static_cast<Thing *>(
        object_new(gensym("nobox"), gensym("otest_made"), (t_ptr_int)-5, gensym("q")));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->number, -5);
    EXPECT_EQ(x->name, gensym("q"));
    object_free(x);

    t_atom atoms[2];
    atom_setlong(&atoms[0], 12);
    atom_setsym(&atoms[1], gensym("r"));
    auto *y =
        static_cast<Thing *>(object_new_typed(gensym("nobox"), gensym("otest_made"), 2, atoms));
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->number, 12);
    EXPECT_EQ(y->name, gensym("r"));
    // The slot holds the object created last, so it must be read before anything else is made.
    EXPECT_EQ(*objectcreator_newestslot(), &y->ob);
    object_free(y);

    EXPECT_EQ(object_new(gensym("nobox"), gensym("otest_nosuch")), nullptr);
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("otest_nosuch"), 0, nullptr), nullptr);
}

// Doubles its argument so the test can tell the paths apart: 21 becomes 42 through the wrapper and
// would stay 21 through thing_construct directly.
void *wrapped_construct(t_atom_long number) {
    return thing_construct(number * 2, nullptr);
}

TEST_F(ObjectTest, CodeOnlyConstructorsUseTheTypedWrapper) {
    // Needed although the test creates "otest_wrapped": the wrapper ends in thing_construct, which
    // looks up "otest_made".
    made_class();
    static t_class *const c = [] {
        t_class *k = class_new("otest_wrapped", as_method(thing_construct), nullptr, sizeof(Thing),
                               nullptr, ATOM_CCALL, 0);
        class_addtypedwrapper(k, as_method(wrapped_construct), "new", ATOM_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    ASSERT_NE(c, nullptr);
    t_atom a;
    atom_setlong(&a, 21);
    auto *x =
        static_cast<Thing *>(object_new_typed(gensym("nobox"), gensym("otest_wrapped"), 1, &a));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->number, 42);
    object_free(x);
}

// The two record what the constructor was handed and what "#D" was bound to while it ran. They are
// compared as addresses, since a dictionary made for one call may be gone afterwards.
t_object *g_dictseen = nullptr;
t_object *g_dbinding = nullptr;

void *dictionary_construct(t_object *d) {
    g_dictseen = d;
    g_dbinding = gensym("#D")->s_thing;
    // Returns a recorder and not an instance of the class, so the test releases the results with
    // recorder_free.
    return recorder_new();
}

TEST_F(ObjectTest, DictionaryConstructorUsesTheGivenDictionary) {
    // An unregistered class of that name stands for dictionaries, which do not exist yet.
    static t_class *dictclass =
        class_new("dictionary", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    static t_class *c = [] {
        t_class *k = class_new("otest_dictui", as_method(dictionary_construct), nullptr,
                               sizeof(t_object), nullptr, ATOM_OBJ, 0);
        k->c_flags |= CLASS_FLAG_NEWDICTIONARY | CLASS_FLAG_UIOBJECT;
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *d = static_cast<t_object *>(object_alloc(dictclass));
    t_atom a;
    atom_setobj(&a, d);
    // The dictionary is found among the atoms given. A count of 0 hides it even though the atom is
    // there, and an object of another class is turned down at the end of the test.
    EXPECT_EQ(object_dictionaryarg(1, &a), d);
    EXPECT_EQ(object_dictionaryarg(0, &a), nullptr);
    // "#D" is bound to the dictionary during construction only; the checks after each creation
    // require the earlier binding to be back.
    t_object *saved = gensym("#D")->s_thing;
    auto *made =
        static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("otest_dictui"), 1, &a));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_dictseen, d);
    EXPECT_EQ(g_dbinding, d);
    EXPECT_EQ(gensym("#D")->s_thing, saved);
    EXPECT_TRUE(object_valid(d));
    // Starts as 1 so the change to 0 is visible: the dictionary came from the caller's arguments,
    // so it is still the caller's to free, as the test does further down.
    char freedict = 1;
    EXPECT_EQ(object_dictionary_fromnewargs(nullptr, c, 1, &a, 0, &freedict), d);
    EXPECT_EQ(freedict, 0);
    // Without a dictionary argument one is made from the class's prototype for the call.
    auto *fresh = static_cast<t_object *>(
        object_new_typed(gensym("nobox"), gensym("otest_dictui"), 0, nullptr));
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(g_dictseen, d);
    EXPECT_EQ(gensym("#D")->s_thing, saved);
    recorder_free(fresh);
    recorder_free(made);
    object_free(d);
    t_atom r;
    t_object *other = recorder_new();
    atom_setobj(&r, other);
    EXPECT_EQ(object_dictionaryarg(1, &r), nullptr);
    recorder_free(other);
}

} // namespace

namespace {

TEST(ObjectNewTest, AClassWithoutAConstructorMakesNothing) {
    // Registered classes stay for the process: each run registers a name of its own.
    static int run = 0;
    // Gives "otest_noctor0" on the first run, "otest_noctor1" on the next, and so on.
    const std::string name = "otest_noctor" + std::to_string(run++);
    t_class *c = class_new(name.c_str(), nullptr, nullptr, sizeof(t_object), nullptr, 0);
    // Registration has to succeed, or the null results below could come from an unknown name and
    // not from the lack of a constructor.
    ASSERT_EQ(class_register(gensym("nobox"), c), VEK_ERR_NONE);
    t_atom av[2];
    atom_setlong(&av[0], 1);
    atom_setlong(&av[1], 2);
    EXPECT_EQ(object_new_typed(gensym("nobox"), gensym(name.c_str()), 2, av), nullptr);
    EXPECT_EQ(object_new(gensym("nobox"), gensym(name.c_str())), nullptr);
}

} // namespace
