// patcher view-list stand-in: the lists tests give for their patchers.
#include "standins/patcher_views.h"

#include <map>

namespace {

std::map<t_object *, struct linklist *> &views_by_patcher() {
    static auto *views = new std::map<t_object *, struct linklist *>;
    return *views;
}

} // namespace

struct linklist *jpatcher_getviews(t_object *patcher) {
    auto found = views_by_patcher().find(patcher);
    return found == views_by_patcher().end() ? nullptr : found->second;
}

void patcher_setviews(t_object *patcher, struct linklist *views) {
    if (views)
        views_by_patcher()[patcher] = views;
    else
        views_by_patcher().erase(patcher);
}
