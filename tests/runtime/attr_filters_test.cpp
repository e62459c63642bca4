// attribute filter tests: clipping, scaling and procedure filters on the way in and out.
#include <gtest/gtest.h>

#include "runtime/core/nativecall_internal.h"
#include "vek.h"
#include "tests/support/atoms.h"

namespace {

// Calls the attribute's own "set" with a null object, so its filters can be tested without a class
// or an instance.
void set_one(t_object *attr, t_atom a) {
    object_method(attr, gensym("set"), nullptr, t_ptr_int{1}, &a);
}

// Passing a count of 1 and a pointer to out makes the getter fill this atom instead of allocating,
// so nothing has to be freed. Get filters still apply.
t_atom read_one(t_object *attr) {
    t_atom out;
    t_atom_long ac = 1;
    t_atom *av = &out;
    object_method(attr, gensym("get"), nullptr, &ac, &av);
    return out;
}

t_atom_long long_of(t_object *attr) {
    t_atom a = read_one(attr);
    return atom_getlong(&a);
}

double float_of(t_object *attr) {
    t_atom a = read_one(attr);
    return atom_getfloat(&a);
}

t_symbol *sym_of(t_object *attr) {
    t_atom a = read_one(attr);
    return atom_getsym(&a);
}

// The limits are 0 and 1, and the last two arguments switch both on: 5 becomes 1, -3 becomes 0,
// and 1 is left as it is.
TEST(AttrFilters, ClipOnALongAttribute) {
    t_object *attr = attribute_new("a", gensym("long"), 0, nullptr, nullptr);
    ASSERT_EQ(attr_addfilterset_clip(attr, 0, 1, 1, 1), 0);
    struct Case {
        t_atom_long in, out;
    };
    for (Case c : {Case{5, 1}, Case{-3, 0}, Case{1, 1}}) {
        set_one(attr, along(c.in));
        EXPECT_EQ(long_of(attr), c.out) << c.in;
    }
    object_free(attr);
}

// Both attributes receive 0.3 and scale it by 2 to 0.6. The float64 keeps that, while the long
// drops the fraction and holds 0.
TEST(AttrFilters, ScaleWithoutBoundsTruncatesOnLongsOnly) {
    t_object *l = attribute_new("l", gensym("long"), 0, nullptr, nullptr);
    t_object *d = attribute_new("d", gensym("float64"), 0, nullptr, nullptr);
    ASSERT_EQ(attr_addfilterset_clip_scale(l, 2, 0, 0, 0, 0), 0);
    ASSERT_EQ(attr_addfilterset_clip_scale(d, 2, 0, 0, 0, 0), 0);
    set_one(l, afloat(0.3));
    set_one(d, afloat(0.3));
    t_atom lv = read_one(l);
    // The type is checked too, because atom_getlong alone would also give 0 for a float atom of
    // 0.6.
    EXPECT_EQ(lv.a_type, ATOM_LONG);
    EXPECT_EQ(atom_getlong(&lv), 0);
    EXPECT_NEAR(float_of(d), 0.6, 1e-6);
    object_free(l);
    object_free(d);
}

// The pair of filters cancels out for callers: 1.5 is stored as 6.0 after scaling by 4, and
// reading turns it back into 1.5.
TEST(AttrFilters, ClipScaleStoresScaledAndReadsBackTheValue) {
    t_object *d = attribute_new("d", gensym("float64"), 0, nullptr, nullptr);
    ASSERT_EQ(attr_addfilter_clip_scale(d, 4, 0, 0, 0, 0), 0);
    set_one(d, afloat(1.5));
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // the raw value, read past the get filter
    method raw = reinterpret_cast<t_attribute *>(d)->a_get;
    // The null pointer and zero count make the getter allocate the atom, which is freed below.
    raw(nullptr, d, &ac, &av);
    EXPECT_NEAR(atom_getfloat(av), 6.0, 1e-6);
    sysmem_freeptr(av);
    EXPECT_NEAR(float_of(d), 1.5, 1e-6);
    object_free(d);
}

int g_procs = 0;

// A procedure filter changes the atoms in place; its return value carries nothing.
void *double_it(t_object *, t_object *, t_atom_long ac, t_atom *av) {
    g_procs++;
    for (t_atom_long i = 0; i < ac; ++i)
        atom_setlong(av + i, atom_getlong(av + i) * 2);
    return nullptr;
}

TEST(AttrFilters, ProcGetFilterLeavesSettingAlone) {
    t_object *attr = attribute_new("a", gensym("long"), 0, nullptr, nullptr);
    ASSERT_EQ(attr_addfilterget_proc(attr, as_method(double_it)), 0);
    g_procs = 0;
    set_one(attr, along(3));
    EXPECT_EQ(g_procs, 0);
    // the procedure filter needs an object: read through a real one
    t_object *anyobject = attribute_new("x", gensym("long"), 0, nullptr, nullptr);
    t_atom out;
    t_atom_long ac = 1;
    t_atom *av = &out;
    object_method(attr, gensym("get"), anyobject, &ac, &av);
    EXPECT_EQ(atom_getlong(&out), 6);
    EXPECT_EQ(g_procs, 1);
    object_free(anyobject);
    object_free(attr);
}

// A numeric clip must pass a symbol through and not turn it into a number.
TEST(AttrFilters, SymbolFilterLeavesSymbolsAlone) {
    t_object *attr = attribute_new("s", gensym("symbol"), 0, nullptr, nullptr);
    ASSERT_EQ(attr_addfilterset_clip(attr, 0, 1, 1, 1), 0);
    t_atom a;
    atom_setsym(&a, gensym("word"));
    set_one(attr, a);
    EXPECT_EQ(sym_of(attr), gensym("word"));
    object_free(attr);
}

TEST(AttrFilters, NullAttributeIsRefused) {
    EXPECT_EQ(attr_addfilterset_clip(nullptr, 0, 1, 1, 1), -1);
    EXPECT_EQ(attr_addfilterget_proc(nullptr, as_method(double_it)), -1);
}

// With a set filter in place, 300 atoms are cut to 256, and "getsize" reports what was kept.
TEST(AttrFilters, SetFilterCopyIsCutAt256Atoms) {
    t_object *attr = attribute_new("a", gensym("long"), 0, nullptr, nullptr);
    ASSERT_EQ(attr_addfilterset_clip(attr, 0, 1, 1, 1), 0);
    t_atom many[300];
    for (t_atom &a : many)
        atom_setlong(&a, 5);
    object_method(attr, gensym("set"), nullptr, t_ptr_int{300}, many);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(attr, gensym("getsize"))), 256);
    object_free(attr);
}

// The original is freed before the copy is used, so the copy works only if its filter is its own.
// Setting 9 still gives 1.
TEST(AttrFilters, CloneClonesTheFilters) {
    t_object *attr = attribute_new("a", gensym("long"), 0, nullptr, nullptr);
    ASSERT_EQ(attr_addfilterset_clip(attr, 0, 1, 1, 1), 0);
    auto *copy = static_cast<t_object *>(object_method(attr, gensym("object_clone")));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(reinterpret_cast<t_attribute *>(copy)->a_filterset,
              reinterpret_cast<t_attribute *>(attr)->a_filterset);
    object_free(attr);
    set_one(copy, along(9));
    EXPECT_EQ(long_of(copy), 1);
    object_free(copy);
}

} // namespace
