// older dictionary tests: entries found from the front, typed reads, nested values freed with
// the dict, and dictarray growth within its limit.
#include <gtest/gtest.h>

#include "runtime/core/liveobjects_internal.h"
#include "vek_atom.h"
#include "vek_dict.h"
#include "vek_linklist.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

TEST(Dict, AppendingAKeyTwiceReadsTheFirstValue) {
    t_atom holder;
    t_linklist *d = dict_new(&holder);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(atom_getobj(&holder), d);
    EXPECT_EQ(dict_appendlong(d, "x", 1), 1);
    EXPECT_EQ(dict_appendlong(d, "x", 2), 2);
    t_atom_long v = 0;
    EXPECT_EQ(dict_getlong(d, "x", &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(dict_getentrycount(d), 2);
    EXPECT_EQ(dict_getentrycount(nullptr), 0);
    object_free(d);
}

TEST(Dict, TypedReadsConvertNumbersAndRefuseOtherTypes) {
    t_linklist *d = dict_new(nullptr);
    dict_appendfloat(d, "f", 2.7);
    dict_appendlong(d, "l", -3);
    dict_appendsym(d, "s", gensym("name"));
    t_atom_long l = 0;
    double f = 0;
    t_symbol *s = nullptr;
    struct Case {
        const char *key;
        t_errcode asLong, asFloat, asSym;
    } cases[] = {{"f", 0, 0, -2}, {"l", 0, 0, -2}, {"s", -2, -2, 0}, {"missing", -1, -1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(dict_getlong(d, c.key, &l), c.asLong);
        EXPECT_EQ(dict_getfloat(d, c.key, &f), c.asFloat);
        EXPECT_EQ(dict_getsym(d, c.key, &s), c.asSym);
    }
    dict_getlong(d, "f", &l);
    EXPECT_EQ(l, 2);
    dict_getfloat(d, "l", &f);
    EXPECT_EQ(f, -3.0);
    dict_getsym(d, "s", &s);
    EXPECT_EQ(s, gensym("name"));
    t_atom a;
    EXPECT_EQ(dict_getatom(d, "f", &a), 0);
    EXPECT_EQ(atom_gettype(&a), ATOM_FLOAT);
    EXPECT_EQ(dict_getatom2(d, gensym("missing"), &a), -1);
    object_free(d);
}

TEST(Dict, NestedDictsAndArraysAreFreedWithTheDict) {
    t_linklist *d = dict_new(nullptr);
    t_atom inner, array;
    t_linklist *nested = dict_new(&inner);
    t_object *arr = dictarray_new(0, nullptr, &array);
    dict_appendatom(d, "dict", &inner);
    dict_appendatom(d, "array", &array);
    EXPECT_EQ(dict_entryisdict(d, gensym("dict")), 1);
    EXPECT_EQ(dict_entryisarray(d, gensym("dict")), 0);
    EXPECT_EQ(dict_entryisarray(d, gensym("array")), 1);
    EXPECT_EQ(dict_entryisdict(d, gensym("array")), 0);
    EXPECT_EQ(dict_entryisdict(d, gensym("missing")), 0);
    object_free(d);
    EXPECT_FALSE(liveobject_contains(nested));
    EXPECT_FALSE(liveobject_contains(arr));
}

TEST(DictArray, SettingPastTheEndGrowsTheArray) {
    t_atom src[2], a;
    atom_setlong(src, 10);
    atom_setsym(src + 1, gensym("b"));
    ASSERT_NE(dictarray_new(2, src, &a), nullptr);
    EXPECT_EQ(dictarray_setlong(&a, 5, 77), 0);
    t_atom_long n = 0, v = 0;
    EXPECT_EQ(dictarray_getlength(&a, &n), 0);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(dictarray_getlong(&a, 5, &v), 0);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(dictarray_gettype(&a, 3), 0); // the atoms in between are empty
    EXPECT_EQ(dictarray_gettype(&a, 1), ATOM_SYM);
    EXPECT_EQ(dictarray_getlong(&a, 1, &v), -2);
    EXPECT_EQ(dictarray_getlong(&a, 6, &v), -1);
    t_symbol *s = nullptr;
    EXPECT_EQ(dictarray_getsym(&a, 1, &s), 0);
    EXPECT_EQ(s, gensym("b"));
    EXPECT_EQ(dictarray_getsym(&a, 0, &s), -2);
    EXPECT_EQ(dictarray_getsym(&a, -1, &s), -1);
    object_free(atom_getobj(&a));
}

TEST(DictArray, RefusesANegativeIndexAndGrowthPastTheLimit) {
    t_atom a;
    dictarray_new(0, nullptr, &a);
    EXPECT_EQ(dictarray_setlong(&a, -1, 1), -1);
    EXPECT_EQ(dictarray_setsym(&a, DICTARRAY_MAX_ATOMS, gensym("x")), -1);
    t_atom_long n = -1;
    dictarray_getlength(&a, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dictarray_setlong(&a, DICTARRAY_MAX_ATOMS - 1, 1), 0);
    dictarray_getlength(&a, &n);
    EXPECT_EQ(n, DICTARRAY_MAX_ATOMS);
    EXPECT_EQ(dictarray_new(-1, nullptr, nullptr), nullptr);
    EXPECT_EQ(dictarray_new(DICTARRAY_MAX_ATOMS + 1, nullptr, nullptr), nullptr);
    object_free(atom_getobj(&a));
}

TEST(DictArray, AnAtomWithoutADictarrayIsRefused) {
    t_atom notarray, out;
    atom_setlong(&notarray, 3);
    t_atom_long n = 0;
    EXPECT_EQ(dictarray_getlength(&notarray, &n), -1);
    EXPECT_EQ(dictarray_setlong(&notarray, 0, 1), -1);
    EXPECT_EQ(dictarray_getatom(&notarray, 0, &out), -1);
    EXPECT_EQ(dictarray_gettype(&notarray, 0), 0);
    t_atom d;
    t_linklist *list = dict_new(&d);
    EXPECT_EQ(dictarray_getlength(&d, &n), -1);
    object_free(list);
}

TEST(DictArray, AReplacedObjectIsFreedAndTheSameOneKept) {
    t_atom a, inner;
    dictarray_new(0, nullptr, &a);
    t_linklist *first = dict_new(&inner);
    EXPECT_EQ(dictarray_setatom(&a, 0, &inner), 0);
    EXPECT_EQ(dictarray_setatom(&a, 0, &inner), 0);
    EXPECT_TRUE(liveobject_contains(first));
    EXPECT_EQ(dictarray_setlong(&a, 0, 4), 0);
    EXPECT_FALSE(liveobject_contains(first));
    object_free(atom_getobj(&a));
}

} // namespace
