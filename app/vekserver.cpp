// remote-object server: the one "vekserver" listening on loopback TCP or on a local socket of the
// user, a serving thread that accepts connections and reads the requests that arrive whole,
// connection threads that read the others, and the requests carried out on the main thread by
// the "vekservercontext" methods, each answered on its own connection.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "app/vekapp_internal.h"
#include "app/vekserver_internal.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/platform_sockets.h"
#include "vek_atom.h"
#include "vek_atombuf.h"
#include "vek_atomtext.h"
#include "vek_attr.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_oldstyle.h"
#include "vek_post.h"
#include "vek_qelem.h"
#include "vek_remote.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace ps = platform_socket;

namespace {

// How long the serving thread leaves a connection whose request it queued before it first looks
// whether the peer closed it: a peer that has its answer by then costs no wake-up of its own.
constexpr int kFirstLookMs = 20;
// The bytes of a request the serving thread looks at: a header line longer than this, or one
// announcing content, goes to a connection thread, which may wait for the rest.
constexpr size_t kPeekRoom = 4096;
constexpr size_t kLongestUrl = 1023;
constexpr int kLongestPort = 65535;

struct Server;

// One request read on a connection thread, carried out on the main thread.
struct Request {
    Server *server = nullptr;
    RemoteConnection *connection = nullptr;
    RemoteMessage message;
    std::mutex lock;
    std::condition_variable condition;
    bool done = false;
    bool answered = false;
    bool orphaned = false; // its peer left before the answer: completing it wakes the server
};

// The requests waiting for the main thread, and the wake-up of a main thread in a remote call.
struct RequestQueue {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Request *> pending;
    int wakefd = ps::wake_new();
    int mainwaits = 0; // remote calls the main thread waits in (nested ones counted)
};

RequestQueue &queue() {
    static RequestQueue &q = *new RequestQueue;
    return q;
}

struct ServerObject {
    t_symbol *bound;
    bool owned;
};

struct Accepted {
    int socket;
    bool local;
};

struct Server {
    t_object *object = nullptr;
    std::map<t_atom_long, ServerObject> objects;
    t_atom_long nextid = 1;
    t_symbol *remoteurl = nullptr;
    t_qelem *service = nullptr;
    // listening
    int listener = ps::kNoSocket;
    bool local = false;
    int port = 0;
    std::string path;
    std::thread acceptor;      // the serving thread
    int wake = ps::wake_new(); // signalled to stop it, or when an orphaned request completes
    std::atomic<bool> stop{false};
    std::atomic<bool> accepting{true};
    // connection threads, guarded by poollock
    std::mutex poollock;
    std::condition_variable poolwake;
    std::condition_variable poolgone;
    std::deque<Accepted> accepted;
    std::set<RemoteConnection *> live;
    int workers = 0;
    int idle = 0;
    bool stopping = false;
};

struct t_vekserver {
    t_object ob;
    t_atom startparam;
    Server *impl;
};

struct Symbols {
    t_symbol *nobox, *instance, *dsp, *cycle, *box, *serializeblob;
    t_symbol *new_typed, *get, *free, *method_typed, *attr_set, *attr_get;
    t_symbol *new_typed_response, *get_response, *free_response, *method_typed_response,
        *attr_set_response, *attr_get_response;
};
Symbols g_syms{};

t_class *g_serverclass = nullptr;
t_class *g_contextclass = nullptr;
t_object *g_context = nullptr; // the receiver of every request
t_vekserver *g_server = nullptr;
Request *g_current = nullptr; // the request being carried out; main thread only

void *as_result(t_atom_long code) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(code));
}

// ---- connection threads

// The request's last use here: its owner may free it as soon as it is done.
void complete(Request *r) {
    int wake = ps::kNoSocket;
    {
        std::lock_guard guard(r->lock);
        r->done = true;
        r->condition.notify_one();
        if (r->orphaned) wake = r->server->wake;
    }
    if (wake != ps::kNoSocket) ps::wake_signal(wake);
}

