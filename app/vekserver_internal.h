// vekserver_internal.h: the remote-object protocol inside the application core: connections,
// the wire format, the server and the client's calls, as the server, the client and their tests
// and benchmarks use them.
#pragma once

#include <cstddef>
#include <string>

#include "vek_types.h"

// A header line longer than this (its CR dropped) is refused, and so is a larger content block:
// a peer cannot make the program hold more than this for one connection.
constexpr size_t kRemoteMaxLine = 65536;
constexpr t_atom_long kRemoteMaxContent = 16 * 1024 * 1024;
// Connections served at once; one more is closed at once with a console error.
constexpr int kRemoteMaxClients = 1024;
// A selector is shorter than this, read or written.
constexpr size_t kRemoteHeaderRoom = 2048;
// Header flag: not to be executed while the main thread waits in a remote call of its own.
constexpr t_atom_long kRemoteFlagNotWhileBlocked = 1;

// One end of a stream connection (TCP on the loopback interface, or a local socket of the
// user: what the protocol calls a named pipe). Reads are buffered; closing is the destructor's.
class RemoteConnection {
  public:
    RemoteConnection(int socket, bool local);
    ~RemoteConnection();
    RemoteConnection(const RemoteConnection &) = delete;
    RemoteConnection &operator=(const RemoteConnection &) = delete;

    // A connection to the address ("vekremote://host:port", else a local socket name), or null.
    static RemoteConnection *connect(const char *address);
    // A connection to the local socket of that name, or over TCP to "[scheme://]host:port".
    static RemoteConnection *open(const char *address, bool local);

    bool isconnected() const { return socket_ >= 0; }
    bool local() const { return local_; }
    // The count written.
    long write(const void *bytes, size_t length);
    // Up to length bytes, waiting for one at least: the count, or -1 at the end or on failure.
    long read(void *buffer, size_t length);
    // Exactly length bytes: true, or false when the connection ends first.
    bool readall(void *buffer, size_t length);
    // One line without its CRs, up to an LF: 0; -1 when the connection ends first or the line
    // passes kRemoteMaxLine (*toolong is then set, when given).
    t_errcode readline(std::string &line, bool *toolong = nullptr);
    // Reads and drops bytes until the peer closes.
    void waitforclientdisconnect();
    // Ends both directions, so a thread blocked reading wakes; the socket stays open.
    void shutdown();
    void disconnect();
    int socket() const { return socket_; }
    // True when bytes read from the socket wait in the buffer.
    bool buffered() const { return start_ < end_; }

  private:
    bool fill();

    int socket_;
    bool local_;
    size_t start_ = 0;
    size_t end_ = 0;
    char buffer_[4096];
};

// One message as read: the caller owns argv and content (sysmem_freeptr).
struct RemoteMessage {
    t_symbol *selector = nullptr;
    t_atom_long argc = 0;
    t_atom *argv = nullptr;
    t_atom_long flags = 0;
    t_atom_long contentlength = 0;
    char *content = nullptr;
};
void remotemessage_clear(RemoteMessage *m);

// The bytes of one message: the header line, the atom text with its zero byte, CR LF, then the
// content and CR LF. The atoms are written so that they read back as the same atoms (floats
// exact). False when the selector is too long or the atom text holds a line end, which would
// cut the message.
bool vekremote_frame(t_atom_long flags, t_symbol *selector, t_atom_long argc, const t_atom *argv,
                     t_atom_long contentlength, const char *content, std::string *out);
// Writes one message: 0, or -1 when it cannot be framed or a write is short.
t_errcode vekremote_sendmessage(t_atom_long flags, RemoteConnection *c, t_symbol *selector,
                                t_atom_long argc, t_atom *argv, t_atom_long contentlength,
                                char *content);
// Why reading a message failed.
enum class RemoteFault { None, Ended, TooLong, Malformed };
// Reads one message from the connection, on this thread: 0, or -1 with *fault (when given) set.
t_errcode vekremote_parseheader(RemoteConnection *c, RemoteMessage *out,
                                RemoteFault *fault = nullptr);
// True when the bytes, the start of a connection's input, hold a whole header line (after any
// empty lines) that announces no content: reading the first message then needs no more bytes.
bool vekremote_wholeline(const char *bytes, size_t length);
// Reads one message; on the main thread it carries out the requests of the program's own server
// while it waits.
t_errcode vekremote_readmessage(RemoteConnection *c, RemoteMessage *out);
// Writes a trace line to the debugger output while the application's "debugipc" is on.
void vekremote_trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The protocol's symbols and classes, made once.
void vekremote_initsymbols();
void vekserver_initclasses();
// The client's classes: "remoteobject", "tcpconnection" and "namedpipeconnection".
void remoteclient_initclasses();

// The server (class "vekserver"), started with the selector and one atom (a port or a name); it
// listens once the low-priority queue runs. Null when the atom is neither.
t_object *vekserver_new(t_symbol *selector, const t_atom *first);
void vekserver_delete(t_object *server);
// The one server, or null.
t_object *vekserver_instance();
// The running server's peer address, or null without a server.
t_symbol *vekserver_remoteurl();
// The running server's TCP port, or 0; its local socket file, or "".
int vekserver_port();
std::string vekserver_socketpath();
// The atom after "/sms " in the command line: true with *out set, false without one.
bool vekserver_commandlineatom(const std::string &commandline, t_atom *out);
// The peer address, starting the server through the application object from the command line
// when none runs.
t_symbol *vekserver_remoteurlfor(const std::string &commandline);
// 1 while the request carried out came on the local socket (from the program's own user).
t_atom_long vekserver_islocalrequest();

// Carries out the waiting requests on the main thread; with fromread those flagged
// kRemoteFlagNotWhileBlocked stay waiting.
void vekserver_serviceconnections(t_atom_long fromread);
// While one lives, the main thread waits in a remote call of its own and carries out the requests
// queued meanwhile, which wake it through vekserver_wakefd() instead of the low-priority queue;
// requests still waiting when the last one ends go to that queue.
class RemoteMainWait {
  public:
    RemoteMainWait();
    ~RemoteMainWait();
    RemoteMainWait(const RemoteMainWait &) = delete;
    RemoteMainWait &operator=(const RemoteMainWait &) = delete;
};
// Waits (main thread) at most timeout_ms for a request to carry out: true when one waits.
bool vekserver_waitforrequest(int timeout_ms);
// The wake-up descriptor signalled when a request is queued while a RemoteMainWait lives (the
// main thread waits on it beside its connection while in a remote call).
int vekserver_wakefd();

// The client's calls behind the entry points that tests replace (app/vekserver_entry.cpp).
void *remoteclient_get(const char *address, t_symbol *name, t_atom_long flags,
                       t_atom_long contentlength, char *content);
t_errcode remoteclient_method_typed(void *remote, t_symbol *selector, t_atom_long argc,
                                    t_atom *argv, t_atom *rv, t_atom_long flags,
                                    t_atom_long contentlength, char *content);
// The peer's id of a remote object, 0 while it has none.
t_atom_long remoteobject_id(void *remote);
