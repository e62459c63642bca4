// quick map and recent-items list tests: two-way lookups, dropping, and the fifo's order,
// capacity, moving to the front and atom round trips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vek_atom.h"
#include "vek_class.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_quickmap.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "runtime/containers/fifo_internal.h"
#include "runtime/core/liveobjects_internal.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"

namespace {

// Tests a two-way map and a bounded list of recent items. The map tests mostly use small integers
// cast to pointers, which serve as keys that are compared and not followed. The list tests push
// symbols and read the names back from the front, so the expected vectors run from newest to
// oldest. Where ownership matters, real string objects are used and liveobject_contains tells
// whether freeing the container, or pushing an item out of it, freed them too.
void *key(t_ptr_int k) {
    return reinterpret_cast<void *>(k);
}

TEST(QuickMap, LooksUpBothWaysUntilDropped) {
    t_quickmap *m = quickmap_new();
    ASSERT_NE(m, nullptr);
    quickmap_add(m, key(1), key(2));
    void *found = nullptr;
    // Lookup names the side that is given: lookup_key2 takes the second key and hands back the
    // first. A return of 0 means found.
    EXPECT_EQ(quickmap_lookup_key2(m, key(2), &found), 0);
    EXPECT_EQ(found, key(1));
    EXPECT_EQ(quickmap_lookup_key1(m, key(1), &found), 0);
    EXPECT_EQ(found, key(2));

    EXPECT_EQ(quickmap_drop(m, key(1), key(2)), 0);
    EXPECT_EQ(quickmap_lookup_key1(m, key(1), &found), -1);
    // found still held key(2) from the lookup above, so null here shows that a miss clears the
    // output as well as returning -1.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(quickmap_lookup_key2(m, key(2), &found), -1);
    // The pair is already gone, so a second drop reports -1.
    EXPECT_EQ(quickmap_drop(m, key(1), key(2)), -1);
    object_free(m);
}

TEST(QuickMap, AddingAnExistingKeyTakesTheNewValue) {
    t_quickmap *m = quickmap_new();
    quickmap_add(m, key(1), key(2));
    // Key 1 now leads to 3 in place of 2, and the backward table has to learn the new partner too.
    quickmap_add(m, key(1), key(3));
    void *found = nullptr;
    EXPECT_EQ(quickmap_lookup_key1(m, key(1), &found), 0);
    EXPECT_EQ(found, key(3));
    EXPECT_EQ(quickmap_lookup_key2(m, key(3), &found), 0);
    EXPECT_EQ(found, key(1));
    // The key is present, but with nowhere to store the result the lookup reports -1.
    EXPECT_EQ(quickmap_lookup_key1(m, key(1), nullptr), -1);
    object_free(m);
}

TEST(QuickMap, TablesHoldPlainDataSoKeysOutliveTheMap) {
    t_quickmap *m = quickmap_new();
    // This flag makes the tables treat their values as plain data. Without it, freeing the map
    // would also free the strings stored in it, and the frees at the end would hit them a second
    // time.
    EXPECT_EQ(hashtab_getflags(m->forward), OBJ_FLAG_REF);
    EXPECT_EQ(hashtab_getflags(m->backward), OBJ_FLAG_REF);
    t_string *a = string_new("a");
    t_string *b = string_new("b");
    quickmap_add(m, a, b);
    // Set after the add, so only lookups follow while the map is read-only.
    quickmap_readonly(m, 1);
    void *found = nullptr;
    EXPECT_EQ(quickmap_lookup_key1(m, a, &found), 0);
    EXPECT_EQ(found, b);
    object_free(m);
    EXPECT_TRUE(liveobject_contains(a));
    EXPECT_TRUE(liveobject_contains(b));
    object_free(a);
    object_free(b);
}

TEST(QuickMap, IsAClassOfTheNoboxNamespaceAnsweringByMessage) {
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("quickmap")), nullptr);
    auto *m = static_cast<t_quickmap *>(object_new(gensym("nobox"), gensym("quickmap")));
    ASSERT_NE(m, nullptr);
    object_method(m, gensym("add"), key(5), key(6));
    void *found = nullptr;
    // The message returns its status in a pointer-sized value, so it goes through t_ptr_int and
    // then t_atom_long before it is compared with 0.
    void *result = object_method(m, gensym("lookup_key2"), key(6), &found);
    EXPECT_EQ(static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(result)), 0);
    EXPECT_EQ(found, key(5));
    object_free(m);
}