// Queues the request for the main thread and wakes it: through the wake-up descriptor while it
// waits in a remote call of its own (which carries the request out), else through the
// low-priority queue.
bool enqueue(Request *r) {
    RequestQueue &q = queue();
    bool waiting = false;
    {
        std::lock_guard guard(q.lock);
        if (!r->server->accepting) return false;
        q.pending.push_back(r);
        q.wake.notify_all();
        waiting = q.mainwaits > 0 && !(r->message.flags & kRemoteFlagNotWhileBlocked);
    }
    if (waiting)
        ps::wake_signal(q.wakefd);
    else
        qelem_set(r->server->service);
    return true;
}

void refuse_fault(RemoteFault fault) {
    if (fault == RemoteFault::TooLong)
        error("vekserver: request line longer than %zu bytes: connection closed", kRemoteMaxLine);
    else if (fault == RemoteFault::Malformed)
        error("vekserver: malformed request: connection closed");
}

// Keeps the connections stopserver must wake; one that starts after the stop is woken at once.
void track(Server *s, RemoteConnection *c, bool add) {
    std::lock_guard guard(s->poollock);
    if (!add)
        s->live.erase(c);
    else if (s->stopping)
        c->shutdown();
    else
        s->live.insert(c);
}

// One connection: one request, its answer, then the peer's close.
void handleconnection(Server *s, Accepted a) {
    RemoteConnection connection(a.socket, a.local);
    track(s, &connection, true);
    vekremote_trace("vekserver_handleconnection in");
    Request r;
    r.server = s;
    r.connection = &connection;
    RemoteFault fault = RemoteFault::None;
    if (vekremote_parseheader(&connection, &r.message, &fault) != VEK_ERR_NONE) {
        refuse_fault(fault);
    } else if (enqueue(&r)) {
        // The peer closes once it has the answer; a request left unanswered closes the
        // connection from this side. Either way the main thread is done with it by then, or soon.
        vekremote_trace("vekserver_handleconnection: calling waitforclientdisconnect");
        connection.waitforclientdisconnect();
        vekremote_trace("vekserver_handleconnection: back from waitforclientdisconnect ");
        std::unique_lock wait(r.lock);
        r.condition.wait(wait, [&r] { return r.done; });
    }
    remotemessage_clear(&r.message);
    track(s, &connection, false);
}

void worker(Server *s) {
    std::unique_lock guard(s->poollock);
    for (;;) {
        ++s->idle;
        s->poolwake.wait(guard, [s] { return s->stopping || !s->accepted.empty(); });
        --s->idle;
        if (s->stopping) break;
        Accepted a = s->accepted.front();
        s->accepted.pop_front();
        guard.unlock();
        handleconnection(s, a);
        guard.lock();
    }
    --s->workers;
    s->poolgone.notify_all();
}

// Hands an accepted socket to an idle connection thread, or to a new one while fewer than
// kRemoteMaxClients run.
void hand(Server *s, Accepted a) {
    std::lock_guard guard(s->poollock);
    bool room = s->accepted.size() < static_cast<size_t>(s->idle);
    if (!s->stopping && !room && s->workers < kRemoteMaxClients) {
        ++s->workers;
        std::thread(worker, s).detach();
        room = true;
    }
    if (s->stopping || !room) {
        if (!s->stopping)
            error("vekserver: more than %d connections at once: connection refused",
                  kRemoteMaxClients);
        ps::close_socket(a.socket);
        return;
    }
    s->accepted.push_back(a);
    s->poolwake.notify_one();
}

// Only this machine, and only the program's own user: a peer drives the program as that user.
bool peer_allowed(int socket, bool local) {
    if (!local && !ps::peer_is_loopback(socket)) {
        error("vekserver: refused a connection from another host");
        return false;
    }
    if (ps::peer_is_same_user(socket)) return true;
    error("vekserver: refused a connection of another user");
    return false;
}

// ---- the serving thread

// A connection the serving thread holds: while its request is read, then, once the request is
// queued, until the request is done and the peer has closed.
struct Held {
    Held(int fd, unsigned taken) : socket(fd), pass(taken) {}
    ~Held() {
        if (request) remotemessage_clear(&request->message);
        if (!connection) ps::close_socket(socket);
    }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;

