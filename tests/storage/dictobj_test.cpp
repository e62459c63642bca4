// named dictionary tests: registration under generated names, sending dictionaries by name,
// printable symbols for objects, the key-colon text and atom syntax, and validation.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/liveobjects_internal.h"
#include "runtime/core/nativecall_internal.h"
#include "storage/formats/dictobj_internal.h"
#include "tests/support/console_capture.h"
#include "tests/storage/dict_test_support.h"
#include "vek_atom.h"
#include "vek_atomarray.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_inout.h"
#include "vek_json.h"
#include "vek_linklist.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

using dict_test::atoms_text;
using dict_test::S;

// A receiver that records every message sent to it.
struct Recorder {
    t_object ob;
    std::vector<std::string> *log;
};

void recorder_int(Recorder *x, t_atom_long n) {
    x->log->push_back("int " + std::to_string(n));
}

void recorder_float(Recorder *x, double f) {
    x->log->push_back("float " + std::to_string(f));
}

void recorder_anything(Recorder *x, t_symbol *s, t_atom_long argc, t_atom *argv) {
    x->log->push_back(s->s_name + atoms_text(argc, argv));
}

// A real outlet of an owner object, connected to a recorder.
struct Outlet {
    std::vector<std::string> log;
    Recorder *owner;
    Recorder *receiver;
    t_outlet *outlet;
    Outlet() {
        static t_class *c = [] {
            t_class *k =
                class_new("dictobjtest_recorder", nullptr, nullptr, sizeof(Recorder), nullptr, 0);
            class_addmethod(k, as_method(recorder_int), "int", ATOM_LONG, 0);
            class_addmethod(k, as_method(recorder_float), "float", ATOM_FLOAT, 0);
            class_addmethod(k, as_method(recorder_anything), "list", ATOM_LISTARGS, 0);
            class_addmethod(k, as_method(recorder_anything), "anything", ATOM_LISTARGS, 0);
            class_register(S("nobox"), k);
            return k;
        }();
        owner = static_cast<Recorder *>(object_alloc(c));
        receiver = static_cast<Recorder *>(object_alloc(c));
        receiver->log = &log;
        outlet = outlet_append(&owner->ob, nullptr, nullptr);
        outlet_add(outlet, &receiver->ob);
    }
    ~Outlet() {
        object_free(owner);
        object_free(receiver);
    }
    struct outlet *out() {
        return outlet;
    }
};

std::string json_of(const char *text) {
    t_atom_long len = -1;
    char *json = nullptr;
    EXPECT_EQ(dictobj_jsonfromstring(&len, &json, text), 0);
    std::string out(json, len);
    EXPECT_EQ(std::strlen(json), static_cast<size_t>(len));
    sysmem_freeptr(json);
    return out;
}

t_dictionary *dictionary_of(const char *text) {
    t_dictionary *d = nullptr;
    EXPECT_EQ(dictobj_dictionaryfromstring(&d, text, 0, nullptr), 0) << text;
    return d;
}

bool is_generated_name(t_symbol *s) {
    const char *n = s->s_name;
    if (std::strlen(n) != 10 || n[0] != 'u') return false;
    for (int i = 1; i < 10; i++)
        if (!std::isdigit(static_cast<unsigned char>(n[i]))) return false;
    return true;
}

TEST(Dictobj, RegisteringWithoutANameGeneratesOne) {
    t_dictionary *d = dictionary_new();
    t_symbol *name = nullptr;
    EXPECT_EQ(dictobj_register(d, &name), d);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(is_generated_name(name)) << name->s_name;
    EXPECT_EQ(dictobj_namefromptr(d), name);
    t_dictionary *found = dictobj_findregistered_retain(name);
    EXPECT_EQ(found, d);
    EXPECT_EQ(dictobj_release(found), 0);
    EXPECT_TRUE(liveobject_contains(d));

    t_symbol *empty = S("");
    t_dictionary *other = dictionary_new();
    dictobj_register(other, &empty);
    EXPECT_TRUE(is_generated_name(empty));
    EXPECT_NE(empty, name);
    EXPECT_EQ(dictobj_unregister(other), 0);
    EXPECT_EQ(dictobj_namefromptr(other), nullptr);
    EXPECT_EQ(dictobj_findregistered_retain(empty), nullptr);
    object_free(other);
    object_free(d);
    EXPECT_EQ(dictobj_findregistered_retain(name), nullptr);
}

