// remote-object client: "remoteobject" handles on objects in a peer, each call one connection
// with one request and its answer, and the connection classes plug-ins may use directly.
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/host/atom.h"
#include "app/vekserver_internal.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "runtime/host/object.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_remote.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

// Handles and connection objects give callers in this process access to objects held by a peer. A
// call on a handle first goes through remote_of, which yields the stored address and id, then
// through exchange, which sends the id with the caller's atoms and accepts an answer with the
// expected selector. The first atom of that answer is the peer's result code, and what follows is
// an id, a value or a class name. Whoever gets a successful reply must clear it after copying out
// what it needs. The connection classes skip this message layer and expose a RemoteConnection's
// reads and writes directly.
struct t_remoteobject {
    t_object ob;
    // Kept as a symbol because every later call on the handle opens a new connection to this
    // address.
    t_symbol *address;
    // The id the peer put in its answer. Zero marks a handle that stands for nothing: remote_of
    // rejects it and freeing it sends no request.
    t_atom_long id;
};

struct t_remoteconnection {
    t_object ob;
    // Owned by this object and null while there is no connection, so the methods below test it
    // before use.
    RemoteConnection *connection;
};

// The class pointers stay null until remoteclient_initclasses has run, so it must come before any
// object_alloc on them.
t_class *g_remoteclass = nullptr;
t_class *g_tcpclass = nullptr;
t_class *g_pipeclass = nullptr;

// Class methods return a pointer-sized value, so an integer code travels inside the pointer. Going
// through t_ptr_int keeps the sign: -1 comes back as -1 when the caller casts the pointer to
// t_ptr_int again.
void *as_result(t_atom_long code) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(code));
}

t_symbol *sym(const char *name) {
    return gensym(name);
}

// One exchange on a new connection: the answer in *reply when it is the expected selector with
// at least minatoms atoms; else -1 and nothing in *reply.
t_errcode exchange(const char *address, t_symbol *selector, std::vector<t_atom> &atoms,
                   t_atom_long flags, t_atom_long contentlength, char *content, t_symbol *expected,
                   t_atom_long minatoms, RemoteMessage *reply) {
    // The unique_ptr closes the connection on every path out, including the early ones.
    std::unique_ptr<RemoteConnection> c(RemoteConnection::connect(address));
    if (!c) return VEK_ERR_GENERIC;
    t_errcode err =
        vekremote_sendmessage(flags, c.get(), selector, static_cast<t_atom_long>(atoms.size()),
                              atoms.data(), contentlength, content);
    if (err == VEK_ERR_NONE) err = vekremote_readmessage(c.get(), reply);
    c.reset(); // closing ends the peer's wait for the disconnect
    // The atom count is checked here so that callers may read reply->argv without testing argc
    // again, up to the minimum they asked for. With minatoms 2, an answer of one atom is turned
    // into an error.
    if (err == VEK_ERR_NONE && (reply->selector != expected || reply->argc < minatoms))
        err = VEK_ERR_GENERIC;
    // After a failure the reply is already cleared, so callers return at once; after success,
    // clearing it is their duty.
    if (err != VEK_ERR_NONE) remotemessage_clear(reply);
    return err;
}

// Puts the fixed atoms of a request ahead of the caller's arguments. An id and a selector followed
// by 3 arguments give 5 atoms; a null argv or an argc of zero or less gives just the leading ones.
std::vector<t_atom> request(std::initializer_list<t_atom> leading, t_atom_long argc,
                            const t_atom *argv) {
    std::vector<t_atom> atoms(leading);
    if (argv && argc > 0) atoms.insert(atoms.end(), argv, argv + argc);
    return atoms;
}

// Turns an untrusted pointer from a caller into a handle, or null. The tests run in this order
// because the class name may be read only once the object is known to be valid, and the id field
// only once the class is known. Symbols are unique per name, so comparing pointers is enough.
t_remoteobject *remote_of(void *remote) {
    auto *x = static_cast<t_remoteobject *>(remote);
    return x && object_valid(&x->ob) && object_classname(x) == sym("remoteobject") && x->id
               ? x
               : nullptr;
}

// A new remote object for the id the answer carries after a result of 0; null otherwise.
void *made_from(const char *address, RemoteMessage *reply) {
    void *made = nullptr;
    // Both callers asked exchange for at least two atoms, so the result and the id are present.
    // For an answer of 0 and 17 the new handle gets id 17; any other result than 0 gives null.
    if (atom_getlong(reply->argv) == 0) {
        // This may be the first use of the client, and g_remoteclass must exist before the
        // allocation below.
        remoteclient_initclasses();
        auto *x = static_cast<t_remoteobject *>(object_alloc(g_remoteclass));
        if (x) {
            x->address = sym(address);
            x->id = atom_getlong(reply->argv + 1);
        }
        made = x;
    }
    // The id has been copied by now, and the reply is released on the refusal path as well.
    remotemessage_clear(reply);
    return made;
}

