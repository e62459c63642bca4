// patcher messaging stand-ins: top-level patchers are found through the extras, and the
// outlets-disabled flags are kept in a set of patchers.
#include "patcher/jpatcher.h"

#include <mutex>
#include <unordered_set>

#include "vek_class.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

std::mutex g_lock;
std::unordered_set<t_object *> g_disabled;

} // namespace

t_object *object_gettoppatcher(t_object *x) {
    if (!x) return nullptr;
    t_object *patcher = nullptr;
    object_obex_lookup(x, gensym("#P"), &patcher);
    if (!patcher && object_classname_compare(x, gensym("jpatcher"))) patcher = x;
    if (!patcher) return nullptr;
    auto *top = static_cast<t_object *>(object_method(patcher, gensym("toppatcher")));
    return top ? top : patcher;
}

char jpatcher_getoutletsdisabled(t_object *patcher) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_disabled.count(patcher) ? 1 : 0;
}

void jpatcher_setoutletsdisabled(t_object *patcher, char disabled) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (disabled)
        g_disabled.insert(patcher);
    else
        g_disabled.erase(patcher);
}