TEST(Dictobj, FindregisteredCloneGivesADeepCopy) {
    t_dictionary *d = dictionary_new();
    t_dictionary *inner = dictionary_new();
    dictionary_appendlong(inner, S("x"), 3);
    dictionary_appenddictionary(d, S("inner"), inner);
    t_symbol *name = S("dictobjtest_clone");
    dictobj_register(d, &name);
    t_dictionary *copy = dictobj_findregistered_clone(name);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, d);
    t_dictionary *copied = nullptr;
    ASSERT_EQ(dictionary_getdictionary(copy, S("inner"), &copied), 0);
    EXPECT_NE(copied, inner);
    EXPECT_EQ(dictobj_findregistered_clone(S("dictobjtest_nothing")), nullptr);
    object_free(copy);
    object_free(d);
}

TEST(Dictobj, AnUnregisteredDictionaryIsSentByAGeneratedNameThatStays) {
    Outlet outlet;
    t_dictionary *d = dictionary_new();
    t_atom a;
    atom_setobj(&a, d);
    dictobj_outlet_atoms(outlet.out(), 1, &a);
    t_symbol *name = dictobj_namefromptr(d);
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(is_generated_name(name));
    dictobj_outlet_atoms(outlet.out(), 1, &a);
    std::string expected = std::string("dictionary ") + name->s_name;
    EXPECT_EQ(outlet.log, (std::vector<std::string>{expected, expected}));
    EXPECT_TRUE(liveobject_contains(d));
    outlet.log.clear();
    dictobj_outlet_anything(outlet.out(), S("sel"), 1, &a);
    EXPECT_EQ(outlet.log,
              (std::vector<std::string>{std::string("sel dictionary ") + name->s_name}));
    object_free(d);
}

TEST(Dictobj, ObjectsLeaveAnOutletOnlyAsPrintableSymbols) {
    auto *array = atomarray_new(0, nullptr);
    struct Case {
        std::vector<t_atom> atoms;
        const char *selector;
        std::vector<std::string> sent;
    };
    t_atom one, two, arr, half, word, none;
    atom_setlong(&one, 1);
    atom_setlong(&two, 2);
    atom_setobj(&arr, array);
    atom_setfloat(&half, 0.5);
    atom_setsym(&word, S("word"));
    atom_setobj(&none, nullptr);
    const Case cases[] = {
        {{one, arr, two}, nullptr, {"list 1 <atomarray-object> 2"}},
        {{arr}, nullptr, {"<atomarray-object>"}},
        {{one}, nullptr, {"int 1"}},
        {{half}, nullptr, {"float 0.500000"}},
        {{word, one}, nullptr, {"word 1"}},
        {{none}, nullptr, {}},
        {{}, nullptr, {}},
        {{one, two}, "go", {"go 1 2"}},
        {{arr, one}, "", {"<atomarray-object> 1"}},
    };
    for (const Case &c : cases) {
        Outlet outlet;
        std::vector<t_atom> atoms = c.atoms;
        dictobj_outlet_anything(outlet.out(), c.selector ? S(c.selector) : nullptr,
                                static_cast<t_atom_long>(atoms.size()), atoms.data());
        EXPECT_EQ(outlet.log, c.sent) << (c.sent.empty() ? "nothing" : c.sent[0]);
        for (size_t i = 0; i < atoms.size(); i++) // the caller's atoms stay as they were
            EXPECT_EQ(atoms[i].a_type, c.atoms[i].a_type);
    }
    object_free(array);
}

TEST(Dictobj, AtomSafetyNamesEachKindOfObject) {
    t_dictionary *named = dictionary_new();
    t_symbol *name = S("dictobjtest_safety");
    dictobj_register(named, &name);
    t_dictionary *anonymous = dictionary_new();
    auto *array = atomarray_new(0, nullptr);
    auto *string = string_new("s");
    t_linklist *other = linklist_new();
    struct Case {
        void *object;
        const char *text;
    };
    const Case cases[] = {
        {named, "(dictionary:dictobjtest_safety)"},
        {anonymous, "<dictionary-object>"},
        {array, "<atomarray-object>"},
        {string, "<string-object>"},
        {other, "<other-object>"},
        {nullptr, "<other-object>"},
    };
    for (const Case &c : cases) {
        t_atom a;
        atom_setobj(&a, c.object);
        EXPECT_EQ(dictobj_atom_safety(&a), 1);
        EXPECT_EQ(a.a_type, ATOM_SYM);
        EXPECT_STREQ(a.a_value.w_sym->s_name, c.text);
    }
    t_atom n;
    atom_setlong(&n, 5);
    EXPECT_EQ(dictobj_atom_safety(&n), 0);
    EXPECT_EQ(atom_getlong(&n), 5);
    for (void *o :
         {static_cast<void *>(named), static_cast<void *>(anonymous), static_cast<void *>(array),
          static_cast<void *>(string), static_cast<void *>(other)})
        object_free(o);
}

