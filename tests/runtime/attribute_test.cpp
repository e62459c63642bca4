// attribute object tests: the four storage classes, their messages, default accessors, text
// and dollar-argument forms.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

using get_fn = void *(*)(t_object *, t_object *, t_atom_long *, t_atom **);
using set_fn = void *(*)(t_object *, t_object *, t_atom_long, t_atom *);

// Memory for the offset attributes under test. The count is a field apart from the array, so an
// array attribute can be made with or without it. The t_object stays first because object_alloc's
// result is cast to Owner.
struct Owner {
    t_object ob;
    float f;
    t_atom_long values[4];
    t_atom_long count;
    t_symbol *sym;
};

t_class *owner_class() {
    static t_class *c = [] {
        t_class *k = class_new("attrtest_owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

Owner *owner_new() {
    return static_cast<Owner *>(object_alloc(owner_class()));
}

// Numeric answers come back as a pointer. Going through the signed t_ptr_int keeps negative codes
// such as -2 intact.
t_atom_long code(void *r) {
    return static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(r));
}

// Reads the value through the attribute's "get" into an allocated array the test frees.
std::pair<t_atom_long, t_atom *> read(t_object *attr, void *owner) {
    // A null array with count 0 asks the getter to allocate. If the value is empty the pointer
    // stays null. The owner may be null for attributes that hold their own value.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_method(attr, gensym("get"), owner, &ac, &av);
    return {ac, av};
}

// The local array has eight places and the loop does not check, so callers must pass no more than
// eight values. An empty list sends a count of 0.
void write(t_object *attr, void *owner, std::initializer_list<t_atom_long> values) {
    t_atom av[8];
    t_atom_long n = 0;
    for (t_atom_long v : values)
        atom_setlong(av + n++, v);
    object_method(attr, gensym("set"), owner, t_ptr_int{n}, av);
}

TEST(AttributeObjects, NullTypeGivesAnAtomAttributeHoldingOneEmptyAtom) {
    t_object *attr = attribute_new("a", nullptr, 0, nullptr, nullptr);
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(object_classname(attr), gensym("attribute"));
    EXPECT_EQ(object_method(attr, gensym("gettype")), gensym("atom"));
    auto [ac, av] = read(attr, nullptr);
    // An atom attribute starts with one atom of type ATOM_NONE, not with an empty list, so the
    // count is 1.
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(av[0].a_type, ATOM_NONE);
    sysmem_freeptr(av);
    object_free(attr);
}

TEST(AttributeObjects, LongAttributeTakesTheCountOfWhatIsSet) {
    t_object *attr = attribute_new("a", gensym("long"), 0, nullptr, nullptr);
    write(attr, nullptr, {4, 5, 6});
    EXPECT_EQ(code(object_method(attr, gensym("getsize"))), 3);
    auto [ac, av] = read(attr, nullptr);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(atom_getlong(av + 2), 6);
    sysmem_freeptr(av);
    // Setting no atoms empties the value: the size falls from 3 to 0 and a read allocates nothing,
    // which is why av0 is not freed.
    write(attr, nullptr, {});
    EXPECT_EQ(code(object_method(attr, gensym("getsize"))), 0);
    auto [ac0, av0] = read(attr, nullptr);
    EXPECT_EQ(ac0, 0);
    EXPECT_EQ(av0, nullptr);
    object_free(attr);
}

TEST(AttributeObjects, GetterFillsTheCallersArrayUpToItsCount) {
    t_object *attr = attribute_new("a", gensym("long"), 0, nullptr, nullptr);
    write(attr, nullptr, {1, 2, 3});
    t_atom room[2];
    // On the way in, ac is the room available and av the caller's array. Three values are stored
    // but only two fit, so 1 and 2 are copied, and the array must not be freed since it is on the
    // stack.
    t_atom_long ac = 2;
    t_atom *av = room;
    object_method(attr, gensym("get"), nullptr, &ac, &av);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(av, room);
    EXPECT_EQ(atom_getlong(room + 1), 2);
    object_free(attr);
}

TEST(AttributeObjects, Float32OffsetAttributeGivenALongReadsAFloat) {
    Owner *x = owner_new();
    t_object *attr =
        attr_offset_new("f", gensym("float32"), 0, nullptr, nullptr, offsetof(Owner, f));
    // The long 3 is converted to the type of the storage, so it lands as 3.0f and reads back as a
    // float atom.
    write(attr, x, {3});
    EXPECT_EQ(x->f, 3.0f);
    auto [ac, av] = read(attr, x);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(av[0].a_type, ATOM_FLOAT);
    EXPECT_EQ(atom_getfloat(av), 3.0);
    sysmem_freeptr(av);
    object_free(attr);
    object_free(x);
}

TEST(AttributeObjects, OffsetSetterRefusesNoAtoms) {
    Owner *x = owner_new();
    t_object *attr = attr_offset_new("f", gensym("float32"), 0, nullptr, nullptr, 0);
    // Fetches the setter and calls it directly, so that its own return code is seen. The cast to
    // set_fn must match the accessor's real signature.
    auto setter = method_fromresult(object_method(attr, gensym("getmethod"), gensym("set")));
    EXPECT_EQ(code(method_as<set_fn>(setter)(&x->ob, attr, 0, nullptr)), -2);
    object_free(attr);
    object_free(x);
}

TEST(AttributeObjects, ArrayWithoutCountClearsTheRest) {
    Owner *x = owner_new();
    // The 0 before the last offset means there is no count field. The attribute then has four
    // values at all times, and a shorter write fills the remainder with zeros.
    t_object *attr = attr_offset_array_new("v", gensym("long"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(Owner, values));
    // Fills all four places first, so that old values would show up: after 7 and 8 are written,
    // the 3 and 4 must have become 0.
    write(attr, x, {1, 2, 3, 4});
    write(attr, x, {7, 8});
    auto [ac, av] = read(attr, x);
    ASSERT_EQ(ac, 4);
    t_atom_long want[] = {7, 8, 0, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(atom_getlong(av + i), want[i]) << i;
    sysmem_freeptr(av);
    object_free(attr);
    object_free(x);
}

TEST(AttributeObjects, ArrayWithCountStoresTheCountAndGivesThatMany) {
    Owner *x = owner_new();
    t_object *attr = attr_offset_array_new("v", gensym("long"), 4, 0, nullptr, nullptr,
                                           offsetof(Owner, count), offsetof(Owner, values));
    // Six values are cut to the four the array can hold, and the stored count says 4. Writing two
    // then lowers the count to 2, and a read gives just those.
    write(attr, x, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(x->count, 4);
    write(attr, x, {7, 8});
    EXPECT_EQ(x->count, 2);
    auto [ac, av] = read(attr, x);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(av + 1), 8);
    sysmem_freeptr(av);
    object_free(attr);
    object_free(x);
}

TEST(AttributeObjects, SymbolOffsetKeepsTheWholePointer) {
    Owner *x = owner_new();
    t_object *attr =
        attr_offset_new("s", gensym("symbol"), 0, nullptr, nullptr, offsetof(Owner, sym));
    t_atom a;
    atom_setsym(&a, gensym("whole"));
    object_method(attr, gensym("set"), x, t_ptr_int{1}, &a);
    // Compares the pointer itself, so a symbol stored in fewer bytes than a pointer takes would
    // fail here.
    EXPECT_EQ(x->sym, gensym("whole"));
    EXPECT_EQ(attr_typesize(gensym("symbol")), sizeof(void *));
    EXPECT_EQ(attr_typesize(gensym("atom")), sizeof(t_atom));
    object_free(attr);
    object_free(x);
}

TEST(AttributeObjects, UnknownTypeIsPosted) {
    ConsoleCapture console;
    // An unknown type has size 0 and is posted by name. A null type is handled the same way and
    // appears as 'NULL'.
    EXPECT_EQ(attr_typesize(gensym("quux")), 0u);
    EXPECT_EQ(attr_typesize(nullptr), 0u);
    EXPECT_TRUE(console.posted("attribute: unknown type 'quux'"));
    EXPECT_TRUE(console.posted("attribute: unknown type 'NULL'"));
}

TEST(AttributeObjects, ThreadSpecificValueIsPerThread) {
    t_object *attr = attribute_threadspecific_new("t", gensym("long"), 0, nullptr, nullptr);
    write(attr, nullptr, {9});
    auto [ac, av] = read(attr, nullptr);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 9);
    sysmem_freeptr(av);
    // Starts at -1 so that the 0 expected below proves the other thread really ran and read its
    // own value, not the 9 set here.
    t_atom_long other = -1;
    std::thread([&] {
        auto [c, v] = read(attr, nullptr);
        other = atom_getlong(v);
        sysmem_freeptr(v);
        (void)c;
    }).join();
    EXPECT_EQ(other, 0);
    object_free(attr);
}

// Threads writing and reading a fresh attribute at once (the first of them to lock it makes its
// region) always read a whole value one of them wrote: a length with as many copies of it.
TEST(AttributeObjects, ValueSetFromManyThreadsIsReadWhole) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    constexpr int kWrites = 200;
    for (int round = 0; round < kRounds; ++round) {
        // The starting value, a single 1, already follows the rule the readers check, so a read
        // made before any write is not counted as torn.
        t_atom one;
        atom_setlong(&one, 1);
        t_object *attr = attribute_new_atoms("v", gensym("long"), 0, 1, &one);
        std::atomic<int> waiting{kThreads};
        std::atomic<int> torn{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([attr, t, &waiting, &torn] {
                // Each thread counts itself in and spins until the last has arrived, so they all
                // reach the new attribute at about the same moment. A new attribute per round
                // repeats that first contact.
                waiting.fetch_sub(1);
                while (waiting.load() > 0) {
                }
                // Thread t writes t + 1 copies of t + 1, so thread 2 writes 3 3 3. Any element
                // that differs from the length read, such as a 2 among three, shows a mix of two
                // writes.
                const t_atom_long n = t + 1;
                t_atom av[kThreads];
                for (t_atom_long i = 0; i < n; ++i)
                    atom_setlong(av + i, n);
                for (int w = 0; w < kWrites; ++w) {
                    object_method(attr, gensym("set"), nullptr, t_ptr_int{n}, av);
                    auto [ac, got] = read(attr, nullptr);
                    for (t_atom_long i = 0; i < ac; ++i)
                        if (atom_getlong(got + i) != ac) torn.fetch_add(1);
                    sysmem_freeptr(got);
                }
            });
        for (std::thread &th : threads)
            th.join();
        EXPECT_EQ(torn.load(), 0);
        object_free(attr);
    }
}

TEST(AttributeObjects, GettextCutsCharactersAndMarksTheCut) {
    t_object *attr = attribute_new("s", gensym("symbol"), 0, nullptr, nullptr);
    t_atom a;
    atom_setsym(&a, gensym("abcdef"));
    object_method(attr, gensym("set"), nullptr, t_ptr_int{1}, &a);
    Owner *x = owner_new();
    t_ptr_size size = 0;
    char *text = nullptr;
    // The 3 limits the text to three characters. "abc ..." is seven characters long, and the size
    // of 8 includes the terminating zero.
    EXPECT_EQ(code(object_method(attr, gensym("gettext"), x, &size, &text, t_ptr_int{0},
                                 t_ptr_int{3}, t_ptr_int{0})),
              0);
    EXPECT_EQ(size, 8u);
    EXPECT_STREQ(text, "abc ...");
    sysmem_freeptr(text);
    object_free(x);
    object_free(attr);
}

TEST(AttributeObjects, GetformatGivesOneToNineDollarArguments) {
    for (t_atom_long count : {1, 20}) {
        t_object *attr = attribute_new("a", gensym("long"), 0, nullptr, nullptr);
        // Changes the number of values without setting any, since the format depends on the count
        // alone: 1 gives $1, and 20 is held to the nine arguments $1 to $9.
        object_method(attr, gensym("size"), t_ptr_int{count});
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        t_atom_long n = code(object_method(attr, gensym("getformat"), nullptr, &ac, &av));
        t_atom_long want = count == 1 ? 1 : 9;
        EXPECT_EQ(n, want);
        ASSERT_EQ(ac, want);
        for (t_atom_long i = 0; i < ac; ++i) {
            EXPECT_EQ(av[i].a_type, ATOM_DOLLAR);
            EXPECT_EQ(av[i].a_value.w_long, i + 1);
        }
        sysmem_freeptr(av);
        object_free(attr);
    }
}

TEST(AttributeObjects, MethodTypesAndFlags) {
    struct Case {
        t_atom_long flags;
        const char *which;
        t_atom_long type;
    };
    // The get and set types come from separate bits of the flags: 0x30000 gives 66 for "get" but 8
    // for "set", and the same bits moved up by eight, 0x3000000, give 66 for "set". Where no bits
    // apply, or the accessor name is neither, the answer is 8.
    const Case cases[] = {{0x30000, "get", 66}, {0x10000, "get", 65}, {0x80000, "get", 68},
                          {0x40000, "get", 67}, {0x0, "get", 8},      {0x3000000, "set", 66},
                          {0x30000, "set", 8},  {0x30000, "other", 8}};
    for (const Case &c : cases) {
        t_object *attr = attribute_new("a", gensym("long"), c.flags, nullptr, nullptr);
        EXPECT_EQ(code(object_method(attr, gensym("getmethodtype"), gensym(c.which))), c.type)
            << std::hex << c.flags << " " << c.which;
        object_free(attr);
    }
    // With 0x102 the code and the user get opposite answers: code may read but not write, while
    // the user flags alone would allow writing but not reading.
    t_object *attr = attribute_new("a", gensym("long"), 0x102, nullptr, nullptr);
    EXPECT_EQ(code(object_method(attr, gensym("canget"))), 1);
    EXPECT_EQ(code(object_method(attr, gensym("canset"))), 0);
    EXPECT_EQ(code(object_method(attr, gensym("usercanget"))), 0);
    EXPECT_EQ(code(object_method(attr, gensym("usercanset"))), 1);
    EXPECT_EQ(code(object_method(attr, gensym("class_attribute"))), 1);
    object_free(attr);
}

TEST(AttributeObjects, FilterWithoutFilterMethodIsRefused) {
    t_object *attr = attribute_new("a", gensym("long"), 0, nullptr, nullptr);
    t_object *notafilter = attribute_new("b", gensym("long"), 0, nullptr, nullptr);
    // The object given has no filter method, so it is refused with -1 and remains the test's to
    // free.
    EXPECT_EQ(code(object_method(attr, gensym("filterset"), notafilter)), -1);
    object_free(notafilter);
    object_free(attr);
}

TEST(AttributeObjects, CloneCopiesStorage) {
    t_object *attr = attribute_new("a", gensym("long"), 0, nullptr, nullptr);
    write(attr, nullptr, {5, 6});
    auto *copy = static_cast<t_object *>(object_method(attr, gensym("object_clone")));
    ASSERT_NE(copy, nullptr);
    // Changing the original after cloning shows that the copy has storage of its own: it must
    // still hold 5 and 6. Both objects are freed separately.
    write(attr, nullptr, {1});
    auto [ac, av] = read(copy, nullptr);
    ASSERT_EQ(ac, 2);
    EXPECT_EQ(atom_getlong(av + 1), 6);
    EXPECT_EQ(object_method(copy, gensym("getname")), gensym("a"));
    sysmem_freeptr(av);
    object_free(copy);
    object_free(attr);
}

} // namespace
