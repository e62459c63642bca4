// oldclass: the built-in old-style classes, each set up once, when its first object is made.
#include "objects/oldclass.h"

#include "runtime/host/oldstyle.h"
#include "vek_symbol.h"

void *oldclass_newobject(t_oldclass *ident, const char *name, void (*define)(t_oldclass *ident)) {
    if (!*ident) {
        t_messlist entry{gensym(name), nullptr, {}};
        setup_begin(&entry, 0, nullptr, nullptr);
        define(ident);
        setup_end(ident, 0);
    }
    return *ident ? newobject(*ident) : nullptr;
}
