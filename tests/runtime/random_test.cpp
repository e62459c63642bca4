// random number tests: the seeded sequence, seed normalisation, the output range and the
// shared generator.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vek_random.h"

namespace {

// Checks the seeded generator against known values and the shared one from several threads.
// RandomState keeps the seed, the table and the last value that rerand_seeded works on, so
// separate states run independent sequences. The zeroed table and last of 0 form the starting
// state, and each draw carries all three forward.
struct RandomState {
    t_atom_long seed;
    t_atom_long table[32];
    t_atom_long last;

    explicit RandomState(t_atom_long s) : seed(s), table{}, last(0) {}
    t_atom_long draw() {
        rerand_seeded(&seed, table, &last);
        return last;
    }
};

// The modulus 2^31 - 1 less one; 0 and the modulus itself are not valid outputs.
constexpr t_atom_long RANDOM_MAX_OUTPUT = 2147483646;

TEST(Random, SeedOneGivesTheMinimalStandardSequence) {
    RandomState state(1);
    EXPECT_EQ(state.draw(), 893351816);
    EXPECT_EQ(state.draw(), 197493099);
    EXPECT_EQ(state.draw(), 1624379149);
}

TEST(Random, TableHoldsTheNinthStepInItsLastSlot) {
    RandomState state(1);
    state.draw();
    // 16807^9 mod (2^31 - 1): the first eight steps only warm the generator up
    EXPECT_EQ(state.table[31], 1458777923);
}

TEST(Random, NegativeAndZeroSeedsAreNormalised) {
    struct Case {
        // Both seeds must give the same 50 draws: -5 loses its sign, while 0, the modulus and
        // INT32_MIN fall back to 1.
        t_atom_long seed, same_as;
    } cases[] = {{-5, 5}, {0, 1}, {2147483647, 1}, {INT32_MIN, 1}};
    for (const Case &c : cases) {
        RandomState a(c.seed), b(c.same_as);
        for (int i = 0; i < 50; i++)
            ASSERT_EQ(a.draw(), b.draw()) << "seed " << c.seed;
    }
}

TEST(Random, NegativeLastStartsAgainInsteadOfIndexingOutside) {
    RandomState a(7), b(7);
    // A negative last has to start the sequence afresh, so the first draw equals that of an
    // untouched state.
    a.last = -1;
    EXPECT_EQ(a.draw(), b.draw());
}

TEST(Random, OutputsStayWithinOneToModulusLessOne) {
    RandomState state(123456789);
    for (int i = 0; i < 100000; i++) {
        t_atom_long v = state.draw();
        ASSERT_GE(v, 1);
        ASSERT_LE(v, RANDOM_MAX_OUTPUT);
    }
}

TEST(Random, SharedGeneratorIsSafeFromSeveralThreads) {
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, and the slots are read after the joins, so the
    // counters need no lock.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&bad, t] {
            for (int i = 0; i < 5000; i++) {
                t_atom_long v = rerand();
                if (v < 1 || v > RANDOM_MAX_OUTPUT) bad[t]++;
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (int b : bad)
        EXPECT_EQ(b, 0);
}

} // namespace
