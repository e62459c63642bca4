// atom array tests: contents, output pairs, the wide copy, ownership of objects, cloning and the
// takeover of a parsed array.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_quickmap.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"
#include "runtime/containers/atomarray_internal.h"
#include "runtime/core/liveobjects_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"

namespace {

// Reads the contents through atomarray_getindex and not from the block, so that the tests compare
// what a caller would see. The atoms are converted to longs, so a symbol that is not a number
// would show up as 0.
std::vector<t_atom_long> longs_of(t_atomarray *x) {
    std::vector<t_atom_long> values;
    for (t_atom_long i = 0; i < atomarray_getsize(x); i++) {
        t_atom a;
        atomarray_getindex(x, i, &a);
        values.push_back(atom_getlong(&a));
    }
    return values;
}

// The vector of atoms is gone when this returns, which works because atomarray_new copies them. An
// empty list gives an empty array.
t_atomarray *longs_array(std::vector<t_atom_long> values) {
    std::vector<t_atom> atoms;
    for (t_atom_long v : values)
        atoms.push_back(along(v));
    return atomarray_new(static_cast<t_atom_long>(atoms.size()), atoms.data());
}

// Sends a message without arguments. The result comes back as a pointer, so it passes through a
// pointer-sized integer before it is narrowed to a long.
t_atom_long call(void *x, const char *selector) {
    return static_cast<t_atom_long>(
        reinterpret_cast<t_ptr_int>(object_method(x, gensym(selector))));
}

TEST(AtomArray, NewWithoutAtomsIsEmpty) {
    t_atomarray *x = atomarray_new(0, nullptr);
    ASSERT_NE(x, nullptr);
    t_atom_long ac = -1;
    // Gives av a real address at first, so that the null expected below can only come from the
    // call.
    t_atom untouched;
    t_atom *av = &untouched;
    EXPECT_EQ(atomarray_getatoms(x, &ac, &av), 0);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, nullptr);
    EXPECT_EQ(atomarray_getflags(x), 0);
    object_free(x);
}

TEST(AtomArray, NewCopiesTheAtoms) {
    t_atom source[2] = {along(1), along(2)};
    t_atomarray *x = atomarray_new(2, source);
    // Changed after the array was made; the array must still read 1.
    source[0] = along(9);
    EXPECT_EQ(longs_of(x), (std::vector<t_atom_long>{1, 2}));
    object_free(x);
}

TEST(AtomArray, IsAClassOfTheNoboxNamespaceAnsweringByMessage) {
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("atomarray")), nullptr);
    t_atom source[3] = {along(1), along(2), along(3)};
    auto *x = static_cast<t_atomarray *>(
        object_new(gensym("nobox"), gensym("atomarray"), reinterpret_cast<void *>(3), source));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(call(x, "getsize"), 3);
    t_atom a = along(0);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(
                  object_method(x, gensym("getindex"), reinterpret_cast<void *>(2), &a)),
              0);
    EXPECT_EQ(atom_getlong(&a), 3);
    object_free(x);
}

TEST(AtomArray, SetAtomsWithThePresentCountReusesTheBlock) {
    t_atomarray *x = longs_array({1, 2});
    t_atom_long ac = 0;
    t_atom *before = nullptr;
    atomarray_getatoms(x, &ac, &before);
    t_atom next[2] = {along(7), along(8)};
    // Two atoms replace two, so they are written into the present block and a pointer taken
    // earlier still reads the new values.
    EXPECT_EQ(atomarray_setatoms(x, 2, next), 0);
    EXPECT_EQ(atom_getlong(before + 0), 7);
    EXPECT_EQ(atom_getlong(before + 1), 8);

    t_atom three[3] = {along(4), along(5), along(6)};
    // Another count moves the contents to another block. From here on the old pointer must not be
    // read, only compared.
    EXPECT_EQ(atomarray_setatoms(x, 3, three), 0);
    t_atom *after = nullptr;
    atomarray_getatoms(x, &ac, &after);
    EXPECT_NE(after, before);
    EXPECT_EQ(longs_of(x), (std::vector<t_atom_long>{4, 5, 6}));
    object_free(x);
}

