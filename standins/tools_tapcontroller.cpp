// tools_tapcontroller stand-ins: the watchpoint list's refresh and the watchpoint resets are
// counted; no watchpoint is made, so a cord never saves one.
#include "standins/tools_tapcontroller.h"

#include <atomic>

#include "tools/tapcontroller.h"

namespace {

std::atomic<t_atom_long> g_updates{0};
std::atomic<t_atom_long> g_resets{0};

} // namespace

void tapcontroller_scheduleupdate() {
    ++g_updates;
}

t_atom_long tapcontroller_updatecount() {
    return g_updates.load();
}

void wiretap_resetall() {
    ++g_resets;
}

t_atom_long wiretap_resetcount() {
    return g_resets.load();
}

t_object *wiretap_new(t_outlet *, t_object *, t_object *, t_object *, t_jpatcher *, t_object *,
                      t_atom_long, t_atom_long) {
    return nullptr;
}