// The object an answer names by class, filled from the answer's content.
t_atom_long deserialized(RemoteMessage *reply, t_atom *rv, t_atom_long result) {
    t_symbol *classname = atom_getsym(reply->argv + 1);
    // Without a class name there is nothing to build, so the peer's result is passed on and rv
    // keeps what the caller set.
    if (!classname || !classname->s_name[0]) return result;
    auto *o = static_cast<t_object *>(object_new_typed(sym("nobox"), classname, 0, nullptr));
    if (!o) return result;
    auto err = static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(object_method(
        o, sym("deserializeblob"), static_cast<t_ptr_int>(reply->contentlength), reply->content)));
    // The object is kept when it was filled without error and there is an rv to hold it; otherwise
    // it is freed here. A deserializing error replaces the peer's result, so the caller sees that
    // error instead.
    if (err != 0 || !rv) {
        object_free(o);
        return err != 0 ? err : result;
    }
    // From here on the object belongs to whoever receives rv.
    atom_setobj(rv, o);
    return result;
}

void *remoteobject_new(t_symbol *, t_atom_long, t_atom *) {
    return object_alloc(g_remoteclass);
}

// Freeing a handle also asks the peer to free its object, which means a full exchange that waits
// for the answer. A failed exchange is ignored, since a free method has no way to report it.
void remoteobject_free(t_remoteobject *x) {
    // A handle that was allocated but never filled by made_from has no peer object to release.
    if (!x->id || !x->address) return;
    std::vector<t_atom> atoms{atom_oflong(x->id)};
    RemoteMessage reply;
    if (exchange(x->address->s_name, sym("object_free"), atoms, 0, 0, nullptr,
                 sym("object_free_response"), 1, &reply) == VEK_ERR_NONE)
        remotemessage_clear(&reply);
}

// ---- the connection classes

t_remoteconnection *make_connection(t_class *c) {
    return static_cast<t_remoteconnection *>(object_alloc(c));
}

void *tcp_new(t_symbol *, t_atom_long, t_atom *) {
    return make_connection(g_tcpclass);
}

void *pipe_new(t_symbol *, t_atom_long, t_atom *) {
    return make_connection(g_pipeclass);
}

// Serves as the class's free method and as the way connect and disconnect drop a connection.
// Setting the pointer to null keeps a later call from deleting it twice, and deleting null does
// nothing.
void connection_free(t_remoteconnection *x) {
    delete x->connection;
    x->connection = nullptr;
}

void *connection_connect(t_remoteconnection *x, t_symbol *address) {
    // An existing connection is closed first, so connecting again replaces it, even when the new
    // attempt fails.
    connection_free(x);
    // Both classes share this method, so the object's class name decides whether the address is
    // opened as a local one.
    bool local = object_classname(x) == sym("namedpipeconnection");
    x->connection = address ? RemoteConnection::open(address->s_name, local) : nullptr;
    return as_result(x->connection ? 0 : -1);
}

void *connection_disconnect(t_remoteconnection *x) {
    connection_free(x);
    return nullptr;
}

void *connection_isconnected(t_remoteconnection *x) {
    return as_result(x->connection && x->connection->isconnected() ? 1 : 0);
}

void *connection_write(t_remoteconnection *x, const char *bytes, t_ptr_int length) {
    // With no connection or nothing to write the count is 0, whereas connection_read answers -1 in
    // the matching case. The length test also keeps a negative value from becoming a huge size_t.
    if (!x->connection || !bytes || length <= 0) return as_result(0);
    return as_result(
        narrow_clamped<t_atom_long>(x->connection->write(bytes, static_cast<size_t>(length))));
}

void *connection_read(t_remoteconnection *x, char *buffer, t_ptr_int length) {
    if (!x->connection || !buffer || length <= 0) return as_result(-1);
    return as_result(
        narrow_clamped<t_atom_long>(x->connection->read(buffer, static_cast<size_t>(length))));
}

// The line in a new block the caller frees (sysmem_freeptr), its length in *length.
void *connection_readline(t_remoteconnection *x, char **text, t_atom_long *length) {
    // Both outputs are reset before anything can fail, so a caller that gets -1 finds a null text
    // and a length of 0.
    if (!text || !length) return as_result(-1);
    *text = nullptr;
    *length = 0;
    std::string line;
    if (!x->connection || x->connection->readline(line) != VEK_ERR_NONE) return as_result(-1);
    *text = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_size>(line.size() + 1)));
    if (!*text) return as_result(-1);
    // The copy includes the terminating zero, which the reported length leaves out: a line "abc"
    // takes a block of 4 bytes and gives a length of 3.
    std::memcpy(*text, line.c_str(), line.size() + 1);
    *length = static_cast<t_atom_long>(line.size());
    return as_result(0);
}

