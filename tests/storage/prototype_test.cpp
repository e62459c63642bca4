// prototype tests: class prototypes holding "default" values, attribute values stored in and
// taken from dictionaries, default filling that keeps existing keys, and pasting copied values.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "storage/formats/prototype.h"
#include "vek.h"

namespace {

// The speed attribute is bound to this field by offset, so tests can read x->speed directly to see
// what an attribute call stored.
struct Thing {
    t_object ob;
    t_atom_long speed;
};

t_symbol *sym(const char *s) {
    return gensym(s);
}

// Stands in where class_new wants a constructor. The tests get their instances from object_alloc
// instead.
void *thing_new() {
    return nullptr;
}

// A registered class whose "speed" attribute has the default 7.
t_class *thing_class() {
    // The static local runs the setup once, on first use, so all tests share one class and with it
    // one prototype.
    static t_class *c = [] {
        t_class *k =
            class_new("prototest_thing", as_method(thing_new), nullptr, sizeof(Thing), nullptr, 0);
        t_object *speed =
            attr_offset_new("speed", sym("long"), 0, nullptr, nullptr, offsetof(Thing, speed));
        // The default is an attribute of the attribute itself. It has to be added before the next
        // line can set it to 7, and that value is what the class prototype later holds under
        // "speed".
        object_addattr(speed, attribute_new("default", sym("long"), 0, nullptr, nullptr));
        object_attr_setlong(speed, sym("default"), 7);
        class_addattr(k, speed);
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

// Instances come without a constructor having run, so tests set or read only what the class and
// add_attr provide.
t_object *thing() {
    return static_cast<t_object *>(object_alloc(thing_class()));
}

// An instance attribute holding the atoms, with the attribute-attribute "style" when given.
void add_attr(t_object *x, const char *name, const char *type, const char *style, t_atom_long count,
              t_atom *atoms) {
    t_object *attr = attribute_new(name, sym(type), 0, nullptr, nullptr);
    // A null style leaves the attribute without one. The paste test depends on the style to decide
    // which values fit.
    if (style) {
        object_addattr(attr, attribute_new("style", sym("symbol"), 0, nullptr, nullptr));
        object_attr_setsym(attr, sym("style"), sym(style));
    }
    object_addattr(x, attr);
    // The attribute must already be on the object, because the value is set by name. The count
    // passed here decides whether it holds one value or several.
    object_attr_setvalueof(x, sym(name), count, atoms);
}

TEST(Prototype, ClassKeepsOneReadOnlyPrototypeWithDefaultValues) {
    t_dictionary *p = dictionary_prototypefromclass(thing_class());
    ASSERT_NE(p, nullptr);
    // The same pointer comes back each time, so the dictionary is shared by all callers. That is
    // why this test does not free it.
    EXPECT_EQ(dictionary_prototypefromclass(thing_class()), p);
    EXPECT_EQ(dictionary_prototypefromclass(nullptr), nullptr);
    t_atom_long speed = 0;
    EXPECT_EQ(dictionary_getlong(p, sym("speed"), &speed), VEK_ERR_NONE);
    EXPECT_EQ(speed, 7);
}

TEST(Prototype, AppendAttributeStoresOneValueAsAtomTwoAsArray) {
    t_object *x = thing();
    t_atom two[2];
    atom_setlong(two, 1);
    atom_setlong(two + 1, 2);
    // Only the first atom of the array is used here; the next call takes both.
    add_attr(x, "one", "long", nullptr, 1, two);
    add_attr(x, "pair", "long", nullptr, 2, two);
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(dictionary_appendattribute(d, sym("k1"), sym("one"), x), VEK_ERR_NONE);
    EXPECT_EQ(dictionary_appendattribute(d, sym("k2"), sym("pair"), x), VEK_ERR_NONE);
    // Asking for an attribute the object lacks is an error.
    EXPECT_EQ(dictionary_appendattribute(d, sym("k3"), sym("nosuch"), x), VEK_ERR_GENERIC);
    // The form in the dictionary follows the number of values: one becomes a plain atom readable
    // with dictionary_getlong, two become an atom array.
    EXPECT_EQ(dictionary_entryisatomarray(d, sym("k1")), 0);
    EXPECT_EQ(dictionary_entryisatomarray(d, sym("k2")), 1);
    t_atom_long one = 0;
    EXPECT_EQ(dictionary_getlong(d, sym("k1"), &one), VEK_ERR_NONE);
    EXPECT_EQ(one, 1);
    object_free(d);
    object_free(x);
}

TEST(Prototype, GetAttributeFallsBackToThePrototype) {
    auto *x = reinterpret_cast<Thing *>(thing());
    t_dictionary *d = dictionary_new();
    // The dictionary is still empty, so the 7 comes from the prototype of the object's class.
    EXPECT_EQ(dictionary_getattribute(d, sym("speed"), sym("speed"), &x->ob), VEK_ERR_NONE);
    EXPECT_EQ(x->speed, 7);
    // Once the key exists, its value 3 wins over the prototype's 7.
    dictionary_appendlong(d, sym("speed"), 3);
    EXPECT_EQ(dictionary_getattribute(d, sym("speed"), sym("speed"), &x->ob), VEK_ERR_NONE);
    EXPECT_EQ(x->speed, 3);
    // This name is in neither the dictionary nor the prototype, so there is nothing to fall back
    // to. A null object in the next check fails as well.
    EXPECT_EQ(dictionary_getattribute(d, sym("nosuch"), sym("speed"), &x->ob), VEK_ERR_GENERIC);
    EXPECT_EQ(dictionary_getattribute(d, sym("speed"), sym("speed"), nullptr), VEK_ERR_GENERIC);
    object_free(d);
    object_free(&x->ob);
}

TEST(Prototype, DefaultsNeverReplaceAKey) {
    t_dictionary *kept = dictionary_new();
    dictionary_appendlong(kept, sym("speed"), 3);
    t_dictionary *filled = dictionary_new();
    EXPECT_EQ(dictionary_defaultsprototype(kept, thing_class()), VEK_ERR_NONE);
    EXPECT_EQ(dictionary_defaultsprototype(filled, thing_class()), VEK_ERR_NONE);
    t_atom_long speed = 0;
    dictionary_getlong(kept, sym("speed"), &speed);
    EXPECT_EQ(speed, 3);
    // The count shows that the existing key was neither replaced nor stored a second time.
    EXPECT_EQ(dictionary_getentrycount(kept), 1);
    dictionary_getlong(filled, sym("speed"), &speed);
    EXPECT_EQ(speed, 7);
    object_free(kept);
    object_free(filled);
}

TEST(Prototype, PasteTakesOnlyValuesThatFitTheStyle) {
    t_object *x = thing();
    t_atom one;
    atom_setlong(&one, 1);
    add_attr(x, "onoff", "long", "onoff", 1, &one);
    t_atom color[4];
    for (t_atom &a : color)
        atom_setfloat(&a, 0.5);
    add_attr(x, "color", "float32", "rgba", 4, color);

    t_dictionary *five = dictionary_new();
    dictionary_appendlong(five, sym("a"), 5);
    // The value 5 is neither 0 nor 1, so it does not fit the style "onoff". The paste reports -1
    // and the attribute keeps its 1.
    EXPECT_EQ(attr_pastefromdictionary(five, x, sym("onoff")), -1);
    EXPECT_EQ(object_attr_getlong(x, sym("onoff")), 1);
    // With a second key the paste passes over the 5 and takes the 0. The key names play no part:
    // neither "a" nor "b" matches the attribute's name.
    dictionary_appendlong(five, sym("b"), 0);
    EXPECT_EQ(attr_pastefromdictionary(five, x, sym("onoff")), VEK_ERR_NONE);
    EXPECT_EQ(object_attr_getlong(x, sym("onoff")), 0);

    t_dictionary *bright = dictionary_new();
    // Only the number is replaced, and the atom keeps the float type set in the loop. A component
    // of 2.0 lies above the range of a colour, and one such component is enough to refuse all
    // four.
    color[1].a_value.w_float = 2.0f;
    dictionary_appendatoms(bright, sym("c"), 4, color);
    EXPECT_EQ(attr_pastefromdictionary(bright, x, sym("color")), -1);
    float values[4] = {};
    object_attr_getfloat_array(x, sym("color"), 4, values);
    EXPECT_FLOAT_EQ(values[1], 0.5f);
    object_free(five);
    object_free(bright);
    object_free(x);
}

// A patcher's "defaults" object whose overriding prototype the filling takes instead.
void *defaults_override(t_object *, t_class *) {
    // Each call builds a new dictionary. Its speed of 11 differs from the class default of 7, so
    // the result shows which source was used.
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, sym("speed"), 11);
    dictionary_appendlong(d, sym("extra"), 4);
    return d;
}

TEST(Prototype, PatcherDefaultsOverrideThePrototype) {
    static t_class *defaults = [] {
        t_class *k = class_new("prototest_defaults", as_method(thing_new), nullptr,
                               sizeof(t_object), nullptr, 0);
        // The filling finds the override through this message name, so the string must stay
        // spelled exactly like this.
        class_addmethod(k, as_method(defaults_override), "createoverridenprototype", ATOM_CCALL, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    t_object *patcher = thing();
    // Stored under "defaults", the object is found through the patcher and needs no pointer of its
    // own in the test.
    object_obex_store(patcher, sym("defaults"), static_cast<t_object *>(object_alloc(defaults)));
    // The symbol #P points to the current patcher, which is how the filling reaches the defaults
    // object without being passed one. The old binding is kept so it can be put back.
    t_object *bound = sym("#P")->s_thing;
    sym("#P")->s_thing = patcher;
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, sym("extra"), 1);
    EXPECT_EQ(dictionary_defaultsprototype(d, thing_class()), VEK_ERR_NONE);
    // Restored before anything is checked and before the patcher is freed, so the global symbol is
    // not left pointing at a freed object.
    sym("#P")->s_thing = bound;
    t_atom_long speed = 0, extra = 0;
    dictionary_getlong(d, sym("speed"), &speed);
    dictionary_getlong(d, sym("extra"), &extra);
    EXPECT_EQ(speed, 11);
    // The override offers 4 for this key, but the dictionary already had 1. Keys already present
    // win over overriding defaults too.
    EXPECT_EQ(extra, 1);
    object_free(d);
    object_free(patcher);
}

// Starting at -1 tells a method that was not called from one called with no arguments.
t_atom_long g_stdargs = -1;

void *stdargs_record(t_dictionary *d, t_symbol *, t_atom_long ac, t_atom *av) {
    g_stdargs = ac;
    // Writing into the dictionary received here lets the test see that the same dictionary reaches
    // the caller. The count is checked first because av has no first atom when ac is 0.
    if (ac > 0) dictionary_appendlong(d, sym("first"), atom_getlong(av));
    return nullptr;
}

TEST(Prototype, ConstructorDictionaryTakesStdargsThenAttributeArguments) {
    t_class *k =
        class_new("prototest_stdargs", as_method(thing_new), nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, as_method(stdargs_record), "stdargs", ATOM_CCALL, 0);
    class_register(sym("nobox"), k);
    // The list reads 1 2 @size 3: two plain arguments, then an attribute name with its value.
    t_atom atoms[4];
    atom_setlong(atoms, 1);
    atom_setlong(atoms + 1, 2);
    atom_setsym(atoms + 2, sym("@size"));
    atom_setlong(atoms + 3, 3);
    struct Case {
        t_atom_long flags;
        t_atom_long plain;
    };
    // With flags 0 the stdargs method gets the 2 atoms before @size, with flags 1 it gets all 4.
    // As the expected counts differ, a count left over from the first round cannot satisfy the
    // second.
    for (const Case &c : {Case{0, 2}, Case{1, 4}}) {
        char freedict = 0;
        auto *d = reinterpret_cast<t_dictionary *>(
            object_dictionary_fromnewargs(nullptr, k, 4, atoms, c.flags, &freedict));
        ASSERT_NE(d, nullptr);
        // Set to 1 because no dictionary was passed in and a new one had to be made; the caller
        // then has to free it, as done below.
        EXPECT_EQ(freedict, 1);
        EXPECT_EQ(g_stdargs, c.plain);
        t_atom_long first = 0, size = 0;
        EXPECT_EQ(dictionary_getlong(d, sym("first"), &first), VEK_ERR_NONE);
        // The attribute argument becomes a key without its @ sign, whichever flags are used.
        EXPECT_EQ(dictionary_getlong(d, sym("size"), &size), VEK_ERR_NONE);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(size, 3);
        object_free(d);
    }
}

// A registered class whose prototype holds a number, a colour and a word, in that order.
t_class *colour_class() {
    static t_class *c = [] {
        // The 64 extra bytes give the attributes storage without a struct. The number sits at 0,
        // the four doubles take 8 to 40, and the symbol pointer starts at 40, so offsets and size
        // must change together.
        t_class *k = class_new("prototest_colour", as_method(thing_new), nullptr,
                               sizeof(t_object) + 64, nullptr, 0);
        class_addattr(k,
                      attr_offset_new("level", sym("long"), 0, nullptr, nullptr, sizeof(t_object)));
        class_addattr(k, attr_offset_array_new("tint", sym("float64"), 4, 0, nullptr, nullptr, 0,
                                               sizeof(t_object) + 8));
        class_addattr(
            k, attr_offset_new("label", sym("symbol"), 0, nullptr, nullptr, sizeof(t_object) + 40));
        // Defaults are given as text and parsed, so "5" becomes one number and the four numbers
        // for tint become a list. They must be in place before the prototype is first requested.
        class_attr_addattr_parse(k, "level", "default", sym("atom"), 0, "5");
        class_attr_addattr_parse(k, "tint", "default", sym("atom"), 0, "0.1 0.2 0.3 1.");
        class_attr_addattr_parse(k, "label", "default", sym("atom"), 0, "hello");
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

std::vector<t_symbol *> keys_of(t_dictionary *d) {
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    // The keys are copied before the array is freed. The symbols themselves stay valid, so the
    // vector can be compared by pointer.
    std::vector<t_symbol *> out(keys, keys + n);
    dictionary_freekeys(d, n, keys);
    return out;
}

// Every filled dictionary gets the prototype's values after its own keys, in the prototype's
// order, each array a copy of its own: changing one leaves the prototype and the others alone.
TEST(Prototype, DefaultsAreCopiedInPrototypeOrderEachArrayItsOwn) {
    t_dictionary *proto = dictionary_prototypefromclass(colour_class());
    ASSERT_NE(proto, nullptr);
    std::vector<t_symbol *> order = keys_of(proto);
    ASSERT_EQ(order.size(), 3u);
    t_dictionary *a = dictionary_new();
    t_dictionary *b = dictionary_new();
    // b gets one key beforehand, to check both that its value survives and that it keeps its place
    // at the front.
    dictionary_appendsym(b, sym("label"), sym("mine"));
    EXPECT_EQ(dictionary_defaultsprototype(a, colour_class()), VEK_ERR_NONE);
    EXPECT_EQ(dictionary_defaultsprototype(b, colour_class()), VEK_ERR_NONE);
    EXPECT_EQ(keys_of(a), order);
    // The expected order for b is its own label first, then the prototype's keys without label.
    // With a prototype order of level, tint, label that gives label, level, tint.
    std::vector<t_symbol *> border{sym("label")};
    for (t_symbol *k : order)
        if (k != sym("label")) border.push_back(k);
    EXPECT_EQ(keys_of(b), border);
    t_symbol *label = nullptr;
    dictionary_getsym(a, sym("label"), &label);
    EXPECT_EQ(label, sym("hello"));
    dictionary_getsym(b, sym("label"), &label);
    EXPECT_EQ(label, sym("mine"));
    t_atom_long level = 0;
    dictionary_getlong(a, sym("level"), &level);
    EXPECT_EQ(level, 5);

    t_atomarray *pt = nullptr, *at = nullptr, *bt = nullptr;
    ASSERT_EQ(dictionary_getatomarray(proto, sym("tint"), &pt), VEK_ERR_NONE);
    ASSERT_EQ(dictionary_getatomarray(a, sym("tint"), &at), VEK_ERR_NONE);
    ASSERT_EQ(dictionary_getatomarray(b, sym("tint"), &bt), VEK_ERR_NONE);
    // Different pointers rule out a shared array, between a filled dictionary and the prototype as
    // well as between two filled dictionaries.
    EXPECT_NE(at, pt);
    EXPECT_NE(at, bt);
    t_atom red;
    atom_setfloat(&red, 0.9);
    // Writes 0.9 over the 0.1 in a's copy. If the arrays shared their atoms, the loop below would
    // find the 0.9 in the prototype or in b.
    atomarray_setindex(at, 0, &red);
    for (t_atomarray *other : {pt, bt}) {
        t_atom_long n = 0;
        t_atom *v = nullptr;
        atomarray_getatoms(other, &n, &v);
        ASSERT_EQ(n, 4);
        EXPECT_FLOAT_EQ(atom_getfloat(v), 0.1f);
        EXPECT_FLOAT_EQ(atom_getfloat(v + 3), 1.0f);
    }
    // The prototype is not freed with them, since it belongs to the class and later calls return
    // it again.
    object_free(a);
    object_free(b);
}

} // namespace