// Reads from index 0, the most recent item. Each item is cast to a symbol, so this must not be
// used on a fifo that holds other objects.
std::vector<std::string> names_of(t_fifo *f) {
    std::vector<std::string> names;
    for (t_atom_long i = 0; i < linklist_getsize(f->list); i++)
        names.push_back(static_cast<t_symbol *>(linklist_getindex(f->list, i))->s_name);
    return names;
}

// The names are pushed in the order given, so the last one ends up in front: b, c, d reads back as
// d, c, b.
t_fifo *fifo_of(t_atom_long capacity, std::vector<const char *> pushed) {
    t_fifo *f = fifo_new(capacity);
    for (const char *name : pushed)
        fifo_push(gensym(name), f);
    return f;
}

TEST(Fifo, KeepsTheMostRecentAndReturnsTheOneThatLeft) {
    t_fifo *f = fifo_new(3);
    ASSERT_NE(f, nullptr);
    // With chuck at 1, the initial value, the fifo does not free the items that leave it.
    EXPECT_EQ(f->chuck, 1);
    for (const char *name : {"a", "b", "c"})
        EXPECT_EQ(fifo_push(gensym(name), f), nullptr);
    // The fourth push exceeds the capacity of 3, so the oldest item, a, drops out and is handed
    // back to the caller.
    EXPECT_EQ(fifo_push(gensym("d"), f), gensym("a"));
    EXPECT_EQ(names_of(f), (std::vector<std::string>{"d", "c", "b"}));
    object_free(f);
}

TEST(Fifo, MoveToFrontMovesOnceAndLeavesTheFirstAlone) {
    t_fifo *f = fifo_of(3, {"b", "c", "d"});
    // d, c, b becomes b, d, c. Nothing leaves the list, so the result is null.
    EXPECT_EQ(fifo_movetofront(f, gensym("b")), nullptr);
    EXPECT_EQ(names_of(f), (std::vector<std::string>{"b", "d", "c"}));
    EXPECT_EQ(fifo_movetofront(f, gensym("b")), nullptr);
    EXPECT_EQ(names_of(f), (std::vector<std::string>{"b", "d", "c"}));
    // e is not in the list, so it is inserted at the front. The list is full, so c drops off the
    // end and is returned, as with a push.
    EXPECT_EQ(fifo_movetofront(f, gensym("e")), gensym("c"));
    EXPECT_EQ(names_of(f), (std::vector<std::string>{"e", "b", "d"}));
    object_free(f);
}

TEST(Fifo, PushAtomsByFlags) {
    struct Case {
        t_atom_long flags;
        std::vector<std::string> expected;
    };
    // Without the unique flag the repeated x stays twice. With it, the second x pushed moves the
    // existing one to the front, giving x, y and not y, x.
    const Case cases[] = {
        {0, {"x", "y", "x"}},
        {FIFO_PUSH_UNIQUE, {"x", "y"}},
        {FIFO_PUSH_FORWARD, {"x", "y", "x"}},
        {FIFO_PUSH_FORWARD | FIFO_PUSH_UNIQUE, {"x", "y"}},
    };
    t_atom atoms[3] = {asym("x"), asym("y"), asym("x")};
    for (const Case &c : cases) {
        t_fifo *f = fifo_new(5);
        fifo_pushatoms(3, c.flags, f, atoms);
        EXPECT_EQ(names_of(f), c.expected) << c.flags;
        object_free(f);
    }
    // x, y, x reads the same both ways and cannot show the direction, so distinct names are
    // needed. Forward pushes 1, 2, 3 in turn, which leaves 3 in front.
    t_atom order[3] = {asym("1"), asym("2"), asym("3")};
    t_fifo *f = fifo_new(5);
    fifo_pushatoms(3, FIFO_PUSH_FORWARD, f, order);
    EXPECT_EQ(names_of(f), (std::vector<std::string>{"3", "2", "1"}));
    object_free(f);
}

