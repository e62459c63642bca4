// dictionary tests: key order, ownership of values, string values read as symbols, typed
// getters, removal, cloning, dumping and the class's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/containers/dictionary_internal.h"
#include "runtime/core/liveobjects_internal.h"
#include "runtime/host/dictionary.h"
#include "runtime/core/nativecall_internal.h"
#include "tests/support/vekdebug_record.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Equal texts give the same symbol, which is why the tests compare symbols by pointer.
t_symbol *S(const char *text) {
    return gensym(text);
}

// The caller owns the result until a dictionary or an owning atom array takes it over.
t_object *new_string(const char *text) {
    return static_cast<t_object *>(object_new(S("nobox"), S("string"), text));
}

// Copies the names out before the key array is handed back with dictionary_freekeys, so callers
// have nothing to release.
std::vector<std::string> ordered_keys(t_dictionary *d) {
    t_atom_long n = 0;
    t_symbol **keys = nullptr;
    EXPECT_EQ(dictionary_getkeys_ordered(d, &n, &keys), 0);
    std::vector<std::string> names;
    for (t_atom_long i = 0; i < n; i++)
        names.push_back(keys[i]->s_name);
    dictionary_freekeys(d, n, keys);
    return names;
}

// A class without an "object_clone" method.
struct Plain {
    t_object ob;
};

