// debug tracking and the debugger hooks: the switch that would keep named values on a "vekdebug"
// object is off and nothing turns it on, so the calls do nothing; a test may watch the formatted
// ones through a hook.
#include "runtime/core/vekdebug_internal.h"
#include "vek_application.h"

#include <atomic>
#include <cstdarg>

namespace {

std::atomic<t_vekdebug_hook> g_hook{nullptr};

} // namespace

t_errcode vekdebug_setformat(t_symbol *name, const char *format, ...) {
    t_vekdebug_hook hook = g_hook.load();
    if (!hook || !name || !format) return VEK_ERR_NONE;
    va_list ap;
    va_start(ap, format);
    hook(name, format, ap);
    va_end(ap);
    return VEK_ERR_NONE;
}

t_errcode vekdebug_set(t_symbol *, t_atom_long, t_atom *) {
    return VEK_ERR_GENERIC;
}

void debug_print(const char *) {}

void debug_printf(const char *, ...) {}

void debug_breakpoint() {}

void vekdebug_sethook(t_vekdebug_hook hook) {
    g_hook.store(hook);
}

bool vekdebug_hooked() {
    return g_hook.load(std::memory_order_relaxed) != nullptr;
}
