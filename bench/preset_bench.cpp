// preset benchmarks: recalling a preset slot that sets 1,000 objects' values, beside setting the
// same values through each object's attribute one by one.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <mutex>
#include <vector>

#include "runtime/core/nativecall_internal.h"
#include "tests/patcher/patcher_test_support.h"
#include "ui/preset/preset_internal.h"
#include "vek.h"

namespace {

// Times two routes into the same field of the same objects: one "int" message to a preset box,
// whose slot holds a record for each knob, and a direct loop over the knobs' attribute. Each run
// checks the values after its timed loop, so a route that set nothing is reported as an error
// instead of as a fast result.
constexpr int kValues = 1000;

struct Knob {
    t_object ob;
    t_atom_long value;
};

void *knob_int(Knob *x, t_atom_long n) {
    x->value = n;
    return nullptr;
}

t_class *knob_class() {
    static std::once_flag once;
    static t_class *c = nullptr;
    std::call_once(once, [] {
        c = class_new("bench_knob", nullptr, nullptr, sizeof(Knob), nullptr, 0);
        class_addmethod(c, as_method(knob_int), "int", ATOM_LONG, 0);
        // Bound to the field that the "int" method stores into, so hold() can check either route.
        class_addattr(c, attr_offset_new("value", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(Knob, value)));
        class_register(gensym("nobox"), c);
    });
    return c;
}

struct Knobs {
    Knobs() {
        for (int i = 0; i < kValues; ++i)
            all.push_back(static_cast<Knob *>(object_alloc(knob_class())));
    }
    ~Knobs() {
        for (Knob *k : all)
            object_free(k);
    }
    // The struct owns its objects, and a copy would free them a second time.
    Knobs(const Knobs &) = delete;
    Knobs &operator=(const Knobs &) = delete;
    bool hold(t_atom_long base) const {
        for (int i = 0; i < kValues; ++i)
            if (all[i]->value != base + i) return false;
        return true;
    }
    std::vector<Knob *> all;
};

// A preset box whose slot 1 sets every knob to 7 + its index.
t_preset *preset_of(t_jpatcher *p, const Knobs &knobs) {
    t_jbox *b = new_box(p, R"({"vekclass": "preset", "patching_rect": [0, 0, 100, 40]})");
    auto *x = reinterpret_cast<t_preset *>(b);
    std::vector<t_atom> records;
    // Knob 3, for example, gets the record 5, its object, bench_knob, int, 10; the 1,000 knobs put
    // 5,000 atoms in the slot.
    for (int i = 0; i < kValues; ++i) {
        t_atom a[5];
        atom_setlong(a, 5);
        atom_setobj(a + 1, knobs.all[i]);
        atom_setsym(a + 2, gensym("bench_knob"));
        atom_setsym(a + 3, gensym("int"));
        atom_setlong(a + 4, 7 + i);
        records.insert(records.end(), a, a + 5);
    }
    t_preobj *slot = preset_growslots(x, 1);
    atomarray_setatoms(slot->atoms, static_cast<t_atom_long>(records.size()), records.data());
    slot->stored = 1;
    return x;
}

void BM_PresetRecall(benchmark::State &state) {
    Knobs knobs;
    t_jpatcher *p = new_patcher();
    t_preset *x = preset_of(p, knobs);
    t_atom one;
    atom_setlong(&one, 1);
    for (auto _ : state)
        object_method_typed(x, gensym("int"), 1, &one, nullptr);
    if (!knobs.hold(7)) state.SkipWithError("the slot did not set the values");
    // Freed while the knobs still exist: the slot's records point at them, and they are freed only
    // when this function returns.
    object_free(p);
}
BENCHMARK(BM_PresetRecall);

void BM_PresetAttributesOneByOne(benchmark::State &state) {
    Knobs knobs;
    // Looked up once before the loop, so that finding the symbol is not timed.
    t_symbol *value = gensym("value");
    for (auto _ : state)
        for (int i = 0; i < kValues; ++i)
            object_attr_setlong(&knobs.all[i]->ob, value, 7 + i);
    if (!knobs.hold(7)) state.SkipWithError("the values were not set");
}
BENCHMARK(BM_PresetAttributesOneByOne);

} // namespace
