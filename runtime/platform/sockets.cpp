// sockets: loopback TCP and private UNIX stream sockets with peer checks, for the remote-object
// server and client.
#include "runtime/platform/sockets_internal.h"

#include "runtime/platform/folders_internal.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform_socket {

namespace {

// Connecting to a UNIX socket on Linux needs write permission on its file, so this mode keeps
// other ordinary users from connecting.
constexpr mode_t kOwnerOnly = 0600;
constexpr int kBacklog = SOMAXCONN;

// Requests and answers are small writes that wait for an answer: no coalescing delay.
void set_nodelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int stream_socket(int family) {
    return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// Fills the address of a socket file. The path must fit with its ending null, hence >= in the size
// check: where sun_path holds 108 bytes, a path of 107 characters passes and one of 108 is refused
// rather than cut short.
bool fill_address(const std::string &path, sockaddr_un *addr) {
    if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// lstat does not follow a symbolic link, so a link that points to a socket does not count as one,
// and the functions that unlink after this check leave it alone.
bool is_socket_file(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace

int tcp_listen(int port, int *bound) {
    if (port < 0 || port > 65535) return kNoSocket;
    int fd = stream_socket(AF_INET);
    if (fd < 0) return kNoSocket;
    int on = 1;
    // Lets a restarted server bind its port again while connections of the earlier run are still
    // in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // getsockname overwrites addr with the address really bound, so the port read from it below is
    // right for port 0 too.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(fd, kBacklog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        return kNoSocket;
    }
    if (bound) *bound = ntohs(addr.sin_port);
    return fd;
}

int tcp_connect(const char *host, int port) {
    if (!host || !*host || port <= 0 || port > 65535) return kNoSocket;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    std::string service = std::to_string(port);
    if (::getaddrinfo(host, service.c_str(), &hints, &found) != 0) return kNoSocket;
    int fd = kNoSocket;
    for (addrinfo *a = found; a && fd == kNoSocket; a = a->ai_next) {
        fd = stream_socket(a->ai_family);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = kNoSocket;
        }
    }
    ::freeaddrinfo(found);
    if (fd >= 0) set_nodelay(fd);
    return fd;
}

std::string user_name() {
    passwd entry{};
    passwd *found = nullptr;
    char buffer[1024];
    // The call can succeed without an entry, which leaves found null. That case, and an entry too
    // long for the buffer, fall through to the environment.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    const char *user = std::getenv("USER");
    // A slash in USER would add a folder level to the path that local_path builds, so such a value
    // gives way to the fixed name.
    return user && *user && !std::strchr(user, '/') ? user : "user";
}

// The name is appended to the user name without a separator: user "ann" and name "-main" give
// "ann-main" in the private folder. Names with a slash are refused so that the result stays
// directly in that folder; an empty string means failure.
std::string local_path(const char *name) {
    if (!name || !*name || name[0] == '.' || std::strchr(name, '/')) return {};
    std::string folder = platform_folders::private_folder("vek");
    if (folder.empty()) return {};
    std::string path = folder + "/" + user_name() + name;
    sockaddr_un probe{};
    // The same limit as in fill_address, so a path returned here is not refused for its length by
    // local_listen or local_connect.
    return path.size() < sizeof probe.sun_path ? path : std::string();
}

int local_listen(const std::string &path) {
    sockaddr_un addr{};
    if (!fill_address(path, &addr)) return kNoSocket;
    // A socket file outlives the process that bound it, and bind fails on an existing file. A
    // trial connection tells the cases apart: if someone answers, the name is in use and stays
    // untouched; otherwise the file is removed. A file that is not a socket is kept, and bind then
    // fails on it.
    if (is_socket_file(path)) {
        int live = local_connect(path);
        if (live >= 0) {
            ::close(live);
            return kNoSocket;
        }
        ::unlink(path.c_str());
    }
    int fd = stream_socket(AF_UNIX);
    if (fd < 0) return kNoSocket;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return kNoSocket;
    }
    // The mode is set between bind, which creates the file, and listen: until listen runs,
    // connections are refused, so nobody gets in under the wider mode the file may have been
    // created with. From here on a failure must also remove the file, since this call made it.
    if (::chmod(path.c_str(), kOwnerOnly) != 0 || ::listen(fd, kBacklog) != 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return kNoSocket;
    }
    return fd;
}

int local_connect(const std::string &path) {
    sockaddr_un addr{};
    if (!fill_address(path, &addr)) return kNoSocket;
    int fd = stream_socket(AF_UNIX);
    if (fd < 0) return kNoSocket;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return kNoSocket;
    }
    return fd;
}

