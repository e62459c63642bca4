// class tests: the method table's layout, adding methods, registration and lookup, extra
// tables, aliases and copies, and the attribute hooks of classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/class_internal.h"
#include "runtime/core/object_internal.h"
#include "runtime/core/post_internal.h"
#include "runtime/core/sysmem_faults_internal.h"
#include "app/app_init.h"
#include "storage/loader/nametab_internal.h"
#include "storage/loader/nametab_internal.h"
#include "tests/doubles/transport_parameter.h"
#include "tests/runtime/dispatch_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek_dictionary.h"
#include "vek.h"

namespace {

// Builds small classes and checks their records, method tables, registry entries and extra tables,
// partly by reading the fields and partly by sending messages to objects made from them. A typical
// test calls new_class, adds methods, allocates an object, looks methods up or calls them, and
// frees the object before its class. Classes that were registered are left in place, since the
// registry can still hand them out, and so most of them take their names from unique_name. The
// recorder log and the dumped texts are shared between tests and are cleared before use.
void *ctor_none() {
    return nullptr;
}
// Returns its receiver, so a caller can tell from the result that this method ran and on which
// object; method_b returns null instead.
void *method_a(t_object *x) {
    return x;
}
void *method_b(t_object *) {
    return nullptr;
}

// The zero ends the constructor's argument types. The layout test relies on exactly these two
// types, and the instance is no larger than the bare object header.
t_class *new_class(const char *name) {
    return class_new(name, as_method(ctor_none), nullptr, sizeof(t_object), nullptr, ATOM_LONG,
                     ATOM_SYM, 0);
}

// The record holds the instance size in 16 bits: a size it cannot hold would give objects a
// block smaller than their fields.
TEST(ClassTest, NewClassRefusesSizesTheRecordCannotHold) {
    struct Case {
        t_atom_long size;
        bool made;
    };
    // 32767 is the largest value a signed 16-bit field holds. Cut to 16 bits, 70000 would become
    // 4464 and -32769 would become 32767, both plausible sizes, so the range has to be checked
    // before the value is stored.
    const Case cases[] = {
        {32767, true}, {32768, false}, {40000, false}, {70000, false}, {-32769, false}};
    for (const Case &c : cases) {
        std::string name = "ctest_size_" + std::to_string(c.size);
        ConsoleCapture capture;
        t_class *k = class_new(name.c_str(), as_method(ctor_none), nullptr, c.size, nullptr, 0);
        EXPECT_EQ(k != nullptr, c.made) << c.size;
        if (k) {
            EXPECT_EQ(k->c_size, c.size);
            class_free(k);
        }
        std::string text =
            "class_new: " + name + ": instance size " + std::to_string(c.size) + " is out of range";
        // Checks both ways: the message appears for a refused size and stays away for an accepted
        // one.
        EXPECT_EQ(capture.posted(text), !c.made) << c.size;
    }
}

TEST(ClassTest, NewClassTableLayout) {
    t_class *c = new_class("ctest_layout");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->c_sym, gensym("ctest_layout"));
    EXPECT_EQ(c->c_filename, c->c_sym);
    EXPECT_EQ(c->c_size, static_cast<short>(sizeof(t_object)));
    EXPECT_EQ(c->c_flags, 0);
    // The count takes in the head entry, the classname method and the end marker, so a class with
    // no methods of its own starts at 3.
    EXPECT_EQ(c->c_messcount, 3);
    const t_messlist *table = c->c_messlist;
    // The head entry keeps the class pointer in the field where other entries keep their symbol,
    // and the tag in its type bytes, least significant byte first.
    EXPECT_EQ(reinterpret_cast<t_class *>(table[0].m_sym), c);
    EXPECT_EQ(table[0].m_fun, nullptr);
    const unsigned char obex[8] = {0x78, 0x65, 0x62, 0x6F, 0, 0, 0, 0}; // 0x6F626578
    EXPECT_EQ(std::memcmp(table[0].m_type, obex, sizeof obex), 0);
    EXPECT_EQ(class_tag(c), VEK_CLASS_TAG_OBEX);
    EXPECT_EQ(table[1].m_sym, gensym("classname"));
    EXPECT_EQ(table[1].m_fun, as_method(object_classname));
    EXPECT_EQ(table[1].m_type[0], ATOM_CCALL);
    EXPECT_EQ(table[2].m_sym, nullptr);
    EXPECT_EQ(c->c_newmess->m_sym, c->c_sym);
    EXPECT_EQ(c->c_newmess->m_fun, as_method(ctor_none));
    // All eight type bytes are compared, so the unused ones must be zero as well.
    const char ctor_types[8] = {ATOM_LONG, ATOM_SYM, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(c->c_newmess->m_type, ctor_types, 8), 0);
    auto *x = static_cast<t_object *>(object_alloc(c));
    // Objects point at the second entry, not the first. The head entry with the class pointer
    // therefore lies directly before the table an object sees.
    EXPECT_EQ(x->o_messlist, &c->c_messlist[1]);
    EXPECT_EQ(object_class(x), c);
    EXPECT_EQ(object_classname(x), gensym("ctest_layout"));
    object_free(x);
    EXPECT_EQ(class_free(c), 0);
    EXPECT_EQ(class_free(nullptr), -2);
}

