// patcher view accessors: the exported getters and setters of a view's attributes, each a call
// of the attribute interface so that setters and notifications always run, and the view's
// current drawing context, kept in a table by view.
#include <map>
#include <mutex>

#include "patcher/jaccessors_internal.h"
#include "vek_patcherview.h"

namespace {

// Read and written under its lock: a paint may run on any thread.
std::mutex g_contextlock;
std::map<t_object *, t_jgraphics *> g_contexts;

} // namespace

JACCESS_GETCHAR(patcherview_get_visible, "visible")
JACCESS_SETCHAR(patcherview_set_visible, "visible")
JACCESS_GETCHAR(patcherview_get_locked, "locked")
JACCESS_GETCHAR(patcherview_get_presentation, "presentation")
JACCESS_GETDOUBLE(patcherview_get_zoomfactor, "zoomfactor")
JACCESS_SETDOUBLE(patcherview_set_zoomfactor, "zoomfactor")
JACCESS_GETOBJ(patcherview_get_nextview, "nextview")
JACCESS_GETOBJ(patcherview_get_topview, "topview")

t_jgraphics *patcherview_get_jgraphics(t_object *view) {
    std::lock_guard guard(g_contextlock);
    auto it = view ? g_contexts.find(view) : g_contexts.end();
    return it == g_contexts.end() ? nullptr : it->second;
}

t_errcode patcherview_set_jgraphics(t_object *view, t_jgraphics *g) {
    if (!view) return VEK_ERR_GENERIC;
    std::lock_guard guard(g_contextlock);
    if (g)
        g_contexts[view] = g;
    else
        g_contexts.erase(view);
    return VEK_ERR_NONE;
}
