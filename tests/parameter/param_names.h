// param_names.h: the short symbol maker the parameter tests' fixtures share.
#pragma once

#include "vek_symbol.h"

namespace paramtest {

inline t_symbol *S(const char *s) {
    return gensym(s);
}

} // namespace paramtest