    int socket;
    std::unique_ptr<RemoteConnection> connection; // once the request is read: owns the socket
    std::unique_ptr<Request> request;
    unsigned pass;        // the serving thread's pass that took it or queued its request
    bool watched = false; // waited on for bytes or the peer's close
    bool orphaned = false;
};
using HeldList = std::vector<std::unique_ptr<Held>>;

// How the bytes on a new connection stand.
enum class Arrival { Nothing, Ended, Whole, Slow };

// A whole header line without content can be read here without waiting; anything else (part of
// a line, a longer line, content to come) is a connection thread's, which may wait.
Arrival arrival(int socket) {
    char bytes[kPeekRoom];
    long n = ps::peek_now(socket, bytes, sizeof bytes);
    if (n == ps::kNothingYet) return Arrival::Nothing;
    if (n <= 0) return Arrival::Ended;
    return vekremote_wholeline(bytes, static_cast<size_t>(n)) ? Arrival::Whole : Arrival::Slow;
}

// Connections served at once: those held here and those connection threads read or wait on.
bool at_capacity(Server *s, size_t held) {
    std::lock_guard guard(s->poollock);
    return held + static_cast<size_t>(s->workers - s->idle) + s->accepted.size() >=
           static_cast<size_t>(kRemoteMaxClients);
}

void accept_waiting(Server *s, HeldList &held, unsigned pass) {
    for (;;) {
        int socket = ps::accept_within(s->listener, 0);
        if (socket < 0) return;
        vekremote_trace("tcpconnection_listenthread: returned %d from waitForNextConnection",
                        socket);
        if (!peer_allowed(socket, s->local)) {
            ps::close_socket(socket);
        } else if (at_capacity(s, held.size())) {
            error("vekserver: more than %d connections at once: connection refused",
                  kRemoteMaxClients);
            ps::close_socket(socket);
        } else {
            held.push_back(std::make_unique<Held>(socket, pass));
        }
    }
}

// Reads the whole request that waits and queues it: false when the connection is to close.
bool read_request(Server *s, Held &h, unsigned pass) {
    h.connection = std::make_unique<RemoteConnection>(h.socket, s->local);
    h.request = std::make_unique<Request>();
    h.request->server = s;
    h.request->connection = h.connection.get();
    h.pass = pass;
    h.watched = false;
    RemoteFault fault = RemoteFault::None;
    if (vekremote_parseheader(h.connection.get(), &h.request->message, &fault) != VEK_ERR_NONE) {
        refuse_fault(fault);
        return false;
    }
    return enqueue(h.request.get());
}

// A connection whose request is still to come: false when it is done with here.
bool look_reading(Server *s, Held &h, unsigned pass) {
    switch (arrival(h.socket)) {
    case Arrival::Nothing: h.watched = true; return true;
    case Arrival::Whole: return read_request(s, h, pass);
    case Arrival::Slow:
        hand(s, {h.socket, s->local});
        h.socket = ps::kNoSocket;
        return false;
    case Arrival::Ended: break;
    }
    return false;
}

// A connection whose request is queued: false once the request is done and the peer closed. A
// peer that closes first leaves the request orphaned, and its completion wakes this thread.
bool look_queued(Held &h) {
    bool open = ps::drop_waiting(h.connection->socket());
    std::lock_guard guard(h.request->lock);
    if (!open && h.request->done) return false;
    h.watched = open;
    h.orphaned = !open;
    h.request->orphaned = !open;
    return true;
}

// Looks at the connections that may have changed: false for one done with.
bool look(Server *s, Held &h, bool ready, unsigned pass) {
    if (!h.request) return h.watched && !ready ? true : look_reading(s, h, pass);
    if (h.orphaned) {
        std::lock_guard guard(h.request->lock);
        return !h.request->done;
    }
    if (h.pass == pass || (h.watched && !ready)) return true;
    return look_queued(h);
}

