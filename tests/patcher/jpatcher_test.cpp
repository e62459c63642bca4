// patcher object tests: construction forms, reset values, the computed attributes and teardown.
#include <gtest/gtest.h>

#include "patcher/jpatcher_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "vek.h"

TEST(JpatcherNew, AnEmptyPatcherHasTheResetValues) {
    t_jpatcher *first = new_patcher();
    t_jpatcher *x = new_patcher();
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->p_defrect.x, 0);
    EXPECT_EQ(x->p_defrect.y, 0);
    EXPECT_EQ(x->p_defrect.width, 640);
    EXPECT_EQ(x->p_defrect.height, 480);
    EXPECT_EQ(x->p_classnamespace, gensym("box"));
    EXPECT_EQ(object_attr_getlong(&x->p_ob, gensym("fileversion")), 1);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, gensym("statusbarvisible")), 2);
    EXPECT_EQ(object_attr_getlong(&x->p_ob, gensym("toolbarvisible")), 1);
    EXPECT_EQ(object_attr_getsym(&x->p_ob, gensym("readonlytoolbarid")), gensym("readonlypatcher"));
    long a = 0, b = 0;
    ASSERT_EQ(sscanf(first->p_uniquekey->s_name, "pat-%ld", &a), 1);
    ASSERT_EQ(sscanf(x->p_uniquekey->s_name, "pat-%ld", &b), 1);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(x->p_bgcolor.red, 1.0);
    EXPECT_EQ(x->p_bgcolor.alpha, 1.0);
    object_free(x);
    object_free(first);
}
