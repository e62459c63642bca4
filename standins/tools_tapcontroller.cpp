// tools_tapcontroller stand-ins: the watchpoint list's refresh is counted.
#include "standins/tools_tapcontroller.h"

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
