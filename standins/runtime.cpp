// runtime stand-ins: the message-stack monitor, whose calls do nothing while no monitor is
// switched on, and the plug-in helpers' event counter.
#include "runtime/messaging/msgstack_internal.h"

#include <atomic>

#include "runtime/core/evnum_internal.h"
#include "runtime/messaging/inout_internal.h"
#include "vek_symbol.h"
#include "vek_systhread.h"

// Nothing switches the monitor's switches on yet but the tests.
namespace {

constexpr t_atom_long kEvnumOtherStart = 100000;

char g_abort = 0;
char g_inloop = 0;
std::atomic<t_atom_long> g_evnum_main{0};
std::atomic<t_atom_long> g_evnum_other{kEvnumOtherStart};

std::atomic<t_atom_long> &evnum_counter() {
    return systhread_ismainthread() ? g_evnum_main : g_evnum_other;
}

} // namespace

bool msg_stack_debugging() {
    return outlet_debugging();
}

void msg_stack_setdebugging(bool on) {
    outlet_setdebugging(on);
}

bool msg_stack_aborting() {
    return g_abort != 0;
}

bool msg_stack_inloop() {
    return g_inloop != 0;
}

void msg_stack_clearabort() {
    g_abort = 0;
}

t_msg_stack *msg_stack_getcurrent() {
    return nullptr;
}

void msg_stack_pushmessage(t_atom *, t_atom_long, t_msg_stack *, t_outlet *, t_symbol *) {}

void msg_stack_enterconnection(t_msg_stack *, t_dll *) {}

void msg_stack_popmessage(t_msg_stack *) {}

void msg_stack_clear(t_msg_stack *) {}

t_object *msg_stack_topsender(t_msg_stack *) {
    return nullptr;
}

void evnum_incr() {
    evnum_counter().fetch_add(1);
    gensym("")->s_thing = nullptr;
}

t_atom_long evnum_get() {
    return evnum_counter().load();
}
