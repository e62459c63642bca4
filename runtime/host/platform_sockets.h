// platform_sockets.h: stream sockets for the remote-object server and client. A server listens
// only on the loopback interface (TCP) or on a UNIX socket in the user's private folder, and
// can check that a peer is local and runs as the program's own user.
#pragma once

#include <cstddef>
#include <string>

namespace platform_socket {

constexpr int kNoSocket = -1;

// A TCP socket listening on 127.0.0.1 at the port (0: a free one); *bound (when given) is the
// port it listens on. kNoSocket on failure.
int tcp_listen(int port, int *bound);
// A TCP connection to host:port (a name or a numeric address); kNoSocket on failure.
int tcp_connect(const char *host, int port);

// The name of the program's user ("$USER" when the user database has none; "user" at worst).
std::string user_name();
// The socket file for a local name: in the program's private folder ("vek" in the user's runtime
// folder, mode 0700, see platform_folders::private_folder), the user name followed by the name.
// Empty for names that could leave the folder ("/", a leading ".") or are too long.
std::string local_path(const char *name);
// A UNIX socket listening at the path, made with mode 0600; a stale socket file there is
// replaced, a live one (someone accepts on it) is not. kNoSocket on failure.
int local_listen(const std::string &path);
// A connection to the UNIX socket at the path; kNoSocket on failure.
int local_connect(const std::string &path);
// Removes the socket file of a listener that closed.
void local_unlink(const std::string &path);

// The next connection accepted within timeout_ms milliseconds; kNoSocket when none came.
int accept_within(int listener, int timeout_ms);
// True when the TCP peer's address is a loopback address.
bool peer_is_loopback(int fd);
// True when the peer runs as the program's own user: SO_PEERCRED for a local socket, the owner
// of the peer's socket in the kernel's TCP table for a loopback IPv4 connection.
bool peer_is_same_user(int fd);

// A wake-up descriptor another thread signals (an eventfd); kNoSocket on failure.
int wake_new();
void wake_signal(int wake);
// Clears the signals given so far.
void wake_drain(int wake);
// Waits until the socket is readable (1) or the wake-up is signalled (2); 0 on failure.
int wait_either(int socket, int wake);
// Waits at most timeout_ms (-1: for ever) until one of the count descriptors is readable or
// ended, and sets ready[i] for each that is: the count ready, 0 when the time passed, -1 on
// failure.
int wait_readable(const int *fds, bool *ready, size_t count, int timeout_ms);

// Two connected local stream sockets, in *a and *b; false when they cannot be had.
bool stream_pair(int *a, int *b);

// Writes all bytes unless the connection fails; the count written.
long send_all(int fd, const void *bytes, size_t length);
// Reads up to length bytes, waiting for at least one: the count, 0 at the end, -1 on failure.
long receive(int fd, void *buffer, size_t length);
// What peek_now gives when nothing waits on the socket yet.
constexpr long kNothingYet = -2;
// Copies up to length bytes waiting on the socket without taking them or waiting: the count, 0
// when the peer ended the connection with nothing waiting, kNothingYet, or -1 on failure.
long peek_now(int fd, void *buffer, size_t length);
// Takes and drops the bytes waiting on the socket without waiting: true while the connection
// stays open, false once the peer ended it or it failed.
bool drop_waiting(int fd);
// Ends both directions, waking a thread blocked reading the socket; the socket stays open.
void shutdown_both(int fd);
void close_socket(int fd);

} // namespace platform_socket
