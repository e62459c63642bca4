// remote-object benchmarks: one request from the client to this process's own server and its
// answer, against a bare echo of the same bytes over the same kind of socket (connect, line,
// line back, close); and the requests per second the server answers for 500 clients at once.
// Both round trips report wakeups_per_request: the times a thread of the process went to sleep
// and was woken again (voluntary context switches of all its threads), per exchange.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/vekserver_internal.h"
#include "runtime/host/platform_sockets.h"
#include "runtime/host/qelem.h"
#include "runtime/host/sched.h"
#include "vek_atom.h"
#include "vek_object.h"
#include "vek_remote.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace ps = platform_socket;

namespace {

constexpr int kClients = 500;
const char kRequest[] = "remote message object_get remotebench_target\r\n";

// A server of this process on a free loopback port; its target object is the server itself.
struct BenchServer {
    BenchServer() {
        t_atom a;
        atom_setlong(&a, 0);
        server = vekserver_new(gensym("startvekserver"), &a);
        for (int i = 0; i < 100 && qelem_countwaiting(1 << 20) > 0; ++i)
            sched_dequeue();
        gensym("remotebench_target")->s_thing = server;
        address = "vekremote://127.0.0.1:" + std::to_string(vekserver_port());
    }
    ~BenchServer() {
        gensym("remotebench_target")->s_thing = nullptr;
        vekserver_delete(server);
    }
    t_object *server;
    std::string address;
};

// Voluntary context switches of every thread the process has had so far.
double remotebench_sleeps() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_nvcsw);
}

// Counts the sleeps of the timed loop per iteration.
class WakeCount {
  public:
    explicit WakeCount(benchmark::State &state) : state_(state), start_(remotebench_sleeps()) {}
    ~WakeCount() {
        double iterations = static_cast<double>(state_.iterations());
        if (iterations > 0)
            state_.counters["wakeups_per_request"] = (remotebench_sleeps() - start_) / iterations;
    }

  private:
    benchmark::State &state_;
    double start_;
};

// Sends the request and reads up to the answer's line end; false when the exchange failed.
bool ask(int port) {
    int socket = ps::tcp_connect("127.0.0.1", port);
    if (socket < 0) return false;
    ps::send_all(socket, kRequest, sizeof kRequest - 1);
    char buffer[256];
    long n = 0;
    bool answered = false;
    while (!answered && (n = ps::receive(socket, buffer, sizeof buffer)) > 0)
        answered = std::memchr(buffer, '\n', static_cast<size_t>(n)) != nullptr;
    ps::close_socket(socket);
    return answered;
}

void BM_RemoteRoundTrip(benchmark::State &state) {
    BenchServer server;
    void *remote =
        remote_object_get(server.address.c_str(), gensym("remotebench_target"), 0, nullptr);
    if (!remote) {
        state.SkipWithError("no remote object");
        return;
    }
    t_atom name;
    atom_setsym(&name, gensym("startparam"));
    {
        WakeCount count(state);
        for (auto _ : state) {
            t_atom_long argc = 0;
            t_atom *argv = nullptr;
            t_errcode err = remote_object_attr_getvalueof(remote, gensym("startparam"), &argc,
                                                          &argv, 0, nullptr);
            benchmark::DoNotOptimize(err);
            if (argv) sysmem_freeptr(argv);
        }
    }
    object_free(remote);
}
BENCHMARK(BM_RemoteRoundTrip)->MeasureProcessCPUTime();

// The peer: an echo server answering each connection's first line with that line.
void BM_RemoteEchoRoundTrip(benchmark::State &state) {
    int port = 0;
    int listener = ps::tcp_listen(0, &port);
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        while (!stop) {
            int socket = ps::accept_within(listener, 50);
            if (socket < 0) continue;
            char buffer[256];
            std::string line;
            long n = 0;
            while (line.find('\n') == std::string::npos &&
                   (n = ps::receive(socket, buffer, sizeof buffer)) > 0)
                line.append(buffer, static_cast<size_t>(n));
            ps::send_all(socket, line.data(), line.size());
            ps::close_socket(socket);
        }
    });
    {
        WakeCount count(state);
        for (auto _ : state)
            benchmark::DoNotOptimize(ask(port));
    }
    stop = true;
    echo.join();
    ps::close_socket(listener);
}
BENCHMARK(BM_RemoteEchoRoundTrip)->MeasureProcessCPUTime();

// 500 client threads, made once, each send one request per iteration, all at once; the main
// thread carries the requests out.
class Crowd {
  public:
    explicit Crowd(int port) {
        for (int i = 0; i < kClients; ++i)
            threads_.emplace_back([this, port] { run(port); });
    }
    ~Crowd() {
        {
            std::lock_guard guard(lock_);
            stop_ = true;
        }
        start_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }
    // Starts one request on every client.
    void go() {
        std::lock_guard guard(lock_);
        ++generation_;
        start_.notify_all();
    }
    std::atomic<int> done{0};
    std::atomic<int> good{0};

  private:
    void run(int port) {
        int seen = 0;
        for (;;) {
            {
                std::unique_lock guard(lock_);
                start_.wait(guard, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
            }
            good += ask(port) ? 1 : 0;
            ++done;
        }
    }

    std::mutex lock_;
    std::condition_variable start_;
    int generation_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

void BM_RemoteManyClients(benchmark::State &state) {
    BenchServer server;
    Crowd crowd(vekserver_port());
    int expected = 0;
    for (auto _ : state) {
        expected += kClients;
        crowd.go();
        while (crowd.done < expected) {
            vekserver_waitforrequest(2);
            vekserver_serviceconnections(0);
        }
    }
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(crowd.good), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RemoteManyClients)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
