// tools stand-ins: the console window writes its lines to standard error and to a listener.
#include "standins/tools.h"

#include <cstdio>
#include <mutex>

#include "tools/tools_init.h"

namespace {

std::mutex console_lock;
tools_postlistener console_listener = nullptr;
void *console_listener_arg = nullptr;

const char *tools_kindlabel(t_atom_long kind) {
    switch (kind) {
    case 1: return "error: ";
    case 2: return "warning: ";
    case 3: return "bug: ";
    default: return "";
    }
}

} // namespace

void object_poststring(t_object *x, t_atom_long kind, t_atom_long flags, const char *text) {
    if (!text) return;
    std::lock_guard<std::mutex> guard(console_lock);
    fprintf(stderr, "%s%s\n", tools_kindlabel(kind), text);
    if (console_listener) console_listener(console_listener_arg, x, kind, flags, text);
}

t_object *jvekwindow_get() {
    return nullptr;
}

void tools_setpostlistener(tools_postlistener fn, void *arg) {
    std::lock_guard<std::mutex> guard(console_lock);
    console_listener = fn;
    console_listener_arg = arg;
}

bool jclue_startupvisible() {
    return false;
}
