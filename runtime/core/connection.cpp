// named connections: one server and a chain of clients under a name, the clients told when a
// server arrives or goes, and the server's messages to all its clients.
#include "runtime/core/class_internal.h"
#include "vek_connection.h"

#include <atomic>
#include <mutex>
#include <string>

#include "runtime/core/nativecall_internal.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// With the eight characters of ".connect" a symbol name stays within 254. Longer names that agree
// in their first 246 characters share one connection.
constexpr size_t kMaxNameChars = 246; // the name part of a connection symbol

// Freeing a connection lets its symbol go.
void connection_letgo(t_connection *x) {
    // The symbol may have been bound to something else since, so it is cleared only while it still
    // points at this connection.
    if (x->c_name && x->c_name->s_thing == reinterpret_cast<t_object *>(x))
        x->c_name->s_thing = nullptr;
}

t_class *connection_class() {
    static std::atomic<t_class *> c;
    return class_lazy(c, [] {
        t_class *k = class_new("connection", nullptr, as_method(connection_letgo),
                               static_cast<t_atom_long>(sizeof(t_connection)), nullptr, 0);
        if (k) k->c_tiny = 1;
        return k;
    });
}

t_symbol *connection_symbol(t_symbol *name) {
    std::string text(name ? name->s_name : "");
    if (text.size() > kMaxNameChars) text.resize(kMaxNameChars);
    return gensym((text + ".connect").c_str());
}

// A symbol's s_thing can hold an object of some other class, so the class is checked before the
// cast. Null means that there is no connection under the name yet.
t_connection *connection_find(t_symbol *name) {
    t_object *thing = connection_symbol(name)->s_thing;
    return thing && object_class(thing) == connection_class()
               ? reinterpret_cast<t_connection *>(thing)
               : nullptr;
}

t_connection *connection_make(t_symbol *name) {
    auto *x = static_cast<t_connection *>(object_alloc(connection_class()));
    if (!x) return nullptr;
    x->c_name = connection_symbol(name);
    x->c_name->s_thing = reinterpret_cast<t_object *>(x);
    return x;
}

// The client after c, reading it before c's method runs (which may unlink c).
t_object *next_client(t_connection *x, t_object *c) {
    t_object **link = nullptr;
    return x->c_next ? x->c_next(c, &link) : nullptr;
}

using client_fn = void *(*)(t_object *, t_object *, void *);

// A quiet send skips clients without the method, as zgetfn gives null. Otherwise getfn posts an
// error and gives method_false, which just returns null. Each client gets c_server as it stands at
// that moment, so callers choose when to change it around this call.
void tell_clients(t_connection *x, t_symbol *message, void *arg, bool quiet) {
    for (t_object *c = x->c_first, *next = nullptr; c; c = next) {
        next = next_client(x, c);
        method m = quiet ? zgetfn(c, message) : getfn(c, message);
        if (m) method_as<client_fn>(m)(c, x->c_server, arg);
    }
}

} // namespace

void connection_server(t_object *server, t_symbol *name) {
    t_connection *x = connection_find(name);
    if (!x) {
        x = connection_make(name);
        if (x) x->c_server = server;
        return;
    }
    // The old server's departure is told while c_server still names it, the new one's arrival only
    // after the switch.
    if (x->c_server) tell_clients(x, gensym("freeserver"), nullptr, false);
    x->c_server = server;
    tell_clients(x, gensym("newserver"), nullptr, false);
}

t_object *connection_client(t_object *client, t_symbol *name, t_symbol *classname,
                            t_connection_nextfn next) {
    t_connection *x = connection_find(name);
    // -1 marks a server of the wrong class and leaves the chain untouched. A null result at the
    // end means that no server is there yet, though the client is linked.
    if (x && x->c_server && object_classname(x->c_server) != classname)
        return reinterpret_cast<t_object *>(-1);
    if (!x) x = connection_make(name);
    if (!x || !client) return nullptr;
    // One next function serves the whole chain, so clients under one name must all work with the
    // latest one given.
    x->c_next = next;
    t_object **link = nullptr;
    if (next) next(client, &link);
    if (link) *link = nullptr; // the chain ends with the new client
    if (!x->c_first) {
        x->c_first = client;
    } else {
        t_object *last = x->c_first;
        while (t_object *after = next_client(x, last))
            last = after;
        link = nullptr;
        if (next) next(last, &link);
        if (link) *link = client;
    }
    return x->c_server;
}

void connection_delete(t_object *obj, t_symbol *name) {
    t_connection *x = connection_find(name);
    if (!x || !obj) return;
    if (obj == x->c_server) {
        // Told before c_server is cleared, so the clients still receive the leaving server as
        // their argument.
        if (x->c_first) tell_clients(x, gensym("freeserver"), nullptr, false);
        x->c_server = nullptr;
    } else if (obj == x->c_first) {
        x->c_first = next_client(x, obj);
    } else {
        for (t_object *c = x->c_first; c;) {
            t_object **link = nullptr;
            t_object *after = x->c_next ? x->c_next(c, &link) : nullptr;
            if (after == obj) {
                // In a chain A, B, C, deleting B finds it while c is A; link is then A's own next
                // field, and it receives C.
                if (link) *link = next_client(x, obj);
                break;
            }
            c = after;
        }
    }
    // The connection lives as long as it has a server or a client.
    if (!x->c_server && !x->c_first) object_free(x);
}

void connection_send(t_object *server, t_symbol *name, t_symbol *message, void *arg) {
    t_connection *x = connection_find(name);
    if (x && server && x->c_server == server && message) tell_clients(x, message, arg, true);
}
