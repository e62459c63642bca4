// runtime stand-ins: the plug-in helpers' event counter.
#include <atomic>

#include "runtime/core/evnum_internal.h"
#include "vek_symbol.h"
#include "vek_systhread.h"

namespace {

// Counts events separately for the main thread and for all other threads together, picking the
// counter by the calling thread.
constexpr t_atom_long kEvnumOtherStart = 100000;

std::atomic<t_atom_long> g_evnum_main{0};
std::atomic<t_atom_long> g_evnum_other{kEvnumOtherStart};

std::atomic<t_atom_long> &evnum_counter() {
    return systhread_ismainthread() ? g_evnum_main : g_evnum_other;
}

} // namespace

void evnum_incr() {
    evnum_counter().fetch_add(1);
    gensym("")->s_thing = nullptr;
}

// Before any evnum_incr, the main thread reads 0 and other threads 100000.
t_atom_long evnum_get() {
    return evnum_counter().load();
}