t_object *new_plain() {
    // The static local registers the class on the first call and reuses it after, since several
    // tests make such objects.
    static t_class *c = [] {
        t_class *k = class_new("dicttest_plain", nullptr, nullptr, sizeof(Plain), nullptr, 0);
        class_register(S("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

struct DictionaryTest : ::testing::Test {
    t_dictionary *d = dictionary_new();
    // A test that frees d itself has to set it to null, or the dictionary would be freed a second
    // time here.
    void TearDown() override { object_free(d); }
};

// Storing a, b, then a again leaves the order b, a and a count of 2. The string first held under a
// is freed by the replacement.
TEST_F(DictionaryTest, StoringAKeyAgainMovesItToTheEndAndFreesItsOldValue) {
    t_object *first = new_string("first");
    ASSERT_EQ(dictionary_appendobject(d, S("a"), first), 0);
    ASSERT_EQ(dictionary_appendlong(d, S("b"), 2), 0);
    ASSERT_EQ(dictionary_appendlong(d, S("a"), 3), 0);
    EXPECT_EQ(ordered_keys(d), (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(liveobject_contains(first));
    EXPECT_EQ(dictionary_getentrycount(d), 2);
    t_atom_long a = 0;
    EXPECT_EQ(dictionary_getlong(d, S("a"), &a), 0);
    EXPECT_EQ(a, 3);
}

// Replacing a value normally frees the old one. Here old and new are the same object, so freeing
// it would leave the entry with a dead pointer; the key still moves to the end.
TEST_F(DictionaryTest, StoringUnderAKeyTheObjectItOwnsKeepsTheObject) {
    t_object *s = new_plain();
    ASSERT_EQ(dictionary_appendobject(d, S("a"), s), 0);
    ASSERT_EQ(dictionary_appendlong(d, S("b"), 1), 0);
    ASSERT_EQ(dictionary_appendobject(d, S("a"), s), 0);
    ASSERT_TRUE(liveobject_contains(s));
    EXPECT_EQ(ordered_keys(d), (std::vector<std::string>{"b", "a"}));
    t_object *o = nullptr;
    EXPECT_EQ(dictionary_getobject(d, S("a"), &o), 0);
    EXPECT_EQ(o, s);
    // The dictionary still owns the object after the second store, so freeing the dictionary frees
    // it.
    object_free(d);
    d = nullptr;
    EXPECT_FALSE(liveobject_contains(s));
}

// Reading with dictionary_getatom changes the entry itself: the string object gives way to a
// symbol of the same text, and dictionary_entryisstring turns from 1 to 0. Code that holds the
// string object must not count on it after such a read.
TEST_F(DictionaryTest, ReadingAStringValueTurnsItIntoASymbol) {
    ASSERT_EQ(dictionary_appendstring(d, S("k"), "hello"), 0);
    const char *text = nullptr;
    EXPECT_EQ(dictionary_getstring(d, S("k"), &text), 0);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(dictionary_entryisstring(d, S("k")), 1); // getstring does not convert
    t_atom a;
    ASSERT_EQ(dictionary_getatom(d, S("k"), &a), 0);
    EXPECT_EQ(a.a_type, ATOM_SYM);
    EXPECT_EQ(a.a_value.w_sym, S("hello"));
    EXPECT_EQ(dictionary_entryisstring(d, S("k")), 0);
    EXPECT_EQ(dictionary_getstring(d, S("k"), &text), 0);
    EXPECT_STREQ(text, "hello");
}

TEST_F(DictionaryTest, GetsymOfALongGivesTheEmptySymbolAndOfAMissingKeyNothing) {
    dictionary_appendlong(d, S("n"), 7);
    // The marker symbol shows whether a failed read wrote to s. A value of the wrong type
    // overwrites it although the result is -1; a missing key leaves it as it was.
    t_symbol *s = S("untouched");
    EXPECT_EQ(dictionary_getsym(d, S("n"), &s), -1);
    EXPECT_EQ(s, S(""));
    s = S("untouched");
    EXPECT_EQ(dictionary_getsym(d, S("missing"), &s), -1);
    EXPECT_EQ(s, S("untouched"));
    dictionary_appendsym(d, S("y"), S("why"));
    EXPECT_EQ(dictionary_getsym(d, S("y"), &s), 0);
    EXPECT_EQ(s, S("why"));
}

TEST_F(DictionaryTest, GetstringGivesTheTextOfEachKindOfValue) {
    struct Case {
        short type;
        t_atom_long number;
        // When this is null the atom gets the number instead.
        const char *name;
        const char *text;
    };
    // Dollar numbers 3 and 0 read as $3 and $0, while 12 also reads as $0. Longs and floats
    // succeed with an empty text, so a result of 0 does not mean that the value was text.
    const Case cases[] = {
        {ATOM_SYM, 0, "sym", "sym"},     {ATOM_SEMI, 0, nullptr, ";"},
        {ATOM_COMMA, 0, nullptr, ","},   {ATOM_DOLLAR, 3, nullptr, "$3"},
        {ATOM_DOLLAR, 0, nullptr, "$0"}, {ATOM_DOLLAR, 12, nullptr, "$0"},
        {ATOM_DOLLSYM, 0, "1x", "$1x"},  {ATOM_LONG, 5, nullptr, ""},
        {ATOM_FLOAT, 0, nullptr, ""},
    };
    for (const Case &c : cases) {
        t_atom a = {};
        a.a_type = c.type;
        if (c.name)
            a.a_value.w_sym = S(c.name);
        else
            a.a_value.w_long = c.number;
        // The same key is used in each pass, so each store replaces the value of the pass before.
        ASSERT_EQ(dictionary_appendatom(d, S("k"), &a), 0);
        const char *text = nullptr;
        EXPECT_EQ(dictionary_getstring(d, S("k"), &text), 0);
        EXPECT_STREQ(text, c.text) << "type " << c.type;
    }
    const char *text = "untouched";
    EXPECT_EQ(dictionary_getstring(d, S("missing"), &text), -1);
    EXPECT_STREQ(text, "untouched");
}

// Of the four objects only the one removed with dictionary_deleteentry and stored without flags is
// freed. Chucking hands the object back to the caller, and the two flags keep it the caller's from
// the start.
TEST_F(DictionaryTest, ChuckentryLeavesTheValueAliveAndDeleteentryFreesIt) {
    t_object *chucked = new_string("c");
    t_object *deleted = new_string("d");
    t_object *unowned = new_string("u");
    t_object *reference = new_string("r");
    dictionary_appendobject(d, S("c"), chucked);
    dictionary_appendobject(d, S("d"), deleted);
    dictionary_appendobject_flags(d, S("u"), unowned, DICTIONARY_ENTRY_FLAG_NOTOWNED);
    dictionary_appendobject_flags(d, S("r"), reference, DICTIONARY_ENTRY_FLAG_REFERENCE);
    EXPECT_EQ(dictionary_chuckentry(d, S("c")), 0);
    EXPECT_EQ(dictionary_deleteentry(d, S("d")), 0);
    EXPECT_EQ(dictionary_deleteentry(d, S("u")), 0);
    EXPECT_EQ(dictionary_deleteentry(d, S("r")), 0);
    EXPECT_TRUE(liveobject_contains(chucked));
    EXPECT_FALSE(liveobject_contains(deleted));
    EXPECT_TRUE(liveobject_contains(unowned));
    EXPECT_TRUE(liveobject_contains(reference));
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    // Both ways of removing report -1 for a key that is already gone.
    EXPECT_EQ(dictionary_deleteentry(d, S("c")), -1);
    EXPECT_EQ(dictionary_chuckentry(d, S("c")), -1);
    // The three survivors belong to the test again; freeing the deleted one here would free it
    // twice.
    object_free(chucked);
    object_free(unowned);
    object_free(reference);
}

TEST_F(DictionaryTest, KeysOfAnEmptyDictionaryAreNullAndKeysOfAFullOneAreComplete) {
    // Count and key pointer start with values other than 0 and null, so the test sees that an
    // empty dictionary really writes both.
    t_atom_long n = 5;
    t_symbol *untouched = nullptr;
    t_symbol **keys = &untouched;
    EXPECT_EQ(dictionary_getkeys(d, &n, &keys), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(keys, nullptr);
    // Without a place for the count the call is refused, even for an empty dictionary.
    EXPECT_EQ(dictionary_getkeys(d, nullptr, &keys), -1);
    for (const char *k : {"z", "y", "x"})
        dictionary_appendlong(d, S(k), 1);
    ASSERT_EQ(dictionary_getkeys(d, &n, &keys), 0);
    std::vector<std::string> names;
    for (t_atom_long i = 0; i < n; i++)
        names.push_back(keys[i]->s_name);
    dictionary_freekeys(d, n, keys);
    // dictionary_getkeys does not promise storing order, so the names are sorted before comparing;
    // dictionary_getkeys_ordered gives z, y, x as stored.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(ordered_keys(d), (std::vector<std::string>{"z", "y", "x"}));
}

TEST_F(DictionaryTest, AppendRefusesWhatItCannotStore) {
    auto *array = atomarray_new(0, nullptr);
    t_dictionary *inner = dictionary_new();
    EXPECT_EQ(dictionary_appendatom(d, S("k"), nullptr), -1);
    EXPECT_EQ(dictionary_appenddictionary(d, S("k"), nullptr), -1);
    // The casts pass live objects of the wrong class: the class of the object decides, not the
    // pointer type.
    EXPECT_EQ(dictionary_appenddictionary(d, S("k"), reinterpret_cast<t_dictionary *>(array)), -1);
    EXPECT_EQ(dictionary_appendatomarray(d, S("k"), nullptr), -1);
    EXPECT_EQ(dictionary_appendatomarray(d, S("k"), reinterpret_cast<t_atomarray *>(inner)), -1);
    EXPECT_EQ(dictionary_appendlong(nullptr, S("k"), 1), -1);
    EXPECT_EQ(dictionary_appendlong(d, nullptr, 1), -1);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    // A refused value is not taken over, so the caller still has to free both objects.
    object_free(array);
    object_free(inner);
}

// The same atoms, with the same string object, go into two arrays. The plain one gets
// ATOMARRAY_FLAG_FREECHILDREN and owns the object; the one stored as a reference has no flags and
// leaves it alone.
TEST_F(DictionaryTest, AppendatomsOwnsTheObjectsUnlessTheFlagsSayNot) {
    t_atom a[2];
    atom_setlong(&a[0], 1);
    atom_setobj(&a[1], new_string("x"));
    ASSERT_EQ(dictionary_appendatoms(d, S("owned"), 2, a), 0);
    ASSERT_EQ(dictionary_appendatoms_flags(d, S("shared"), 2, a, DICTIONARY_ENTRY_FLAG_REFERENCE),
              0);
    t_atomarray *owned = nullptr, *shared = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, S("owned"), &owned), 0);
    ASSERT_EQ(dictionary_getatomarray(d, S("shared"), &shared), 0);
    EXPECT_EQ(atomarray_getflags(owned), ATOMARRAY_FLAG_FREECHILDREN);
    EXPECT_EQ(atomarray_getflags(shared), 0);
    EXPECT_EQ(dictionary_entryisatomarray(d, S("owned")), 1);
    EXPECT_EQ(dictionary_entryisdictionary(d, S("owned")), 0);
    // The sharing entry goes first, so that the object can be seen to survive it. The owning entry
    // then frees the object, and a[1] is used from there on as an address to look up.
    dictionary_deleteentry(d, S("shared"));
    EXPECT_TRUE(liveobject_contains(a[1].a_value.w_obj));
    dictionary_deleteentry(d, S("owned"));
    EXPECT_FALSE(liveobject_contains(a[1].a_value.w_obj));
}

// On a long the object and atom array getters return -1 but still write its value word, so 5 comes
// back as a pointer. Callers must test the result, not the pointer.
TEST_F(DictionaryTest, ObjectGettersWriteTheValueWordEvenWhenTheyRefuse) {
    dictionary_appendlong(d, S("n"), 5);
    auto *array = atomarray_new(0, nullptr);
    dictionary_appendatomarray(d, S("arr"), array);
    t_object *o = nullptr;
    EXPECT_EQ(dictionary_getobject(d, S("n"), &o), -1);
    EXPECT_EQ(reinterpret_cast<t_ptr_uint>(o), 5u);
    t_atomarray *x = nullptr;
    EXPECT_EQ(dictionary_getatomarray(d, S("n"), &x), -1);
    EXPECT_EQ(reinterpret_cast<t_ptr_uint>(x), 5u);
    t_dictionary *sub = d;
    EXPECT_EQ(dictionary_getdictionary(d, S("n"), &sub), -1);
    EXPECT_EQ(sub, d); // not an object: untouched
    // An atom array is an object but no dictionary: the pointer is written before the class is
    // refused, unlike for the long above.
    EXPECT_EQ(dictionary_getdictionary(d, S("arr"), &sub), -1);
    EXPECT_EQ(sub, reinterpret_cast<t_dictionary *>(array));
    EXPECT_EQ(dictionary_getobject(d, S("arr"), &o), 0);
    EXPECT_EQ(o, &array->ob);
}

// dictionary_getatoms hands out the atoms held by the entry, with strings inside the array turned
// into symbols. The string object is freed by that, so a[1] still holds its old address but may
// not be used as an object.
TEST_F(DictionaryTest, GetatomsConvertsStringsInsideAnArrayAndCopyatomsBoundsTheCopy) {
    t_atom a[3];
    atom_setlong(&a[0], 1);
    atom_setobj(&a[1], new_string("two"));
    atom_setfloat(&a[2], 3.5);
    dictionary_appendatoms(d, S("k"), 3, a);
    t_atom_long n = 0;
    t_atom *v = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, S("k"), &n, &v), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(v[1].a_type, ATOM_SYM);
    EXPECT_EQ(v[1].a_value.w_sym, S("two"));
    EXPECT_FALSE(liveobject_contains(a[1].a_value.w_obj));

    t_atom room[2];
    t_atom *into = room;
    // On entry n is the room in the caller's block. With 2 given, the first 2 of the 3 atoms are
    // copied and the block pointer stays the same.
    n = 2;
    ASSERT_EQ(dictionary_copyatoms(d, S("k"), &n, &into), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(into, room);
    EXPECT_EQ(atom_getlong(&room[0]), 1);
    // A count of 0 with a null pointer asks for a new block: all 3 atoms are copied into it, and
    // the caller frees it with sysmem_freeptr.
    n = 0;
    t_atom *made = nullptr;
    ASSERT_EQ(dictionary_copyatoms(d, S("k"), &n, &made), 0);
    EXPECT_EQ(n, 3);
    EXPECT_FLOAT_EQ(atom_getfloat(&made[2]), 3.5f);
    sysmem_freeptr(made);

    dictionary_appendlong(d, S("one"), 9);
    // A single value reads as a list of one atom.
    ASSERT_EQ(dictionary_getatoms(d, S("one"), &n, &v), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(atom_getlong(v), 9);
    EXPECT_EQ(dictionary_getatoms(d, S("missing"), &n, &v), -1);
    EXPECT_EQ(dictionary_getatoms(d, S("one"), nullptr, &v), -1);
}

// The default is stored on failure but the result stays -1, so a caller can still tell a default
// from a stored value.
TEST_F(DictionaryTest, DefaultGettersStoreTheDefaultOnlyOnFailure) {
    dictionary_appendlong(d, S("n"), 4);
    t_atom_long l = 0;
    EXPECT_EQ(dictionary_getdeflong(d, S("n"), &l, 99), 0);
    EXPECT_EQ(l, 4);
    EXPECT_EQ(dictionary_getdeflong(d, S("missing"), &l, 99), -1);
    EXPECT_EQ(l, 99);
    double f = 0;
    EXPECT_EQ(dictionary_getdeffloat(d, S("missing"), &f, 1.5), -1);
    EXPECT_EQ(f, 1.5);
    t_symbol *s = nullptr;
    // Plain dictionary_getsym would leave the empty symbol here; the default takes its place.
    EXPECT_EQ(dictionary_getdefsym(d, S("n"), &s, S("def")), -1); // a long is not a symbol
    EXPECT_EQ(s, S("def"));
    const char *text = nullptr;
    EXPECT_EQ(dictionary_getdefstring(d, S("missing"), &text, "dflt"), -1);
    EXPECT_STREQ(text, "dflt");
    t_atom def, out;
    atom_setlong(&def, -3);
    EXPECT_EQ(dictionary_getdefatom(d, S("missing"), &out, &def), -1);
    EXPECT_EQ(atom_getlong(&out), -3);
    t_atom_long n = 42;
    t_atom *v = nullptr;
    // On failure the count is left alone, here at 42, and must not be used with the atoms. The
    // pointer handed back is the caller's own default, not a copy, so it is not to be freed and
    // lasts no longer than def.
    EXPECT_EQ(dictionary_getdefatoms(d, S("missing"), &n, &v, &def), -1);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(v, &def);
}

// One value that cannot be cloned does not make the clone fail. Its key keeps its place with a
// null object, and the report names the key and the class.
TEST_F(DictionaryTest, CloningANonClonableObjectStoresNullAndSaysSo) {
    t_object *plain = new_plain();
    dictionary_appendobject(d, S("thing"), plain);
    dictionary_appendlong(d, S("n"), 1);
    ConsoleCapture capture;
    auto *copy = static_cast<t_dictionary *>(object_method(d, S("object_clone")));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(
        capture.debugOutput().find(
            "dictionary_clone_cb: non-clonable entity for key thing; class is dicttest_plain"),
        std::string::npos);
    // Starts as a real object so that the null written by the successful read shows.
    t_object *o = plain;
    EXPECT_EQ(dictionary_getobject(copy, S("thing"), &o), 0);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(ordered_keys(copy), (std::vector<std::string>{"thing", "n"}));

    // dictionary_copyunique meets the same object and reports it under its own name.
    t_dictionary *target = dictionary_new();
    capture.clear();
    EXPECT_EQ(dictionary_copyunique(target, d), 0);
    EXPECT_NE(capture.debugOutput().find("dictionary_copyunique_cb: non-clonable entity for key "
                                         "thing; class is dicttest_plain"),
              std::string::npos);
    object_free(target);
    object_free(copy);
}

// The nested dictionary is copied, so the clone has its own. The object stored with
// DICTIONARY_ENTRY_FLAG_NOTOWNED is the same pointer in both dictionaries, as neither of them owns
// it.
TEST_F(DictionaryTest, CloningIsDeepAndSharesOnlyUnownedObjects) {
    t_dictionary *inner = dictionary_new();
    dictionary_appendstring(inner, S("s"), "text");
    dictionary_appenddictionary(d, S("inner"), inner);
    t_object *shared = new_plain();
    dictionary_appendobject_flags(d, S("shared"), shared, DICTIONARY_ENTRY_FLAG_NOTOWNED);
    dictionary_appendfloat(d, S("f"), 0.25);

    t_dictionary *copy = dictionary_new();
    // This key must be gone afterwards: cloning to an existing dictionary replaces what it held
    // instead of adding to it.
    dictionary_appendlong(copy, S("old"), 1);
    ASSERT_EQ(dictionary_clone_to_existing(d, copy), 0);
    EXPECT_EQ(ordered_keys(copy), (std::vector<std::string>{"inner", "shared", "f"}));
    t_dictionary *copied_inner = nullptr;
    ASSERT_EQ(dictionary_getdictionary(copy, S("inner"), &copied_inner), 0);
    EXPECT_NE(copied_inner, inner);
    const char *text = nullptr;
    EXPECT_EQ(dictionary_getstring(copied_inner, S("s"), &text), 0);
    EXPECT_STREQ(text, "text");
    t_object *o = nullptr;
    EXPECT_EQ(dictionary_getobject(copy, S("shared"), &o), 0);
    EXPECT_EQ(o, shared);
    // Cloning a dictionary onto itself succeeds and must not empty it first; the three entries
    // stay.
    EXPECT_EQ(dictionary_clone_to_existing(d, d), 0);
    EXPECT_EQ(dictionary_getentrycount(d), 3);
    EXPECT_EQ(dictionary_clone_to_existing(nullptr, copy), -1);

    t_dictionary *some = dictionary_new();
    // The list of wanted keys ends with a null. A key the source lacks is passed over without an
    // error, so just f is copied.
    t_symbol *wanted[] = {S("f"), S("absent"), nullptr};
    EXPECT_EQ(dictionary_copyentries(d, some, wanted), 0);
    EXPECT_EQ(ordered_keys(some), (std::vector<std::string>{"f"}));
    object_free(some);
    object_free(copy);
    // Freeing the clone leaves the shared object alive. The test frees it while d still holds its
    // pointer, which works because d does not own it and will not free it at teardown.
    EXPECT_TRUE(liveobject_contains(shared));
    object_free(shared);
}

TEST_F(DictionaryTest, CopyuniqueAddsOnlyMissingKeys) {
    t_dictionary *src = dictionary_new();
    dictionary_appendlong(src, S("a"), 1);
    dictionary_appendlong(src, S("b"), 2);
    // This value must win: a keeps 10 instead of taking 1 from the source, while the missing b is
    // added with 2.
    dictionary_appendlong(d, S("a"), 10);
    EXPECT_EQ(dictionary_copyunique(d, src), 0);
    t_atom_long a = 0, b = 0;
    dictionary_getlong(d, S("a"), &a);
    dictionary_getlong(d, S("b"), &b);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 2);
    object_free(src);
}

// Clearing frees the owned values and also sets the read-only mark back to 0, after which stores
// work as on a new dictionary.
TEST_F(DictionaryTest, ClearLeavesAnEmptyWritableDictionary) {
    t_object *s = new_string("gone");
    dictionary_appendobject(d, S("s"), s);
    object_method(d, S("readonly"), reinterpret_cast<void *>(1));
    EXPECT_EQ(dictionary_clear(d), 0);
    EXPECT_FALSE(liveobject_contains(s));
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    EXPECT_EQ(d->d_readonly, 0);
    EXPECT_EQ(dictionary_appendlong(d, S("n"), 1), 0);
    EXPECT_EQ(dictionary_hasentry(d, S("n")), 1);
    EXPECT_EQ(dictionary_hasentry(d, S("s")), 0);
}

// The 11 lines are a, b, the inner begin, c and end, then l, its atomarray line, items 0 and 1,
// and the begin and end of the empty dictionary in item 1.
TEST_F(DictionaryTest, DumpPrintsEachEntryAndRecursesIntoNestedValues) {
    t_dictionary *inner = dictionary_new();
    dictionary_appendlong(inner, S("c"), 2);
    dictionary_appendlong(d, S("a"), 1);
    dictionary_appenddictionary(d, S("b"), inner);
    t_atom items[2];
    atom_setsym(&items[0], S("x"));
    atom_setobj(&items[1], dictionary_new());
    dictionary_appendatoms(d, S("l"), 2, items);
    ConsoleCapture capture;
    dictionary_dump(d, 1, 0);
    std::vector<std::string> texts;
    for (const PostedLine &line : capture.lines())
        texts.push_back(line.text);
    ASSERT_EQ(texts.size(), 11u);
    EXPECT_EQ(texts[0], "key: a, type 1, value 1");
    // Finding a prefix with rfind from position 0 means "starts with". The rest of the line is the
    // value printed for an object and is not compared.
    EXPECT_EQ(texts[1].rfind("key: b, type 4, value ", 0), 0u);
    EXPECT_EQ(texts[2], "--begin--");
    EXPECT_EQ(texts[3], "key: c, type 1, value 2");
    EXPECT_EQ(texts[4], "--end--");
    EXPECT_EQ(texts[6], "-> atomarray (2 items)");
    EXPECT_EQ(texts[7], "0: x");
    EXPECT_EQ(texts[8].rfind("1: ", 0), 0u);
    EXPECT_EQ(texts[9], "--begin--");
    EXPECT_EQ(texts[10], "--end--");
    capture.clear();
    // With 0, 1 in place of 1, 0 the dump goes to the debug output instead of the console and does
    // not enter the nested dictionary.
    dictionary_dump(d, 0, 1);
    EXPECT_TRUE(capture.lines().empty());
    std::string out = capture.debugOutput();
    EXPECT_EQ(out.rfind("key: a, type 1, value 1\nkey: b, type 4, value ", 0), 0u);
    EXPECT_EQ(out.find("--begin--"), std::string::npos);
}

TEST_F(DictionaryTest, EntriesAnswerTheirMessagesAndFunallWalksThemInOrder) {
    dictionary_appendlong(d, S("first"), 1);
    dictionary_appendstring(d, S("second"), "two");
    std::vector<t_dictionary_entry *> entries;
    dictionary_funall(d,
                      as_method(+[](t_dictionary_entry *e, std::vector<t_dictionary_entry *> *out) {
                          out->push_back(e);
                      }),
                      &entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(object_method(entries[0], S("getkey")), S("first"));
    t_atom value;
    object_method(entries[0], S("getvalue"), &value);
    EXPECT_EQ(atom_getlong(&value), 1);
    t_atom_long n = 0;
    t_atom *v = nullptr;
    // Reading the values of an entry converts its string as well: the atom is a symbol, and the
    // check below finds that the entry is no string any more.
    dictionary_entry_getvalues(entries[1], &n, &v);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(v->a_value.w_sym, S("two"));
    EXPECT_EQ(dictionary_entryisstring(d, S("second")), 0);
}

TEST_F(DictionaryTest, TheInstanceCountFollowsCreationAndFree) {
    // The count is kept as text and includes dictionaries that are alive already, such as the
    // fixture's d, so the test compares with the value before instead of a fixed number.
    std::string before = vekdebug_lastvalue(S("dictionary_instances"));
    t_atom_long count = std::stoi(before);
    t_dictionary *extra = dictionary_new();
    EXPECT_EQ(vekdebug_lastvalue(S("dictionary_instances")), std::to_string(count + 1));
    object_free(extra);
    EXPECT_EQ(vekdebug_lastvalue(S("dictionary_instances")), before);
}

TEST_F(DictionaryTest, MessagesReachTheFunctions) {
    // Message arguments and results travel as pointers, so the number 7 is cast to one and the
    // count is cast back to an integer.
    object_method(d, S("appendlong"), S("n"), reinterpret_cast<void *>(7));
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(d, S("getentrycount"))), 1);
    auto *copy = static_cast<t_dictionary *>(object_method(d, S("newcopy")));
    ASSERT_NE(copy, nullptr);
    t_atom_long n = 0;
    EXPECT_EQ(dictionary_getlong(copy, S("n"), &n), 0);
    EXPECT_EQ(n, 7);
    // The copy made by the message belongs to the caller.
    object_free(copy);
    EXPECT_EQ(object_classname(d), S("dictionary"));
    EXPECT_NE(class_findbyname(S("nobox"), S("dictionary_entry")), nullptr);
}

// Reading a blob replaces the contents of the receiver: old is gone and the keys come back in the
// order they were stored in the source.
TEST_F(DictionaryTest, SerializedBlobsReadBackIntoTheReceivingDictionary) {
    dictionary_appendlong(d, S("a"), 1);
    dictionary_appendstring(d, S("b"), "text");
    t_handle *blob = nullptr;
    ASSERT_EQ(reinterpret_cast<t_ptr_int>(object_method(d, S("serializeblob"), &blob)), 0);
    ASSERT_NE(blob, nullptr);
    t_dictionary *back = dictionary_new();
    dictionary_appendlong(back, S("old"), 1);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(
                  object_method(back, S("deserializeblob"), nullptr, blob->h_data)),
              0);
    // The handle is the caller's to free, and not before the blob has been read, because its data
    // is passed straight to the reading message.
    sysmem_freehandle(blob);
    EXPECT_EQ(ordered_keys(back), (std::vector<std::string>{"a", "b"}));
    const char *text = nullptr;
    EXPECT_EQ(dictionary_getstring(back, S("b"), &text), 0);
    EXPECT_STREQ(text, "text");
    // A text that ends inside a value, or holds an array, leaves the dictionary as it was.
    for (const char *partial : {"{ \"x\" : 1", "[ 1, 2 ]"}) {
        // The result is 0 here too, so it does not tell whether anything was taken from the text;
        // the keys have to be looked at.
        EXPECT_EQ(reinterpret_cast<t_ptr_int>(
                      object_method(back, S("deserializeblob"), nullptr, partial)),
                  0);
        EXPECT_EQ(ordered_keys(back), (std::vector<std::string>{"a", "b"}));
    }
    object_free(back);
}

// "#n" placeholders of a value take the arguments in the dictionary; the caller's copy keeps
// the typed text (strings as symbols) and says whether anything changed.
TEST_F(DictionaryTest, CopyattrargsPutsArgumentsInPlaceAndKeepsTheTypedText) {
    // Argument 0 stands for "#0"; "#1" takes 5 and "#2" its own text.
    t_atom args[3];
    atom_setsym(args, S("0123"));
    atom_setlong(args + 1, 5);
    atom_setsym(args + 2, S("#2"));
    // Both outputs start with values that are neither 0 nor null, so that the reset for a missing
    // key can be seen.
    t_atom_long outc = -1;
    t_atom *outv = args;
    EXPECT_EQ(dictionary_copyattrargs(d, S("missing"), 3, args, &outc, &outv), 0);
    EXPECT_EQ(outc, 0);
    EXPECT_EQ(outv, nullptr);

    // The array holds #1, b and a string object with the text #1. In the dictionary it becomes 5,
    // b, 5; the copy handed out keeps #1, b, #1, the last one now as a symbol.
    t_atom value[3];
    atom_setsym(value, S("#1"));
    atom_setsym(value + 1, S("b"));
    atom_setobj(value + 2, new_string("#1"));
    dictionary_appendatoms(d, S("text"), 3, value);
    ASSERT_EQ(dictionary_copyattrargs(d, S("text"), 3, args, &outc, &outv), 1);
    ASSERT_EQ(outc, 3);
    EXPECT_EQ(atom_getsym(outv), S("#1"));
    EXPECT_EQ(atom_getsym(outv + 1), S("b"));
    EXPECT_EQ(atom_gettype(outv + 2), ATOM_SYM);
    EXPECT_EQ(atom_getsym(outv + 2), S("#1"));
    // The copy is a block of its own, which the caller frees; when the result is 0 the pointer is
    // null and there is nothing to free.
    sysmem_freeptr(outv);
    t_atom_long n = 0;
    t_atom *now = nullptr;
    // The substitution was made in the stored value itself, so an ordinary read now gives the
    // arguments.
    ASSERT_EQ(dictionary_getatoms(d, S("text"), &n, &now), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(atom_getlong(now), 5);
    EXPECT_EQ(atom_getsym(now + 1), S("b"));
    EXPECT_EQ(atom_getlong(now + 2), 5);

    // No placeholder, or one replaced by its own text: nothing changed.
    dictionary_appendsym(d, S("plain"), S("x"));
    EXPECT_EQ(dictionary_copyattrargs(d, S("plain"), 3, args, &outc, &outv), 0);
    EXPECT_EQ(outv, nullptr);
    dictionary_appendsym(d, S("same"), S("#2"));
    EXPECT_EQ(dictionary_copyattrargs(d, S("same"), 3, args, &outc, &outv), 0);
    EXPECT_EQ(outv, nullptr);
    t_symbol *same = nullptr;
    dictionary_getsym(d, S("same"), &same);
    EXPECT_EQ(same, S("#2"));
}

} // namespace

namespace {

// A model of a dictionary's keys in storing order, with the value last stored under each.
struct Model {
    std::vector<std::pair<std::string, t_atom_long>> entries;
    // Erasing before adding gives the rule the dictionary follows: a key stored again moves to the
    // end.
    void store(const std::string &key, t_atom_long value) {
        erase(key);
        entries.emplace_back(key, value);
    }
    // The result says whether the key was held, to be compared with the success of a removal from
    // the dictionary.
    bool erase(const std::string &key) {
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const auto &e) { return e.first == key; });
        if (it == entries.end()) return false;
        entries.erase(it);
        return true;
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto &e : entries)
            out.push_back(e.first);
        return out;
    }
};

// Stores, replacements, deletions and chucks at random over few and many keys (so both the
// search by looking at each key and the index are used, and holes are left and closed up) keep
// the order, the values and the count of a plain model.
TEST_F(DictionaryTest, RandomStoresAndRemovalsKeepOrderAndValuesOfAModel) {
    for (int keyspace : {5, 40, 600}) {
        t_dictionary *x = dictionary_new();
        Model model;
        // A fixed seed for each key space makes a failing run repeat exactly.
        unsigned seed = 12345u + static_cast<unsigned>(keyspace);
        // A linear congruential generator, whose unsigned overflow is well defined. Its lowest
        // bits repeat with short periods, so the low 8 are dropped and the next 16 used.
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) & 0xffff;
        };
        for (int step = 0; step < 4000; step++) {
            std::string key = "k" + std::to_string(next() % keyspace);
            // Of ten values, 0 to 5 store, 6 and 7 delete, and 8 chucks. The last draws once more
            // and clears one time in 50, about 8 clears in 4000 steps, so the dictionary has time
            // to fill up between them.
            unsigned op = next() % 10;
            if (op < 6) {
                ASSERT_EQ(dictionary_appendlong(x, S(key.c_str()), step), 0);
                model.store(key, step);
            } else if (op < 8) {
                // Both sides remove the key, and they must agree on whether it was there.
                EXPECT_EQ(dictionary_deleteentry(x, S(key.c_str())) == 0, model.erase(key));
            } else if (op < 9) {
                EXPECT_EQ(dictionary_chuckentry(x, S(key.c_str())) == 0, model.erase(key));
            } else if (next() % 50 == 0) {
                dictionary_clear(x);
                model.entries.clear();
            }
        }
        EXPECT_EQ(dictionary_getentrycount(x), static_cast<t_atom_long>(model.entries.size()));
        EXPECT_EQ(ordered_keys(x), model.keys()) << keyspace;
        for (const auto &[key, value] : model.entries) {
            t_atom_long got = -1;
            EXPECT_EQ(dictionary_getlong(x, S(key.c_str()), &got), 0) << key;
            EXPECT_EQ(got, value) << key;
        }
        // Goes through the whole key space, not just the model's keys, so a removed key that can
        // still be found is noticed as well.
        for (int k = 0; k < keyspace; k++) {
            std::string key = "k" + std::to_string(k);
            bool held = std::any_of(model.entries.begin(), model.entries.end(),
                                    [&](const auto &e) { return e.first == key; });
            EXPECT_EQ(dictionary_hasentry(x, S(key.c_str())), held ? 1 : 0) << key;
        }
        object_free(x);
    }
}

