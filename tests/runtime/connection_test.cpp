// named connection and global symbol tests: server arrival and replacement, class checks,
// clients leaving the chain, bindings told to referring objects and the lifetime of a name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"
#include "vek_class.h"
#include "vek_connection.h"
#include "vek_obex.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

// A client or server: clients chain through next.
struct Peer {
    // Must stay the first member, because the code casts between Peer and t_object pointers.
    t_object ob;
    // Written by the connection code through the link that peer_next hands out, so a peer can be
    // in one client chain at a time.
    t_object *next;
};

struct Event {
    t_object *who;
    std::string what;
    void *arg; // the server for connection methods, the data for notifications
};

// Global because the peer methods have no other way back to the test. SetUp empties it, and tests
// clear it midway to look at later events alone.
std::vector<Event> g_events;

void *peer_newserver(Peer *x, t_object *server, void *) {
    g_events.push_back({&x->ob, "newserver", server});
    return nullptr;
}

void *peer_freeserver(Peer *x, t_object *server, void *) {
    g_events.push_back({&x->ob, "freeserver", server});
    return nullptr;
}

void *peer_hello(Peer *x, t_object *server, void *arg) {
    // Logs two events for one message, the server and then the argument, so event counts for hello
    // are twice the number of clients reached.
    g_events.push_back({&x->ob, "hello", server});
    g_events.push_back({&x->ob, "hello arg", arg});
    return nullptr;
}

void *peer_notify(Peer *x, t_symbol *, t_symbol *msg, void *, void *data) {
    // Messages about an object being freed are left out, so the counts cover just connection and
    // binding events.
    if (msg != gensym("willfree") && msg != gensym("free"))
        g_events.push_back({&x->ob, msg->s_name, data});
    return nullptr;
}

t_object *peer_next(t_object *client, t_object ***link) {
    // Returns the next client and also the address of the field holding it, which lets the chain
    // be relinked around a client without knowing the layout of Peer.
    auto *p = reinterpret_cast<Peer *>(client);
    *link = &p->next;
    return p->next;
}

// A peer class of the name, made once per process.
t_class *peer_class(const std::string &name) {
    t_class *k = class_new(name.c_str(), nullptr, nullptr, static_cast<t_atom_long>(sizeof(Peer)),
                           nullptr, 0);
    class_addmethod(k, as_method(peer_newserver), "newserver", ATOM_CCALL, 0);
    class_addmethod(k, as_method(peer_freeserver), "freeserver", ATOM_CCALL, 0);
    class_addmethod(k, as_method(peer_hello), "hello", ATOM_CCALL, 0);
    class_addmethod(k, as_method(peer_notify), "notify", ATOM_CCALL, 0);
    return k;
}

t_class *server_class() {
    // The static makes the class on the first call and reuses it for later tests in the process,
    // which all share the one unique name.
    static t_class *c = peer_class(unique_name("conntest_server"));
    return c;
}

t_class *other_class() {
    static t_class *c = peer_class(unique_name("conntest_other"));
    return c;
}

class ConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        globalsymbol_initclass();
        g_events.clear();
    }
    void TearDown() override {
        // Peers are owned by made_ and freed here in order of creation, so a test must not free
        // one itself.
        for (t_object *x : made_)
            object_free(x);
    }
    t_object *peer(t_class *c = server_class()) {
        auto *x = static_cast<t_object *>(object_alloc(c));
        made_.push_back(x);
        return x;
    }
    std::vector<t_object *> made_;
};

TEST_F(ConnectionTest, AClientBeforeAnyServerGetsNullThenNewserver) {
    t_symbol *name = gensym(unique_name("conn_early").c_str());
    t_object *a = peer(), *b = peer(), *server = peer();
    t_symbol *cls = object_classname(server);
    // Null means there is no server yet, but the client is chained all the same; that is why it
    // hears newserver later.
    EXPECT_EQ(connection_client(a, name, cls, peer_next), nullptr);
    EXPECT_EQ(connection_client(b, name, cls, peer_next), nullptr);
    connection_server(server, name);
    // One event for each waiting client, in the order they joined: a, then b.
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].who, a);
    EXPECT_EQ(g_events[0].what, "newserver");
    EXPECT_EQ(g_events[0].arg, server);
    EXPECT_EQ(g_events[1].who, b);
    // A client that comes after the server gets it straight from the call.
    EXPECT_EQ(connection_client(peer(), name, cls, peer_next), server);
    connection_delete(server, name);
}