TEST(Fifo, AtomsThatAreNotSymbolsPushTheEmptySymbol) {
    t_atom atoms[2];
    atom_setlong(atoms + 0, 4);
    // A symbol atom that holds null is treated like the number: each still yields one item, so the
    // count is kept and names_of has a symbol to read.
    atom_setsym(atoms + 1, nullptr);
    t_fifo *f = fifo_new(5);
    fifo_pushatoms(2, 0, f, atoms);
    EXPECT_EQ(names_of(f), (std::vector<std::string>{"", ""}));
    object_free(f);
}

TEST(Fifo, GetAtomsThenPushAtomsRestoresTheList) {
    t_fifo *f = fifo_of(4, {"a", "b", "c"});
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // A zero count and a null array ask for a new array, which the caller then owns and frees with
    // sysmem_freeptr.
    ASSERT_EQ(fifo_getatoms(f, &ac, &av), 0);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_getsym(av), gensym("c"));
    t_fifo *restored = fifo_new(4);
    // The atoms run from newest to oldest. Flag 0 pushes them from the last one back, a, b, c, so
    // c is in front again; the forward flag would reverse the list.
    fifo_pushatoms(ac, 0, restored, av);
    EXPECT_EQ(names_of(restored), names_of(f));
    sysmem_freeptr(av);
    object_free(restored);
    object_free(f);
}

TEST(Fifo, GetAtomsIntoTheCallersArrayAndFromAnEmptyFifo) {
    t_fifo *f = fifo_of(4, {"a", "b", "c"});
    t_atom room[2];
    t_atom_long ac = 2;
    t_atom *av = room;
    ASSERT_EQ(fifo_getatoms(f, &ac, &av), 0);
    // The caller's room for two limits the copy: of c, b, a only c and b are written, and av still
    // points at room.
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(av, room);
    EXPECT_EQ(atom_getsym(room + 1), gensym("b"));

    t_fifo *empty = fifo_new(4);
    // An empty fifo returns 0 but leaves both values as they were, so a caller must set the count
    // to 0 beforehand to be able to tell that nothing was written.
    ac = 7;
    av = room;
    EXPECT_EQ(fifo_getatoms(empty, &ac, &av), 0);
    EXPECT_EQ(ac, 7);
    EXPECT_EQ(av, room);
    object_free(empty);
    object_free(f);
}

TEST(Fifo, NegativeCapacityAndCountsAreRefused) {
    ConsoleCapture capture;
    EXPECT_EQ(fifo_new(-1), nullptr);
    EXPECT_TRUE(capture.posted("fifo_new: negative capacity -1"));
    t_fifo *f = fifo_of(2, {"a"});
    t_atom a = asym("b");
    // The bad count is refused before anything is pushed, so the list still holds only a.
    fifo_pushatoms(-1, 0, f, &a);
    EXPECT_TRUE(capture.posted("fifo_pushatoms: bad atoms (count -1)"));
    EXPECT_EQ(names_of(f), (std::vector<std::string>{"a"}));
    object_free(f);
}

TEST(Fifo, WithChuckFlagZeroItemsThatLeaveAreFreed) {
    t_fifo *f = fifo_new(1);
    // Zero hands ownership of the items to the fifo: it frees what leaves.
    f->chuck = 0;
    t_string *first = string_new("first");
    t_string *second = string_new("second");
    EXPECT_EQ(fifo_push(first, f), nullptr);
    // first is pushed out and freed, so the result is null and not a pointer to a dead object.
    EXPECT_EQ(fifo_push(second, f), nullptr);
    EXPECT_FALSE(liveobject_contains(first));
    // second is already in front, so nothing leaves and nothing may be freed.
    EXPECT_EQ(fifo_movetofront(f, second), nullptr);
    EXPECT_TRUE(liveobject_contains(second));
    // Freeing the fifo also frees the items it still holds.
    object_free(f);
    EXPECT_FALSE(liveobject_contains(second));
}

TEST(Fifo, WithChuckFlagOneItemsOutliveTheFifo) {
    t_string *item = string_new("item");
    t_fifo *f = fifo_new(2);
    fifo_push(item, f);
    // chuck keeps its initial 1 here, so the item stays with the caller, who frees it below.
    object_free(f);
    EXPECT_TRUE(liveobject_contains(item));
    object_free(item);
}

} // namespace
