// file watcher clients and managers: one system watcher per file, however many patchers use it,
// and a saving patcher that tells the others without hearing its own save.
#include "patcher/filewatcherclient.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// Shares one system watcher between the clients of a file through a manager found by path and file
// name. A change reaches the manager, which passes "filechanged" to its clients, and they pass it
// to their owners. The first client of a file creates the manager, and the manager is freed when
// its last client has gone, or at the end of a notifying round if that happens during one.
struct t_filewatcherclient;

// A non-null additions list also marks that a round is running; while it is set, the manager must
// not be freed by others.
struct t_filewatchermanager {
    t_object ob;
    t_filewatcher *watcher;
    t_atom_long started;
    std::vector<t_filewatcherclient *> *clients;
    std::vector<t_filewatcherclient *> *additions; // clients made while notifying, else null
    t_symbol *key;
};

struct t_filewatcherclient {
    t_object ob;
    t_filewatchermanager *manager;
    t_object *owner;
    t_atom_long busy;
};

t_class *g_managerclass = nullptr;
t_class *g_clientclass = nullptr;
std::map<t_symbol *, t_filewatchermanager *> g_managers;

// Path 3 and "a.txt" give the symbol "3-a.txt"; a null name counts as an empty one.
t_symbol *manager_key(t_pathid path, const char *filename) {
    char key[768];
    std::snprintf(key, sizeof key, "%ld-%s", static_cast<long>(narrow_clamped<short>(path)),
                  filename ? filename : "");
    return gensym(key);
}

void manager_free(t_filewatchermanager *x) {
    if (x->watcher) {
        if (x->started) filewatcher_stop(x->watcher);
        object_free(x->watcher);
    }
    delete x->clients;
    // Once the key is gone, the next client of this file gets a new manager instead of this freed
    // one.
    g_managers.erase(x->key);
}

bool manager_has(const std::vector<t_filewatcherclient *> *list, t_filewatcherclient *c) {
    return list && std::find(list->begin(), list->end(), c) != list->end();
}

// Every client in the list at the start is told in order, unless it went meanwhile; clients
// made during the round join afterwards; a manager left without clients goes.
void manager_filechanged(t_filewatchermanager *x) {
    auto *added = new std::vector<t_filewatcherclient *>;
    x->additions = added;
    // The round runs over a copy because a handler may free clients and so change the real list.
    // If the handler of A frees B and creates D, with A, B and C in the list, B is skipped, C is
    // told, and D joins afterwards.
    std::vector<t_filewatcherclient *> round = *x->clients;
    for (t_filewatcherclient *c : round)
        if (manager_has(x->clients, c)) object_method(c, gensym("filechanged"));
    x->clients->insert(x->clients->end(), added->begin(), added->end());
    delete added;
    x->additions = nullptr;
    if (x->clients->empty()) object_free(x);
}

t_filewatchermanager *manager_new(t_pathid path, const char *filename) {
    auto *x = static_cast<t_filewatchermanager *>(object_alloc(g_managerclass));
    if (!x) return nullptr;
    x->clients = new std::vector<t_filewatcherclient *>;
    x->additions = nullptr;
    x->started = 0;
    x->key = manager_key(path, filename);
    // The watcher is handed the manager, not a client, so it outlives the client that caused it to
    // be made.
    x->watcher = filewatcher_new(&x->ob, path, filename);
    g_managers[x->key] = x;
    return x;
}

void client_free(t_filewatcherclient *x) {
    t_filewatchermanager *m = x->manager;
    if (!m) return;
    // Both lists are searched, since a client can be made and freed within the same round.
    for (auto *list : {m->clients, m->additions})
        if (list) list->erase(std::remove(list->begin(), list->end(), x), list->end());
    // During a round the manager is still in use further up the call stack, so manager_filechanged
    // frees it at the end.
    if (!m->additions && m->clients->empty()) object_free(m);
}

void client_filechanged(t_filewatcherclient *x) {
    if (!x->busy && x->owner) object_method(x->owner, gensym("filechanged"));
}

void initclasses() {
    // The client class is created last, so testing it covers both.
    if (g_clientclass) return;
    g_managerclass = class_new("filewatchermanager", nullptr, as_method(manager_free),
                               sizeof(t_filewatchermanager), nullptr, 0);
    class_addmethod(g_managerclass, as_method(manager_filechanged), "filechanged", ATOM_CCALL, 0);
    g_clientclass = class_new("filewatcherclient", nullptr, as_method(client_free),
                              sizeof(t_filewatcherclient), nullptr, 0);
    class_addmethod(g_clientclass, as_method(client_filechanged), "filechanged", ATOM_CCALL, 0);
}

// Other objects and null give null, which lets the public functions ignore them. The cast relies
// on ob being the first field.
t_filewatcherclient *as_client(t_object *x) {
    return x && object_class(x) == g_clientclass ? reinterpret_cast<t_filewatcherclient *>(x)
                                                 : nullptr;
}

} // namespace

t_object *filewatcherclient_new(t_object *owner, t_pathid path, const char *filename) {
    initclasses();
    auto found = g_managers.find(manager_key(path, filename));
    t_filewatchermanager *m =
        found != g_managers.end() ? found->second : manager_new(path, filename);
    if (!m) return nullptr;
    auto *x = static_cast<t_filewatcherclient *>(object_alloc(g_clientclass));
    if (!x) {
        // Removes a manager made just above for this client, but spares one that has clients or is
        // in the middle of a round.
        if (m->clients->empty() && !m->additions) object_free(m);
        return nullptr;
    }
    x->manager = m;
    x->owner = owner;
    x->busy = 0;
    (m->additions ? m->additions : m->clients)->push_back(x);
    return &x->ob;
}

void filewatcherclient_start(t_object *client) {
    t_filewatcherclient *x = as_client(client);
    if (!x || !x->manager->watcher || x->manager->started) return;
    filewatcher_start(x->manager->watcher);
    // Takes over the watcher's own flag, so if the start did not take, a later call tries again.
    x->manager->started = x->manager->watcher->w_started;
}

t_filewatcher *filewatcherclient_watcher(t_object *client) {
    t_filewatcherclient *x = as_client(client);
    return x ? x->manager->watcher : nullptr;
}

void filewatcherclient_notifyothers(t_object *client) {
    t_filewatcherclient *x = as_client(client);
    if (!x) return;
    t_filewatchermanager *m = x->manager;
    // Keep the manager while it notifies: the client itself stays in its list.
    x->busy = 1;
    object_method(m, gensym("filechanged"));
    x->busy = 0;
}

t_object *filewatchermanager_find(t_pathid path, const char *filename) {
    auto found = g_managers.find(manager_key(path, filename));
    return found != g_managers.end() ? &found->second->ob : nullptr;
}

// The pointer must come from filewatchermanager_find, as its class is not checked. Clients created
// during a running round are counted after it ends.
t_atom_long filewatchermanager_clientcount(t_object *manager) {
    auto *x = reinterpret_cast<t_filewatchermanager *>(manager);
    return x ? static_cast<t_atom_long>(x->clients->size()) : 0;
}