TEST(AtomArray, SetAtomsFromItsOwnBlockKeepsTheValues) {
    t_atomarray *x = longs_array({1, 2, 3});
    t_atom_long ac = 0;
    t_atom *own = nullptr;
    atomarray_getatoms(x, &ac, &own);
    // The source lies inside the block that is being replaced: the last two of three atoms become
    // the contents. Freeing or overwriting the block before the copy would lose them.
    EXPECT_EQ(atomarray_setatoms(x, 2, own + 1), 0);
    EXPECT_EQ(longs_of(x), (std::vector<t_atom_long>{2, 3}));
    // The pointer is fetched again because the change of count may have moved the block. Appending
    // then reads from the same block that has to grow.
    atomarray_getatoms(x, &ac, &own);
    atomarray_appendatoms(x, ac, own);
    EXPECT_EQ(longs_of(x), (std::vector<t_atom_long>{2, 3, 2, 3}));
    object_free(x);
}

TEST(AtomArray, SetAtomsWithCountZeroEmptiesAndFails) {
    t_atomarray *x = longs_array({1, 2});
    // A count of 0 returns -1 and yet empties the array, so this result does not mean that the
    // contents were kept.
    EXPECT_EQ(atomarray_setatoms(x, 0, nullptr), -1);
    EXPECT_EQ(atomarray_getsize(x), 0);
    EXPECT_EQ(atomarray_setatoms(nullptr, 1, nullptr), -1);
    object_free(x);
}

TEST(AtomArray, NegativeCountsAreRefusedWithAnError) {
    ConsoleCapture capture;
    t_atom one = along(1);
    // A negative count still gives an array, an empty one that can be used afterwards, and not
    // null.
    t_atomarray *x = atomarray_new(-1, &one);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(atomarray_getsize(x), 0);
    EXPECT_TRUE(capture.posted("atomarray_new: negative count -1"));

    // One atom goes in first, so that the refused calls below have something they could damage;
    // the last check finds it unchanged.
    atomarray_appendatom(x, &one);
    EXPECT_EQ(atomarray_setatoms(x, -2, &one), -1);
    EXPECT_TRUE(capture.posted("atomarray_setatoms: negative count -2"));
    atomarray_appendatoms(x, -3, &one);
    EXPECT_TRUE(capture.posted("atomarray_appendatoms: negative count -3"));
    // A positive count without atoms is refused as well, with a message of its own.
    atomarray_appendatoms(x, 2, nullptr);
    EXPECT_TRUE(capture.posted("atomarray_appendatoms: no atoms for a count of 2"));
    EXPECT_EQ(longs_of(x), (std::vector<t_atom_long>{1}));
    object_free(x);
}

TEST(AtomArray, AppendToEmptyThenGetIndexZero) {
    t_atomarray *x = atomarray_new(0, nullptr);
    t_atom s = asym("hello");
    atomarray_appendatom(x, &s);
    t_atom got = along(0);
    EXPECT_EQ(atomarray_getindex(x, 0, &got), 0);
    // The atom keeps its type in the array; it is not turned into a number.
    EXPECT_EQ(got.a_type, ATOM_SYM);
    EXPECT_EQ(atom_getsym(&got), gensym("hello"));
    t_atom more[2] = {along(5), along(6)};
    atomarray_appendatoms(x, 2, more);
    EXPECT_EQ(atomarray_getsize(x), 3);
    object_free(x);
}

