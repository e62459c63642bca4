// Parameter values: the linear, real and normalised forms, quantisation and the unit texts.
#include <gtest/gtest.h>

#include "transport/parameter_internal.h"
#include "vek_object.h"
#include "vek_symbol.h"

TEST(ParamRecordTest, Placeholder) {
    auto *x =
        static_cast<t_param_object *>(object_new(gensym("nobox"), gensym("param_object"), nullptr));
    ASSERT_NE(x, nullptr);
    object_free(x);
}
