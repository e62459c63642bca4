// JACK test server: jackd started with an argument vector, waited for by polling, stopped with
// SIGTERM (and SIGKILL when it does not go).
#include "tests/objects/jack_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <thread>

namespace {

constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(10);

// Runs jackd in the child: its output to the log, killed with the test process.
[[noreturn]] void exec_jackd(const std::string &name, const std::string &log) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
    }
    if (in >= 0) dup2(in, STDIN_FILENO);
    const std::string rate = std::to_string(JackServer::kSampleRate);
    const std::string frames = std::to_string(JackServer::kBlockFrames);
    // A long client timeout (ms): on a loaded machine a sanitized client's handshake can take far
    // longer than the server's default allows, and the server then refuses it.
    const char *argv[] = {"jackd", "-n", name.c_str(), "-t", "20000",        "--no-realtime", "-d",
                          "dummy", "-r", rate.c_str(), "-p", frames.c_str(), nullptr};
    execvp("jackd", const_cast<char *const *>(argv));
    dprintf(STDERR_FILENO, "cannot run jackd\n");
    _exit(127);
}

// Closes the client once its notice thread is idle: the library cancels that thread at whatever
// instruction it is on, and one cancelled while it handles another client's coming or going keeps a
// lock of the library's for good. Activation is answered only after the thread has read every
// notice queued ahead of it (the audio device wrapper closes its devices the same way).
void close_settled(jack_client_t *c) {
    jack_deactivate(c);
    jack_activate(c);
    jack_client_close(c);
}

// The names of servers of earlier test processes, now gone, that the library's registry still
// holds. The registry keeps at most eight servers for the machine's life; one killed before it
// could leave (its test process killed or hung) stays in it, and a full registry refuses every new
// server. A server started under such a name takes over its entry and frees it when it stops.
std::vector<std::string> stale_names() {
    std::ifstream in("/dev/shm/jack-shm-registry", std::ios::binary);
    const std::string registry{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> names;
    std::set<std::string> seen;
    const std::regex entry("jack-[0-9]+:(vektest([0-9]+)):");
    for (std::sregex_iterator i(registry.begin(), registry.end(), entry), end; i != end; ++i) {
        const pid_t test = static_cast<pid_t>(std::stol((*i)[2].str()));
        if (test != getpid() && kill(test, 0) != 0 && errno == ESRCH &&
            seen.insert((*i)[1].str()).second)
            names.push_back((*i)[1].str());
    }
    return names;
}

bool exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

} // namespace

