// patcher stand-ins: obtrusive errors are recorded instead of shown.
#include "standins/patcher.h"

#include <map>
#include <mutex>

namespace {

std::mutex record_lock;
PatcherObtrusiveRecord record{0, nullptr, nullptr, {}};

} // namespace

void jpatcher_post_obtrusiveerror(t_object *patcher, t_object *x, const char *text, t_object *owner,
                                  void *parameter) {
    (void)owner;
    (void)parameter;
    std::lock_guard<std::mutex> guard(record_lock);
    record.count++;
    record.lastpatcher = patcher;
    record.lastobject = x;
    record.lasttext = text ? text : "";
}

PatcherObtrusiveRecord patcher_obtrusiverecord() {
    std::lock_guard<std::mutex> guard(record_lock);
    return record;
}

void patcher_obtrusivereset() {
    std::lock_guard<std::mutex> guard(record_lock);
    record = PatcherObtrusiveRecord{0, nullptr, nullptr, {}};
}

namespace {

std::mutex g_boxlock;
std::map<t_object *, t_object *> g_boxobjects;

} // namespace

t_object *jbox_get_object(t_object *box) {
    std::lock_guard<std::mutex> guard(g_boxlock);
    auto it = g_boxobjects.find(box);
    return it == g_boxobjects.end() ? nullptr : it->second;
}

void patcher_setboxobject(t_object *box, t_object *held) {
    std::lock_guard<std::mutex> guard(g_boxlock);
    if (held)
        g_boxobjects[box] = held;
    else
        g_boxobjects.erase(box);
}