// Waits for a connection, a wake-up, or a watched connection's bytes; ready[i] tells of held[i].
// True when a connection waits to be accepted.
bool wait_serving(Server *s, const HeldList &held, std::vector<bool> &ready) {
    std::vector<int> fds{s->listener, s->wake};
    std::vector<size_t> which;
    bool unlooked = false;
    for (size_t i = 0; i < held.size(); ++i) {
        const Held &h = *held[i];
        if (h.watched) {
            fds.push_back(h.connection ? h.connection->socket() : h.socket);
            which.push_back(i);
        } else if (!h.orphaned) {
            unlooked = true;
        }
    }
    std::unique_ptr<bool[]> got(new bool[fds.size()]);
    // Without a wake-up descriptor the stop is noticed by looking again now and then.
    bool look_soon = unlooked || s->wake == ps::kNoSocket;
    ps::wait_readable(fds.data(), got.get(), fds.size(), look_soon ? kFirstLookMs : -1);
    if (got[1]) ps::wake_drain(s->wake);
    ready.assign(held.size(), false);
    for (size_t k = 0; k < which.size(); ++k)
        ready[which[k]] = got[k + 2];
    return got[0];
}

// The serving thread: accepts connections, reads the requests that arrive whole and queues them,
// and closes each connection once its request is done and its peer closed. The requests it holds
// are all done when it stops (the stop drops those still queued first).
void serve(Server *s) {
    HeldList held;
    std::vector<bool> ready;
    for (unsigned pass = 1; !s->stop; ++pass) {
        bool incoming = wait_serving(s, held, ready);
        if (s->stop) break;
        if (incoming) accept_waiting(s, held, pass);
        ready.resize(held.size(), true); // the new ones are looked at now
        size_t kept = 0;
        for (size_t i = 0; i < held.size(); ++i)
            if (look(s, *held[i], ready[i], pass)) held[kept++] = std::move(held[i]);
        held.resize(kept);
    }
}

// ---- the server object

void *startlistening(t_vekserver *x, t_symbol *, short, t_atom *av) {
    Server *s = x->impl;
    if (s->listener >= 0 || s->stop) return nullptr;
    if (av->a_type == ATOM_LONG) {
        s->listener = ps::tcp_listen(static_cast<int>(av->a_value.w_long), &s->port);
        if (s->listener < 0) error("vekserver: cannot listen on port %d", int(av->a_value.w_long));
    } else {
        s->local = true;
        s->path = ps::local_path(av->a_value.w_sym->s_name);
        s->listener = s->path.empty() ? ps::kNoSocket : ps::local_listen(s->path);
        if (s->listener < 0)
            error("vekserver: cannot listen on the local socket %s", av->a_value.w_sym->s_name);
    }
    if (s->listener >= 0) s->acceptor = std::thread(serve, s);
    return nullptr;
}

void servicefn(t_vekserver *) {
    vekserver_serviceconnections(0);
}

// Drops this server's waiting requests unanswered.
void droppending(Server *s) {
    RequestQueue &q = queue();
    std::lock_guard guard(q.lock);
    for (auto it = q.pending.begin(); it != q.pending.end();) {
        if ((*it)->server != s) {
            ++it;
            continue;
        }
        complete(*it);
        it = q.pending.erase(it);
    }
}

void stopserver(Server *s) {
    s->accepting = false;
    droppending(s);
    {
        std::lock_guard guard(s->poollock);
        s->stopping = true;
        for (RemoteConnection *c : s->live)
            c->shutdown();
        s->poolwake.notify_all();
    }
    s->stop = true;
    ps::wake_signal(s->wake);
    if (s->acceptor.joinable()) s->acceptor.join();
    ps::close_socket(s->listener);
    s->listener = ps::kNoSocket;
    if (!s->path.empty()) ps::local_unlink(s->path);
    std::unique_lock guard(s->poollock);
    s->poolgone.wait(guard, [s] { return s->workers == 0; });
    for (const Accepted &a : s->accepted)
        ps::close_socket(a.socket);
    s->accepted.clear();
}

void *vekserver_newobject(t_symbol *, t_atom_long, t_atom *) {
    auto *x = static_cast<t_vekserver *>(object_alloc(g_serverclass));
    if (!x) return nullptr;
    x->impl = new Server;
    x->impl->object = &x->ob;
    x->impl->service = qelem_new(x, as_method(servicefn));
    return x;
}

void vekserver_freeobject(t_vekserver *x) {
    stopserver(x->impl);
    qelem_free(x->impl->service);
    ps::close_socket(x->impl->wake);
    delete x->impl;
    if (g_server == x) {
        g_server = nullptr;
        g_syms.instance->s_thing = nullptr;
    }
}