// dictionary_getkeys gives the keys in the order a default table of buckets gives them.
TEST_F(DictionaryTest, UnorderedKeysComeInTheOrderOfADefaultTable) {
    t_hashtab *table = hashtab_new(0);
    // The table stores the symbols themselves as values. The reference flag keeps it from treating
    // them as objects to free.
    hashtab_flags(table, OBJ_FLAG_REF);
    for (int i = 0; i < 150; i++) {
        // 7 and 150 have no common factor, so i * 7 % 150 gives each number from 0 to 149 once but
        // out of order: 0, 7, 14 up to 147, then 4.
        t_symbol *key = S(("order" + std::to_string(i * 7 % 150)).c_str());
        dictionary_appendlong(d, key, i);
        // Taking the key out before storing it puts it at the end of its bucket, as a repeated
        // store in the dictionary does. In this first loop the keys are new and there is nothing
        // to take out.
        hashtab_chuckkey(table, key);
        hashtab_store(table, key, reinterpret_cast<t_object *>(key));
    }
    for (int i = 0; i < 150; i += 11) { // stored again: each moves to the end of its bucket
        t_symbol *key = S(("order" + std::to_string(i)).c_str());
        dictionary_appendlong(d, key, i);
        hashtab_chuckkey(table, key);
        hashtab_store(table, key, reinterpret_cast<t_object *>(key));
    }
    t_atom_long n = 0, tn = 0;
    t_symbol **keys = nullptr, **tkeys = nullptr;
    ASSERT_EQ(dictionary_getkeys(d, &n, &keys), 0);
    ASSERT_EQ(hashtab_getkeys(table, &tn, &tkeys), 0);
    ASSERT_EQ(n, tn);
    // Compares the symbols in place, one by one; the check of n against tn above keeps it from
    // running past the shorter array.
    EXPECT_TRUE(std::equal(keys, keys + n, tkeys));
    dictionary_freekeys(d, n, keys);
    // Keys from a hash table are freed as a plain block, those from a dictionary with
    // dictionary_freekeys.
    sysmem_freeptr(tkeys);
    object_free(table);
}