void local_unlink(const std::string &path) {
    if (is_socket_file(path)) ::unlink(path.c_str());
}

// Gives kNoSocket on a timeout, on a failure and also when a signal interrupts the wait, so that
// result does not mean the listener is broken. A negative timeout waits without limit.
int accept_within(int listener, int timeout_ms) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return kNoSocket;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int fd = ::accept4(listener, reinterpret_cast<sockaddr *>(&addr), &len, SOCK_CLOEXEC);
    if (fd < 0) return kNoSocket;
    // The TCP option has no meaning on a UNIX connection, so the family of the accepted address
    // decides.
    if (addr.ss_family != AF_UNIX) set_nodelay(fd);
    return fd;
}

// Tells by address alone whether the peer is on this machine; a UNIX socket gives false, as does a
// socket without a peer.
bool peer_is_loopback(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) return false;
    if (addr.ss_family == AF_INET) {
        uint32_t ip = ntohl(reinterpret_cast<sockaddr_in *>(&addr)->sin_addr.s_addr);
        return (ip >> 24) == 127;
    }
    if (addr.ss_family == AF_INET6) {
        const in6_addr &ip = reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&ip);
    }
    return false;
}

namespace {

std::string tcp_entry_address(const sockaddr_in &a) {
    char text[32];
    std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(a.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(a.sin_port)));
    return text;
}

// A socket-diagnostics socket kept by each thread that checks peers.
struct DiagSocket {
    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    uint32_t sequence = 0;
    ~DiagSocket() {
        if (fd >= 0) ::close(fd);
    }
};

// The owner of the socket with the peer's address and ours, asked of the kernel's socket
// diagnostics for exactly that socket; answers to earlier questions are passed over.
bool diag_uid(const sockaddr_in &peer, const sockaddr_in &self, unsigned long *uid) {
    // One per thread, so the socket and its sequence need no lock, and a thread cannot read the
    // answer to another's question.
    thread_local DiagSocket diag;
    if (diag.fd < 0) return false;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = ++diag.sequence;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    // The question is put from the peer's side: for a client on port 50000 connected to our 8080,
    // the source is 50000 and the destination 8080. Swapped, it would find our own socket and
    // report our own user. The ports and addresses are already in network order.
    message.request.id.idiag_sport = peer.sin_port;
    message.request.id.idiag_dport = self.sin_port;
    message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = self.sin_addr.s_addr;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.fd, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof message))
        return false;
    // An array of headers rather than of bytes gives the buffer the alignment that the netlink
    // macros rely on.
    nlmsghdr answer[256];
    for (;;) {
        ssize_t n = ::recv(diag.fd, answer, sizeof answer, 0);
        nlmsghdr *h = answer;
        if (n <= 0 || !NLMSG_OK(h, static_cast<unsigned>(n))) return false;
        if (h->nlmsg_seq != diag.sequence) continue;
        // An error answer, such as for a socket that was not found, has another type and ends
        // here; tcp_peer_uid then turns to the table.
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return false;
        const auto *m = static_cast<const inet_diag_msg *>(NLMSG_DATA(h));
        // A listening socket on the peer's port has remote port 0 and so does not pass for the
        // connection's other end.
        if (m->id.idiag_sport != peer.sin_port || m->id.idiag_dport != self.sin_port) return false;
        *uid = m->idiag_uid;
        return true;
    }
}

// The user owning the peer's end of a loopback IPv4 connection: the socket whose local address
// is the peer's and remote address ours (self, already read by the caller), from the socket
// diagnostics or else the kernel's table of TCP sockets.
bool tcp_peer_uid(int fd, const sockaddr_in &self, unsigned long *uid) {
    sockaddr_in peer{};
    socklen_t plen = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &plen) != 0 ||
        peer.sin_family != AF_INET)
        return false;
    if (diag_uid(peer, self, uid)) return true;
    // A connection within the machine has a row for each end. The peer's row has the peer as local
    // address; ours has the two the other way round.
    std::string local = tcp_entry_address(peer), remote = tcp_entry_address(self);
    FILE *table = std::fopen("/proc/net/tcp", "r");
    if (!table) return false;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, table)) {
        char l[64], r[64];
        unsigned long owner = 0;
        // Only the three stored fields count towards the result, the last being the owner's user
        // id. The heading line fails at the first number and is passed over.
        if (std::sscanf(line, " %*u: %63s %63s %*x %*s %*s %*s %lu", l, r, &owner) == 3 &&
            local == l && remote == r) {
            *uid = owner;
            found = true;
        }
    }
    std::fclose(table);
    return found;
}

} // namespace