// "start": listens on the port (a long) or the local socket (a symbol) once the low-priority
// queue runs; the peer's address is the next port or the name followed by "_LS".
void *vekserver_start_method(t_vekserver *x, t_symbol *, t_atom_long argc, t_atom *argv) {
    if (argc < 1 || !argv) return nullptr;
    if (argv->a_type == ATOM_LONG) {
        t_atom_long port = argv->a_value.w_long;
        if (port < 0 || port >= kLongestPort) return as_result(-1);
        char url[64];
        std::snprintf(url, sizeof url, "vekremote://127.0.0.1:%d", int(port + 1));
        x->impl->remoteurl = gensym(url);
    } else if (argv->a_type == ATOM_SYM && argv->a_value.w_sym) {
        std::string url = std::string(argv->a_value.w_sym->s_name) + "_LS";
        x->impl->remoteurl = gensym(url.substr(0, kLongestUrl).c_str());
    } else {
        return as_result(-1);
    }
    x->startparam = *argv;
    defer_low(x, as_method(startlistening), nullptr, 1, argv);
    return nullptr;
}

void *deferred_free(t_vekserver *x, t_symbol *, short, t_atom *) {
    object_free(x);
    return nullptr;
}

void quittask(void *) {
    if (g_server) object_free(g_server);
}

// ---- requests

// The object stored under the id in the request's server, or null.
t_object *object_of(t_atom_long id) {
    Server *s = g_current->server;
    auto it = s->objects.find(id);
    if (it == s->objects.end()) return nullptr;
    t_object *o = it->second.bound->s_thing;
    if (!o)
        vekremote_trace("vekserver_getobjectfromid: NULL object: so=%p bound_symbol=%s",
                        static_cast<void *>(&it->second), it->second.bound->s_name);
    return o;
}

t_atom_long store(t_symbol *bound, bool owned) {
    Server *s = g_current->server;
    t_atom_long id = s->nextid++;
    s->objects[id] = {bound, owned};
    return id;
}

void answer(t_symbol *selector, t_atom_long argc, t_atom *argv, t_atom_long contentlength = 0,
            char *content = nullptr) {
    vekremote_sendmessage(0, g_current->connection, selector, argc, argv, contentlength, content);
    g_current->answered = true;
}

void answer_result(t_symbol *selector, t_atom_long result) {
    t_atom a;
    atom_setlong(&a, result);
    answer(selector, 1, &a);
}

void answer_id(t_symbol *selector, t_atom_long result, t_atom_long id) {
    t_atom a[2];
    atom_setlong(a, result);
    atom_setlong(a + 1, id);
    answer(selector, 2, a);
}

bool is_name(const t_atom *a) {
    return a->a_type == ATOM_SYM && a->a_value.w_sym && a->a_value.w_sym->s_name[0];
}

// The object of the request's first atom (an id) when there are at least two atoms, the second
// a symbol; else null.
t_object *target(t_atom_long ac, t_atom *av) {
    if (ac < 2 || av[0].a_type != ATOM_LONG || !is_name(av + 1)) return nullptr;
    return object_of(av[0].a_value.w_long);
}

t_object *new_object(t_symbol *ns, t_symbol *name, t_atom_long ac, t_atom *av) {
    auto *o = static_cast<t_object *>(object_new_typed(ns, name, ac, av));
    if (o) return o;
    cpost("loading audio lib!\n");
    if (!g_syms.dsp->s_thing)
        if (void *loader = object_new_typed(g_syms.box, g_syms.cycle, 0, nullptr))
            object_free(loader);
    return static_cast<t_object *>(object_new_typed(ns, name, ac, av));
}

void *context_new_typed(t_object *, t_symbol *, t_atom_long ac, t_atom *av, t_atom *) {
    if (!g_current) return as_result(-1);
    t_object *o = ac >= 2 && is_name(av) && is_name(av + 1)
                      ? new_object(av[0].a_value.w_sym, av[1].a_value.w_sym, ac - 2, av + 2)
                      : nullptr;
    if (!o) {
        answer_id(g_syms.new_typed_response, -1, 0);
        return as_result(-1);
    }
    t_symbol *bound = symbol_unique();
    bound->s_thing = o;
    answer_id(g_syms.new_typed_response, 0, store(bound, true));
    return nullptr;
}

