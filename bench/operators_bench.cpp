// operator benchmarks: an int through a chain of 100 "+ 0" boxes, each one's outlet connected to
// the next one's left inlet; the peer is the same hop along bare outlet objects
// (BM_OutletIntHop/1 of outlet_bench.cpp), whose method stores the value and sends it on a typed
// outlet as the operator's does.
#include <benchmark/benchmark.h>

#include <vector>

#include "objects/creators.h"
#include "runtime/host/nativecall.h"
#include "vek.h"
#include "vek_inout.h"

namespace {

constexpr int kChain = 100;

class OperatorChain {
  public:
    explicit OperatorChain(const char *name) {
        t_atom zero;
        atom_setlong(&zero, 0);
        for (int i = 0; i < kChain; ++i) {
            auto *x = static_cast<t_object *>(operator_new(gensym(name), 1, &zero));
            if (!boxes_.empty()) outlet_add(outlet_nth(boxes_.back(), 0), x);
            boxes_.push_back(x);
        }
    }
    ~OperatorChain() {
        for (t_object *x : boxes_)
            object_free(x);
    }
    OperatorChain(const OperatorChain &) = delete;
    OperatorChain &operator=(const OperatorChain &) = delete;
    t_object *first() { return boxes_.front(); }

  private:
    std::vector<t_object *> boxes_;
};

void BM_OperatorPlusHop(benchmark::State &state) {
    OperatorChain chain("+");
    t_object *first = chain.first();
    auto send = method_as<void (*)(t_object *, t_atom_long)>(zgetfn(first, gensym("int")));
    for (auto _ : state)
        send(first, 1);
    state.counters["hop"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kChain,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OperatorPlusHop);

} // namespace
