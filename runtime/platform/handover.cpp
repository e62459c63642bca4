// single-instance hand-over over a UNIX domain socket: a second start connects, writes its words
// and waits for the running instance's answer; the running instance takes words only from its
// own user and only as much as the limit allows.
#include "runtime/platform/handover_internal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace platform_handover {

namespace {

// Limits each single wait, not the whole exchange: a peer that keeps sending in time may take
// longer.
constexpr int kAnswerTimeoutMs = 5000;
constexpr char kTaken = 'k';

bool address_of(const std::string &socket, sockaddr_un *out) {
    std::memset(out, 0, sizeof *out);
    out->sun_family = AF_UNIX;
    // The name must fit with its closing zero; a longer one is refused, since a cut name would
    // address another socket.
    if (socket.size() + 1 > sizeof out->sun_path) return false;
    std::memcpy(out->sun_path, socket.c_str(), socket.size() + 1);
    return true;
}

bool write_all(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // A signal before any byte went out is retried. MSG_NOSIGNAL above turns a closed peer
        // into an error, where the default SIGPIPE would end the process.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The kernel supplies these credentials and recorded them when the peer connected, so they don't
// depend on anything the peer writes.
bool same_user(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == getuid();
}

// Reads up to the limit until the peer shuts its side; false when it sends more.
bool read_message(int fd, std::string *out) {
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kAnswerTimeoutMs) <= 0) return false;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out->append(buffer, static_cast<size_t>(n));
        if (out->size() > kHandoverMax) return false;
    }
}

// Each word ends with a zero byte, so empty words survive: "open\0\0" gives "open" and "". Bytes
// after the last zero are dropped.
std::vector<std::string> words_of(const std::string &message) {
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t i = 0; i < message.size(); ++i)
        if (message[i] == '\0') {
            words.push_back(message.substr(start, i - start));
            start = i + 1;
        }
    return words;
}

} // namespace

// True only when the running instance confirmed the whole message. False covers no listener, a
// refused or oversized message and a timeout alike. The size limit counts one closing zero per
// word. A word with a zero byte inside would arrive as two.
bool send(const std::string &socket, const std::vector<std::string> &words) {
    sockaddr_un address;
    if (!address_of(socket, &address)) return false;
    std::string message;
    for (const std::string &w : words)
        message += w + '\0';
    if (message.size() > kHandoverMax) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool taken = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                 write_all(fd, message) && shutdown(fd, SHUT_WR) == 0;
    char answer = 0;
    pollfd p{fd, POLLIN, 0};
    taken = taken && poll(&p, 1, kAnswerTimeoutMs) > 0 && recv(fd, &answer, 1, 0) == 1 &&
            answer == kTaken;
    close(fd);
    return taken;
}

// Shared with the listening thread, which holds a bare pointer to it; stop therefore joins the
// thread before deleting it.
struct Listener::State {
    int server = -1;
    // An eventfd that stop writes to, so that the thread's endless poll wakes up.
    int stop = -1;
    std::string path;
    Receive receive;
    std::thread thread;
};

namespace {

// Handles one connection at a time on the listener's thread, so receive runs there and a slow one
// delays the next sender. A peer of another user is closed without an answer, which its send
// reports as false.
void serve_one(int server, const Listener::Receive &receive) {
    int fd = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::string message;
    if (same_user(fd) && read_message(fd, &message)) {
        // Answered before receive runs, so the sender does not wait for the work; the answer means
        // that the words arrived, not that they were acted on.
        write_all(fd, std::string(1, kTaken));
        receive(words_of(message));
    }
    close(fd);
}

} // namespace

// An earlier listener is stopped first, so after a false result nothing is listening.
bool Listener::start(const std::string &socket, Receive receive) {
    stop();
    sockaddr_un address;
    if (!address_of(socket, &address)) return false;
    int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) return false;
    unlink(socket.c_str()); // a socket left by an instance that ended
    if (bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(server, 8) != 0) {
        close(server);
        return false;
    }
    state_ = new State;
    state_->server = server;
    state_->stop = eventfd(0, EFD_CLOEXEC);
    state_->path = socket;
    state_->receive = std::move(receive);
    State *s = state_;
    state_->thread = std::thread([s] {
        for (;;) {
            pollfd p[2] = {{s->server, POLLIN, 0}, {s->stop, POLLIN, 0}};
            if (poll(p, 2, -1) < 0 && errno != EINTR) return;
            // Tested before the server socket, so a connection that arrives together with the stop
            // is no longer served.
            if (p[1].revents) return;
            if (p[0].revents & POLLIN) serve_one(s->server, s->receive);
        }
    });
    return true;
}

// Does nothing when not started, so it can be called repeatedly. It must not be called from
// receive: that runs on the thread joined here.
void Listener::stop() {
    if (!state_) return;
    uint64_t one = 1;
    if (write(state_->stop, &one, sizeof one) < 0) shutdown(state_->server, SHUT_RDWR);
    // The thread uses both descriptors and the state, so they are closed and deleted only after it
    // has ended.
    if (state_->thread.joinable()) state_->thread.join();
    close(state_->server);
    close(state_->stop);
    unlink(state_->path.c_str());
    delete state_;
    state_ = nullptr;
}

Listener::~Listener() {
    stop();
}

} // namespace platform_handover
