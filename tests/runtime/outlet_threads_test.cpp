// outlet tests across threads: sends from several threads inside the global critical region,
// as the threading rule of sends asks, while the main thread connects, disconnects and frees
// receivers, directly and through a relay; and a disconnection that waits for such a send.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/core/class_internal.h"
#include "vek.h"
#include "vek_critical.h"
#include "vek_inout.h"

namespace {

constexpr int kSenders = 4;

// A receiver that notes every message and whether it came while the receiver was connected:
// open is set before its first connection and cleared once its last disconnection returned.
struct Source;

struct Watched {
    t_object ob;
    const Source *through; // relays only: what arrives goes on through its outlets
    std::atomic<bool> open;
    std::atomic<t_atom_long> arrived;
};

std::atomic<t_atom_long> g_late{0}; // messages that reached a receiver no longer connected

void watched_note(Watched *x) {
    if (!x->open.load()) ++g_late;
    ++x->arrived;
}

void watched_int(Watched *x, t_atom_long) {
    watched_note(x);
}

void watched_bang(Watched *x) {
    watched_note(x);
}

// A sender's outlets: a typed "int" outlet (a lone receiver takes its shortcut) and an untyped
// one; ints go through both, bangs through the untyped one.
struct Source {
    explicit Source(Watched *sender)
        : owner(sender), typed(outlet_construct(&sender->ob, gensym("int"))),
          untyped(outlet_construct(&sender->ob, nullptr)) {}
    void send(t_atom_long n) const {
        outlet_int(typed, n);
        outlet_int(untyped, n);
    }
    void bang() const { outlet_bang(untyped); }
    Watched *owner;
    t_outlet *typed;
    t_outlet *untyped;
};

void relay_int(Watched *x, t_atom_long n) {
    watched_note(x);
    x->through->send(n);
}

void relay_bang(Watched *x) {
    watched_note(x);
    x->through->bang();
}

t_class *watched_class(const char *name, method onint, method onbang) {
    t_class *c = class_new(name, nullptr, nullptr, sizeof(Watched), nullptr, 0);
    class_addmethod(c, onint, "int", ATOM_LONG, 0);
    class_addmethod(c, onbang, "bang", 0);
    return c;
}

Watched *watched_new(bool relay = false) {
    static t_class *plain =
        watched_class("outletthreads_watched", as_method(watched_int), as_method(watched_bang));
    static t_class *relaying =
        watched_class("outletthreads_relay", as_method(relay_int), as_method(relay_bang));
    auto *x = static_cast<Watched *>(object_alloc(relay ? relaying : plain));
    x->through = nullptr;
    x->open = true;
    x->arrived = 0;
    return x;
}

// Threads sending ints and bangs through the source's outlets until stopped, each send inside
// the global critical region, as a thread other than the main one sends.
class Senders {
  public:
    explicit Senders(const Source &source) {
        for (int i = 0; i < kSenders; ++i)
            threads_.emplace_back([this, &source] {
                for (t_atom_long n = 0; !stop_.load(); ++n) {
                    critical_enter(nullptr);
                    source.send(n);
                    source.bang();
                    critical_exit(nullptr);
                }
            });
    }
    ~Senders() { join(); }
    Senders(const Senders &) = delete;
    Senders &operator=(const Senders &) = delete;
    void join() {
        stop_ = true;
        for (std::thread &t : threads_)
            if (t.joinable()) t.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

void wait_for_arrival(const Watched *x) {
    while (x->arrived.load() == 0)
        std::this_thread::yield();
}

// Rounds of receivers on the outlets: each round connects one to three new receivers, waits
// until each has had a message, disconnects them, closes them and frees the previous round's,
// whose receivers have stayed closed through a whole round of sends.
void churn(const Source &source) {
    constexpr int kRounds = 200;
    std::vector<Watched *> closed;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Watched *> current;
        for (int i = 0; i <= round % 3; ++i) {
            Watched *x = watched_new();
            EXPECT_EQ(outlet_add(source.typed, &x->ob), 0);
            EXPECT_EQ(outlet_add(source.untyped, &x->ob), 0);
            current.push_back(x);
        }
        for (Watched *x : current)
            wait_for_arrival(x);
        for (Watched *x : closed)
            object_free(&x->ob);
        for (Watched *x : current) {
            outlet_rm(source.typed, &x->ob);
            outlet_rm(source.untyped, &x->ob);
            x->open = false;
        }
        closed = current;
    }
    for (Watched *x : closed)
        object_free(&x->ob);
}

// Every message sent on another thread reaches a receiver that is still connected, and so
// still alive: the main thread's connections, disconnections and frees never meet a send
// half-way, whether the receivers hang on the senders' outlets or on a relay's outlets.
TEST(OutletThreadsTest, SendsFromFourThreadsReachOnlyConnectedReceivers) {
    for (bool relayed : {false, true}) {
        SCOPED_TRACE(relayed ? "through a relay" : "direct");
        g_late = 0;
        Source source(watched_new());
        Watched *relay = watched_new(true);
        Source relayed_out(relay);
        relay->through = &relayed_out;
        if (relayed) {
            EXPECT_EQ(outlet_add(source.typed, &relay->ob), 0);
            EXPECT_EQ(outlet_add(source.untyped, &relay->ob), 0);
        }
        {
            Senders senders(source);
            churn(relayed ? relayed_out : source);
        }
        EXPECT_EQ(g_late.load(), 0);
        object_free(&source.owner->ob);
        object_free(&relay->ob);
    }
}

// Holds the thread that sends to it inside its int method until released.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::atomic<bool> removed{false};
    bool removed_while_inside = false;
};

Gate *g_gate = nullptr;

void gated_int(Watched *, t_atom_long) {
    std::unique_lock<std::mutex> hold(g_gate->lock);
    g_gate->entered = true;
    g_gate->changed.notify_all();
    g_gate->changed.wait(hold, [] { return g_gate->released; });
    g_gate->removed_while_inside = g_gate->removed.load();
}

// A send in progress on another thread holds the global critical region, which connecting and
// disconnecting take: outlet_rm returns only after that send has returned.
TEST(OutletThreadsTest, ADisconnectionWaitsForASendInProgressOnAnotherThread) {
    static t_class *c =
        watched_class("outletthreads_gated", as_method(gated_int), as_method(watched_bang));
    Gate gate;
    g_gate = &gate;
    Source source(watched_new());
    auto *receiver = static_cast<Watched *>(object_alloc(c));
    ASSERT_EQ(outlet_add(source.typed, &receiver->ob), 0);
    std::thread sending([&source] {
        critical_enter(nullptr);
        outlet_int(source.typed, 1);
        critical_exit(nullptr);
    });
    {
        std::unique_lock<std::mutex> hold(gate.lock);
        gate.changed.wait(hold, [&gate] { return gate.entered; });
    }
    EXPECT_EQ(critical_tryenter(nullptr), 1);
    std::thread removing([&] {
        outlet_rm(source.typed, &receiver->ob);
        gate.removed = true;
    });
    {
        std::lock_guard<std::mutex> hold(gate.lock);
        gate.released = true;
    }
    gate.changed.notify_all();
    sending.join();
    removing.join();
    EXPECT_FALSE(gate.removed_while_inside);
    EXPECT_EQ(source.typed->o_connections, nullptr);
    ASSERT_EQ(critical_tryenter(nullptr), 0);
    critical_exit(nullptr);
    object_free(&receiver->ob);
    object_free(&source.owner->ob);
    g_gate = nullptr;
}

} // namespace
