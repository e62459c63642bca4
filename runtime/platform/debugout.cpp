// debugout: the debugger output, with one optional listener. Like a debugger's output window it
// is silent unless someone watches: standard error receives it when VEK_DEBUG_OUTPUT is set.
#include "runtime/platform/debugout_internal.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex out_lock; // keeps each piece whole when several threads write
debugout_listener out_listener = nullptr;
void *out_listener_arg = nullptr;

bool debugout_tostderr() {
    static const bool on = std::getenv("VEK_DEBUG_OUTPUT") != nullptr;
    return on;
}

void debugout_emit(const char *text) {
    if (debugout_tostderr()) fputs(text, stderr);
    if (out_listener) out_listener(out_listener_arg, text);
}

} // namespace

void debugout_write(const char *text) {
    if (!text) return;
    std::lock_guard<std::mutex> guard(out_lock);
    debugout_emit(text);
}

void debugout_writeline(const char *text) {
    if (!text) return;
    std::lock_guard<std::mutex> guard(out_lock);
    debugout_emit(text);
    debugout_emit("\n");
}

void debugout_setlistener(debugout_listener fn, void *arg) {
    std::lock_guard<std::mutex> guard(out_lock);
    out_listener = fn;
    out_listener_arg = arg;
}
