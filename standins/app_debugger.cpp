// app_debugger stand-ins: the application object's debugger calls, its quitting flag and the
// nested event loop of "vekapplication", which serves the main queue one element at a time.
#include "standins/app_debugger.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "app/vekapp.h"
#include "runtime/time/qelem_internal.h"

namespace {

constexpr auto kIdle = std::chrono::microseconds(200);

std::atomic<t_atom_long> g_showdebugger{0};
std::atomic<t_atom_long> g_overdrivepops{0};
std::atomic<t_atom_long> g_loops{0};
std::atomic<bool> g_quitting{false};
// The depth of nested loops and the depth "quit" asked to end.
int g_depth = 0;
int g_enddepth = 0;

} // namespace

void app_showdebugger(t_atom_long, t_atom_long) {
    ++g_showdebugger;
}

bool app_quitting() {
    return g_quitting.load();
}

void overdrive_pop(t_atom_long, t_atom_long) {
    ++g_overdrivepops;
}

void vekapplication_run() {
    ++g_loops;
    int depth = ++g_depth;
    while (g_enddepth != depth) {
        if (qelem_countwaiting(1) > 0)
            qelem_service(1);
        else
            std::this_thread::sleep_for(kIdle);
    }
    g_enddepth = 0;
    --g_depth;
}

void vekapplication_quit() {
    if (g_depth > 0) g_enddepth = g_depth;
}

AppDebuggerRecord app_debugger_record() {
    return {g_showdebugger.load(), g_overdrivepops.load(), g_loops.load()};
}

void app_setquitting(bool on) {
    g_quitting = on;
}