TEST(AtomArray, IndexesOutsideTheArrayAreRefused) {
    t_atomarray *x = longs_array({10, 20, 30});
    struct Case {
        t_atom_long index;
        t_errcode result;
    };
    // Index 3 is the first one past three atoms. Reading and writing must refuse the same indexes.
    const Case cases[] = {{-1, -1}, {0, 0}, {2, 0}, {3, -1}, {1000, -1}};
    for (const Case &c : cases) {
        t_atom got = along(0);
        EXPECT_EQ(atomarray_getindex(x, c.index, &got), c.result) << c.index;
        t_atom put = along(99);
        EXPECT_EQ(atomarray_setindex(x, c.index, &put), c.result) << c.index;
    }
    EXPECT_EQ(atomarray_getindex(x, 0, nullptr), -1);
    // Only the writes at 0 and 2 went through, so 20 is untouched and nothing was added at the
    // end.
    EXPECT_EQ(longs_of(x), (std::vector<t_atom_long>{99, 20, 99}));
    object_free(x);
}

TEST(AtomArray, CopyAtomsFillsTheCallersArrayOrANewOne) {
    t_atomarray *x = longs_array({1, 2, 3});
    t_atom room[2] = {along(0), along(0)};
    // Room for two of three atoms: the copy is cut to two and still returns 0.
    t_atom_long ac = 2;
    t_atom *av = room;
    EXPECT_EQ(atomarray_copyatoms(x, &ac, &av), 0);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(av, room);
    EXPECT_EQ(atom_getlong(room + 1), 2);

    // A count of 0 with no array asks for a new block of exactly the size needed, 3 times 16
    // bytes, which the caller frees.
    ac = 0;
    av = nullptr;
    EXPECT_EQ(atomarray_copyatoms(x, &ac, &av), 0);
    ASSERT_EQ(ac, 3);
    ASSERT_NE(av, nullptr);
    EXPECT_EQ(sysmem_ptrsize(av), 3 * sizeof(t_atom));
    EXPECT_EQ(atom_getlong(av + 2), 3);
    sysmem_freeptr(av);

    t_atomarray *empty = atomarray_new(0, nullptr);
    ac = 0;
    // A stale pointer on purpose: with a count of 0 it is not used as room, and the failing call
    // sets it to null.
    av = room;
    EXPECT_EQ(atomarray_copyatoms(empty, &ac, &av), -1); // no block of 0 atoms
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, nullptr);
    object_free(empty);

    ConsoleCapture capture;
    ac = -1;
    av = room;
    EXPECT_EQ(atomarray_copyatoms(x, &ac, &av), -1);
    EXPECT_TRUE(capture.posted("atomarray_copyatoms: negative count -1"));
    EXPECT_EQ(atomarray_copyatoms(x, nullptr, &av), -1);
    object_free(x);
}

TEST(AtomArray, ChuckIndexRemovesOneAtomAndNothingOutsideTheArray) {
    t_atomarray *x = longs_array({1, 2, 3});
    // Index 3 lies just past the end and is ignored, while a negative index below also posts an
    // error.
    atomarray_chuckindex(x, 3);
    EXPECT_EQ(longs_of(x), (std::vector<t_atom_long>{1, 2, 3}));
    atomarray_chuckindex(x, 1);
    EXPECT_EQ(longs_of(x), (std::vector<t_atom_long>{1, 3}));
    {
        ConsoleCapture capture;
        atomarray_chuckindex(x, -1);
        EXPECT_TRUE(capture.posted("atomarray_chuckindex: negative index -1"));
    }
    EXPECT_EQ(longs_of(x), (std::vector<t_atom_long>{1, 3}));
    // The order matters: with two atoms left, index 1 goes first and then index 0. Once the last
    // atom is gone, the array gives a null pointer like one that was made empty.
    atomarray_chuckindex(x, 1);
    atomarray_chuckindex(x, 0);
    t_atom_long ac = -1;
    t_atom *av = nullptr;
    atomarray_getatoms(x, &ac, &av);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, nullptr);
    object_free(x);
}

TEST(AtomArray, WideAtomLayout) {
    // A wide atom is as large as a plain one; the difference is that its float is a double, so the
    // two cannot be used for each other.
    EXPECT_EQ(sizeof(t_atom64), 16u);
    EXPECT_EQ(offsetof(t_atom64, a_value), 8u);
    EXPECT_EQ(sizeof(t_atom64::a_value), 8u);
}