// A value's atoms handed out stay where they are while other keys come and go, and an entry
// handed to a walk stays readable while the walk's function changes the dictionary: entries
// removed meanwhile are passed over, entries stored meanwhile come later.
TEST_F(DictionaryTest, EntriesStayPutWhileOthersComeAndGo) {
    dictionary_appendlong(d, S("held"), 42);
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, S("held"), &argc, &argv), 0);
    // 300 stores and 150 removals make the dictionary grow and leave holes while argv, taken
    // before them, is still in use.
    for (int i = 0; i < 300; i++)
        dictionary_appendlong(d, S(("more" + std::to_string(i)).c_str()), i);
    for (int i = 0; i < 300; i += 2)
        dictionary_deleteentry(d, S(("more" + std::to_string(i)).c_str()));
    ASSERT_EQ(argc, 1);
    EXPECT_EQ(atom_getlong(argv), 42);

    t_dictionary *x = dictionary_new();
    for (const char *k : {"a", "b", "c"})
        dictionary_appendlong(x, S(k), 1);
    struct Walk {
        t_dictionary *x;
        std::vector<std::string> seen;
    } walk{x, {}};
    // At a, the function removes b, stores d and e and removes d again. The walk then passes over
    // b, goes on to c, never reaches d and ends with e, which was stored during the walk.
    dictionary_funall(x, as_method(+[](t_dictionary_entry *e, Walk *w) {
                          std::string key = dictionary_entry_getkey(e)->s_name;
                          if (key == "a") {
                              dictionary_deleteentry(w->x, S("b"));
                              dictionary_appendlong(w->x, S("d"), 2);
                              dictionary_appendlong(w->x, S("e"), 3);
                              dictionary_deleteentry(w->x, S("d"));
                          }
                          // The key is read from the entry again after the changes, to show that
                          // the entry being visited is still readable.
                          w->seen.push_back(dictionary_entry_getkey(e)->s_name);
                      }),
                      &walk);
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"a", "c", "e"}));
    EXPECT_EQ(ordered_keys(x), (std::vector<std::string>{"a", "c", "e"}));
    object_free(x);
}