void *context_get(t_object *, t_symbol *, t_atom_long ac, t_atom *av, t_atom *) {
    if (!g_current) return as_result(-1);
    if (ac < 1 || !is_name(av) || !av->a_value.w_sym->s_thing) {
        answer_id(g_syms.get_response, -1, 0);
        return as_result(-1);
    }
    answer_id(g_syms.get_response, 0, store(av->a_value.w_sym, false));
    return nullptr;
}

void *context_free(t_object *, t_symbol *, t_atom_long ac, t_atom *av, t_atom *) {
    if (!g_current) return as_result(-1);
    Server *s = g_current->server;
    auto it =
        ac >= 1 && av->a_type == ATOM_LONG ? s->objects.find(av->a_value.w_long) : s->objects.end();
    if (it == s->objects.end()) {
        answer_result(g_syms.free_response, -1);
        return as_result(-1);
    }
    ServerObject so = it->second;
    s->objects.erase(it);
    if (so.owned && so.bound->s_thing) {
        t_object *o = so.bound->s_thing;
        so.bound->s_thing = nullptr;
        object_free(o);
    }
    answer_result(g_syms.free_response, 0);
    return nullptr;
}

// An object answered by a method travels as its class name and its "serializeblob" bytes.
void answer_object(t_atom_long result, t_object *o) {
    t_atom a[2];
    atom_setlong(a, result);
    t_handle *blob = nullptr;
    if (object_getmethod(o, g_syms.serializeblob) != as_method(method_false)) {
        atom_setsym(a + 1, object_classname(o));
        object_method(o, g_syms.serializeblob, &blob);
    } else {
        vekremote_trace("vekservercontext_object_method_typed: object atom but no serializeblob");
        atom_setlong(a + 1, 0);
    }
    object_free(o);
    auto length = blob && blob->h_data ? static_cast<t_atom_long>(sysmem_handlesize(blob)) : 0;
    answer(g_syms.method_typed_response, 2, a, length, length ? blob->h_data : nullptr);
    if (blob) sysmem_freehandle(blob);
}

void *context_method_typed(t_object *, t_symbol *, t_atom_long ac, t_atom *av, t_atom *) {
    if (!g_current) return as_result(-1);
    t_object *o = target(ac, av);
    if (!o) {
        answer_result(g_syms.method_typed_response, -1);
        return as_result(-1);
    }
    vekremote_trace("vekservercontext_object_method_typed: calling %s method on %p",
                    av[1].a_value.w_sym->s_name, static_cast<void *>(o));
    t_atom rv{};
    t_atom_long result = object_method_typed(o, av[1].a_value.w_sym, ac - 2, av + 2, &rv);
    if (rv.a_type == ATOM_OBJ && rv.a_value.w_obj) {
        answer_object(result, rv.a_value.w_obj);
        return nullptr;
    }
    t_atom a[2];
    atom_setlong(a, result);
    a[1] = rv;
    answer(g_syms.method_typed_response, rv.a_type == ATOM_NONE ? 1 : 2, a);
    return nullptr;
}

void *context_attr_set(t_object *, t_symbol *, t_atom_long ac, t_atom *av, t_atom *) {
    if (!g_current) return as_result(-1);
    t_object *o = target(ac, av);
    if (o)
        vekremote_trace("vekservercontext_object_attr_setvalueof: attrname=%s and obj=%p",
                        av[1].a_value.w_sym->s_name, static_cast<void *>(o));
    t_atom_long result =
        o ? object_attr_setvalueof(o, av[1].a_value.w_sym, ac - 2, av + 2) : VEK_ERR_GENERIC;
    answer_result(g_syms.attr_set_response, result);
    return nullptr;
}