// The library names a client's notice socket after the client alone ("/dev/shm/jack_Vek_0_0"),
// whatever its server: clients of the same name on the servers of two test processes take each
// other's socket, and opening them fails or joins the other server. One test process at a time
// runs a server; the others wait here for the lock, which ends with the process.
JackServer::JackServer()
    : lock_(open("/tmp/vek-jack-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)),
      name_("vektest" + std::to_string(getpid())) {
    if (lock_ < 0 || flock(lock_, LOCK_EX) != 0) {
        fail("cannot take the lock of the machine's test servers (/tmp/vek-jack-test.lock)");
        return;
    }
    if (folder_.root().empty()) {
        fail("no temporary folder for the server's log");
        return;
    }
    nostart_ = std::make_unique<EnvScope>("JACK_NO_START_SERVER", "1");
    for (const std::string &stale : stale_names())
        reclaim(stale);
    server_ = std::make_unique<EnvScope>("JACK_DEFAULT_SERVER", name_);
    if (spawn()) waitReady();
}

// Starts a server under the name and stops it once it serves (or gives up on it), which frees the
// name's entry in the registry. Another test process may do the same at once: one of the two
// servers is refused, and the other frees the entry.
void JackServer::reclaim(const std::string &stale) {
    const EnvScope server("JACK_DEFAULT_SERVER", stale);
    const pid_t mine = fork();
    if (mine == 0) exec_jackd(stale, folder_.full("reclaim.log"));
    if (mine < 0) return;
    jack_set_error_function([](const char *) {});
    const auto until = std::chrono::steady_clock::now() + kStartLimit;
    while (!exited(mine)) {
        jack_status_t status{};
        if (jack_client_t *c = jack_client_open("vekreclaim", JackNoStartServer, &status)) {
            jack_client_close(c);
            stop(mine);
            break;
        }
        if (std::chrono::steady_clock::now() > until) {
            stop(mine);
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    jack_set_error_function(nullptr);
}

JackServer::~JackServer() {
    closeClients();
    if (client_) close_settled(client_);
    if (pid_ > 0) stop(pid_);
    if (lock_ >= 0) close(lock_);
}

// Stops a server of this process, and kills it when it does not go.
void JackServer::stop(pid_t server) {
    kill(server, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + kStopLimit;
    while (!exited(server)) {
        if (std::chrono::steady_clock::now() > until) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

bool JackServer::spawn() {
    const std::string log = folder_.full("jackd.log");
    pid_ = fork();
    if (pid_ == 0) exec_jackd(name_, log);
    if (pid_ < 0) fail("cannot fork for jackd");
    return pid_ > 0;
}

// The library reports each refused attempt; the attempts before the server serves are expected.
bool JackServer::waitReady() {
    jack_set_error_function([](const char *) {});
    const bool ready = pollReady();
    jack_set_error_function(nullptr);
    return ready;
}

bool JackServer::pollReady() {
    const auto until = std::chrono::steady_clock::now() + kStartLimit;
    for (;;) {
        jack_status_t status{};
        client_ = jack_client_open("vektestcontrol", JackNoStartServer, &status);
        if (client_) return true;
        if (exited(pid_)) {
            pid_ = -1;
            fail("jackd stopped before it served (is jackd2 installed? scripts/install-deps.sh)");
            return false;
        }
        if (std::chrono::steady_clock::now() > until) {
            fail("jackd did not serve within 30 s");
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

std::string JackServer::logTail() const {
    const std::string log = folder_.read("jackd.log");
    constexpr size_t kTail = 2000;
    return log.size() > kTail ? log.substr(log.size() - kTail) : log;
}

std::string JackServer::report() const {
    // Asked without reaping the process, which the destructor still waits for.
    siginfo_t info{};
    const bool alive =
        pid_ > 0 &&
        waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == 0;
    return std::string("JACK server \"") + name_ + "\" " + (alive ? "runs" : "is gone") +
           "; its log ends:\n" + logTail();
}

void JackServer::fail(const std::string &why) {
    failure_ = "JACK server \"" + name_ + "\": " + why + "\n" + logTail();
}

std::vector<std::string> JackServer::ports(const std::string &pattern) const {
    std::vector<std::string> names;
    const char **found = jack_get_ports(client_, pattern.c_str(), nullptr, 0);
    for (const char **p = found; p && *p; ++p)
        names.emplace_back(*p);
    if (found) jack_free(found);
    return names;
}

bool JackServer::connect(const std::string &from, const std::string &to) const {
    return jack_connect(client_, from.c_str(), to.c_str()) == 0;
}

bool JackServer::disconnect(const std::string &from, const std::string &to) const {
    return jack_disconnect(client_, from.c_str(), to.c_str()) == 0;
}

bool JackServer::connected(const std::string &from, const std::string &to) const {
    jack_port_t *port = jack_port_by_name(client_, from.c_str());
    return port && jack_port_connected_to(port, to.c_str());
}

jack_client_t *JackServer::addClient(const std::string &name,
                                     const std::vector<std::string> &inputs) {
    jack_status_t status{};
    jack_client_t *c = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!c) return nullptr;
    extra_.push_back(c);
    for (const std::string &port : inputs)
        jack_port_register(c, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_activate(c);
    return c;
}

void JackServer::closeClients() {
    for (jack_client_t *c : extra_)
        close_settled(c);
    extra_.clear();
}
