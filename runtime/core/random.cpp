// random numbers: the minimal standard generator (multiplier 16807, modulus 2^31 - 1) through
// a 32-entry shuffle table; one shared state behind a lock, or states that callers own.
#include <chrono>
#include <cstdint>
#include <mutex>

#include "runtime/core/random_internal.h"
#include "vek_random.h"

namespace {

constexpr int64_t kRandomMultiplier = 16807;
constexpr int64_t kRandomModulus = 0x7FFFFFFF;
constexpr int kRandomTableSize = 32;
constexpr int kRandomWarmupSteps = 8;                 // steps run before the table is filled
constexpr t_atom_long kRandomIndexDivisor = 67108864; // 2^26: maps an output to a table slot

std::mutex shared_lock; // draws may come from any thread
t_atom_long shared_seed = 1;
t_atom_long shared_table[kRandomTableSize];
t_atom_long shared_last = 0;

t_atom_long random_step(int64_t seed) {
    return (t_atom_long)(seed * kRandomMultiplier % kRandomModulus);
}

// The seed is brought into 1 .. 2^31 - 2, where the step never reaches 0.
void random_initialise(t_atom_long *seed, t_atom_long *table, t_atom_long *last) {
    int64_t s = *seed < 0 ? -(int64_t)*seed : (int64_t)*seed;
    s %= kRandomModulus;
    if (s == 0) s = 1;
    for (int j = kRandomTableSize + kRandomWarmupSteps - 1; j >= 0; j--) {
        s = random_step(s);
        if (j < kRandomTableSize) table[j] = (t_atom_long)s;
    }
    *seed = (t_atom_long)s;
    *last = table[0];
}

t_atom_long random_ticks() {
    auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
    return (t_atom_long)(uint32_t)ms;
}

} // namespace

// A negative last cannot come from a draw; it is taken, like 0, as a request to initialise,
// so that it never indexes outside the table.
void rerand_seeded(t_atom_long *seed, t_atom_long *table, t_atom_long *last) {
    if (!seed || !table || !last) return;
    if (*seed < 1 || *last <= 0) random_initialise(seed, table, last);
    *seed = random_step(*seed);
    t_atom_long j = *last / kRandomIndexDivisor;
    *last = table[j];
    table[j] = *seed;
}

t_atom_long rerand() {
    std::lock_guard<std::mutex> guard(shared_lock);
    rerand_seeded(&shared_seed, shared_table, &shared_last);
    return shared_last;
}

void rerand_seed_from_ticks() {
    std::lock_guard<std::mutex> guard(shared_lock);
    shared_seed = random_ticks();
    shared_last = 0;
    rerand_seeded(&shared_seed, shared_table, &shared_last);
}
