// Proxy inlets: an int hopping along a 1,000-object chain whose outlets feed the next object's
// proxy inlet, against the same chain through left inlets.
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "runtime/core/class_internal.h"
#include "vek.h"
#include "vek_proxy.h"

namespace {

constexpr int kChain = 1000;

struct ProxyHop {
    t_object ob;
    t_outlet *out;
    t_proxy *proxy;
    t_atom_long total;
};

void *proxyhop_int(ProxyHop *x, t_atom_long n) {
    x->total += n + proxy_getinlet(&x->ob);
    outlet_int(x->out, n);
    return x;
}

t_class *proxyhop_class() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("bench_proxyhop", nullptr, nullptr, sizeof(ProxyHop), nullptr, 0);
        class_addmethod(c, as_method(proxyhop_int), "int", ATOM_LONG, 0);
    });
    return c;
}

// kChain objects with a proxy each; each outlet goes to the next object's proxy inlet, or to
// the next object itself.
class ProxyChain {
  public:
    explicit ProxyChain(bool throughproxies) {
        for (int i = 0; i < kChain; ++i) {
            auto *x = static_cast<ProxyHop *>(object_alloc(proxyhop_class()));
            x->out = outlet_construct(&x->ob, nullptr);
            x->proxy = proxy_new(&x->ob, 1, nullptr);
            if (!hops_.empty()) {
                t_object *to =
                    throughproxies ? reinterpret_cast<t_object *>(inlet_nth(&x->ob, 1)) : &x->ob;
                outlet_add(hops_.back()->out, to);
            }
            hops_.push_back(x);
        }
    }
    ~ProxyChain() {
        for (ProxyHop *x : hops_) {
            object_free(x);
            object_free(x->proxy);
        }
    }
    ProxyChain(const ProxyChain &) = delete;
    ProxyChain &operator=(const ProxyChain &) = delete;
    ProxyHop *first() { return hops_.front(); }

  private:
    std::vector<ProxyHop *> hops_;
};

// Arg 1: through proxy inlets; 0: through left inlets (the peer).
void BM_ProxyHop(benchmark::State &state) {
    ProxyChain chain(state.range(0) != 0);
    ProxyHop *first = chain.first();
    for (auto _ : state)
        proxyhop_int(first, 1);
    benchmark::DoNotOptimize(first->total);
    state.counters["hop"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kChain,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProxyHop)->Arg(0)->Arg(1);

} // namespace
