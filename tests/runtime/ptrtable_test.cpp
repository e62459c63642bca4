// pointer-keyed table tests: the table against a plain map under random entries, replacements,
// both kinds of removal, clearing and reserving (removal moves later entries of a probe run back,
// which is where such tables go wrong).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "runtime/host/ptrtable.h"

namespace {

// Keys are compared, never followed: addresses 16 bytes apart, as records of that size have.
const void *fake_key(std::uintptr_t n) {
    return reinterpret_cast<const void *>(0x10000 + n * 16);
}

void expect_same(const PtrTable<int> &table, const std::unordered_map<const void *, int> &model,
                 std::uintptr_t keys, int step) {
    ASSERT_EQ(table.size(), model.size()) << "step " << step;
    for (std::uintptr_t k = 0; k < keys; ++k) {
        auto it = model.find(fake_key(k));
        ASSERT_EQ(table.find(fake_key(k)), it == model.end() ? 0 : it->second)
            << "key " << k << " at step " << step;
    }
}

TEST(PtrTable, AgreesWithAMapUnderRandomChanges) {
    constexpr std::uintptr_t kKeys = 500;
    PtrTable<int> table;
    std::unordered_map<const void *, int> model;
    std::mt19937 random(11);
    for (int step = 0; step < 60000; ++step) {
        const void *key = fake_key(random() % kKeys);
        int value = 1 + static_cast<int>(random() % 4);
        switch (random() % 8) {
        case 0:
        case 1:
        case 2:
            table.put(key, value);
            model[key] = value;
            break;
        case 3: // removal only of the value entered
            table.erase(key, value);
            if (auto it = model.find(key); it != model.end() && it->second == value)
                model.erase(it);
            break;
        case 4:
        case 5:
        case 6:
            table.erase(key);
            model.erase(key);
            break;
        default:
            if (random() % 500 == 0) {
                table.clear();
                model.clear();
            } else if (random() % 50 == 0) {
                table.reserve(random() % (2 * kKeys));
            }
        }
        if (step % 101 == 0) expect_same(table, model, kKeys, step);
    }
    expect_same(table, model, kKeys, -1);
}

// Runs of stores, replacements and erasures that collide, wrap around the table's end and grow
// it: an erasure must leave every other key findable.
TEST(PtrTable, FindsWhatAMapFindsThroughStepsOfStoresAndErasures) {
    constexpr std::uintptr_t kKeys = 300;
    auto value = [](std::size_t i) { return static_cast<int>(i) + 1; };
    struct Step {
        std::size_t from, to, stride;
        bool erase;
    };
    const Step steps[] = {
        {0, 40, 1, false},   // fills past the first size: grows
        {0, 40, 3, true},    // holes inside runs
        {0, 40, 2, false},   // refills some, replaces others
        {0, 300, 1, false},  // grows again, many collisions
        {1, 300, 2, true},   // every other key out
        {0, 300, 5, true},   // and more, some twice
        {0, 300, 7, false},  // back in
        {0, 300, 1, true},   // all out
        {100, 150, 1, false} // an emptied table takes keys again
    };
    PtrTable<int> table;
    std::unordered_map<const void *, int> model;
    int round = 0;
    for (const Step &step : steps) {
        ++round;
        for (std::size_t i = step.from; i < step.to; i += step.stride) {
            if (step.erase) {
                table.erase(fake_key(i));
                model.erase(fake_key(i));
            } else {
                table.put(fake_key(i), value(i + static_cast<std::size_t>(round)));
                model[fake_key(i)] = value(i + static_cast<std::size_t>(round));
            }
        }
        expect_same(table, model, kKeys, round);
    }
}

TEST(PtrTable, AnEmptyOrNullKeyFindsNothingAndChangesNothing) {
    PtrTable<int *> table;
    int a = 0, b = 0;
    EXPECT_EQ(table.find(fake_key(1)), nullptr);
    table.erase(fake_key(1)); // on a table that never had room
    table.erase(fake_key(1), &a);
    table.put(nullptr, &a);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(nullptr), nullptr);
    table.put(fake_key(1), &a);
    table.erase(fake_key(1), &b); // another value under the key: the entry stays
    EXPECT_EQ(table.find(fake_key(1)), &a);
    table.put(fake_key(1), &b); // entering again replaces
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.find(fake_key(1)), &b);
    table.clear();
    EXPECT_EQ(table.find(fake_key(1)), nullptr);
    EXPECT_EQ(table.size(), 0u);
}

} // namespace