void *context_attr_get(t_object *, t_symbol *, t_atom_long ac, t_atom *av, t_atom *) {
    if (!g_current) return as_result(-1);
    t_object *o = target(ac, av);
    if (!o) {
        answer_result(g_syms.attr_get_response, -1);
        return as_result(-1);
    }
    vekremote_trace("vekservercontext_object_attr_getvalueof: attrname=%s obj=%p",
                    av[1].a_value.w_sym->s_name, static_cast<void *>(o));
    t_atom_long n = 0;
    t_atom *values = nullptr;
    t_atom_long result = object_attr_getvalueof(o, av[1].a_value.w_sym, &n, &values);
    std::vector<t_atom> out(static_cast<size_t>(1 + (values ? n : 0)));
    atom_setlong(out.data(), result);
    if (values) std::memcpy(out.data() + 1, values, static_cast<size_t>(n) * sizeof(t_atom));
    answer(g_syms.attr_get_response, static_cast<t_atom_long>(out.size()), out.data());
    if (values) sysmem_freeptr(values);
    return nullptr;
}

bool is_request(t_symbol *s) {
    for (t_symbol *known : {g_syms.new_typed, g_syms.get, g_syms.free, g_syms.method_typed,
                            g_syms.attr_set, g_syms.attr_get})
        if (s == known) return true;
    return false;
}

void execute(Request *r) {
    Request *previous = g_current;
    g_current = r;
    RemoteMessage &m = r->message;
    if (is_request(m.selector)) {
        t_atom rv{};
        object_method_typed(g_context, m.selector, m.argc, m.argv, &rv);
    } else {
        error("vekserver: %s: no such request: connection closed", m.selector->s_name);
    }
    g_current = previous;
    // Without an answer the peer would wait for one until it gave up: the connection ends.
    if (!r->answered) r->connection->shutdown();
    complete(r);
}

// The first waiting request that may run now, taken from the queue; null when none.
Request *take(t_atom_long fromread) {
    RequestQueue &q = queue();
    std::lock_guard guard(q.lock);
    for (auto it = q.pending.begin(); it != q.pending.end(); ++it) {
        if (fromread && ((*it)->message.flags & kRemoteFlagNotWhileBlocked)) continue;
        Request *r = *it;
        q.pending.erase(it);
        return r;
    }
    return nullptr;
}

void add_context_method(t_class *c,
                        void *(*fn)(t_object *, t_symbol *, t_atom_long, t_atom *, t_atom *),
                        t_symbol *name) {
    class_addmethod(c, as_method(fn), name->s_name, ATOM_LISTRESULT, 0);
}

} // namespace

// ---- interface

void vekremote_initsymbols() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_syms = {gensym("nobox"),
                  gensym("s_vekserver_instance"),
                  gensym("dsp"),
                  gensym("cycle~"),
                  gensym("box"),
                  gensym("serializeblob"),
                  gensym("object_new_typed"),
                  gensym("object_get"),
                  gensym("object_free"),
                  gensym("object_method_typed"),
                  gensym("object_attr_setvalueof"),
                  gensym("object_attr_getvalueof"),
                  gensym("object_new_typed_response"),
                  gensym("object_get_response"),
                  gensym("object_free_response"),
                  gensym("object_method_typed_response"),
                  gensym("object_attr_setvalueof_response"),
                  gensym("object_attr_getvalueof_response")};
    });
}

void vekserver_initclasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        vekremote_initsymbols();
        t_class *c =
            class_new("vekserver", as_method(vekserver_newobject), as_method(vekserver_freeobject),
                      static_cast<t_atom_long>(sizeof(t_vekserver)), nullptr, ATOM_LISTARGS, 0);
        class_addmethod(c, as_method(vekserver_start_method), "start", ATOM_CCALL, 0);
        class_addattr(c,
                      attr_offset_new("startparam", gensym("atom"), 0, nullptr, nullptr,
                                      static_cast<t_ptr_int>(offsetof(t_vekserver, startparam))));
        class_register(g_syms.nobox, c);
        g_serverclass = c;
        c = class_new("vekservercontext", nullptr, nullptr,
                      static_cast<t_atom_long>(sizeof(t_object)), nullptr, ATOM_LISTARGS, 0);
        add_context_method(c, context_new_typed, g_syms.new_typed);
        add_context_method(c, context_get, g_syms.get);
        add_context_method(c, context_free, g_syms.free);
        add_context_method(c, context_method_typed, g_syms.method_typed);
        add_context_method(c, context_attr_set, g_syms.attr_set);
        add_context_method(c, context_attr_get, g_syms.attr_get);
        class_register(g_syms.nobox, c);
        g_contextclass = c;
        g_context = static_cast<t_object *>(object_alloc(c));
        remoteclient_initclasses();
    });
}

