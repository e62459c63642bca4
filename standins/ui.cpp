// ui stand-ins: "jwind" iterates over the patchers that tests opened as windows.
#include "standins/ui.h"

#include <mutex>
#include <vector>

#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_symbol.h"

namespace {

std::vector<t_object *> g_windows;

void *jwind_iterate(void *, void (*fn)(t_object *, void *), void *arg) {
    std::vector<t_object *> windows = g_windows;
    for (t_object *w : windows)
        fn(w, arg);
    return nullptr;
}

} // namespace

void jwind_initclass() {
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("jwind", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        if (!c) return;
        class_addmethod(c, as_method(jwind_iterate), "iterate", ATOM_CCALL, 0);
        class_register(gensym("nobox"), c);
    });
}

void ui_openpatcherwindow(t_object *patcher) {
    g_windows.push_back(patcher);
}

void ui_closepatcherwindows() {
    g_windows.clear();
}

bool colorpanel_swatcheschanged() {
    return false;
}

void colorpanel_saveswatches(const char *, short) {}

void fontpanel_savefontlists() {}
