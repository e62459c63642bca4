// patcher notices double: the stand-ins of standins/patcher_notices.cpp, recording the obtrusive
// errors and class updates for tests.
#include "tests/doubles/patcher_notices.h"

#include <mutex>

namespace {

std::mutex g_lock;
PatcherObtrusiveRecord g_obtrusive{0, nullptr, nullptr, {}};
std::vector<std::string> g_classupdates;

} // namespace

void jpatcher_post_obtrusiveerror(t_object *patcher, t_object *x, const char *text, t_object *,
                                  void *) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_obtrusive.count++;
    g_obtrusive.lastpatcher = patcher;
    g_obtrusive.lastobject = x;
    g_obtrusive.lasttext = text ? text : "";
}

// The last error posted stands for the whole queue until it is dismissed.
t_errcode jpatcher_get_obtrusiveerror(t_object *, t_object **object, const char **message,
                                      t_object **owner, void **parameter) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_obtrusive.count == 0) return VEK_ERR_GENERIC;
    if (object) *object = g_obtrusive.lastobject;
    if (message) *message = g_obtrusive.lasttext.c_str();
    if (owner) *owner = nullptr;
    if (parameter) *parameter = nullptr;
    return VEK_ERR_NONE;
}

void jpatcher_dismiss_obtrusiveerror(t_object *) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_obtrusive = PatcherObtrusiveRecord{0, nullptr, nullptr, {}};
}

void jpatcher_classupdate_all(t_symbol *filename) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_classupdates.push_back(filename ? filename->s_name : "");
}

PatcherObtrusiveRecord patcher_obtrusiverecord() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_obtrusive;
}

void patcher_obtrusivereset() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_obtrusive = PatcherObtrusiveRecord{0, nullptr, nullptr, {}};
}

std::vector<std::string> patcher_classupdates() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_classupdates;
}

void patcher_classupdatesreset() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_classupdates.clear();
}
