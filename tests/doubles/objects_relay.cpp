// objects double: the stand-ins of standins/objects_relay.cpp, recording what error relaying would
// relay and counting the loadbang queue's calls and the opened-file notices.
#include "tests/doubles/objects_relay.h"

#include <mutex>

namespace {

std::mutex g_lock;
ObjectsBroadcastRecord g_broadcast{0, nullptr, {}};
LoadbangRecord g_loadbangs{0, 0};
std::vector<std::string> g_notified;

} // namespace

void error_broadcast(t_object *x, const char *text) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_broadcast.count++;
    g_broadcast.lastobject = x;
    g_broadcast.lasttext = text ? text : "";
}

void loadbang_dequeue() {
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_loadbangs.dequeues;
}

void loadbang_clearqueue() {
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_loadbangs.clears;
}

void opened_notify(const char *name, short, t_atom_long) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_notified.push_back(name ? name : "");
}

ObjectsBroadcastRecord objects_broadcastrecord() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_broadcast;
}

void objects_broadcastreset() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_broadcast = ObjectsBroadcastRecord{0, nullptr, {}};
}

LoadbangRecord objects_loadbangrecord() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_loadbangs;
}

std::vector<std::string> objects_openednotified() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_notified;
}