TEST(Dictobj, KeyColonTextBecomesJson) {
    struct Case {
        const char *text;
        const char *json;
    };
    const Case cases[] = {
        {"a : 1 b : hello c : 1 2 3",
         "{\n\t\"a\" : 1,\n\t\"b\" : \"hello\",\n\t\"c\" : [ \t1, \t2, \t3 ]\n}\n"},
        {"d :", "{\n\t\"d\" : \"*\"\n}\n"},
        {"a : -1", "{\n\t\"a\" : \"-1\"\n}\n"},
        {"a : 2.5 b : 1.2.3", "{\n\t\"a\" : 2.5,\n\t\"b\" : \"1.2.3\"\n}\n"},
        // Every byte stands in exactly one token: a, ":", "{b", ":", "1", "}".
        {"a:{b:1}", "{\n\t\"a\" : \"*\",\n\t\"{b\" : \t1 \n}\n"},
        {"a : { b : 1 } c : 2", "{\n\t\"a\" : {\n\t\"b\" : \t1 \n}\n, \t\"c\" : 2\n}\n"},
        {"t : \"two words\" u : \"x:y\"", "{\n\t\"t\" : \"two words\",\n\t\"u\" : \"x:y\"\n}\n"},
        {"k : -2 x", "{\n\t\"k\" : [ \t-2, \t\"x\" ]\n}\n"},
        {"", ""},
        {"no keys here", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(json_of(c.text), c.json) << c.text;
    EXPECT_EQ(json_of(nullptr), "");
}

TEST(Dictobj, KeyColonTextBecomesADictionary) {
    t_dictionary *d = dictionary_of("a : 1 b : hello c : 1 2 3 d : e : -1");
    ASSERT_NE(d, nullptr);
    t_atom_long a = 0;
    EXPECT_EQ(dictionary_getlong(d, S("a"), &a), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(dictionary_entryisstring(d, S("b")), 1);
    t_atom_long n = 0;
    t_atom *v = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, S("c"), &n, &v), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(atom_getlong(&v[2]), 3);
    const char *text = nullptr;
    EXPECT_EQ(dictionary_getstring(d, S("d"), &text), 0);
    EXPECT_STREQ(text, "*");
    EXPECT_EQ(dictionary_entryisstring(d, S("e")), 1);
    EXPECT_EQ(dictionary_getstring(d, S("e"), &text), 0);
    EXPECT_STREQ(text, "-1");
    object_free(d);

    d = dictionary_of("a : { b : 1 } c : 2");
    ASSERT_NE(d, nullptr);
    t_dictionary *inner = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, S("a"), &inner), 0);
    EXPECT_EQ(dictionary_getlong(inner, S("b"), &a), 0);
    EXPECT_EQ(a, 1);
    object_free(d);
}

TEST(Dictobj, QuotesBackslashesAndLongTokensKeepTheJsonValid) {
    std::string longtoken(3000, 'x');
    std::string text = "k\\ey : \"a\tb\" back : c\\d long : " + longtoken;
    t_dictionary *d = dictionary_of(text.c_str());
    ASSERT_NE(d, nullptr);
    const char *value = nullptr;
    EXPECT_EQ(dictionary_getstring(d, S("k\\ey"), &value), 0);
    EXPECT_STREQ(value, "a\tb");
    EXPECT_EQ(dictionary_getstring(d, S("back"), &value), 0);
    EXPECT_STREQ(value, "c\\d");
    EXPECT_EQ(dictionary_getstring(d, S("long"), &value), 0);
    EXPECT_EQ(std::string(value), std::string(2047, 'x'));
    object_free(d);
    // A bounded token is not cut inside a character: 2046 bytes and then a 2-byte character.
    std::string wide = "w : " + std::string(2046, 'y') + "\xC3\xA9";
    d = dictionary_of(wide.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dictionary_getstring(d, S("w"), &value), 0);
    EXPECT_EQ(std::string(value), std::string(2046, 'y'));
    object_free(d);
}

