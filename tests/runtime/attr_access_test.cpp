// attribute convenience tests: typed and array access, "@" arguments, attributes of
// attributes, disabling, freezing and commands.
#include <gtest/gtest.h>

#include <cstddef>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek.h"

namespace {

// The record behind most of these tests. Each attribute reads and writes a field here by its
// offset, so tests can check the fields directly. ob stays first because a pointer to the record
// is also handed to the runtime as a pointer to the object.
struct Thing {
    t_object ob;
    t_atom_long a[4];
    t_atom_long acount;
    t_atom_long b;
    t_atom_long locked;
};

// The class is built once, by the initializer of a function-local static, and shared by each test
// that calls thing_new. Anything a test adds must therefore go on the instance, or later tests
// would see it.
t_class *thing_class() {
    static t_class *c = [] {
        t_class *k = class_new("attraccess_thing", nullptr, nullptr, sizeof(Thing), nullptr, 0);
        // The array takes up to four longs, and acount holds how many are in use. That is why the
        // tests check acount as well as the elements.
        class_addattr(k, attr_offset_array_new("a", gensym("long"), 4, 0, nullptr, nullptr,
                                               offsetof(Thing, acount), offsetof(Thing, a)));
        class_addattr(
            k, attr_offset_new("b", gensym("long"), 0, nullptr, nullptr, offsetof(Thing, b)));
        // The user-opaque flag makes attr_args_process refuse this attribute although it exists,
        // which RefusedArgumentIsPosted relies on.
        class_addattr(k, attr_offset_new("locked", gensym("long"), ATTR_SET_OPAQUE_USER, nullptr,
                                         nullptr, offsetof(Thing, locked)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

Thing *thing_new() {
    return static_cast<Thing *>(object_alloc(thing_class()));
}

// A word becomes a long only when strtol consumes all of it: "12" gives the long 12, while "@size"
// stops at its first character and becomes a symbol. This imitates typed object arguments, with
// "@" names as symbols.
std::vector<t_atom> atoms(std::initializer_list<const char *> words) {
    std::vector<t_atom> out;
    for (const char *w : words) {
        t_atom a;
        char *end = nullptr;
        long v = std::strtol(w, &end, 10);
        if (*end == '\0')
            atom_setlong(&a, static_cast<t_atom_long>(v));
        else
            atom_setsym(&a, gensym(w));
        out.push_back(a);
    }
    return out;
}

// Setters answer 0 on success and -1 for a null object. A getter has no such channel: a missing
// attribute reads as 0, the same as a stored zero.
TEST(AttrAccess, TypedGettersAndSetters) {
    Thing *x = thing_new();
    EXPECT_EQ(object_attr_setlong(&x->ob, gensym("b"), 12), 0);
    EXPECT_EQ(object_attr_getlong(&x->ob, gensym("b")), 12);
    EXPECT_EQ(object_attr_getlong(&x->ob, gensym("missing")), 0);
    EXPECT_EQ(object_attr_setlong(nullptr, gensym("b"), 1), -1);
    // Where char is signed, 0xff is -1 and widens to the long -1, not 255. The field is read
    // directly so that no getter conversion can hide the sign.
    EXPECT_EQ(object_attr_setchar(&x->ob, gensym("b"), static_cast<char>(0xff)), 0);
    EXPECT_EQ(x->b, -1);
    object_free(x);
}

// The return value is the number of values held, not the number copied. With room for 2 of the 4
// values, 1 and 2 are copied and 4 is returned, so a caller can tell that its room was too small.
// A null destination gives 0.
TEST(AttrAccess, ArrayGetterGivesTheWholeCount) {
    Thing *x = thing_new();
    t_atom_long four[] = {1, 2, 3, 4};
    EXPECT_EQ(object_attr_setlong_array(&x->ob, gensym("a"), 4, four), 0);
    t_atom_long room[2] = {0, 0};
    EXPECT_EQ(object_attr_getlong_array(&x->ob, gensym("a"), 2, room), 4);
    EXPECT_EQ(room[0], 1);
    EXPECT_EQ(room[1], 2);
    EXPECT_EQ(object_attr_getlong_array(&x->ob, gensym("a"), 2, nullptr), 0);
    object_free(x);
}

// Asking for 300 values still reports success, but only 256 are kept. The setter's result does not
// reveal the cut; the count from the getter does.
TEST(AttrAccess, ArraySetterCutsAt256) {
    t_object *attr = attribute_new("many", gensym("long"), 0, nullptr, nullptr);
    Thing *x = thing_new();
    object_addattr(&x->ob, attr);
    std::vector<t_atom_long> values(300, 7);
    EXPECT_EQ(object_attr_setlong_array(&x->ob, gensym("many"), 300, values.data()), 0);
    // A room of 0 copies nothing and only asks for the count, so passing the source buffer again
    // is harmless here.
    EXPECT_EQ(object_attr_getlong_array(&x->ob, gensym("many"), 0, values.data()), 256);
    object_free(x);
}

// The offset is the index of the first "@" symbol, which equals the number of plain arguments
// before it: 2 for 1 2 @size 3. With no "@" word it is the whole count, so the result can be used
// as a length in both cases.
TEST(AttrAccess, ArgsOffset) {
    auto av = atoms({"1", "2", "@size", "3"});
    EXPECT_EQ(attr_args_offset(4, av.data()), 2);
    auto none = atoms({"1", "x"});
    EXPECT_EQ(attr_args_offset(2, none.data()), 2);
}

// Each "@" name takes the atoms up to the next "@" name. In the first list "@b" comes last with no
// values and b keeps its 9; in the second "@a" is followed at once by "@b", and acount drops from
// 2 to 0 while b becomes 3.
TEST(AttrAccess, ArgsProcessGroups) {
    Thing *x = thing_new();
    auto first = atoms({"@a", "1", "2", "@b"});
    // A nonzero start value separates "left alone" from "set to zero" for the empty "@b" group.
    x->b = 9;
    attr_args_process(x, 4, first.data());
    EXPECT_EQ(x->acount, 2);
    EXPECT_EQ(x->a[1], 2);
    EXPECT_EQ(x->b, 9);
    auto second = atoms({"@a", "@b", "3"});
    attr_args_process(x, 3, second.data());
    EXPECT_EQ(x->acount, 0);
    EXPECT_EQ(x->b, 3);
    object_free(x);
}

// An attribute closed to users and a name that does not exist give the same message. The second
// message also shows that a refusal does not stop the groups after it. The capture is made first,
// so that it is in place when the messages are posted.
TEST(AttrAccess, RefusedArgumentIsPosted) {
    ConsoleCapture console;
    Thing *x = thing_new();
    auto av = atoms({"@locked", "1", "@nothing", "2"});
    attr_args_process(x, 4, av.data());
    EXPECT_EQ(x->locked, 0);
    EXPECT_TRUE(console.posted("attraccess_thing: \"locked\" is not a valid attribute argument"));
    EXPECT_TRUE(console.posted("attraccess_thing: \"nothing\" is not a valid attribute argument"));
    object_free(x);
}

// The stored form depends on the number of values: one value is a plain atom, two or more are an
// atom array, and a name without values leaves no entry. Readers of such a dictionary have to
// expect each of the three.
TEST(AttrAccess, ArgsDictionaryStoresOneAtomOrAnArray) {
    t_dictionary *d = dictionary_new();
    auto av = atoms({"@a", "1", "@b", "2", "3", "@c"});
    EXPECT_EQ(attr_args_dictionary(d, 6, av.data()), 0);
    t_atom a;
    EXPECT_EQ(dictionary_getatom(d, gensym("a"), &a), 0);
    EXPECT_EQ(atom_getlong(&a), 1);
    t_atomarray *b = nullptr;
    EXPECT_EQ(dictionary_getatomarray(d, gensym("b"), &b), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(atomarray_getsize(b), 2);
    EXPECT_EQ(dictionary_hasentry(d, gensym("c")), 0);
    object_free(d);
}

// Each key is matched to an attribute of the same name. "nothing" matches none, yet the result is
// still 0 and the two attributes before it are set.
TEST(AttrAccess, DictionaryProcessSetsAttributesInStoringOrder) {
    Thing *x = thing_new();
    t_dictionary *d = dictionary_new();
    t_atom two[2];
    atom_setlong(two, 4);
    atom_setlong(two + 1, 5);
    dictionary_appendatoms(d, gensym("a"), 2, two);
    dictionary_appendlong(d, gensym("b"), 6);
    dictionary_appendlong(d, gensym("nothing"), 1);
    EXPECT_EQ(attr_dictionary_process(x, d), 0);
    EXPECT_EQ(x->acount, 2);
    EXPECT_EQ(x->a[1], 5);
    EXPECT_EQ(x->b, 6);
    object_free(d);
    object_free(x);
}

// For the symbol type, creating with no atoms still leaves one atom to read, so the count is 1,
// not 0.
TEST(AttrAccess, AttributeNewAtomsSymbolWithoutAtomsHoldsTheEmptySymbol) {
    t_object *attr = attribute_new_atoms("s", gensym("symbol"), 0, 0, nullptr);
    // A zero count with a null pointer asks the getter to allocate the atoms itself. The caller
    // then owns them, hence the sysmem_freeptr below.
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    object_method(attr, gensym("get"), nullptr, &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), gensym(""));
    sysmem_freeptr(av);
    object_free(attr);
}

// Passing 0 means unfreeze. With nothing frozen that is an error, and the failed call must not
// leave a "frozen" attribute behind on b.
TEST(AttrAccess, FreezingNeverFrozenWithZeroIsRefused) {
    Thing *x = thing_new();
    EXPECT_EQ(object_attr_freeze(&x->ob, gensym("b"), 0), -1);
    EXPECT_EQ(object_attr_attr_get(&x->ob, gensym("b"), gensym("frozen")), nullptr);
    object_free(x);
}

// Freezing takes a copy of the value: 5 is frozen, b then changes to 8, and the frozen value still
// reads 5. Unfreezing drops the copy, after which asking for it fails with -1.
TEST(AttrAccess, FrozenValueIsTheValueAtFreezing) {
    Thing *x = thing_new();
    object_attr_setlong(&x->ob, gensym("b"), 5);
    EXPECT_EQ(object_attr_freeze(&x->ob, gensym("b"), 1), 0);
    object_attr_setlong(&x->ob, gensym("b"), 8);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    EXPECT_EQ(object_attr_getfrozenvalueof(&x->ob, gensym("b"), 1, &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getlong(av), 5);
    sysmem_freeptr(av);
    EXPECT_EQ(object_attr_freeze(&x->ob, gensym("b"), 0), 0);
    EXPECT_EQ(object_attr_getfrozenvalueof(&x->ob, gensym("b"), 1, &ac, &av), -1);
    // the class's attribute is untouched: another object has no "frozen"
    Thing *y = thing_new();
    EXPECT_EQ(object_attr_attr_get(&y->ob, gensym("b"), gensym("frozen")), nullptr);
    object_free(y);
    object_free(x);
}

// Two objects of one class are needed here: x gets its own copy of b, and y shows what the class
// still holds.
TEST(AttrAccess, AnInstanceCopyKeepsTheAttributeAttributesOfTheClass) {
    static t_class *c = [] {
        t_class *k = class_new(unique_name("attraccess_local").c_str(), nullptr, nullptr,
                               sizeof(Thing), nullptr, 0);
        class_addattr(
            k, attr_offset_new("b", gensym("long"), 0, nullptr, nullptr, offsetof(Thing, b)));
        t_atom three;
        atom_setlong(&three, 3);
        // The mark "steps" sits on the class's attribute with the value 3. That is the value a
        // fresh copy has to start from and y has to keep.
        class_attr_addattr_atoms(k, "b", "steps", gensym("long"), 0, 1, &three);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<Thing *>(object_alloc(c));
    auto *y = static_cast<Thing *>(object_alloc(c));
    // The pointer taken before the copy is the class's own attribute. Comparing pointers
    // afterwards proves that x now finds a different object under the same name.
    t_object *shared = object_attr_get(&x->ob, gensym("b"));
    EXPECT_EQ(object_attr_enforcelocal(&x->ob, gensym("b")), 0);
    EXPECT_NE(object_attr_get(&x->ob, gensym("b")), shared);
    EXPECT_EQ(object_attr_attr_getlong(&x->ob, gensym("b"), gensym("steps")), 3);
    // The copy's attribute-attributes are its own: the class and other objects keep theirs.
    t_atom five;
    atom_setlong(&five, 5);
    EXPECT_EQ(object_attr_attr_setvalueof(&x->ob, gensym("b"), gensym("steps"), 1, &five), 0);
    EXPECT_EQ(object_attr_attr_getlong(&x->ob, gensym("b"), gensym("steps")), 5);
    EXPECT_EQ(object_attr_attr_getlong(&y->ob, gensym("b"), gensym("steps")), 3);
    EXPECT_EQ(object_attr_enforcelocal(&x->ob, gensym("b")), 0); // already its own
    // If the second enforcelocal call copied from the class again, this would read 3; the 5 set
    // above shows that it did nothing.
    EXPECT_EQ(object_attr_attr_getlong(&x->ob, gensym("b"), gensym("steps")), 5);
    object_free(y);
    object_free(x);
}

// The marks read together, checked against reading each alone: the same atoms for every name
// the attribute has, nothing for the others, and the count of those it has.
void expect_marks_as_read_alone(t_object *attr, std::initializer_list<const char *> names,
                                const char *scene) {
    std::vector<t_symbol *> asked;
    for (const char *n : names)
        asked.push_back(gensym(n));
    const auto count = static_cast<t_atom_long>(asked.size());
    // A count of -7 is one no read would give, so an entry that the call leaves unwritten fails
    // the comparison below.
    std::vector<t_atom_long> ac(asked.size(), -7);
    std::vector<t_atom *> av(asked.size(), nullptr);
    t_atom_long found = object_attr_getmarks(attr, count, asked.data(), ac.data(), av.data());
    std::vector<t_atom> first(asked.size());
    // Each slot starts as a real symbol, so an absent mark passes only if the call overwrites it
    // with ATOM_NONE.
    for (t_atom &a : first)
        atom_setsym(&a, gensym("stale"));
    EXPECT_EQ(object_attr_getmarkatoms(attr, count, asked.data(), first.data()), found) << scene;
    t_atom_long has = 0;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(std::string(scene) + ": " + asked[i]->s_name);
        t_atom_long alone_ac = 0;
        t_atom *alone_av = nullptr;
        // The attribute is itself an object here and its marks are its attributes. When the name
        // is absent, the lone count stays 0 and the lone pointer null, which is what the joint
        // read has to report too.
        if (object_attr_get(attr, asked[i])) {
            ++has;
            object_attr_getvalueof(attr, asked[i], &alone_ac, &alone_av);
        }
        // This has to be an ASSERT: the loop below indexes av[i] up to alone_ac, so going on with
        // a wrong count could read past the array. It leaves this helper only, and the calling
        // test goes on.
        ASSERT_EQ(ac[i], alone_ac);
        EXPECT_EQ(av[i] == nullptr, alone_av == nullptr);
        // the first atoms alone: the same first atom, or none for an absent or empty mark
        if (alone_ac > 0) {
            EXPECT_EQ(atom_gettype(&first[i]), atom_gettype(alone_av));
            if (atom_gettype(alone_av) == ATOM_SYM)
                EXPECT_EQ(atom_getsym(&first[i]), atom_getsym(alone_av));
            else
                EXPECT_EQ(atom_getfloat(&first[i]), atom_getfloat(alone_av));
        } else {
            EXPECT_EQ(atom_gettype(&first[i]), ATOM_NONE);
        }
        for (t_atom_long k = 0; k < alone_ac; ++k) {
            EXPECT_EQ(atom_gettype(av[i] + k), atom_gettype(alone_av + k));
            if (atom_gettype(alone_av + k) == ATOM_SYM)
                EXPECT_EQ(atom_getsym(av[i] + k), atom_getsym(alone_av + k));
            else
                EXPECT_EQ(atom_getfloat(av[i] + k), atom_getfloat(alone_av + k));
        }
        // The array of each name is released separately, so a name asked twice must come back with
        // two arrays of its own, or this would free one twice.
        sysmem_freeptr(av[i]);
        sysmem_freeptr(alone_av);
    }
    // Names are counted per request, not per mark: a present "label" listed twice adds 2 to both
    // totals.
    EXPECT_EQ(found, has) << scene;
}

// A getter of its own on a plain mark: it answers, not the value the mark stores.
void *attraccess_seven(t_object *, t_object *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    // atom_alloc uses the caller's atoms when it is given some and allocates otherwise, so one
    // getter serves both kinds of read. The value is written only if that succeeded.
    if (atom_alloc(ac, av, &alloc) == VEK_ERR_NONE) atom_setlong(*av, 7);
    return nullptr;
}

// The same comparison runs in four scenes: the class's attribute with a short and a long list of
// names, an attribute living only on the instance, and the instance's changed copy of the class's
// attribute.
TEST(AttrAccess, MarksReadTogetherAreTheMarksReadAlone) {
    static t_class *c = [] {
        t_class *k = class_new(unique_name("attraccess_marks").c_str(), nullptr, nullptr,
                               sizeof(Thing), nullptr, 0);
        class_addattr(
            k, attr_offset_new("b", gensym("long"), 0, nullptr, nullptr, offsetof(Thing, b)));
        class_attr_addattr_parse(k, "b", "label", gensym("symbol"), 0, "Beats per bar");
        class_attr_addattr_parse(k, "b", "category", gensym("symbol"), 0, "Timing");
        class_attr_addattr_parse(k, "b", "order", gensym("long"), 0, "2");
        class_attr_addattr_parse(k, "b", "enumvals", gensym("symbol"), 0, "one two three");
        class_attr_addattr_parse(k, "b", "default", gensym("float64"), 0, "1.5 2.5");
        // This mark is created without atoms, so it exists and must be counted, unlike "nonesuch",
        // which does not.
        class_attr_addattr_atoms(k, "b", "style", gensym("symbol"), 0, 0, nullptr);
        // a mark read through a get filter: the filter's answer, not the stored value
        class_attr_addattr_parse(k, "b", "max", gensym("long"), 0, "50");
        // The stored 50 lies above the range 0 to 10, so a filtered read gives 10. A joint read
        // that took the stored value directly would give 50 and fail.
        attr_addfilterget_clip(class_attr_attr_get(k, gensym("b"), gensym("max")), 0, 10, 1, 1);
        class_attr_addattr(
            k, gensym("b"),
            attribute_new("min", gensym("long"), 0, as_method(attraccess_seven), nullptr));
        class_register(gensym("nobox"), k);
        return k;
    }();
    // The list mixes marks that exist, marks that are absent at first and a repeated "label", so
    // the positions in the result have to follow the request and not the attribute's own order.
    const auto names = {"alias",   "invisible", "label", "category", "order",    "enumvals",
                        "default", "style",     "max",   "min",      "nonesuch", "label"};
    auto *x = static_cast<Thing *>(object_alloc(c));
    expect_marks_as_read_alone(object_attr_get(&x->ob, gensym("b")), names, "class attribute");
    expect_marks_as_read_alone(object_attr_get(&x->ob, gensym("b")),
                               {"alias", "invisible", "label", "category", "order", "enumvals",
                                "default", "style", "max", "nonesuch", "label", "basic", "unique",
                                "jboxattr", "dynamicattr", "order", "category", "min", "label"},
                               "many names, some asked twice");

    // This attribute comes from no class and has just two marks, so most of the names asked for
    // must come back empty.
    object_addattr_atoms(&x->ob, "own", gensym("long"), 0, 0, nullptr);
    t_atom one;
    atom_setlong(&one, 1);
    object_attr_addattr_atoms(&x->ob, gensym("own"), "invisible", gensym("long"), 0, 1, &one);
    object_attr_addattr_parse(&x->ob, gensym("own"), "label", gensym("symbol"), 0, "Own");
    expect_marks_as_read_alone(object_attr_get(&x->ob, gensym("own")), names, "instance attribute");

    // marks added and changed at run time, on the object's own copy of the class's attribute
    object_attr_addattr_atoms(&x->ob, gensym("b"), "alias", gensym("long"), 0, 1, &one);
    t_atom renamed;
    atom_setsym(&renamed, gensym("Beats"));
    object_attr_attr_setvalueof(&x->ob, gensym("b"), gensym("label"), 1, &renamed);
    // Setting with no atoms covers a mark that had a value and was then emptied.
    object_attr_attr_setvalueof(&x->ob, gensym("b"), gensym("category"), 0, nullptr);
    expect_marks_as_read_alone(object_attr_get(&x->ob, gensym("b")), names, "run-time marks");
    object_free(x);
}

// Every type of attribute value, each where its attribute reads it.
struct Held {
    // It stays first because the getter and the forwarding method below cast the t_object pointer
    // they receive back to Held.
    t_object ob;
    char c;
    t_atom_long l;
    float f32;
    double f64;
    t_symbol *sym;
    t_object *obj;
    t_atom atom;
    t_atom_long arr[3];
    t_atom_long arrcount;
    t_atom_long custom;
    t_atom_long filtered;
    Held *inner; // where the attributes of a forwarding object are read
};

// A getter of its own: ten times the field, not the field.
void *held_tenfold(t_object *x, t_object *, t_atom_long *ac, t_atom **av) {
    char alloc = 0;
    // The factor makes the getter visible: a field of 105 answers 1050, so a read that went
    // straight to the offset would show 105.
    if (atom_alloc(ac, av, &alloc) == VEK_ERR_NONE)
        atom_setlong(*av, reinterpret_cast<Held *>(x)->custom * 10);
    return nullptr;
}

// The runtime calls this to learn which object to read attributes from. It looks up inner on each
// call, so a test must set inner before reading through the outer object.
t_object *held_forward(t_object *x, t_symbol *) {
    Held *inner = reinterpret_cast<Held *>(x)->inner;
    return inner ? &inner->ob : nullptr;
}

// Each call makes a new class under a unique name, so the plain and the forwarding variant can
// exist side by side. Callers keep the result in a static to avoid building it again.
t_class *held_class(bool forwarding) {
    t_class *k = class_new(unique_name("attraccess_held").c_str(), nullptr, nullptr, sizeof(Held),
                           nullptr, 0);
    // "shadowed" deliberately shares the offset of l. In the held record that field is 102, so a
    // read that missed the instance attribute with 77 and used the class's would be noticed.
    const struct {
        const char *name;
        const char *type;
        std::size_t offset;
    } fields[] = {
        {"c", "char", offsetof(Held, c)},        {"l", "long", offsetof(Held, l)},
        {"f32", "float32", offsetof(Held, f32)}, {"f64", "float64", offsetof(Held, f64)},
        {"sym", "symbol", offsetof(Held, sym)},  {"obj", "object", offsetof(Held, obj)},
        {"atom", "atom", offsetof(Held, atom)},  {"filtered", "long", offsetof(Held, filtered)},
        {"shadowed", "long", offsetof(Held, l)},
    };
    for (const auto &f : fields)
        class_addattr(k, attr_offset_new(f.name, gensym(f.type), 0, nullptr, nullptr, f.offset));
    class_addattr(k, attr_offset_new("custom", gensym("long"), 0, as_method(held_tenfold), nullptr,
                                     offsetof(Held, custom)));
    class_addattr(k, attr_offset_array_new("arr", gensym("long"), 3, 0, nullptr, nullptr,
                                           offsetof(Held, arrcount), offsetof(Held, arr)));
    attr_addfilterget_clip(class_attr_get(k, gensym("filtered")), 0, 10, 1, 1);
    // With this method, reads of any field go to the target, while the outer record keeps
    // different values of its own for comparison.
    if (forwarding) class_addmethod(k, as_method(held_forward), "attr_gettarget", ATOM_CCALL, 0);
    class_register(gensym("nobox"), k);
    return k;
}

// Values every field differs by between two records, so that a read of the wrong one shows.
void held_fill(Held *x, t_atom_long base) {
    // The cast keeps only the low byte: a base of 100 gives 101, but 300 gives 301, which is cut
    // to 45.
    x->c = static_cast<char>(base + 1);
    x->l = base + 2;
    // The fractions .25, .125 and .5 are exact in binary, also in a float, so the tests may
    // compare with EXPECT_EQ and need no tolerance.
    x->f32 = static_cast<float>(base) + 0.25f;
    x->f64 = static_cast<double>(base) + 0.125;
    x->sym = gensym(("sym" + std::to_string(base)).c_str());
    x->obj = &x->ob;
    atom_setfloat(&x->atom, static_cast<double>(base) + 0.5);
    x->arr[0] = base + 3;
    x->arr[1] = base + 4;
    x->arrcount = 2;
    x->custom = base + 5;
    // Each base used puts this far above the filter's limit of 10, so a filtered read always
    // differs from the raw field: 140 is stored and 10 is read.
    x->filtered = base + 40;
}

// The types are asserted first because they decide which accessor is valid. Longs and floats are
// both compared through atom_getfloat, since their types are already known to agree.
void expect_same_atom(const t_atom &got, const t_atom &want) {
    ASSERT_EQ(atom_gettype(&got), atom_gettype(&want));
    if (atom_gettype(&want) == ATOM_SYM)
        EXPECT_EQ(atom_getsym(&got), atom_getsym(&want));
    else if (atom_gettype(&want) == ATOM_OBJ)
        EXPECT_EQ(atom_getobj(&got), atom_getobj(&want));
    else
        EXPECT_EQ(atom_getfloat(&got), atom_getfloat(&want));
}

// A read into one atom of a caller's, the reads of one typed value and a read into a room of
// three give what a read of the whole value, into an array the read makes, begins with: for
// every type, a getter of its own, a get filter, an instance attribute standing for the class's,
// an object whose attributes are read from another, a thread's value and a plain value.
TEST(AttrAccess, ReadsIntoTheCallersRoomAnswerAsTheWholeRead) {
    static t_class *plain = held_class(false);
    static t_class *forwarding = held_class(true);
    auto *held = static_cast<Held *>(object_alloc(plain));
    auto *outer = static_cast<Held *>(object_alloc(forwarding));
    auto *inner = static_cast<Held *>(object_alloc(plain));
    held_fill(held, 100);
    held_fill(outer, 200);
    held_fill(inner, 300);
    outer->inner = inner;
    t_atom own[2];
    atom_setlong(own + 0, 77);
    atom_setlong(own + 1, 78);
    // This instance attribute has the same name as one of the class and has to win over it. It
    // holds two atoms where the class's has one, so the count would also betray a wrong choice.
    object_addattr_atoms(&held->ob, "shadowed", gensym("long"), 0, 2, own);
    object_addattr_atoms(&held->ob, "empty", gensym("long"), 0, 0, nullptr);
    object_addattr(&held->ob,
                   attribute_threadspecific_new("thread", gensym("long"), 0, nullptr, nullptr));
    // The value is set and read on the same thread, which is what a thread-specific attribute
    // needs in order to give 61 back.
    object_attr_setlong(&held->ob, gensym("thread"), 61);

    const struct {
        Held *x;
        const char *name;
        t_atom_long count; // atoms of the whole value
        bool cuts = true;  // the getter gives no more atoms than the caller's room holds
    } cases[] = {
        {held, "c", 1},        {held, "l", 1},        {held, "f32", 1},
        {held, "f64", 1},      {held, "sym", 1},      {held, "obj", 1},
        {held, "atom", 1},     {held, "arr", 2},      {held, "custom", 1, false},
        {held, "filtered", 1}, {held, "shadowed", 2}, {held, "empty", 0},
        {held, "thread", 1},   {held, "nonesuch", 0}, {outer, "l", 1},
        {outer, "sym", 1},     {outer, "f64", 1},     {outer, "custom", 1, false},
        {outer, "arr", 2},     {outer, "atom", 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.x == outer ? "forwarded " : "") + k.name);
        t_object *x = &k.x->ob;
        t_symbol *s = gensym(k.name);
        t_atom_long wac = 0;
        t_atom *wav = nullptr;
        // This allocating read is the reference: its return code, count and atoms are what each
        // read below is measured against.
        const t_errcode whole = object_attr_getvalueof(x, s, &wac, &wav);
        ASSERT_EQ(wac, k.count);
        // Room for one atom cuts the two-atom values, and room for three is more than any value
        // here needs.
        for (t_atom_long room : {1, 3}) {
            t_atom in[3];
            for (t_atom &a : in)
                atom_setsym(&a, gensym("stale"));
            t_atom_long ac = room;
            t_atom *av = in;
            EXPECT_EQ(object_attr_getvalueof(x, s, &ac, &av), whole);
            EXPECT_EQ(av, in) << "the caller's room is used";
            if (room == 1 || k.cuts) {
                // After a successful read the count is the smaller of room and value: "arr" with 2
                // atoms gives 1 in a room of 1 and 2 in a room of 3. After a failed read the count
                // must still be the room that was passed in.
                EXPECT_EQ(ac, whole == VEK_ERR_NONE ? std::min(room, wac) : room);
            }
            // The bound is the least of room, whole count and reported count, so the loop stays
            // inside both arrays and compares only atoms that were delivered.
            for (t_atom_long i = 0; i < std::min({room, wac, ac}); ++i)
                expect_same_atom(in[i], wav[i]);
        }
        // A value with no atoms has no first atom to read, so each typed getter below has to fall
        // back to 0 or null.
        const t_atom first = wac > 0 ? wav[0] : t_atom{};
        EXPECT_EQ(object_attr_getlong(x, s), wac > 0 ? atom_getlong(&first) : 0);
        EXPECT_EQ(object_attr_getfloat(x, s), wac > 0 ? atom_getfloat(&first) : 0);
        EXPECT_EQ(object_attr_getsym(x, s), wac > 0 ? atom_getsym(&first) : nullptr);
        EXPECT_EQ(object_attr_getchar(x, s),
                  wac > 0 ? static_cast<char>(atom_getlong(&first) & 0xff) : 0);
        EXPECT_EQ(object_attr_getobj(x, s), wac > 0 ? atom_getobj(&first) : nullptr);
        sysmem_freeptr(wav);
    }
    // the values each read must have found
    EXPECT_EQ(object_attr_getlong(&held->ob, gensym("custom")), 1050);
    EXPECT_EQ(object_attr_getlong(&held->ob, gensym("filtered")), 10);
    EXPECT_EQ(object_attr_getlong(&held->ob, gensym("shadowed")), 77);
    EXPECT_EQ(object_attr_getlong(&held->ob, gensym("thread")), 61);
    // Reading through outer finds inner's 300 + 2; outer's own field holds 202.
    EXPECT_EQ(object_attr_getlong(&outer->ob, gensym("l")), 302);
    EXPECT_EQ(object_attr_getsym(&outer->ob, gensym("sym")), gensym("sym300"));
    EXPECT_EQ(object_attr_getfloat(&outer->ob, gensym("f32")), 300.25);
    EXPECT_EQ(object_attr_getchar(&held->ob, gensym("c")), 101);
    EXPECT_EQ(object_attr_getobj(&held->ob, gensym("obj")), &held->ob);
    object_free(inner);
    object_free(outer);
    object_free(held);
}

// Missing input counts as nothing found, not as a failure: a null attribute, a count of 0, null
// names and null outputs all return 0.
TEST(AttrAccess, MarksOfNothingAreNothing) {
    t_symbol *label = gensym("label");
    t_atom_long ac = -7;
    t_atom stray;
    // The pointer starts non-null to show that the call clears it. A caller can then rely on the
    // count and pointer even when there was no attribute to ask.
    t_atom *av = &stray;
    EXPECT_EQ(object_attr_getmarks(nullptr, 1, &label, &ac, &av), 0);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, nullptr);
    Thing *x = thing_new();
    t_object *attr = object_attr_get(&x->ob, gensym("b"));
    EXPECT_EQ(object_attr_getmarks(attr, 0, &label, &ac, &av), 0);
    EXPECT_EQ(object_attr_getmarks(attr, 1, nullptr, &ac, &av), 0);
    EXPECT_EQ(object_attr_getmarks(attr, 1, &label, nullptr, nullptr), 0);
    t_atom first;
    atom_setlong(&first, 5);
    EXPECT_EQ(object_attr_getmarkatoms(nullptr, 1, &label, &first), 0);
    EXPECT_EQ(atom_gettype(&first), ATOM_NONE);
    EXPECT_EQ(object_attr_getmarkatoms(attr, 0, &label, &first), 0);
    EXPECT_EQ(object_attr_getmarkatoms(attr, 1, nullptr, &first), 0);
    EXPECT_EQ(object_attr_getmarkatoms(attr, 1, &label, nullptr), 0);
    object_free(x);
}

// Disabling creates the "disabled" attribute; enabling again sets it to 0 and does not remove it.
// The equal pointers show that a reference taken earlier stays usable.
TEST(AttrAccess, SetdisabledReusesItsAttribute) {
    Thing *x = thing_new();
    EXPECT_EQ(object_attr_setdisabled(&x->ob, gensym("b"), 1), 0);
    t_object *first = object_attr_attr_get(&x->ob, gensym("b"), gensym("disabled"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(object_attr_setdisabled(&x->ob, gensym("b"), 0), 0);
    EXPECT_EQ(object_attr_attr_get(&x->ob, gensym("b"), gensym("disabled")), first);
    EXPECT_EQ(object_attr_attr_getlong(&x->ob, gensym("b"), gensym("disabled")), 0);
    EXPECT_EQ(object_attr_setdisabled(&x->ob, gensym("missing"), 1), -1);
    object_free(x);
}

// Counts the runs of command. It is shared by the whole file, so a test sets it to 0 before
// relying on it.
int g_commands = 0;

// The answer 5 is a pointer-sized integer and not an address. Being non-null, it can be told from
// the null that an unknown command gives.
void *command(t_object *, t_symbol *, void *, void *, void *) {
    g_commands++;
    return reinterpret_cast<void *>(t_ptr_int{5});
}

void *enabled(t_object *, t_symbol *) {
    return reinterpret_cast<void *>(t_ptr_int{1});
}

// An unknown command answers null without running any handler, which only the counter can prove,
// and object_commandenabled reports it as 0.
TEST(AttrAccess, Commands) {
    t_class *c = class_new("attraccess_commands", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    EXPECT_EQ(class_addcommand(c, as_method(command), as_method(enabled), nullptr, "go"), 0);
    class_register(gensym("nobox"), c);
    auto *x = static_cast<t_object *>(object_alloc(c));
    g_commands = 0;
    EXPECT_EQ(object_handlecommand(x, gensym("never"), nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(g_commands, 0);
    EXPECT_EQ(object_handlecommand(x, gensym("go"), nullptr, nullptr, nullptr),
              reinterpret_cast<void *>(t_ptr_int{5}));
    EXPECT_EQ(object_commandenabled(x, gensym("go")), 1);
    EXPECT_EQ(object_commandenabled(x, gensym("never")), 0);
    object_free(x);
}

// An enabler that answers null marks its command as disabled, the opposite of enabled above.
void *attraccess_disabled(t_object *, t_symbol *) {
    return nullptr;
}

// The common "updatecommand" handler: a command without an enabler is enabled, one with an
// enabler is what the enabler answers; the state and the answer agree.
TEST(AttrAccess, UpdateCommandAsksTheEnablerAsTheRuntimeCallsIt) {
    t_class *c = class_new("attraccess_update", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addcommand(c, as_method(command), as_method(enabled), nullptr, "on");
    class_addcommand(c, as_method(command), as_method(attraccess_disabled), nullptr, "off");
    class_addcommand(c, as_method(command), nullptr, nullptr, "free");
    class_register(gensym("nobox"), c);
    auto *x = static_cast<t_object *>(object_alloc(c));
    // The table includes a name the class never added: object_updatecommand reports it as enabled,
    // whereas object_commandenabled gives 0 for an unknown command.
    const struct {
        const char *command;
        t_atom_long state;
    } cases[] = {{"on", 1}, {"off", 0}, {"free", 1}, {"unknown", 1}};
    for (const auto &k : cases) {
        // Starting from -1 shows that the call writes the state even when the result is 0.
        t_atom_long state = -1;
        void *answer = object_updatecommand(x, gensym(k.command), &state);
        EXPECT_EQ(state, k.state) << k.command;
        EXPECT_EQ(answer, k.state ? x : nullptr) << k.command;
        // The state pointer is optional, and leaving it out must not change the answer.
        EXPECT_EQ(object_updatecommand(x, gensym(k.command), nullptr), answer) << k.command;
    }
    t_atom_long state = -1;
    // A null object answers null and still sets the state to 0, so the caller is not left with the
    // old -1.
    EXPECT_EQ(object_updatecommand(nullptr, gensym("on"), &state), nullptr);
    EXPECT_EQ(state, 0);
    object_free(x);
}

} // namespace
