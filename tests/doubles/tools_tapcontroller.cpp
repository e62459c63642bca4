// watchpoint list double: the stand-in of standins/tools_tapcontroller.cpp, counted for tests.
#include "tests/doubles/tools_tapcontroller.h"

#include <atomic>

#include "tools/tapcontroller.h"

namespace {

std::atomic<t_atom_long> g_updates{0};

} // namespace

void tapcontroller_scheduleupdate() {
    ++g_updates;
}

t_atom_long tapcontroller_updatecount() {
    return g_updates.load();
}
