// tests of the runtime's own attributes: the registration's hidden "refcount", the scheduler's
// "chaintoglobal" and the "patcher" attribute that obtrusive errors follow.
#include <gtest/gtest.h>

#include <string>

#include "tests/doubles/patcher_notices.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek.h"

namespace {

TEST(AttrUsers, RegistrationRefcountIsHiddenFromTheUser) {
    t_class *c = class_findbyname(gensym("nobox"), gensym("reg_object"));
    ASSERT_NE(c, nullptr);
    t_object *attr = class_attr_get(c, gensym("refcount"));
    ASSERT_NE(attr, nullptr);
    // object_method answers with a pointer, so numeric results are cast back to an integer, while
    // the type symbol further down can be compared as it is.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(attr, gensym("getflags"))), 0x300);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(attr, gensym("usercanget"))), 0);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(attr, gensym("usercanset"))), 0);
    EXPECT_EQ(object_method(attr, gensym("gettype")), gensym("long"));
}

TEST(AttrUsers, ChaintoglobalIsASchedulerAttribute) {
    t_scheduler *s = scheduler_new();
    ASSERT_NE(s, nullptr);
    auto *x = reinterpret_cast<t_object *>(s);
    EXPECT_EQ(object_attr_getlong(x, gensym("chaintoglobal")), 0);
    // Written through the attribute and read through the scheduler's own getter, which shows that
    // both reach the same value. Setting it back to 0 covers the other direction.
    EXPECT_EQ(object_attr_setlong(x, gensym("chaintoglobal"), 1), 0);
    EXPECT_EQ(scheduler_getchaintoglobal(s), 1);
    EXPECT_EQ(object_attr_getlong(x, gensym("chaintoglobal")), 1);
    EXPECT_EQ(object_attr_setlong(x, gensym("chaintoglobal"), 0), 0);
    EXPECT_EQ(scheduler_getchaintoglobal(s), 0);
    object_free(s);
}

TEST(AttrUsers, ObtrusiveErrorFindsThePatcherByItsAttribute) {
    // A unique name keeps the registration from meeting a class that another test has already
    // registered.
    const std::string name = unique_name("attrusers_thing");
    t_class *c = class_new(name.c_str(), nullptr, nullptr, sizeof(t_object), nullptr, 0);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    auto *x = static_cast<t_object *>(object_alloc(c));
    auto *patcher = static_cast<t_object *>(object_alloc(c));
    t_atom a;
    atom_setobj(&a, patcher);
    // The patcher is a plain object of the same class, so this attribute is the only thing that
    // links x to it.
    ASSERT_EQ(object_addattr_atoms(x, "patcher", gensym("object"), 0, 1, &a), 0);
    // Clearing first makes the count of 1 belong to this error alone. Clearing again at the end
    // drops the record before the objects it names are freed.
    patcher_obtrusivereset();
    object_error_obtrusive(x, "lost %d", 3);
    PatcherObtrusiveRecord record = patcher_obtrusiverecord();
    EXPECT_EQ(record.count, 1);
    EXPECT_EQ(record.lastpatcher, patcher);
    EXPECT_EQ(record.lastobject, x);
    EXPECT_EQ(record.lasttext, "lost 3");
    patcher_obtrusivereset();
    object_free(x);
    object_free(patcher);
}

} // namespace