TEST(ClassTest, AddMethodAppendsUpToSevenTypes) {
    t_class *c = new_class("ctest_addmethod");
    EXPECT_EQ(class_addmethod(nullptr, as_method(method_a), "a", 0), -2);
    // Eight types are passed but only seven are kept, which leaves the eighth byte as the zero
    // that ends the list.
    EXPECT_EQ(class_addmethod(c, as_method(method_a), "a", ATOM_LONG, ATOM_LONG, ATOM_LONG,
                              ATOM_LONG, ATOM_LONG, ATOM_LONG, ATOM_LONG, ATOM_LONG, 0),
              0);
    EXPECT_EQ(c->c_messcount, 4);
    t_messlist *e = class_mess(c, gensym("a"));
    ASSERT_NE(e, nullptr);
    // The new entry takes index 2, where the end marker stood, and the marker moves on to index 3.
    EXPECT_EQ(e, &c->c_messlist[2]);
    const char types[8] = {1, 1, 1, 1, 1, 1, 1, 0};
    EXPECT_EQ(std::memcmp(e->m_type, types, 8), 0);
    EXPECT_EQ(c->c_messlist[3].m_sym, nullptr);
    class_free(c);
}

// Objects made before their class grew keep finding their methods.
TEST(ClassTest, ObjectsSurviveTheirTableGrowing) {
    t_class *c = new_class("ctest_growing");
    auto *x = static_cast<t_object *>(object_alloc(c));
    // Forty methods here, one more below and the three initial entries make 44. The object was
    // allocated before any of them, so its table pointer has to stay usable however the table
    // grows.
    for (int i = 0; i < 40; ++i)
        class_addmethod(c, as_method(method_b), ("m" + std::to_string(i)).c_str(), 0);
    class_addmethod(c, as_method(method_a), "last", 0);
    EXPECT_EQ(c->c_messcount, 44);
    EXPECT_EQ(object_class(x), c);
    // method_a returns its receiver, so both the direct and the typed call prove that the newest
    // entry was reached through the old object.
    EXPECT_EQ(object_method(x, gensym("last")), x);
    EXPECT_EQ(typedmess(x, gensym("last"), 0, nullptr), x);
    EXPECT_EQ(class_method(c, gensym("m39")), as_method(method_b));
    object_free(x);
    class_free(c);
}

TEST(ClassTest, MethodAndMessLookups) {
    t_class *c = new_class("ctest_lookups");
    class_addmethod(c, as_method(method_a), "dup", 0);
    class_addmethod(c, as_method(method_b), "dup", 0);
    EXPECT_EQ(class_method(c, gensym("dup")), as_method(method_b)); // the later one replaces it
    // "free" was never added to this class, yet it resolves to object_free.
    EXPECT_EQ(class_method(c, gensym("free")), as_method(object_free));
    // A missing method yields method_false rather than null, so the result can be called.
    // class_mess differs: it gives null for an unknown name, and an entry named nonmethod for a
    // null class.
    EXPECT_EQ(class_method(c, gensym("nosuch")), as_method(method_false));
    EXPECT_EQ(class_method(nullptr, gensym("dup")), as_method(method_false));
    t_messlist *freeentry = class_mess(c, gensym("free"));
    EXPECT_EQ(freeentry->m_sym, gensym("free"));
    EXPECT_EQ(freeentry->m_fun, as_method(object_free));
    EXPECT_EQ(class_mess(c, gensym("nosuch")), nullptr);
    EXPECT_EQ(class_mess(nullptr, gensym("dup"))->m_sym, gensym("nonmethod"));
    EXPECT_EQ(class_mess(nullptr, gensym("dup"))->m_fun, as_method(method_false));
    class_free(c);
}