// A dictionary made read-only makes no region however it is used; made writable it has one.
TEST_F(DictionaryTest, AReadOnlyDictionaryMakesNoRegionUntilMadeWritable) {
    t_dictionary *x = dictionary_new();
    // Set before the first store, because the test wants d_lock to stay null from the start. The
    // mark does not refuse changes: the 20 stores and the removal below all take effect, leaving
    // 19 entries.
    object_method(x, S("readonly"), reinterpret_cast<void *>(1));
    for (int i = 0; i < 20; i++)
        dictionary_appendlong(x, S(("r" + std::to_string(i)).c_str()), i);
    dictionary_deleteentry(x, S("r3"));
    EXPECT_EQ(dictionary_getentrycount(x), 19);
    EXPECT_EQ(x->d_lock, nullptr);
    object_method(x, S("readonly"), reinterpret_cast<void *>(0));
    EXPECT_EQ(x->d_readonly, 0);
    // Making the dictionary writable creates the region at once, not at the next store.
    EXPECT_NE(x->d_lock, nullptr);
    EXPECT_EQ(dictionary_appendlong(x, S("r3"), 3), 0);
    // r3 was removed earlier, so storing it makes a new entry at the end instead of filling its
    // old place.
    EXPECT_EQ(ordered_keys(x).back(), "r3");
    object_free(x);
}

} // namespace

