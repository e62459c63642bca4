// window_list: the tests' stand-in for the open windows, swapped into the window class.
#include "tests/support/window_list.h"

#include <vector>

#include "runtime/host/class.h"
#include "runtime/host/nativecall.h"
#include "vek_symbol.h"

namespace {

using window_fn = t_atom_long (*)(t_object *, void *, t_object *);

// The patchers the replaced "iterate" visits, in the order they were opened.
std::vector<t_object *> g_windows;
// The window class's own function while the replacement is in place; null means nothing is
// swapped.
method g_realiterate = nullptr;

t_messlist *iterate_entry() {
    t_class *c = class_findregistered(gensym("nobox"), gensym("jwind"), false);
    return c ? class_lookup(c, gensym("iterate")) : nullptr;
}

void *opened_iterate(void *, window_fn fn, void *arg) {
    // Walks a copy, so a callback may open or close windows without upsetting the loop.
    const std::vector<t_object *> windows = g_windows;
    for (t_object *w : windows)
        if (t_atom_long answer = fn(w, arg, nullptr)) return reinterpret_cast<void *>(answer);
    return nullptr;
}

} // namespace

void ui_openpatcherwindow(t_object *patcher) {
    t_messlist *e = iterate_entry();
    if (!e) return;
    // Swaps only once; a second swap would save the replacement as the original, and closing could
    // not restore it.
    if (!g_realiterate) {
        g_realiterate = e->m_fun;
        e->m_fun = as_method(opened_iterate);
    }
    g_windows.push_back(patcher);
}

void ui_closepatcherwindows() {
    g_windows.clear();
    t_messlist *e = iterate_entry();
    if (e && g_realiterate) e->m_fun = g_realiterate;
    g_realiterate = nullptr;
}