t_object *vekserver_new(t_symbol *, const t_atom *first) {
    if (!first || g_server) return nullptr;
    vekserver_initclasses();
    auto *x =
        static_cast<t_vekserver *>(object_new_typed(g_syms.nobox, gensym("vekserver"), 0, nullptr));
    if (!x) return nullptr;
    t_atom a = *first;
    if (vekserver_start_method(x, nullptr, 1, &a)) {
        object_free(x);
        return nullptr;
    }
    static std::once_flag quit;
    std::call_once(quit, [] { quittask_install(as_method(quittask), nullptr); });
    g_server = x;
    g_syms.instance->s_thing = &x->ob;
    return &x->ob;
}

void vekserver_delete(t_object *server) {
    if (!server || !g_server || server != &g_server->ob) return;
    // A request being carried out (one that stops the server) is answered first.
    if (g_current)
        defer_low(server, as_method(deferred_free), nullptr, 0, nullptr);
    else
        object_free(server);
}

t_object *vekserver_instance() {
    return g_server ? &g_server->ob : nullptr;
}

t_symbol *vekserver_remoteurl() {
    return g_server ? g_server->impl->remoteurl : nullptr;
}

int vekserver_port() {
    return g_server ? g_server->impl->port : 0;
}

std::string vekserver_socketpath() {
    return g_server && g_server->impl->listener >= 0 ? g_server->impl->path : std::string();
}

bool vekserver_commandlineatom(const std::string &commandline, t_atom *out) {
    size_t at = commandline.find("/sms ");
    if (at == std::string::npos) return false;
    std::string rest = commandline.substr(at + 5);
    std::vector<char> token(READATOM_TOKEN_SIZE);
    char *text = rest.data();
    t_atom_long position = 0;
    if (!readatom(token.data(), &text, &position, static_cast<t_atom_long>(rest.size()), out))
        return false;
    return out->a_type == ATOM_LONG || (out->a_type == ATOM_SYM && is_name(out));
}

t_symbol *vekserver_remoteurlfor(const std::string &commandline) {
    if (g_server) return g_server->impl->remoteurl;
    t_atom a;
    if (!vekserver_commandlineatom(commandline, &a) || !vek_object()) return nullptr;
    object_method_typed(vek_object(), gensym("startvekserver"), 1, &a, nullptr);
    return vekserver_remoteurl();
}

t_atom_long vekserver_islocalrequest() {
    return g_current && g_current->connection->local() ? 1 : 0;
}

t_errcode vekserver_getcontent(t_atom_long *length, char **content) {
    if (length) *length = 0;
    if (content) *content = nullptr;
    if (!length || !content || !g_current) return VEK_ERR_GENERIC;
    *length = g_current->message.contentlength;
    *content = g_current->message.content;
    return VEK_ERR_NONE;
}

void vekserver_serviceconnections(t_atom_long fromread) {
    static int entercount = 0;
    ++entercount;
    vekremote_trace("vekserver_serviceconnections: fromread=%s entercount=%d",
                    fromread ? "true" : "false", entercount);
    while (Request *r = take(fromread))
        execute(r);
    --entercount;
}

RemoteMainWait::RemoteMainWait() {
    RequestQueue &q = queue();
    std::lock_guard guard(q.lock);
    ++q.mainwaits;
}

RemoteMainWait::~RemoteMainWait() {
    RequestQueue &q = queue();
    t_qelem *service = nullptr;
    {
        std::lock_guard guard(q.lock);
        if (--q.mainwaits == 0 && !q.pending.empty()) service = q.pending.front()->server->service;
    }
    qelem_set(service);
}

bool vekserver_waitforrequest(int timeout_ms) {
    RequestQueue &q = queue();
    std::unique_lock guard(q.lock);
    return q.wake.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                           [&q] { return !q.pending.empty(); });
}

int vekserver_wakefd() {
    return queue().wakefd;
}