// Room made ahead (an empty dictionary, one made with its size, one with holes, one already
// indexed) changes nothing of what the stores that follow give: the order, the values and the
// lookups of every key, below and past the size where the index takes over.
TEST_F(DictionaryTest, RoomMadeAheadKeepsOrderAndLookups) {
    struct Case {
        int before;  // keys stored first
        int removed; // of which every other one is removed, up to this many
        int room;    // entries room is made for
        int after;   // new keys stored next
        bool sized;  // made with its size, its order sharing the first block
    };
    // The third case removes b0 and b2 of six and adds a0 to a11. The fifth makes room for 1 entry
    // but stores 30, so the dictionary must still grow by itself, and the last asks for no room at
    // all.
    const Case cases[] = {{0, 0, 9, 9, false},    {6, 0, 9, 9, true},  {6, 2, 3, 12, false},
                          {20, 5, 40, 40, false}, {3, 0, 1, 30, true}, {8, 0, 0, 1, false}};
    for (const Case &c : cases) {
        t_dictionary *x = c.sized ? dictionary_newreadonly(c.before) : dictionary_new();
        // Sharing comes straight after creation, before the first store.
        if (c.sized) dictionary_share(x);
        std::vector<std::string> keys;
        for (int i = 0; i < c.before; i++) {
            keys.push_back("b" + std::to_string(i));
            dictionary_appendlong(x, S(keys.back().c_str()), i);
        }
        // Walks over the even numbers: with 20 keys and 5 to remove, b0, b2, b4, b6 and b8 go. The
        // expected list loses the same keys, so its order stays comparable.
        for (int i = 0, gone = 0; i < c.before && gone < c.removed; i += 2, gone++) {
            dictionary_deleteentry(x, S(("b" + std::to_string(i)).c_str()));
            keys.erase(std::find(keys.begin(), keys.end(), "b" + std::to_string(i)));
        }
        EXPECT_TRUE(dictionary_reserve(x, c.room));
        for (int i = 0; i < c.after; i++) {
            keys.push_back("a" + std::to_string(i));
            dictionary_appendlong(x, S(keys.back().c_str()), 1000 + i);
        }
        EXPECT_EQ(ordered_keys(x), keys) << c.before << " " << c.room;
        for (const std::string &k : keys) {
            t_atom_long v = -1;
            EXPECT_EQ(dictionary_getlong(x, S(k.c_str()), &v), 0) << k;
            // The number in the name gives the value: b3 holds 3 and a7 holds 1007. The different
            // ranges would show a lookup that ends at an entry of the other group.
            EXPECT_EQ(v, std::stol(k.substr(1)) + (k[0] == 'a' ? 1000 : 0)) << k;
        }
        // A key that was not stored must not be found, with or without an index.
        EXPECT_EQ(dictionary_hasentry(x, S("b1000")), 0);
        object_free(x);
    }
}