TEST(AtomArray, GetAtoms64WidensAndIsRebuiltAfterAChange) {
    t_atom source[3] = {afloat(0.5), along(-7), asym("x")};
    t_atomarray *x = atomarray_new(3, source);
    t_atom_long ac = 0;
    t_atom64 *wide = nullptr;
    // The wide copy is made on request and stays with the array, so the test does not free it.
    ASSERT_EQ(atomarray_getatoms64(x, &ac, &wide), 0);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(wide[0].a_type, ATOM_FLOAT);
    EXPECT_EQ(wide[0].a_value.w_float, 0.5);
    EXPECT_EQ(wide[1].a_type, ATOM_LONG);
    // Compares the raw bytes, because a read through w_long would not show the upper half. The
    // long fills the low four bytes and the rest is zero, so a negative value is not
    // sign-extended.
    unsigned char bytes[8];
    std::memcpy(bytes, &wide[1].a_value, 8);
    const unsigned char expected[8] = {0xF9, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
    EXPECT_EQ(wide[2].a_value.w_sym, gensym("x"));

    t_atom more = afloat(0.25);
    atomarray_appendatom(x, &more);
    // A change to the array drops its wide copy. The pointer held by the test is stale from here
    // on, until the next call sets it again.
    EXPECT_EQ(x->wide, nullptr);
    ASSERT_EQ(atomarray_getatoms64(x, &ac, &wide), 0);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(wide[3].a_type, ATOM_FLOAT);
    EXPECT_EQ(wide[3].a_value.w_float, 0.25);
    EXPECT_EQ(atomarray_getatoms64(x, nullptr, &wide), -1);
    object_free(x);
}

TEST(AtomArray, SetAtoms64NarrowsAndKeepsTheExactDouble) {
    t_atom64 wide[2] = {};
    wide[0].a_type = ATOM_FLOAT;
    wide[0].a_value.w_float = 0.1;
    wide[1].a_type = ATOM_LONG;
    wide[1].a_value.w_long = 42;
    t_atomarray *x = atomarray_new(0, nullptr);
    ASSERT_EQ(atomarray_setatoms64(x, 2, wide), 0);
    t_atom a;
    atomarray_getindex(x, 0, &a);
    EXPECT_EQ(a.a_type, ATOM_FLOAT);
    // The plain atom holds the double narrowed to a float.
    EXPECT_EQ(a.a_value.w_float, 0.1f);
    atomarray_getindex(x, 1, &a);
    EXPECT_EQ(atom_getlong(&a), 42);

    t_atom_long ac = 0;
    t_atom64 *kept = nullptr;
    atomarray_getatoms64(x, &ac, &kept);
    EXPECT_NE(kept, wide);
    // The exact double survives because the wide atoms were copied in along with the narrowed
    // ones. A wide copy rebuilt from the float would give about 0.1000000015 instead.
    EXPECT_EQ(kept[0].a_value.w_float, 0.1);

    wide[1].a_value.w_long = 43;
    t_atom *block = x->atoms;
    // With an unchanged count both blocks are written in place, so pointers to either remain
    // valid.
    ASSERT_EQ(atomarray_setatoms64(x, 2, wide), 0);
    EXPECT_EQ(x->atoms, block);
    EXPECT_EQ(x->wide, kept);
    EXPECT_EQ(longs_of(x)[1], 43);
    // As in the plain call, a count of 0 empties the array and returns -1.
    EXPECT_EQ(atomarray_setatoms64(x, 0, wide), -1);
    EXPECT_EQ(atomarray_getsize(x), 0);
    object_free(x);
}

TEST(AtomArray, FreeingFreesHeldObjectsOnlyWithFlagOne) {
    for (t_atom_long flags : {0, ATOMARRAY_FLAG_FREECHILDREN}) {
        t_string *held = string_new("held");
        // The null object stands beside the string to show that freeing the held objects copes
        // with an empty slot.
        t_atom a[2] = {aobj(held), aobj(nullptr)};
        t_atomarray *x = atomarray_new(2, a);
        EXPECT_EQ(atomarray_flags(x, flags), flags);
        object_free(x);
        // Still alive without the flag and gone with it. The test may free the string itself only
        // in the first case.
        EXPECT_EQ(liveobject_contains(held), flags == 0) << flags;
        if (flags == 0) object_free(held);
    }
}

TEST(AtomArray, AnObjectHeldTwiceIsFreedOnce) {
    t_string *held = string_new("twice");
    t_atom a[2] = {aobj(held), aobj(held)};
    // Both slots hold the same pointer, so freeing slot by slot would reach the string again after
    // it is gone.
    t_atomarray *x = atomarray_new(2, a);
    atomarray_flags(x, ATOMARRAY_FLAG_FREECHILDREN);
    ConsoleCapture capture;
    object_free(x);
    EXPECT_FALSE(liveobject_contains(held));
    // A second attempt on a freed object would leave a line on the console.
    EXPECT_TRUE(capture.lines().empty());
}

TEST(AtomArray, ClearNeverFreesHeldObjects) {
    t_string *held = string_new("held");
    t_atom a = aobj(held);
    t_atomarray *x = atomarray_new(1, &a);
    atomarray_flags(x, ATOMARRAY_FLAG_FREECHILDREN);
    // Clearing forgets the objects even with the flag set. The array holds nothing when it is
    // freed, so the string is left to the caller.
    atomarray_clear(x);
    EXPECT_EQ(atomarray_getsize(x), 0);
    object_free(x);
    EXPECT_TRUE(liveobject_contains(held));
    object_free(held);
}

TEST(AtomArray, DuplicateSharesObjectsAndCopiesTheWideCopy) {
    t_string *held = string_new("held");
    t_atom a[2] = {aobj(held), afloat(1.5)};
    t_atomarray *x = atomarray_new(2, a);
    atomarray_flags(x, ATOMARRAY_FLAG_FREECHILDREN);
    t_atom_long ac = 0;
    t_atom64 *wide = nullptr;
    atomarray_getatoms64(x, &ac, &wide);

    t_atomarray *copy = atomarray_duplicate(x);
    ASSERT_NE(copy, nullptr);
    // The copy shares its objects with the original and must not free them, so the flag is not
    // carried over.
    EXPECT_EQ(atomarray_getflags(copy), 0);
    EXPECT_EQ(copy->atoms[0].a_value.w_obj, reinterpret_cast<t_object *>(held));
    ASSERT_NE(copy->wide, nullptr);
    // The wide copy has a block of its own; a shared one would be freed by both arrays.
    EXPECT_NE(copy->wide, wide);
    EXPECT_EQ(copy->wide[1].a_value.w_float, 1.5);
    EXPECT_EQ(atomarray_duplicate(nullptr), nullptr);
    // Freeing the copy leaves the string alone; the original then frees it because of its flag.
    object_free(copy);
    object_free(x);
}

TEST(AtomArray, CloneClonesHeldObjectsAndReportsTheOthers) {
    t_string *text = string_new("abc");
    t_quickmap *map = quickmap_new();
    // One slot for each outcome: an object that can be cloned, one that cannot, a null object and
    // a plain number.
    t_atom a[4] = {aobj(text), aobj(map), aobj(nullptr), along(4)};
    t_atomarray *x = atomarray_new(4, a);
    atomarray_flags(x, ATOMARRAY_FLAG_FREECHILDREN);

    ConsoleCapture capture;
    t_atomarray *copy = atomarray_clone(x);
    ASSERT_NE(copy, nullptr);
    // A clone owns the objects it made, so it takes over the flag, unlike a duplicate.
    EXPECT_EQ(atomarray_getflags(copy), ATOMARRAY_FLAG_FREECHILDREN);
    auto *cloned = reinterpret_cast<t_string *>(copy->atoms[0].a_value.w_obj);
    ASSERT_NE(cloned, nullptr);
    EXPECT_NE(cloned, text);
    EXPECT_STREQ(string_getptr(cloned), "abc");
    // The slot stays an object slot that holds null, so later atoms keep their index, and the map
    // is not shared with the clone.
    EXPECT_EQ(copy->atoms[1].a_type, ATOM_OBJ);
    EXPECT_EQ(copy->atoms[1].a_value.w_obj, nullptr);
    EXPECT_EQ(copy->atoms[2].a_value.w_obj, nullptr);
    EXPECT_EQ(atom_getlong(copy->atoms + 3), 4);
    // The reports go to the debug output. The null object is reported too, under the class name
    // <NULL>.
    const std::string debug = capture.debugOutput();
    EXPECT_NE(debug.find("atomarray_clone: non-clonable entity; class is quickmap"),
              std::string::npos);
    EXPECT_NE(debug.find("atomarray_clone: non-clonable entity; class is <NULL>"),
              std::string::npos);
    // Each array frees its own objects: the clone its new string, the original the first string
    // and the map.
    object_free(copy);
    object_free(x);
}

// Called by atomarray_funall with an atom and the pointer that was handed to it, here the address
// of the sum.
void add_long(t_atom *a, t_atom_long *sum) {
    *sum += atom_getlong(a);
}

TEST(AtomArray, FunAllVisitsTheOwnBlockInOrder) {
    t_atomarray *x = longs_array({1, 2, 3});
    t_atom_long sum = 0;
    atomarray_funall(x, as_method(add_long), &sum);
    EXPECT_EQ(sum, 6);
    object_free(x);
}

TEST(AtomArray, TakesOverAParsedArrayAndTurnsStringsIntoSymbols) {
    t_string *old = string_new("old");
    // The array holds this string without the flag, so replacing the contents must not free it.
    t_atom before = aobj(old);
    t_atomarray *x = atomarray_new(1, &before);

    t_string *text = string_new("two words");
    t_atom parsed_atoms[2] = {along(5), aobj(text)};
    t_atomarray *parsed = atomarray_new(2, parsed_atoms);
    // As the parsed array owns its string, the string goes when that array is freed. Its text must
    // be in a symbol by then.
    atomarray_flags(parsed, ATOMARRAY_FLAG_FREECHILDREN);
    t_atom result = aobj(parsed);
    // The result is used up: the atoms move into x, and the parsed array is freed by the call and
    // not by the test.
    atomarray_takeparsed(x, &result);

    EXPECT_FALSE(liveobject_contains(parsed));
    EXPECT_FALSE(liveobject_contains(text));
    EXPECT_TRUE(liveobject_contains(old)); // x did not own it
    ASSERT_EQ(atomarray_getsize(x), 2);
    t_atom a;
    atomarray_getindex(x, 1, &a);
    EXPECT_EQ(a.a_type, ATOM_SYM);
    EXPECT_EQ(atom_getsym(&a), gensym("two words"));
    object_free(x);
    object_free(old);
}

TEST(AtomArray, AParsedObjectOfAnotherClassIsFreedAndChangesNothing) {
    t_atomarray *x = longs_array({1});
    t_quickmap *map = quickmap_new();
    t_atom result = aobj(map);
    // The object is used up although it is no array, so the caller must not free it in either
    // case.
    atomarray_takeparsed(x, &result);
    EXPECT_FALSE(liveobject_contains(map));
    EXPECT_EQ(longs_of(x), (std::vector<t_atom_long>{1}));
    object_free(x);
}

TEST(AtomArray, SerialisingNeedsAnArrayAndAnOutput) {
    t_atomarray *x = longs_array({1});
    EXPECT_EQ(atomarray_serializeblob(x, nullptr), -1);
    EXPECT_EQ(atomarray_serializeblob(nullptr, nullptr), -1);
    // A refused call must leave the contents as they were, which the next line checks.
    EXPECT_EQ(atomarray_deserializeblob(x, nullptr, nullptr), -1);
    EXPECT_EQ(longs_of(x), (std::vector<t_atom_long>{1}));
    object_free(x);
}

// Changes at random over few atoms (so that the contents move between the room an array keeps
// for a few atoms and blocks of their own, both ways) keep the values of a plain model, from an
// array made empty and from arrays made with as many atoms as their room holds and more; the
// sanitizers see every block freed once and no access outside one.
class AtomArrayChanges : public ::testing::TestWithParam<int> {};

TEST_P(AtomArrayChanges, AcrossSmallAndLargeCountsKeepTheValuesOfAModel) {
    std::vector<t_atom_long> model;
    for (int i = 0; i < GetParam(); i++)
        model.push_back(-100 - i);
    t_atomarray *x = longs_array(model);
    // The seed depends only on the parameter, so a failure comes back at the same step on each
    // run.
    unsigned seed = 2024u + static_cast<unsigned>(GetParam());
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a few calls, so they are dropped. The
        // product may wrap, which is well defined for unsigned numbers.
        return static_cast<t_atom_long>((seed >> 8) % n);
    };
    auto atoms_of = [](const std::vector<t_atom_long> &values) {
        std::vector<t_atom> atoms;
        for (t_atom_long v : values)
            atoms.push_back(along(v));
        return atoms;
    };
    for (int step = 0; step < 3000; step++) {
        // Counts run from 0 to 7, so single steps can take the array from empty to large and back.
        t_atom_long count = next(8);
        std::vector<t_atom_long> values;
        // At most seven values per step, so step * 10 + i gives no number twice: step 3 uses 30 to
        // 36.
        for (t_atom_long i = 0; i < count; i++)
            values.push_back(step * 10 + i);
        switch (next(7)) {
        case 0: { // new contents
            std::vector<t_atom> atoms = atoms_of(values);
            // When count is 0, the call returns -1 but empties the array, and the model becomes
            // empty too.
            atomarray_setatoms(x, count, atoms.data());
            model = values;
            break;
        }
        case 1: { // a tail of its own atoms
            // next takes a remainder, so it must not be called with 0.
            if (model.empty()) break;
            t_atom_long from = next(static_cast<unsigned>(model.size()));
            t_atom_long ac = 0;
            t_atom *av = nullptr;
            atomarray_getatoms(x, &ac, &av);
            // from is below the size, so at least one atom is left. With from 0 the array is set
            // from the very block it holds.
            atomarray_setatoms(x, ac - from, av + from);
            model.erase(model.begin(), model.begin() + from);
            break;
        }
        case 2: {
            std::vector<t_atom> atoms = atoms_of(values);
            atomarray_appendatoms(x, count, atoms.data());
            model.insert(model.end(), values.begin(), values.end());
            break;
        }
        case 3: {
            // Runs from 0 to 5 whatever the size, so it may lie past the end. The array ignores
            // such an index, and the model needs its own check because erase there would be
            // undefined.
            t_atom_long at = next(6);
            atomarray_chuckindex(x, at);
            if (at < static_cast<t_atom_long>(model.size())) model.erase(model.begin() + at);
            break;
        }
        case 4:
            atomarray_clear(x);
            model.clear();
            break;
        case 5: { // a parsed array taken over
            t_atomarray *parsed = longs_array(values);
            t_atom result = aobj(parsed);
            // Frees the parsed array, so there is no object_free for it here.
            atomarray_takeparsed(x, &result);
            model = values;
            break;
        }
        default: { // a copy made, changed and freed
            t_atomarray *copy = atomarray_clone(x);
            EXPECT_EQ(longs_of(copy), model);
            t_atom one = along(-1);
            // The clone is changed before it is freed; if it shared a block with x, the comparison
            // after the switch would show it.
            atomarray_appendatoms(copy, 1, &one);
            object_free(copy);
            break;
        }
        }
        // Stops at the first step that differs, since the later ones would only carry the same
        // error on.
        ASSERT_EQ(longs_of(x), model) << "step " << step;
    }
    object_free(x);
}

// Each value sets both the starting count and the seed, so each run also goes through a different
// series of changes.
INSTANTIATE_TEST_SUITE_P(MadeWith, AtomArrayChanges, ::testing::Values(0, 1, 2, 4, 6));

} // namespace