// True only when the owner of the other end is known and is this process's user; a failed lookup
// or another family, IPv6 included, gives false. IPv4 needs the lookup by addresses, while for a
// UNIX socket the kernel itself holds the peer's credentials.
bool peer_is_same_user(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) return false;
    if (addr.ss_family == AF_INET) {
        sockaddr_in self{};
        std::memcpy(&self, &addr, sizeof self);
        unsigned long uid = 0;
        return tcp_peer_uid(fd, self, &uid) && uid == ::getuid();
    }
    if (addr.ss_family != AF_UNIX) return false;
    ucred cred{};
    socklen_t clen = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &clen) == 0 && clen == sizeof cred &&
           cred.uid == ::getuid();
}

int wake_new() {
    // Non-blocking, so wake_drain returns at once when nothing was signalled.
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd < 0 ? kNoSocket : fd;
}

// Signals add up in the eventfd's counter, and one wake_drain resets it: three signals before a
// drain make one wake-up.
void wake_signal(int wake) {
    uint64_t one = 1;
    if (::write(wake, &one, sizeof one) < 0) return; // already signalled past counting
}

void wake_drain(int wake) {
    uint64_t count = 0;
    if (::read(wake, &count, sizeof count) < 0) return; // nothing signalled
}

int wait_either(int socket, int wake) {
    pollfd p[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        int n = ::poll(p, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        // revents also reports a hang-up or an error, so a closed peer counts as readable and the
        // next receive tells which it is. The socket goes first when both are ready; the wake
        // stays signalled until it is drained.
        if (p[0].revents) return 1;
        if (p[1].revents) return 2;
    }
}

int wait_readable(const int *fds, bool *ready, size_t count, int timeout_ms) {
    std::vector<pollfd> polled(count);
    for (size_t i = 0; i < count; ++i)
        polled[i] = {fds[i], POLLIN, 0};
    int n = 0;
    do
        n = ::poll(polled.data(), static_cast<nfds_t>(count), timeout_ms);
    while (n < 0 && errno == EINTR);
    // After a timeout or a failure every entry is set to false, so the caller finds no stale
    // values in ready.
    for (size_t i = 0; i < count; ++i)
        ready[i] = n > 0 && polled[i].revents != 0;
    return n;
}

bool stream_pair(int *a, int *b) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    *a = fds[0];
    *b = fds[1];
    return true;
}

// Returns the number of bytes sent; less than length means that the connection failed on the way.
// MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which would end
// the process by default.
long send_all(int fd, const void *bytes, size_t length) {
    const char *p = static_cast<const char *>(bytes);
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::send(fd, p + done, length - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

// Returns what one read gives, which may be less than length; 0 means that the peer has closed its
// side, -1 a failure.
long receive(int fd, void *buffer, size_t length) {
    for (;;) {
        ssize_t n = ::recv(fd, buffer, length, 0);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : static_cast<long>(n);
    }
}

// Looks at the waiting bytes without taking them, so a later receive still gets them. kNothingYet
// keeps an open but quiet connection apart from a closed one (0) and a failed one (-1).
long peek_now(int fd, void *buffer, size_t length) {
    for (;;) {
        ssize_t n = ::recv(fd, buffer, length, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? kNothingYet : -1;
        return static_cast<long>(n);
    }
}

bool drop_waiting(int fd) {
    char buffer[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        // Running out of bytes on an open connection gives true; the peer's close (0) or an error
        // gives false.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Wakes a thread blocked in receive on this socket while the descriptor stays taken; close_socket
// must still follow to free it.
void shutdown_both(int fd) {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void close_socket(int fd) {
    if (fd >= 0) ::close(fd);
}

} // namespace platform_socket
