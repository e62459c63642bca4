// live-object registry: membership through growth, removal and re-entry, from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "runtime/core/liveobjects_internal.h"

namespace {

// Fake aligned addresses far from any real allocation.
const void *fake(uintptr_t base, size_t i) {
    return reinterpret_cast<const void *>(base + i * 16);
}

// Neighbours in one leaf of the map, and in leaves of different nodes, stay apart.
TEST(LiveObjects, MembershipSurvivesGrowthRemovalAndReentry) {
    constexpr uintptr_t bases[] = {0x7e0000000000ull, 0x7e010000fff0ull, 0x10000ull};
    constexpr size_t n = 20000;
    for (uintptr_t base : bases) {
        SCOPED_TRACE(base);
        for (size_t i = 0; i < n; ++i)
            liveobject_add(fake(base, i));
        for (size_t i = 0; i < n; i += 2)
            liveobject_remove(fake(base, i));
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(liveobject_contains(fake(base, i)), i % 2 == 1) << i;
        for (size_t i = 0; i < n; i += 2)
            liveobject_add(fake(base, i));
        for (size_t i = 0; i < n; ++i)
            ASSERT_TRUE(liveobject_contains(fake(base, i))) << i;
        for (size_t i = 0; i < n; ++i)
            ASSERT_FALSE(liveobject_contains(fake(base + 8, i))) << i;
        for (size_t i = 0; i < n; ++i)
            liveobject_remove(fake(base, i));
        for (size_t i = 0; i < n; ++i)
            ASSERT_FALSE(liveobject_contains(fake(base, i))) << i;
    }
}

// Readers take no lock: one checking entered addresses must see them throughout while another
// thread adds and removes their neighbours, in the same words of the map.
TEST(LiveObjects, ReadersSeeEntriesWhileNeighboursChange) {
    constexpr uintptr_t base = 0x7e0200000000ull;
    constexpr size_t kept = 64;
    for (size_t i = 0; i < kept; ++i)
        liveobject_add(fake(base, i));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int round = 0; round < 4; ++round) {
            for (size_t i = kept; i < 20000; ++i)
                liveobject_add(fake(base, i));
            for (size_t i = kept; i < 20000; ++i)
                liveobject_remove(fake(base, i));
        }
        done = true;
    });
    size_t misses = 0;
    while (!done)
        for (size_t i = 0; i < kept; ++i)
            misses += !liveobject_contains(fake(base, i));
    writer.join();
    EXPECT_EQ(misses, 0u);
    for (size_t i = 0; i < kept; ++i)
        liveobject_remove(fake(base, i));
}

// A thread that looked at a span before any object was there must see one entered there by
// another thread, and one removed there by another thread must read as gone.
TEST(LiveObjects, AThreadSeesEntriesOtherThreadsMakeInSpansItAlreadyAsked) {
    constexpr uintptr_t bases[] = {0x7e0500000000ull, 0x7e0500010000ull}; // no node, no leaf
    for (uintptr_t base : bases) {
        SCOPED_TRACE(base);
        const void *x = fake(base, 3);
        EXPECT_FALSE(liveobject_contains(x));
        std::thread([x] { liveobject_add(x); }).join();
        EXPECT_TRUE(liveobject_contains(x));
        EXPECT_FALSE(liveobject_contains(fake(base, 4)));
        std::thread([x] { liveobject_remove(x); }).join();
        EXPECT_FALSE(liveobject_contains(x));
    }
}

TEST(LiveObjects, NullAndRepeatedCallsAreHarmless) {
    const void *x = fake(0x7d0000000000ull, 1);
    EXPECT_FALSE(liveobject_contains(nullptr));
    liveobject_add(x);
    liveobject_add(x);
    liveobject_remove(x);
    EXPECT_FALSE(liveobject_contains(x));
    liveobject_remove(x);
    EXPECT_FALSE(liveobject_contains(x));
}

// Objects are 16-byte aligned blocks below 2^48; no other address is ever live.
TEST(LiveObjects, AddressesNoBlockHasAreNeverLive) {
    constexpr uintptr_t outside[] = {0x7e0300000004ull, 0x7e0300000008ull + 1, 0x1000000000000ull,
                                     ~uintptr_t(15)};
    for (uintptr_t address : outside) {
        const void *x = reinterpret_cast<const void *>(address);
        EXPECT_FALSE(liveobject_contains(x)) << address;
        liveobject_remove(x);
    }
}

