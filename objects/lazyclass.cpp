// lazyclass: the old-style built-in classes, each set up once on first use.
#include "objects/lazyclass.h"

#include <cstdint>

#include "runtime/host/oldstyle.h"
#include "vek_symbol.h"

t_oldclass lazyclass_setup(t_oldclass *ident, const char *name, void (*define)()) {
    if (*ident) return *ident;
    t_messlist record{};
    record.m_sym = gensym(name);
    setup_begin(&record, 0, nullptr, nullptr);
    define();
    setup_end(nullptr, 0);
    return *ident;
}

t_atom_long lazyclass_truncate(double f) {
    // The comparison is false for NaN too.
    if (!(f > -2147483649.0 && f < 2147483648.0)) return INT32_MIN;
    return static_cast<t_atom_long>(f);
}