// Whatever the text holds, the JSON made of it reads: control bytes and a byte 160 that
// continues no UTF-8 sequence are escaped (the latter as the no-break space), a number with a
// zero exponent stays a number.
TEST(Dictobj, BytesTheReaderRefusesRawAreEscaped) {
    EXPECT_EQ(json_of("k : a\xA0"
                      "b"),
              "{\n\t\"k\" : \"a\\u00a0b\"\n}\n");
    EXPECT_EQ(json_of("k\x01 : a\x02"), "{\n\t\"k\\u0001\" : \"a\\u0002\"\n}\n");
    t_dictionary *d = dictionary_of("k : a\xA0"
                                    "b\x1f c : \xC2\xA0 n : 0e1 2 x");
    ASSERT_NE(d, nullptr);
    const char *value = nullptr;
    EXPECT_EQ(dictionary_getstring(d, S("k"), &value), 0);
    EXPECT_STREQ(value, "a\xC2\xA0"
                        "b\x1f");
    EXPECT_EQ(dictionary_getstring(d, S("c"), &value), 0);
    EXPECT_STREQ(value, "\xC2\xA0"); // a no-break space already in UTF-8 stays as it is
    t_atom_long n = 0;
    t_atom *v = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, S("n"), &n, &v), 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(v[0].a_type, ATOM_FLOAT);
    EXPECT_EQ(v[0].a_value.w_float, 0.0f);
    object_free(d);
}

// Braces nested deeper than the JSON reader reads give no JSON, a console error and the error
// text, instead of a text the reader refuses (and deep recursion on the way).
TEST(Dictobj, BracesNestedBeyondTheReadersLimitAreRefused) {
    auto nested = [](int levels) {
        std::string text = "a : ";
        for (int i = 0; i < levels; i++)
            text += "{ b : ";
        text += "1";
        for (int i = 0; i < levels; i++)
            text += " }";
        return text;
    };
    t_dictionary *d = dictionary_of(nested(511).c_str());
    EXPECT_NE(d, nullptr);
    if (d) object_free(d);
    ConsoleCapture console;
    std::string deep = nested(512);
    t_atom_long len = 7;
    char *json = nullptr;
    EXPECT_EQ(dictobj_jsonfromstring(&len, &json, deep.c_str()), -1);
    EXPECT_TRUE(console.posted("dictionary text: braces nested deeper than 511 levels"));
    d = nullptr;
    EXPECT_EQ(dictobj_dictionaryfromstring(&d, nested(4000).c_str(), 0, nullptr), -1);
    EXPECT_EQ(d, nullptr);
    char errorstring[JSONREADER_ERRORSTRING_SIZE] = "";
    EXPECT_EQ(dictobj_dictionaryfromstring(&d, deep.c_str(), 0, errorstring), -1);
    EXPECT_STREQ(errorstring, "dictionary text: braces nested deeper than 511 levels");
}

TEST(Dictobj, DictionaryfromstringReportsFailuresAndFreesWhatItReplaces) {
    EXPECT_EQ(dictobj_dictionaryfromstring(nullptr, "a : 1", 0, nullptr), -2);
    t_dictionary *d = dictionary_new();
    t_dictionary *old = d;
    char errorstring[JSONREADER_ERRORSTRING_SIZE] = "";
    EXPECT_NE(dictobj_dictionaryfromstring(&d, "{ \"a\" : }", 1, errorstring), 0);
    EXPECT_EQ(d, nullptr);
    EXPECT_FALSE(liveobject_contains(old));
    EXPECT_STRNE(errorstring, "");
    ConsoleCapture capture;
    EXPECT_NE(dictobj_dictionaryfromstring(&d, "[ 1, }", 1, nullptr), 0);
    EXPECT_NE(capture.debugOutput().find(
                  "dict_dictionaryfromstring(): json parsing failed to produce dictionary \n"),
              std::string::npos);
    EXPECT_EQ(dictobj_dictionaryfromstring(&d, "[ 1, 2 ]", 1, nullptr), 0);
    EXPECT_EQ(d, nullptr); // an array is freed
    EXPECT_EQ(dictobj_dictionaryfromstring(&d, "{ \"a\" : 1", 1, nullptr), 0);
    EXPECT_EQ(d, nullptr); // the text ends inside a value
    EXPECT_EQ(dictobj_dictionaryfromstring(&d, "{ \"a\" : 1 }", 1, nullptr), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dictionary_getentrycount(d), 1);
    object_free(d);
}