TEST_F(ConnectionTest, AReplacedServerSendsFreeserverThenNewserver) {
    t_symbol *name = gensym(unique_name("conn_replace").c_str());
    t_object *first = peer(), *second = peer(), *client = peer();
    connection_server(first, name);
    EXPECT_EQ(connection_client(client, name, object_classname(first), peer_next), first);
    // Clients are told to let go of the first server before they hear of the second, so a client
    // never has to hold two.
    connection_server(second, name);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].what, "freeserver");
    EXPECT_EQ(g_events[0].arg, first);
    EXPECT_EQ(g_events[1].what, "newserver");
    EXPECT_EQ(g_events[1].arg, second);
    connection_delete(client, name);
    connection_delete(second, name);
    // With the client and the server both gone, the name's entry must be gone too; it hangs on the
    // symbol made of the name plus ".connect".
    EXPECT_EQ(gensym((std::string(name->s_name) + ".connect").c_str())->s_thing, nullptr);
}

TEST_F(ConnectionTest, AClassMismatchGivesMinusOneAndAddsNothing) {
    t_symbol *name = gensym(unique_name("conn_class").c_str());
    t_object *server = peer(), *client = peer();
    connection_server(server, name);
    // The client asks for a server of another class than the one there. The answer is -1 and not
    // null, since null already means that no server has come.
    EXPECT_EQ(connection_client(client, name, object_classname(peer(other_class())), peer_next),
              reinterpret_cast<t_object *>(-1));
    // Shows that the refused client was not chained: had it been, the message would have logged
    // hello events.
    connection_send(server, name, gensym("hello"), nullptr);
    EXPECT_TRUE(g_events.empty());
    connection_delete(server, name);
}

TEST_F(ConnectionTest, SendReachesEachClientAndALeavingClientIsUnlinked) {
    t_symbol *name = gensym(unique_name("conn_send").c_str());
    t_object *server = peer(), *a = peer(), *b = peer(), *c = peer();
    connection_server(server, name);
    for (t_object *x : {a, b, c})
        connection_client(x, name, object_classname(server), peer_next);
    // b is in the middle of the chain, so a has to be linked on to c.
    connection_delete(b, name);
    int arg = 0;
    connection_send(server, name, gensym("hello"), &arg);
    connection_send(peer(), name, gensym("hello"), &arg); // not the server: nothing
    // Two clients with two events each: 0 and 1 come from a, 2 and 3 from c.
    ASSERT_EQ(g_events.size(), 4u);
    EXPECT_EQ(g_events[0].who, a);
    EXPECT_EQ(g_events[1].arg, &arg);
    EXPECT_EQ(g_events[2].who, c);
    g_events.clear();
    // Now the first client of the chain leaves, so c alone is told when the server goes.
    connection_delete(a, name);
    connection_delete(server, name);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].who, c);
    EXPECT_EQ(g_events[0].what, "freeserver");
    // The entry outlives its server while a client remains, so c still has to leave by itself.
    connection_delete(c, name);
}

TEST_F(ConnectionTest, ConnectionNamesAreCutTo246Characters) {
    std::string longname = unique_name("conn_long") + std::string(300, 'x');
    t_object *server = peer();
    connection_server(server, gensym(longname.c_str()));
    // The 246 characters kept plus the 8 of ".connect" make a symbol name of 254 characters.
    t_symbol *cut = gensym((longname.substr(0, 246) + ".connect").c_str());
    ASSERT_NE(cut->s_thing, nullptr);
    EXPECT_EQ(reinterpret_cast<t_connection *>(cut->s_thing)->c_server, server);
    // Deleting with the full name must cut it in the same way, or the entry would not be found.
    connection_delete(server, gensym(longname.c_str()));
    EXPECT_EQ(cut->s_thing, nullptr);
}

