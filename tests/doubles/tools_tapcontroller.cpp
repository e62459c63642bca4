// watchpoint list double: the stand-ins of standins/tools_tapcontroller.cpp, counted for tests.
#include "tests/doubles/tools_tapcontroller.h"

#include <atomic>

#include "tools/tapcontroller.h"

namespace {

std::atomic<t_atom_long> g_updates{0};
std::atomic<t_atom_long> g_resets{0};
std::atomic<WiretapMaker> g_maker{nullptr};

} // namespace

void tapcontroller_scheduleupdate() {
    ++g_updates;
}

void wiretap_resetall() {
    ++g_resets;
}

// No watchpoint is made unless a test set a maker.
t_object *wiretap_new(t_outlet *, t_object *, t_object *, t_object *, t_jpatcher *, t_object *,
                      t_atom_long id, t_atom_long flags) {
    WiretapMaker maker = g_maker.load();
    return maker ? maker(id, flags) : nullptr;
}

void wiretap_setmaker(WiretapMaker maker) {
    g_maker.store(maker);
}

t_atom_long tapcontroller_updatecount() {
    return g_updates.load();
}

t_atom_long wiretap_resetcount() {
    return g_resets.load();
}