// A blob read into a dictionary made with its size (its first block in its own allocation, some
// of its records removed) or into a plain one: the parsed entries take the place of the old
// ones, which go, and the dictionary takes new keys and removals after.
TEST_F(DictionaryTest, BlobsReadIntoADictionaryMadeWithItsSize) {
    struct Case {
        int size;    // entries it is made for (0: a plain dictionary)
        int stored;  // keys it holds before
        int removed; // of which the first ones are removed
    };
    // Besides the plain dictionary the cases cover one filled to its size with a hole, one whose
    // entries are all removed, one grown from 2 to 6 entries and a larger one with five holes.
    const Case cases[] = {{0, 2, 0}, {3, 3, 1}, {4, 2, 2}, {2, 6, 3}, {12, 12, 5}};
    const char blob[] = "{ \"a\" : 1, \"b\" : \"text\", \"c\" : [ 1, 2 ], \"d\" : { \"e\" : 2 } }";
    for (const Case &c : cases) {
        // Made anew for each case and read after the free, so that a report posted while the
        // dictionary is used or freed fails that case.
        ConsoleCapture capture;
        t_dictionary *x = c.size ? dictionary_newreadonly(c.size) : dictionary_new();
        if (c.size) dictionary_share(x);
        for (int i = 0; i < c.stored; i++)
            dictionary_appendstring(x, S(("old" + std::to_string(i)).c_str()), "old");
        for (int i = 0; i < c.removed; i++)
            dictionary_deleteentry(x, S(("old" + std::to_string(i)).c_str()));
        EXPECT_EQ(
            reinterpret_cast<t_ptr_int>(object_method(x, S("deserializeblob"), nullptr, blob)), 0);
        EXPECT_EQ(ordered_keys(x), (std::vector<std::string>{"a", "b", "c", "d"})) << c.size;
        // After the blob, f is added, b removed and g added, which must give a, c, d, f, g: the
        // entries read from the blob have to behave like stored ones.
        dictionary_appendstring(x, S("f"), "new");
        dictionary_deleteentry(x, S("b"));
        dictionary_appendlong(x, S("g"), 3);
        EXPECT_EQ(ordered_keys(x), (std::vector<std::string>{"a", "c", "d", "f", "g"})) << c.size;
        const char *text = nullptr;
        EXPECT_EQ(dictionary_getstring(x, S("f"), &text), 0);
        EXPECT_STREQ(text, "new");
        object_free(x);
        EXPECT_TRUE(capture.texts().empty()) << c.size;
    }
}