void *connection_waitfordisconnect(t_remoteconnection *x) {
    if (x->connection) x->connection->waitforclientdisconnect();
    return nullptr;
}

// Builds either connection class from the same method table; the two differ in their name and in
// the constructor passed as mnew.
t_class *connection_class(const char *name, method mnew) {
    t_class *c =
        class_new(name, mnew, as_method(connection_free),
                  static_cast<t_atom_long>(sizeof(t_remoteconnection)), nullptr, ATOM_LISTARGS, 0);
    class_addmethod(c, as_method(connection_connect), "connect", ATOM_CCALL, 0);
    class_addmethod(c, as_method(connection_disconnect), "disconnect", ATOM_CCALL, 0);
    class_addmethod(c, as_method(connection_isconnected), "isconnected", ATOM_CCALL, 0);
    class_addmethod(c, as_method(connection_write), "write", ATOM_CCALL, 0);
    class_addmethod(c, as_method(connection_read), "read", ATOM_CCALL, 0);
    class_addmethod(c, as_method(connection_readline), "readline", ATOM_CCALL, 0);
    class_addmethod(c, as_method(connection_waitfordisconnect), "waitforclientdisconnect",
                    ATOM_CCALL, 0);
    class_register(sym("nobox"), c);
    return c;
}

} // namespace

// May be called from several threads and any number of times: call_once runs the body once and
// makes other callers wait until the classes are ready.
void remoteclient_initclasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        vekremote_initsymbols();
        g_remoteclass =
            class_new("remoteobject", as_method(remoteobject_new), as_method(remoteobject_free),
                      static_cast<t_atom_long>(sizeof(t_remoteobject)), nullptr, ATOM_LISTARGS, 0);
        class_register(sym("nobox"), g_remoteclass);
        g_tcpclass = connection_class("tcpconnection", as_method(tcp_new));
        g_pipeclass = connection_class("namedpipeconnection", as_method(pipe_new));
    });
}

// Gives 0 for anything that isn't a usable handle, which can't be mistaken for an id because
// remote_of rejects handles whose id is 0.
t_atom_long remoteobject_id(void *remote) {
    t_remoteobject *x = remote_of(remote);
    return x ? x->id : 0;
}

// Asks the peer to create an object and wraps the id it answers with. Null covers a missing name,
// a failed exchange and a refusal by the peer alike.
void *remote_object_new_typed_flags(const char *address, t_symbol *name_space, t_symbol *classname,
                                    t_atom_long argc, t_atom *argv, t_atom_long flags,
                                    t_atom_long contentlength, char *content) {
    if (!name_space || !classname) return nullptr;
    std::vector<t_atom> atoms =
        request({atom_ofsym(name_space), atom_ofsym(classname)}, argc, argv);
    RemoteMessage reply;
    if (exchange(address, sym("object_new_typed"), atoms, flags, contentlength, content,
                 sym("object_new_typed_response"), 2, &reply) != VEK_ERR_NONE)
        return nullptr;
    return made_from(address, &reply);
}

void *remote_object_new_typed(const char *address, t_symbol *name_space, t_symbol *classname,
                              t_atom_long argc, t_atom *argv, t_atom_long contentlength,
                              char *content) {
    return remote_object_new_typed_flags(address, name_space, classname, argc, argv, 0,
                                         contentlength, content);
}

// Same path as creating an object, but the request carries just a name and the peer answers with
// the id it has for it.
void *remoteclient_get(const char *address, t_symbol *name, t_atom_long flags,
                       t_atom_long contentlength, char *content) {
    if (!name) return nullptr;
    std::vector<t_atom> atoms{atom_ofsym(name)};
    RemoteMessage reply;
    if (exchange(address, sym("object_get"), atoms, flags, contentlength, content,
                 sym("object_get_response"), 2, &reply) != VEK_ERR_NONE)
        return nullptr;
    return made_from(address, &reply);
}

void *remote_object_get(const char *address, t_symbol *name, t_atom_long contentlength,
                        char *content) {
    return remoteclient_get(address, name, 0, contentlength, content);
}