// A range whose objects are all gone takes the 64 KB spans it covers whole out of use, and only
// those; a page of the map (the marks of four adjacent spans) goes back once all four are out.
// The addresses read as not live, and an object made there later is entered again.
TEST(LiveObjects, ForgettingARangeGivesBackThePagesOfTheSpansItCoversWhole) {
    constexpr uintptr_t span = 0x10000;
    constexpr uintptr_t base = 0x7e0400000000ull; // the first of four spans sharing a page
    struct Case {
        uintptr_t start;
        size_t bytes;
        size_t released; // pages of the map all of whose spans are inside the range
    };
    const Case cases[] = {
        {base, 4 * span, 1},      {base, 8 * span, 2},        {base, span, 0},
        {base, 3 * span, 0},      {base + 16, 4 * span, 0},   {base - 16, 4 * span + 16, 1},
        {base, 4 * span - 16, 0}, {base + span, 4 * span, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start - base);
        SCOPED_TRACE(c.bytes);
        const void *before = reinterpret_cast<const void *>(base - 16); // the span below
        const void *after = fake(base + 8 * span, 0);
        liveobject_add(before);
        liveobject_add(after);
        for (uintptr_t s = 0; s < 8; ++s)
            liveobject_add(fake(base + s * span, 0));
        for (uintptr_t s = 0; s < 8; ++s)
            liveobject_remove(fake(base + s * span, 0));
        size_t held = liveobject_mapbytes();
        liveobject_forget(reinterpret_cast<const void *>(c.start), c.bytes);
        EXPECT_EQ(held - liveobject_mapbytes(), c.released * 4096);
        EXPECT_TRUE(liveobject_contains(before));
        EXPECT_TRUE(liveobject_contains(after));
        for (uintptr_t s = 0; s < 8; ++s)
            EXPECT_FALSE(liveobject_contains(fake(base + s * span, 1)));
        liveobject_forget(reinterpret_cast<const void *>(c.start), c.bytes); // already given back
        EXPECT_EQ(held - liveobject_mapbytes(), c.released * 4096);
        for (uintptr_t s = 0; s < 8; ++s) {
            liveobject_add(fake(base + s * span, 7));
            EXPECT_TRUE(liveobject_contains(fake(base + s * span, 7)));
            EXPECT_FALSE(liveobject_contains(fake(base + s * span, 6)));
            liveobject_remove(fake(base + s * span, 7));
        }
        EXPECT_EQ(liveobject_mapbytes(), held);
        liveobject_remove(before);
        liveobject_remove(after);
    }
}

// Spans forgotten one at a time give back their page with the last of the four; a span taken
// back into use before then keeps it, and an object of a span in use survives its neighbours'
// forgetting.
TEST(LiveObjects, APageGoesBackWithTheLastOfItsSpans) {
    constexpr uintptr_t span = 0x10000;
    constexpr uintptr_t base = 0x7e0600000000ull;
    for (uintptr_t s = 0; s < 4; ++s) {
        liveobject_add(fake(base + s * span, 0));
        liveobject_remove(fake(base + s * span, 0));
    }
    const size_t held = liveobject_mapbytes();
    liveobject_add(fake(base + 3 * span, 5));
    for (uintptr_t s = 0; s < 3; ++s)
        liveobject_forget(reinterpret_cast<const void *>(base + s * span), span);
    EXPECT_EQ(liveobject_mapbytes(), held);
    EXPECT_TRUE(liveobject_contains(fake(base + 3 * span, 5)));
    liveobject_remove(fake(base + 3 * span, 5));
    liveobject_add(fake(base, 2)); // the first span back in use
    liveobject_forget(reinterpret_cast<const void *>(base + 3 * span), span);
    EXPECT_EQ(liveobject_mapbytes(), held);
    EXPECT_TRUE(liveobject_contains(fake(base, 2)));
    liveobject_remove(fake(base, 2));
    liveobject_forget(reinterpret_cast<const void *>(base), span);
    EXPECT_EQ(held - liveobject_mapbytes(), 4096u);
    EXPECT_FALSE(liveobject_contains(fake(base, 2)));
}