TEST(Dictobj, DictionaryBecomesAtomsWithBracesAroundNestedDictionaries) {
    t_dictionary *d = dictionary_new();
    t_dictionary *inner = dictionary_new();
    dictionary_appendlong(inner, S("c"), 2);
    dictionary_appendlong(d, S("a"), 1);
    dictionary_appenddictionary(d, S("b"), inner);
    dictionary_appendatoms(d, S("empty"), 0, nullptr);
    dictionary_appendstring(d, S("s"), "txt");
    t_atom_long n = 0;
    t_atom *v = nullptr;
    ASSERT_EQ(dictobj_dictionarytoatoms(d, &n, &v), 0);
    EXPECT_EQ(atoms_text(n, v), " a : 1 b : { c : 2 } s : txt");
    sysmem_freeptr(v);
    // The caller's block grows as needed.
    n = 1;
    v = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
    ASSERT_EQ(dictobj_dictionarytoatoms(d, &n, &v), 0);
    EXPECT_EQ(n, 13);
    EXPECT_GE(sysmem_ptrsize(v), 13 * sizeof(t_atom));
    sysmem_freeptr(v);
    t_dictionary *empty = dictionary_new();
    n = 0;
    v = nullptr;
    EXPECT_EQ(dictobj_dictionarytoatoms(empty, &n, &v), -1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(v, nullptr);
    object_free(empty);
    object_free(d);
}

// The atoms a dictionary becomes make the same dictionary again, nested ones included.
TEST(Dictobj, DictionaryFromAtomsReadsWhatDictionaryToAtomsWrites) {
    t_dictionary *d = dictionary_of("a : 1 b : { c : 2 } s : txt");
    ASSERT_NE(d, nullptr);
    t_atom_long n = 0;
    t_atom *v = nullptr;
    ASSERT_EQ(dictobj_dictionarytoatoms(d, &n, &v), 0);
    object_free(d);
    t_dictionary *back = dictionary_new();
    t_dictionary *old = back;
    ASSERT_EQ(dictobj_dictionaryfromatoms(&back, n, v), 0);
    sysmem_freeptr(v);
    EXPECT_FALSE(liveobject_contains(old));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dictionary_getentrycount(back), 3);
    t_atom_long a = 0;
    EXPECT_EQ(dictionary_getlong(back, S("a"), &a), 0);
    EXPECT_EQ(a, 1);
    t_dictionary *inner = nullptr;
    ASSERT_EQ(dictionary_getdictionary(back, S("b"), &inner), 0);
    t_atom_long c = 0;
    EXPECT_EQ(dictionary_getlong(inner, S("c"), &c), 0);
    EXPECT_EQ(c, 2);
    const char *text = nullptr;
    EXPECT_EQ(dictionary_getstring(back, S("s"), &text), 0);
    EXPECT_STREQ(text, "txt");
    object_free(back);

    EXPECT_EQ(dictobj_dictionaryfromatoms(nullptr, 0, nullptr), -2);
    back = nullptr;
    EXPECT_EQ(dictobj_dictionaryfromatoms(&back, 2, nullptr), -1);
    EXPECT_EQ(back, nullptr);
}

TEST(Dictobj, ValidationComparesKeysAndTheValidatorsValues) {
    t_dictionary *candidate =
        dictionary_of("name : joe age : 42 tags : red blue nested : { x : 1 }");
    ASSERT_NE(candidate, nullptr);
    struct Case {
        const char *validator;
        t_atom_long result;
    };
    const Case cases[] = {
        {"name : *", 1},           {"name : joe", 1},         {"name : ann", 0},
        {"age : 42", 1},           {"age : 42.0 name :", 1},  {"age : 41", 0},
        {"missing : *", 0},        {"tags : red", 1},         {"tags : red blue green", 0},
        {"nested : { x : 1 }", 1}, {"nested : { x : 2 }", 0},
    };
    for (const Case &c : cases) {
        t_dictionary *validator = dictionary_of(c.validator);
        ASSERT_NE(validator, nullptr) << c.validator;
        EXPECT_EQ(dictobj_validate(validator, candidate), c.result) << c.validator;
        object_free(validator);
    }
    EXPECT_EQ(dictobj_validate(nullptr, candidate), 0);
    EXPECT_EQ(dictobj_validate(candidate, nullptr), 0);
    object_free(candidate);
}

} // namespace