// A dictionary made with its size, its order sharing the first block: filled to its size or past
// it, cleared and filled again, with object values, it keeps its entries and frees each block
// once.
TEST_F(DictionaryTest, MadeWithItsSizeSurvivesGrowingAndClearing) {
    struct Case {
        int size;   // entries it is made for
        int first;  // keys stored first
        int second; // keys stored after a clear
    };
    // The third case goes from 3 to 12 entries and then to 20, the fourth passes its size by one
    // and stays empty after the clear, and the last stays below its size first and passes it in
    // the second round.
    const Case cases[] = {{1, 1, 1}, {4, 4, 2}, {3, 12, 20}, {8, 9, 0}, {20, 5, 30}};
    for (const Case &c : cases) {
        ConsoleCapture capture;
        t_dictionary *x = dictionary_newreadonly(c.size);
        dictionary_share(x);
        for (int round = 0; round < 2; round++) {
            int count = round ? c.second : c.first;
            std::vector<std::string> keys;
            for (int i = 0; i < count; i++) {
                keys.push_back("k" + std::to_string(i));
                // Each value is its key's own text, so a lookup that ends at the wrong entry
                // shows. Strings are used because they are objects that the clear and the final
                // free have to release.
                dictionary_appendstring(x, S(keys.back().c_str()), keys.back().c_str());
            }
            EXPECT_EQ(ordered_keys(x), keys) << c.size << " " << round;
            for (const std::string &k : keys) {
                const char *text = nullptr;
                EXPECT_EQ(dictionary_getstring(x, S(k.c_str()), &text), 0);
                EXPECT_STREQ(text, k.c_str());
            }
            // Cleared just once, between the rounds: the entries of the second round are left for
            // object_free to release.
            if (round == 0) {
                EXPECT_EQ(dictionary_clear(x), 0);
            }
        }
        object_free(x);
        EXPECT_TRUE(capture.texts().empty()) << c.size;
    }
}

// Pairs stored together give what storing them one by one gives, into an empty dictionary or
// one holding keys already: the order (a repeated key moved to the end), the values, the lookups
// below and past the size where the index takes over.
TEST_F(DictionaryTest, PairsStoredTogetherMatchStoringOneByOne) {
    struct Case {
        std::vector<const char *> before; // stored one by one into both first
        std::vector<const char *> pairs;
    };
    // Examples: a and b followed by the pairs c, a give b, c, a. The twelve pairs with k1 twice
    // give eleven keys, with k1 moved to just before k10. In the last case k4 and k0 move behind
    // the nine keys held already, around the new n.
    const std::vector<Case> cases = {
        {{}, {}},
        {{}, {"a"}},
        {{}, {"a", "b", "a"}},
        {{}, {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k1", "k10"}},
        {{}, {"x", "x", "x"}},
        {{"a", "b"}, {"c", "a"}},
        {{"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8"}, {"k4", "n", "k0"}},
    };
    for (const Case &c : cases) {
        // Both are sized for the pairs alone, so keys stored before can take them past that size;
        // in the last case 10 entries end up in a dictionary made for 3.
        t_dictionary *one = dictionary_newreadonly(static_cast<t_atom_long>(c.pairs.size()));
        t_dictionary *together = dictionary_newreadonly(static_cast<t_atom_long>(c.pairs.size()));
        for (const char *k : c.before) {
            dictionary_appendlong(one, S(k), -1);
            dictionary_appendlong(together, S(k), -1);
        }
        // Keys and values alternate: pair i has its key at 2 * i and its value at 2 * i + 1. The
        // value is the pair's index, so for a repeated key the later pair can be told from the
        // earlier.
        std::vector<t_atom> pairs(2 * c.pairs.size());
        for (size_t i = 0; i < c.pairs.size(); i++) {
            atom_setsym(&pairs[2 * i], S(c.pairs[i]));
            atom_setlong(&pairs[2 * i + 1], static_cast<t_atom_long>(i));
            dictionary_appendatom(one, S(c.pairs[i]), &pairs[2 * i + 1]);
        }
        auto count = static_cast<t_atom_long>(c.pairs.size());
        ASSERT_EQ(dictionary_appendpairs(together, count, pairs.data()), 0);
        EXPECT_EQ(ordered_keys(together), ordered_keys(one)) << c.pairs.size();
        for (const std::string &k : ordered_keys(one)) {
            // The two start values differ, so that two failed reads cannot pass as equal.
            t_atom_long a = -2, b = -3;
            EXPECT_EQ(dictionary_getlong(together, S(k.c_str()), &a), 0) << k;
            EXPECT_EQ(dictionary_getlong(one, S(k.c_str()), &b), 0) << k;
            EXPECT_EQ(a, b) << k;
        }
        object_free(one);
        object_free(together);
    }
}

// The dictionary owns the objects stored as pairs: a repeated key frees the object it held
// before, unless that same object is stored again.
TEST_F(DictionaryTest, PairsWithARepeatedKeyFreeTheObjectReplaced) {
    // Key a first holds this string and then the long 5, which frees the string. Key b gets the
    // same object twice, and freeing it as the replaced value would leave a dead pointer in the
    // entry.
    t_object *first = new_string("first");
    t_object *kept = new_plain();
    t_atom pairs[8];
    atom_setsym(&pairs[0], S("a"));
    atom_setobj(&pairs[1], first);
    atom_setsym(&pairs[2], S("b"));
    atom_setobj(&pairs[3], kept);
    atom_setsym(&pairs[4], S("a"));
    atom_setlong(&pairs[5], 5);
    atom_setsym(&pairs[6], S("b"));
    atom_setobj(&pairs[7], kept);
    ASSERT_EQ(dictionary_appendpairs(d, 4, pairs), 0);
    EXPECT_FALSE(liveobject_contains(first));
    EXPECT_TRUE(liveobject_contains(kept));
    EXPECT_EQ(ordered_keys(d), (std::vector<std::string>{"a", "b"}));
    t_object *held = nullptr;
    EXPECT_EQ(dictionary_getobject(d, S("b"), &held), 0);
    // The object now belongs to d, so the test does not free it; the teardown does.
    EXPECT_EQ(held, kept);
}

// A key that is not a symbol stores nothing, and the objects among the values stay the caller's.
TEST_F(DictionaryTest, PairsWithAKeyThatIsNoSymbolStoreNothing) {
    t_object *value = new_string("value");
    t_atom pairs[4];
    // A good pair comes before the bad one. The count of 0 below shows that it is not stored
    // either: the call takes all the pairs or none.
    atom_setsym(&pairs[0], S("a"));
    atom_setobj(&pairs[1], value);
    for (int bad = 0; bad < 2; bad++) {
        // The first pass puts a long in the key's place, the second a symbol atom whose symbol is
        // null; both are refused.
        if (bad == 0)
            atom_setlong(&pairs[2], 1);
        else
            atom_setsym(&pairs[2], nullptr);
        atom_setlong(&pairs[3], 2);
        EXPECT_EQ(dictionary_appendpairs(d, 2, pairs), -1) << bad;
        EXPECT_EQ(dictionary_getentrycount(d), 0) << bad;
        // The second pass uses the same object again, so it has to survive the first refusal.
        EXPECT_TRUE(liveobject_contains(value)) << bad;
    }
    // Neither call took the object over, so it is freed here.
    object_free(value);
}
