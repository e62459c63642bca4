// file database stand-ins: type rows are never made; roles are remembered for tests.
#include "standins/storage_filedb.h"

#include <map>
#include <mutex>
#include <string>

#include "storage/storage_init.h"

namespace {

std::mutex g_lock;
std::map<std::string, char> g_roles;

} // namespace

t_atom_long db_typeid(const char *, const char *, const char *) {
    return 0;
}

void db_registerrole(const char *rolename, char show_suffix) {
    if (!rolename) return;
    std::lock_guard<std::mutex> guard(g_lock);
    g_roles[rolename] = show_suffix;
}

t_atom_long filedb_rolerecord(const char *rolename) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_roles.find(rolename ? rolename : "");
    return it == g_roles.end() ? -1 : it->second;
}

void pathcache_new() {}
