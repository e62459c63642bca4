// debugger double: the quitting switch tests set.
#include "tests/doubles/app_debugger.h"

#include "vek_attr.h"
#include "vek_symbol.h"

void app_setquitting(bool on) {
    object_attr_setlong(gensym("vek")->s_thing, gensym("quitting"), on ? 1 : 0);
}
