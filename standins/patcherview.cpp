// patcherview stand-ins: a view's current drawing context is kept in a table by view.
#include "vek_patcherview.h"

#include <map>
#include <mutex>

namespace {

std::mutex g_contextlock;
std::map<t_object *, t_jgraphics *> g_contexts;

} // namespace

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