t_errcode remoteclient_method_typed(void *remote, t_symbol *selector, t_atom_long argc,
                                    t_atom *argv, t_atom *rv, t_atom_long flags,
                                    t_atom_long contentlength, char *content) {
    // Cleared before the first possible return, so after a failure rv reads as empty instead of
    // holding an old value.
    if (rv) {
        rv->a_type = ATOM_NONE;
        rv->a_value.w_obj = nullptr;
    }
    t_remoteobject *x = remote_of(remote);
    if (!x || !selector) return VEK_ERR_GENERIC;
    std::vector<t_atom> atoms = request({atom_oflong(x->id), atom_ofsym(selector)}, argc, argv);
    RemoteMessage reply;
    if (exchange(x->address->s_name, sym("object_method_typed"), atoms, flags, contentlength,
                 content, sym("object_method_typed_response"), 1, &reply) != VEK_ERR_NONE)
        return VEK_ERR_GENERIC;
    t_atom_long result = atom_getlong(reply.argv);
    // An answer with content describes an object to rebuild from its bytes; one without content
    // carries a plain value in its second atom. With a single atom rv stays ATOM_NONE.
    if (reply.argc >= 2 && reply.contentlength > 0)
        result = deserialized(&reply, rv, result);
    else if (reply.argc >= 2 && rv)
        *rv = reply.argv[1];
    remotemessage_clear(&reply);
    return static_cast<t_errcode>(result);
}

t_errcode remote_object_method_typed(void *remote, t_symbol *selector, t_atom_long argc,
                                     t_atom *argv, t_atom *rv, t_atom_long contentlength,
                                     char *content) {
    return remoteclient_method_typed(remote, selector, argc, argv, rv, 0, contentlength, content);
}

// Sends the new values after the id and the attribute name, and returns the peer's result code, or
// VEK_ERR_GENERIC when no proper answer came.
t_errcode remote_object_attr_setvalueof_flags(void *remote, t_symbol *attrname, t_atom_long argc,
                                              t_atom *argv, t_atom_long flags,
                                              t_atom_long contentlength, char *content) {
    t_remoteobject *x = remote_of(remote);
    if (!x || !attrname) return VEK_ERR_GENERIC;
    std::vector<t_atom> atoms = request({atom_oflong(x->id), atom_ofsym(attrname)}, argc, argv);
    RemoteMessage reply;
    if (exchange(x->address->s_name, sym("object_attr_setvalueof"), atoms, flags, contentlength,
                 content, sym("object_attr_setvalueof_response"), 1, &reply) != VEK_ERR_NONE)
        return VEK_ERR_GENERIC;
    t_atom_long result = atom_getlong(reply.argv);
    remotemessage_clear(&reply);
    return static_cast<t_errcode>(result);
}

t_errcode remote_object_attr_setvalueof(void *remote, t_symbol *attrname, t_atom_long argc,
                                        t_atom *argv, t_atom_long contentlength, char *content) {
    return remote_object_attr_setvalueof_flags(remote, attrname, argc, argv, 0, contentlength,
                                               content);
}

t_errcode remote_object_attr_getvalueof_flags(void *remote, t_symbol *attrname, t_atom_long *argc,
                                              t_atom **argv, t_atom_long flags,
                                              t_atom_long contentlength, char *content) {
    // Both outputs are required, and they are emptied before the handle is checked so that a
    // failure leaves a count of 0 and a null array.
    if (!argc || !argv) return VEK_ERR_GENERIC;
    *argc = 0;
    *argv = nullptr;
    t_remoteobject *x = remote_of(remote);
    if (!x || !attrname) return VEK_ERR_GENERIC;
    std::vector<t_atom> atoms{atom_oflong(x->id), atom_ofsym(attrname)};
    RemoteMessage reply;
    if (exchange(x->address->s_name, sym("object_attr_getvalueof"), atoms, flags, contentlength,
                 content, sym("object_attr_getvalueof_response"), 1, &reply) != VEK_ERR_NONE)
        return VEK_ERR_GENERIC;
    t_atom_long result = atom_getlong(reply.argv);
    // The first atom is the result code, so an answer of 4 atoms holds 3 values.
    t_atom_long more = reply.argc - 1;
    if (more > 0) {
        auto bytes = static_cast<t_ptr_size>(more) * sizeof(t_atom);
        *argv = static_cast<t_atom *>(sysmem_newptr(bytes));
        if (*argv) {
            // The values are copied into a block of their own because the reply's atoms are
            // released below; the block is left to the caller. The count is set after the copy, so
            // it never promises values without an array.
            std::memcpy(*argv, reply.argv + 1, bytes);
            *argc = more;
        }
    }
    remotemessage_clear(&reply);
    return static_cast<t_errcode>(result);
}

t_errcode remote_object_attr_getvalueof(void *remote, t_symbol *attrname, t_atom_long *argc,
                                        t_atom **argv, t_atom_long contentlength, char *content) {
    return remote_object_attr_getvalueof_flags(remote, attrname, argc, argv, 0, contentlength,
                                               content);
}