TEST(ClassTest, SecondBoxClassOfTheSameNameIsRefused) {
    const std::string name = unique_name("ctest_twice");
    t_class *first = new_class(name.c_str());
    // Making two classes of one name is allowed; the clash only shows when the second is
    // registered in the same namespace.
    t_class *second = new_class(name.c_str());
    EXPECT_EQ(class_register(gensym("box"), first), 0);
    EXPECT_EQ(class_register(gensym("box"), second), -3);
    EXPECT_EQ(class_findbyname(gensym("box"), gensym(name.c_str())), first);
    EXPECT_EQ(class_namespace(first), gensym("box"));
    // The refused class keeps an empty namespace, and the lookup above still finds the first one.
    EXPECT_EQ(class_namespace(second), gensym(""));
    EXPECT_TRUE(class_is_box(first));
    // A new class has only the classname method, so sendbox was added by registering it as a box.
    // It takes its arguments as a list.
    EXPECT_NE(class_mess(first, gensym("sendbox")), nullptr);
    EXPECT_EQ(class_mess(first, gensym("sendbox"))->m_type[0], ATOM_LISTARGS);
    EXPECT_EQ(class_register(gensym("box"), nullptr), -2);
    // Only the refused class is freed; the registry still holds the first.
    class_free(second);
}

TEST(ClassTest, RegistrationNotesItsNamespace) {
    const std::string name = unique_name("ctest_spaces");
    t_class *c = new_class(name.c_str());
    ConsoleCapture capture;
    // Debugging is on for the first registration only, which is when the "registering class" note
    // is expected. The duplicate warning must appear with debugging off.
    runtime_setdebugging(1);
    // A null namespace means nobox, as the posted note shows.
    EXPECT_EQ(class_register(nullptr, c), 0);
    runtime_setdebugging(0);
    EXPECT_EQ(class_register(gensym("ctest_other"), c), 0);
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"registering class " + name + " in nobox",
                                        "warning duplicate class registration for " + name +
                                            " (was nobox, registering ctest_other)"}));
    // The latest registration decides the namespace the class reports, but the class can still be
    // found under both.
    EXPECT_EQ(class_namespace(c), gensym("ctest_other"));
    EXPECT_EQ(class_findbyname(nullptr, gensym(name.c_str())), c);
    EXPECT_EQ(class_findbyname(gensym("ctest_other"), gensym(name.c_str())), c);
    auto *x = static_cast<t_object *>(object_alloc(c));
    EXPECT_EQ(object_namespace(x), gensym("ctest_other"));
    object_free(x);
}

TEST(ClassTest, FindByNameSearchesFilesOnlyWhereItMay) {
    struct Case {
        const char *name_space;
        const char *name;
        bool searched;
    };
    // The last field says whether a file search is expected. The name p is searched for in nobox
    // but not in box or with a null namespace, while an unknown name in box is searched for.
    const Case cases[] = {{"box", "p", false},   {"box", "patcher", false},
                          {nullptr, "p", false}, {"box", "ctest_unknown", true},
                          {"nobox", "p", true},  {"nobox", "ctest_unknown2", true}};
    for (const Case &c : cases) {
        t_atom_long before = nametab_lookupcount();
        t_symbol *ns = c.name_space ? gensym(c.name_space) : nullptr;
        EXPECT_EQ(class_findbyname(ns, gensym(c.name)), nullptr) << c.name;
        // The counter runs on across lookups, so only its rise counts: one for a search, none
        // where the name is ruled out beforehand.
        EXPECT_EQ(nametab_lookupcount() - before, c.searched ? 1 : 0) << c.name;
    }
    EXPECT_EQ(class_findbyname(gensym("box"), nullptr), nullptr);
}

