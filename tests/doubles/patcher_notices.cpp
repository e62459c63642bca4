// patcher notices double: recorders of the obtrusive errors the runtime posts and of the class
// updates storage asks for, each put in the hook's place by its reset.
#include "tests/doubles/patcher_notices.h"

#include <mutex>

#include "runtime/host/servicehooks.h"
#include "storage/servicehooks.h"

namespace {

std::mutex g_lock;
PatcherObtrusiveRecord g_obtrusive{0, nullptr, nullptr, {}};
std::vector<std::string> g_classupdates;

void record_obtrusive(t_object *patcher, t_object *x, const char *text, t_object *, void *) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_obtrusive.count++;
    g_obtrusive.lastpatcher = patcher;
    g_obtrusive.lastobject = x;
    g_obtrusive.lasttext = text ? text : "";
}

void record_classupdate(t_symbol *filename) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_classupdates.push_back(filename ? filename->s_name : "");
}

} // namespace

PatcherObtrusiveRecord patcher_obtrusiverecord() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_obtrusive;
}

void patcher_obtrusivereset() {
    patcherquery_hooks().jpatcher_post_obtrusiveerror = record_obtrusive;
    std::lock_guard<std::mutex> guard(g_lock);
    g_obtrusive = PatcherObtrusiveRecord{0, nullptr, nullptr, {}};
}

std::vector<std::string> patcher_classupdates() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_classupdates;
}

void patcher_classupdatesreset() {
    patcherfile_hooks().jpatcher_classupdate_all = record_classupdate;
    std::lock_guard<std::mutex> guard(g_lock);
    g_classupdates.clear();
}
