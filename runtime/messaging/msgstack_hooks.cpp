// message-stack hooks: the send functions' calls into the message-stack monitor, which do
// nothing while no monitor is switched on.
#include "runtime/messaging/msgstack_hooks.h"

#include "runtime/messaging/inout_internal.h"

// Nothing switches the monitor's switches on yet but the tests.
namespace {

char g_abort = 0;
char g_inloop = 0;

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