// Names the creator answers with no class of their own behind them.
TEST(ClassTest, NamesTheObjectCreatorKnowsAreNotLoaded) {
    objectcreator_init();
    for (const char *name : {"vpatcher", "sel", "list", "seq"}) {
        t_atom_long before = nametab_lookupcount();
        EXPECT_EQ(class_findbyname(gensym("box"), gensym(name)), nullptr) << name;
        // The null result alone would not show this, because a failed search returns null too. The
        // unchanged counter proves that no search took place.
        EXPECT_EQ(nametab_lookupcount(), before) << name;
    }
}

TEST(ClassTest, CasefreeLookupAfterTheExactOne) {
    const std::string name = unique_name("CTest_MixedCase");
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    t_class *c = new_class(name.c_str());
    EXPECT_EQ(class_register(gensym("nobox"), c), 0);
    // The exact lookup must miss the lower-case name; only the casefree one finds it, and it still
    // accepts the exact spelling.
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym(lower.c_str())), nullptr);
    EXPECT_EQ(class_findbyname_casefree(gensym("nobox"), gensym(lower.c_str())), c);
    EXPECT_EQ(class_findbyname_casefree(gensym("nobox"), gensym(name.c_str())), c);
}

TEST(ClassTest, AliasAndCopy) {
    const std::string original = unique_name("ctest_original");
    t_symbol *alias_name = gensym(unique_name("ctest_alias").c_str());
    t_symbol *copy_name = gensym(unique_name("ctest_copy").c_str());
    t_class *c = new_class(original.c_str());
    EXPECT_EQ(class_register(gensym("box"), c), 0);
    // The alias is a separate class record with its own name and the alias flag, registered in the
    // original's namespace.
    EXPECT_EQ(class_alias(c, alias_name), 0);
    t_class *alias = class_findbyname(gensym("box"), alias_name);
    ASSERT_NE(alias, nullptr);
    EXPECT_NE(alias, c);
    EXPECT_TRUE(alias->c_flags & CLASS_FLAG_ALIAS);
    EXPECT_EQ(alias->c_sym, alias_name);
    EXPECT_EQ(class_namespace(alias), gensym("box")); // the original's extras

    EXPECT_EQ(class_copy(gensym("box"), gensym(original.c_str()), gensym("nobox"), copy_name), 0);
    t_class *copy = class_findbyname(gensym("nobox"), copy_name);
    ASSERT_NE(copy, nullptr);
    // Both flags must be set. The copy is registered in nobox and still carries the box flag of
    // its original.
    EXPECT_EQ(copy->c_flags & (CLASS_FLAG_ALIAS | CLASS_FLAG_BOX),
              CLASS_FLAG_ALIAS | CLASS_FLAG_BOX);
    EXPECT_EQ(class_copy(gensym("box"), gensym("ctest_missing"), nullptr, nullptr), -1);
}

TEST(ClassTest, ExtraValuesAndPath) {
    t_class *c = new_class("ctest_extras");
    t_object *value = recorder_new();
    EXPECT_EQ(class_extra_lookup(c, gensym("k")), nullptr);
    // Storing hands the object over to the class. The test must not free it itself, since
    // class_free does so below.
    EXPECT_EQ(class_extra_store(c, gensym("k"), value), 0);
    EXPECT_EQ(class_extra_lookup(c, gensym("k")), value);
    EXPECT_EQ(class_extra_store(nullptr, gensym("k"), value), -2);
    // A class starts with path 0. Setting a path on a null class answers -1, while storing an
    // extra on one answers -2.
    EXPECT_EQ(class_getpath(c), 0);
    EXPECT_EQ(class_setpath(c, -7), 0);
    EXPECT_EQ(class_getpath(c), -7);
    EXPECT_EQ(class_setpath(nullptr, 1), -1);
    class_obexoffset_set(c, 24);
    EXPECT_EQ(class_obexoffset_get(c), 24);
    EXPECT_EQ(class_free(c), 0); // frees the stored object with the extras
    EXPECT_FALSE(object_valid(value));
}