// Four marks share a byte of the map: neighbours made with different marks, and made and freed
// in either order by two threads at once, never change each other's mark.
TEST(LiveObjects, NeighboursSharingAByteKeepTheirOwnMarks) {
    constexpr uintptr_t base = 0x7e0700000000ull;
    const void *plain = fake(base, 1), *linked = fake(base, 2);
    liveobject_add(plain, LIVEOBJECT_PLAIN);
    liveobject_add(linked, LIVEOBJECT_LINKROOM);
    EXPECT_EQ(liveobject_mark(plain), LIVEOBJECT_PLAIN);
    EXPECT_EQ(liveobject_mark(linked), LIVEOBJECT_LINKROOM);
    EXPECT_EQ(liveobject_mark(fake(base, 0)), 0);
    EXPECT_EQ(liveobject_mark(fake(base, 3)), 0);
    liveobject_add(plain, LIVEOBJECT_LINKROOM); // entered again: the new mark replaces the old
    EXPECT_EQ(liveobject_mark(plain), LIVEOBJECT_LINKROOM);
    liveobject_remove(plain);
    EXPECT_EQ(liveobject_mark(plain), 0);
    EXPECT_EQ(liveobject_mark(linked), LIVEOBJECT_LINKROOM);
    liveobject_remove(linked);

    // Each thread owns two of every four addresses (a byte's marks), so every byte is shared.
    constexpr size_t n = 4096;
    auto churn = [&](size_t first, uint8_t mark, bool forwards) {
        for (int round = 0; round < 50; ++round)
            for (size_t k = 0; k < n / 2; ++k) {
                size_t pair = forwards ? k : n / 2 - 1 - k;
                const void *x = fake(base, (pair / 2) * 4 + first + pair % 2);
                liveobject_add(x, mark);
                if (round % 2) liveobject_remove(x);
            }
    };
    std::thread a(churn, 0, LIVEOBJECT_PLAIN, true);
    std::thread b(churn, 2, LIVEOBJECT_LINKROOM, false);
    a.join();
    b.join();
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(liveobject_mark(fake(base, i)), 0) << i; // the last round took all out
        liveobject_add(fake(base, i), i % 4 < 2 ? LIVEOBJECT_PLAIN : LIVEOBJECT_LINKROOM);
    }
    std::thread freeing_a([&] {
        for (size_t i = 0; i < n; i += 4)
            liveobject_remove(fake(base, i));
    });
    std::thread freeing_b([&] {
        for (size_t i = n; i >= 4; i -= 4)
            liveobject_remove(fake(base, i - 1));
    });
    freeing_a.join();
    freeing_b.join();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t want = i % 4 == 1 ? LIVEOBJECT_PLAIN : i % 4 == 2 ? LIVEOBJECT_LINKROOM : 0;
        ASSERT_EQ(liveobject_mark(fake(base, i)), want) << i;
        liveobject_remove(fake(base, i));
    }
}

// Ranges the map never held, or that reach past its addresses, cost nothing.
TEST(LiveObjects, ForgettingRangesWithoutObjectsIsHarmless) {
    size_t held = liveobject_mapbytes();
    liveobject_forget(reinterpret_cast<const void *>(0x6e0000000000ull), 0x100000);
    liveobject_forget(reinterpret_cast<const void *>(0xFFFFFFFFFFF0000ull), 0x20000);
    liveobject_forget(nullptr, 0);
    EXPECT_EQ(liveobject_mapbytes(), held);
}

#ifndef NDEBUG
TEST(LiveObjectsDeathTest, EnteringAnAddressOutsideTheMapStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(liveobject_add(reinterpret_cast<const void *>(0x1000000000000ull)),
                 "check failed: in_map\\(key\\)");
}
#endif

TEST(LiveObjects, ThreadsAddAndRemoveTheirOwnObjects) {
    std::vector<std::thread> threads;
    for (uintptr_t t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            uintptr_t base = 0x7c0000000000ull + (t << 32);
            for (int round = 0; round < 3; ++round) {
                for (size_t i = 0; i < 5000; ++i)
                    liveobject_add(fake(base, i));
                for (size_t i = 0; i < 5000; ++i)
                    liveobject_remove(fake(base, i));
            }
            for (size_t i = 0; i < 100; ++i)
                liveobject_add(fake(base, i));
        });
    for (auto &th : threads)
        th.join();
    for (uintptr_t t = 0; t < 4; ++t) {
        uintptr_t base = 0x7c0000000000ull + (t << 32);
        EXPECT_TRUE(liveobject_contains(fake(base, 99)));
        EXPECT_FALSE(liveobject_contains(fake(base, 100)));
        for (size_t i = 0; i < 100; ++i)
            liveobject_remove(fake(base, i));
    }
}

} // namespace
