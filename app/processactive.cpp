// process activity: the owners of the program's windows hear "processactive" each time the
// process comes to the foreground or goes to the background.
#include "app/application_internal.h"
#include "ui/window/jwind.h"

namespace {

bool g_background = false; // as the focus listener last saw it

} // namespace

bool app_processactive(bool foreground) {
    if (g_background == !foreground) return false;
    g_background = !foreground;
    jwind_iterate(nullptr, jwind_sendprocessactive, nullptr);
    return true;
}

bool app_isbackground() {
    return g_background;
}