TEST(ClassTest, StickyTablesAdornmentsAndTypedWrappers) {
    t_class *c = new_class("ctest_sticky");
    t_object *a = recorder_new();
    t_object *b = recorder_new();
    // Both objects go into one sticky table under different keys, so clearing one key can be told
    // apart from clearing the table.
    EXPECT_EQ(class_sticky(c, gensym("sticky_attr"), gensym("a"), a), 0);
    EXPECT_EQ(class_sticky(c, gensym("sticky_attr"), gensym("b"), b), 0);
    EXPECT_EQ(class_sticky(c, nullptr, gensym("a"), a), -2);
    // Clearing a key frees its object, and clearing it again finds nothing and answers -1. The key
    // "all" frees what is left in the table, while a null key is refused.
    EXPECT_EQ(class_sticky_clear(c, gensym("sticky_attr"), gensym("a")), 0);
    EXPECT_FALSE(object_valid(a));
    EXPECT_EQ(class_sticky_clear(c, gensym("sticky_attr"), gensym("a")), -1);
    EXPECT_EQ(class_sticky_clear(c, gensym("sticky_attr"), gensym("all")), 0);
    EXPECT_FALSE(object_valid(b));
    EXPECT_EQ(class_sticky_clear(c, gensym("sticky_attr"), nullptr), -1);

    t_object *adornment = recorder_new();
    EXPECT_EQ(class_addadornment(c, adornment), 0);
    // The adornment was added without a name and is found under the class name of the object
    // itself.
    EXPECT_EQ(class_adornment_get(c, gensym("dtest_recorder")), adornment);
    EXPECT_EQ(class_adornment_get(c, gensym("other")), nullptr);

    EXPECT_EQ(class_addtypedwrapper(c, as_method(method_a), "w", ATOM_LONG, ATOM_FLOAT, 0), 0);
    t_messlist *w = class_typedwrapper_get(c, gensym("w"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_fun, as_method(method_a));
    EXPECT_EQ(w->m_type[1], ATOM_FLOAT);
    EXPECT_EQ(w->m_type[2], 0);
    EXPECT_EQ(class_typedwrapper_get(c, gensym("v")), nullptr);
    class_free(c);
}

TEST(ClassTest, QueriesOnNullAndFlags) {
    EXPECT_EQ(object_classname(nullptr), gensym(""));
    EXPECT_EQ(object_class(nullptr), nullptr);
    EXPECT_EQ(class_namespace(nullptr), gensym(""));
    EXPECT_EQ(class_is_box(nullptr), 0);
    EXPECT_EQ(class_is_ui(nullptr), 0);
    t_object *r = recorder_new();
    EXPECT_EQ(object_classname_compare(r, gensym("dtest_recorder")), 1);
    EXPECT_EQ(object_classname_compare(r, gensym("other")), 0);
    EXPECT_EQ(object_classname_compare(r, nullptr), 0);
    // A null object has the empty symbol as its class name, so it matches an empty name.
    EXPECT_EQ(object_classname_compare(nullptr, gensym("")), 1);
    recorder_free(r);
}

// A stand-in attribute answering the messages classes send to attributes.
struct FakeAttr {
    // Must stay the first member: the allocated block is used both as a FakeAttr and as a
    // t_object.
    t_object ob;
    t_symbol *name;
    t_atom_long value;
};

void *fakeattr_getname(FakeAttr *a) {
    return a->name;
}
void *fakeattr_usercanget(FakeAttr *) {
    return reinterpret_cast<void *>(1);
}

// Allocates the atom and leaves it to the caller, as the getter does not keep it. The count is set
// to 1 to match.
void *fakeattr_get(t_object *, FakeAttr *a, t_atom_long *ac, t_atom **av) {
    *av = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
    atom_setlong(*av, a->value);
    *ac = 1;
    return nullptr;
}
void *fakeattr_set(t_object *, FakeAttr *, t_atom_long, t_atom *) {
    return nullptr;
}

void *fakeattr_getmethod(FakeAttr *, t_symbol *kind) {
    if (kind == gensym("get")) return reinterpret_cast<void *>(as_method(fakeattr_get));
    if (kind == gensym("set")) return reinterpret_cast<void *>(as_method(fakeattr_set));
    return nullptr;
}

t_object *fakeattr_new(const char *name, t_atom_long value) {
    // Made on the first call and shared by all later fakes. A null name gives an attribute that
    // class_addattr must refuse.
    static t_class *c = [] {
        t_class *k = class_new("ctest_fakeattr", nullptr, nullptr, sizeof(FakeAttr), nullptr, 0);
        class_addmethod(k, as_method(fakeattr_getname), "getname", ATOM_CCALL, 0);
        class_addmethod(k, as_method(fakeattr_usercanget), "usercanget", ATOM_CCALL, 0);
        class_addmethod(k, as_method(fakeattr_getmethod), "getmethod", ATOM_CCALL, 0);
        return k;
    }();
    auto *a = static_cast<FakeAttr *>(object_alloc(c));
    a->name = name ? gensym(name) : nullptr;
    a->value = value;
    return &a->ob;
}

std::vector<std::string> g_dumped;

void *dumpout_method(t_object *, t_symbol *s, t_atom_long ac, t_atom *av) {
    std::string text = s->s_name;
    for (t_atom_long i = 0; i < ac; ++i)
        text += std::string(" ") + atom_string(&av[i]);
    g_dumped.push_back(text);
    return nullptr;
}

TEST(ClassTest, AttributesAccessorsAndDumpoutWrap) {
    t_class *c = new_class("ctest_attrs");
    // With neither an attribute nor a dumpout method there is nothing to wrap, so the answer is
    // -1. The same call succeeds below once both are added.
    EXPECT_EQ(class_dumpout_wrap(c), -1);
    EXPECT_EQ(class_addattr(c, nullptr), -2);
    t_object *unnamed = fakeattr_new(nullptr, 0);
    EXPECT_EQ(class_addattr(c, unnamed), -2);
    // A refused attribute stays with the caller, so it is freed here; the accepted one below is
    // left to the class.
    object_free(unnamed);
    t_object *foo = fakeattr_new("foo", 17);
    EXPECT_EQ(class_addattr(c, foo), 0);
    EXPECT_EQ(class_attr_get(c, gensym("foo")), foo);
    EXPECT_EQ(class_attr_get(c, gensym("bar")), nullptr);

    void *attr = nullptr;
    t_atom_long get = -1;
    // "get" in front of an attribute's name selects its getter and sets the flag to 1. The bare
    // name selects the setter with flag 0, and an unknown name also resets the attribute pointer
    // to null.
    EXPECT_EQ(class_attr_method(c, gensym("getfoo"), &attr, &get), as_method(fakeattr_get));
    EXPECT_EQ(attr, foo);
    EXPECT_EQ(get, 1);
    EXPECT_EQ(class_attr_method(c, gensym("foo"), &attr, &get), as_method(fakeattr_set));
    EXPECT_EQ(get, 0);
    EXPECT_EQ(class_attr_method(c, gensym("bar"), &attr, &get), nullptr);
    EXPECT_EQ(attr, nullptr);

    class_addmethod(c, as_method(dumpout_method), "dumpout", ATOM_LISTARGS, 0);
    EXPECT_EQ(class_dumpout_wrap(c), 0);
    auto *x = static_cast<t_object *>(object_alloc(c));
    g_dumped.clear();
    // getfoo is no method of the class. The wrap fetches 17 through fakeattr_get and sends it to
    // dumpout with the attribute's name as the message, which gives "foo 17".
    typedmess(x, gensym("getfoo"), 0, nullptr);
    EXPECT_EQ(g_dumped, std::vector<std::string>{"foo 17"});
    object_free(x);
    class_free(c);
}

void *value_method(t_object *) {
    return nullptr;
}

TEST(ClassTest, BoxClassesWithValuesPublishParameters) {
    t_class *c = new_class(unique_name("ctest_param").c_str());
    class_addmethod(c, as_method(value_method), "getvalueof", ATOM_CCALL, 0);
    class_addmethod(c, as_method(value_method), "setvalueof", ATOM_CCALL, 0);
    // The record counts class inits across tests, so the check is on its rise by one.
    t_atom_long before = transport_record().classinits;
    EXPECT_EQ(class_register(gensym("box"), c), 0);
    EXPECT_EQ(transport_record().classinits, before + 1);
    EXPECT_TRUE(c->c_flags & CLASS_FLAG_PARAMETER);
    t_class *other = new_class(unique_name("ctest_noparam").c_str());
    // With only getvalueof present the class does not become a parameter; both value methods are
    // needed.
    class_addmethod(other, as_method(value_method), "getvalueof", ATOM_CCALL, 0);
    EXPECT_EQ(class_register(gensym("box"), other), 0);
    EXPECT_FALSE(other->c_flags & CLASS_FLAG_PARAMETER);
}

TEST(ClassTest, SendboxForwardsToTheBox) {
    t_class *c = new_class("ctest_sendbox");
    class_register(gensym("box"), c);
    t_object *box = recorder_new();
    auto *x = static_cast<t_object *>(object_alloc(c));
    // The object stored under #B is where sendbox forwards its messages.
    object_obex_store(x, gensym("#B"), box);
    recorder_log().clear();
    t_atom atoms[3];
    atom_setsym(&atoms[0], gensym("hello"));
    atom_setlong(&atoms[1], 4);
    atom_setlong(&atoms[2], 5);
    typedmess(x, gensym("sendbox"), 3, atoms);
    atom_setsym(&atoms[0], gensym(""));
    // An empty symbol as the first atom forwards nothing, so the log still holds just the first
    // message. There the first atom became the message and the other two its arguments.
    typedmess(x, gensym("sendbox"), 3, atoms);
    ASSERT_EQ(recorder_log().size(), 1u);
    EXPECT_EQ(recorder_log()[0].receiver, box);
    EXPECT_EQ(recorder_text(recorder_log()[0]), "hello 4 5");
    std::vector<t_atom> many(40001, atoms[1]); // the list call passes a count typedmess cannot
    atom_setsym(&many[0], gensym("hello"));
    ConsoleCapture capture;
    object_method_typed(x, gensym("sendbox"), 40001, many.data(), nullptr);
    // The overlong list is refused as a whole, not cut: the log has not grown, and the posted
    // error names the message.
    EXPECT_EQ(recorder_log().size(), 1u);
    EXPECT_TRUE(capture.posted("message too long (\"hello\")"));
    object_free(x);
    recorder_free(box);
}

TEST(ClassTest, ClonePrototypeOfAClassWithoutOneIsAnEmptyDictionary) {
    t_class *c = new_class("ctest_proto");
    // The copy is a new object that belongs to the caller, even for a class that never had a
    // prototype, and so it is freed here.
    t_object *copy = class_cloneprototype(c);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(object_classname(copy), gensym("dictionary"));
    EXPECT_EQ(dictionary_getentrycount(reinterpret_cast<t_dictionary *>(copy)), 0);
    object_free(copy);
    EXPECT_EQ(class_buildprototype(c), 0);
    EXPECT_EQ(class_getmethod_object(c, gensym("x")), nullptr);
    EXPECT_EQ(class_getmethod_object(nullptr, gensym("x")), nullptr);
    class_free(c);
}

// A class made on first use must not stay missing for the rest of the run when that first
// making ran out of memory (queue elements and deferred calls depend on such classes).
TEST(ClassTest, ALazyClassWhoseFirstMakingRanOutOfMemoryIsMadeOnTheNextUse) {
    std::atomic<t_class *> slot{nullptr};
    const std::string name = unique_name("lazyclass");
    int makings = 0;
    auto make = [&] {
        ++makings;
        return class_new(name.c_str(), nullptr, nullptr, static_cast<t_atom_long>(sizeof(t_object)),
                         nullptr, 0);
    };
    // Makes the next allocation fail, so class_new returns null inside the first class_lazy call.
    // The fired check proves that the injected fault was the cause.
    sysmem_fault_failnth(1);
    EXPECT_EQ(class_lazy(slot, make), nullptr);
    EXPECT_TRUE(sysmem_fault_fired());
    sysmem_fault_failnth(0);
    t_class *c = class_lazy(slot, make);
    ASSERT_NE(c, nullptr);
    // The slot now holds the class, so make is not run again. The count of two is one failed
    // making and one that succeeded.
    EXPECT_EQ(class_lazy(slot, make), c);
    EXPECT_EQ(makings, 2);
    class_free(c);
}

} // namespace
