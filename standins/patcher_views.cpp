// patcher view-list stand-in: a patcher's own list of views, or the list a test gives for an
// object of its own.
#include "standins/patcher_views.h"

#include <map>

#include "patcher/jpatcher_internal.h"

namespace {

std::map<t_object *, struct linklist *> &views_by_patcher() {
    static auto *views = new std::map<t_object *, struct linklist *>;
    return *views;
}

} // namespace

struct linklist *jpatcher_getviews(t_object *patcher) {
    auto found = views_by_patcher().find(patcher);
    if (found != views_by_patcher().end()) return found->second;
    return jpatcher_is(patcher) ? reinterpret_cast<t_jpatcher *>(patcher)->p_views : nullptr;
}

void patcher_setviews(t_object *patcher, struct linklist *views) {
    if (views)
        views_by_patcher()[patcher] = views;
    else
        views_by_patcher().erase(patcher);
}