TEST_F(ConnectionTest, BindingIsToldToAnObjectThatReferredFirst) {
    std::string name = unique_name("gs_bind");
    t_object *watcher = peer(), *bound = peer();
    const char *cls = object_classname(bound)->s_name;
    // Nothing is bound yet, so the answer is null, but the watcher is recorded and told at the
    // bind below.
    EXPECT_EQ(globalsymbol_reference(watcher, name.c_str(), cls), nullptr);
    EXPECT_EQ(globalsymbol_bind(bound, name.c_str()), 0);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].who, watcher);
    EXPECT_EQ(g_events[0].what, "globalsymbol_binding");
    EXPECT_EQ(g_events[0].arg, bound);
    // A reference made after the bind returns the bound object at once.
    EXPECT_EQ(globalsymbol_reference(peer(), name.c_str(), cls), bound);
    int data = 0;
    // Sends a message of the caller's choosing to the referring objects, with the data pointer
    // passed on unchanged.
    globalsymbol_notify(bound, name.c_str(), gensym("custom"), &data);
    EXPECT_EQ(g_events.back().what, "custom");
    EXPECT_EQ(g_events.back().arg, &data);
    globalsymbol_unbind(bound, name.c_str());
    EXPECT_EQ(g_events.back().what, "globalsymbol_unbinding");
    EXPECT_EQ(globalsymbol_reference(nullptr, "", cls), nullptr);
    EXPECT_EQ(globalsymbol_bind(bound, ""), -1);
}

TEST_F(ConnectionTest, AnUnboundSymbolStillReferencedStaysUntilTheLastDereference) {
    std::string name = unique_name("gs_life");
    t_object *a = peer(), *b = peer(), *bound = peer();
    const char *cls = object_classname(bound)->s_name;
    globalsymbol_reference(a, name.c_str(), cls);
    globalsymbol_reference(b, name.c_str(), cls);
    globalsymbol_bind(bound, name.c_str());
    globalsymbol_unbind(bound, name.c_str());
    EXPECT_EQ(globalsymbol_reference(nullptr, name.c_str(), cls), nullptr); // kept, unbound
    // Gives back the reference taken by the null-object lookup just above; together with a's
    // below, this leaves b as the last one.
    globalsymbol_dereference(nullptr, name.c_str(), cls);
    globalsymbol_dereference(a, name.c_str(), cls);
    globalsymbol_bind(bound, name.c_str()); // the still-referenced entry takes the binding
    g_events.clear();
    globalsymbol_unbind(bound, name.c_str());
    ASSERT_EQ(g_events.size(), 1u);
    // a has dereferenced, so b alone hears of the unbinding.
    EXPECT_EQ(g_events[0].who, b);
    globalsymbol_dereference(b, name.c_str(), cls); // the last one: freed
    g_events.clear();
    globalsymbol_reference(a, name.c_str(), cls); // a new, empty entry
    globalsymbol_bind(bound, name.c_str());
    ASSERT_EQ(g_events.size(), 1u);
    // b's old reference did not carry over into the new entry, so a is the one object told.
    EXPECT_EQ(g_events[0].who, a);
    globalsymbol_unbind(bound, name.c_str());
    globalsymbol_dereference(a, name.c_str(), cls);
}

TEST_F(ConnectionTest, ANameTakenUnderAnotherClassIsAClash) {
    // "n_x" for class C and "n" for class "x_C" share the table key "n_x_C".
    static t_class *plain = peer_class(unique_name("gsq"));
    // Built from the name of plain, so that class must be made first; the order of these two
    // statics matters.
    static t_class *prefixed = peer_class("x_" + std::string(class_nameget(plain)->s_name));
    std::string n = unique_name("gs_clash");
    t_object *first = peer(prefixed), *second = peer(plain);
    ASSERT_EQ(globalsymbol_bind(first, n.c_str()), 0);
    // Starts after the good bind, so it captures what the clashing one posts.
    ConsoleCapture capture;
    EXPECT_EQ(globalsymbol_bind(second, (n + "_x").c_str()), -1);
    // The message gives the name that was asked for but the class that already holds the key, here
    // prefixed.
    EXPECT_TRUE(capture.posted(n + "_x: already bound to a " + class_nameget(prefixed)->s_name));
    globalsymbol_unbind(second, (n + "_x").c_str()); // not its entry: nothing
    globalsymbol_unbind(first, n.c_str());
}

} // namespace
