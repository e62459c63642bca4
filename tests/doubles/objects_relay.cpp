// objects double: takes the place of objects/opened_notify.cpp, recording the opened-file notices.
#include "tests/doubles/objects_relay.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::vector<std::string> g_notified;

} // namespace

void opened_notify(const char *name, short, t_atom_long) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_notified.push_back(name ? name : "");
}

std::vector<std::string> objects_openednotified() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_notified;
}
