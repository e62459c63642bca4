// debugger double: the stand-in of standins/app_debugger.cpp, counted for tests, and the
// quitting switch.
#include "tests/doubles/app_debugger.h"

#include <atomic>

#include "app/vekapp.h"
#include "vek_attr.h"
#include "vek_symbol.h"

namespace {

std::atomic<t_atom_long> g_showdebugger{0};

} // namespace

void app_showdebugger(t_atom_long, t_atom_long) {
    ++g_showdebugger;
}

AppDebuggerRecord app_debugger_record() {
    return {g_showdebugger.load()};
}

void app_setquitting(bool on) {
    object_attr_setlong(gensym("vek")->s_thing, gensym("quitting"), on ? 1 : 0);
}
