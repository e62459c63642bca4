// Carving scopes: small blocks cut from a thread's own blocks, freed from any thread, refused
// when freed twice, and given back whole so that the pools' balance returns to where it was;
// and large blocks resized in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/liveobjects_internal.h"
#include "runtime/core/sysmem_internal.h"
#include "tests/support/console_capture.h"
#include "tests/support/pool_balance.h"

namespace {

constexpr uint32_t KIND_CARVED = 0x43415256;
constexpr uint32_t KIND_POOL = 0x534D414C;
constexpr uintptr_t BLOCK_SIZE = 65536;

uint32_t kind_of(void *p) {
    uint32_t words[4];
    memcpy(words, static_cast<char *>(p) - sizeof words, sizeof words);
    return words[1];
}

std::string badptr_text(void *p) {
    char buf[64];
    snprintf(buf, sizeof buf, "sysmem_freeptr: trying to free bad ptr %lx\n",
             (unsigned long)(uintptr_t)p);
    return buf;
}

class SysmemCarve : public ::testing::Test {
  protected:
    void SetUp() override { previous_ = sysmem_pool_setcarving(true); }
    void TearDown() override { sysmem_pool_setcarving(previous_); }

  private:
    bool previous_ = false;
};

TEST_F(SysmemCarve, PiecesOfAScopeLieTogetherAndOthersDoNot) {
    t_ptr_int held = pool_bytes_held();
    std::vector<void *> pieces;
    void *paused = nullptr;
    void *large = nullptr;
    {
        SysmemCarveScope scope;
        for (int i = 0; i < 100; i++)
            pieces.push_back(sysmem_newptr(24));
        sysmem_carve_pause(true);
        paused = sysmem_newptr(24);
        sysmem_carve_pause(false);
        large = sysmem_newptr(8192);
    }
    void *outside = sysmem_newptr(24);
    for (size_t i = 0; i < pieces.size(); i++) {
        EXPECT_EQ(kind_of(pieces[i]), KIND_CARVED);
        EXPECT_EQ(sysmem_ptrsize(pieces[i]), 24u);
        if (i > 0) {
            // Header and 24 bytes, rounded to the pool's 8-byte class and 16-byte alignment.
            auto step = static_cast<char *>(pieces[i]) - static_cast<char *>(pieces[i - 1]);
            EXPECT_TRUE(step == 48 || (uintptr_t)pieces[i] % BLOCK_SIZE < 256) << step;
        }
    }
    EXPECT_EQ(kind_of(paused), KIND_POOL);
    EXPECT_EQ(kind_of(large), KIND_POOL);
    EXPECT_EQ(kind_of(outside), KIND_POOL);
    for (void *p : pieces)
        sysmem_freeptr(p);
    for (void *p : {paused, large, outside})
        sysmem_freeptr(p);
    EXPECT_EQ(pool_bytes_held(), held);
}

// A resumed piece is carved inside a paused scope, as any piece of an unpaused one, and not
// outside every scope; the pauses are back once the resume ends, and a pause inside it (the
// symbol table's) stops carving only while it lasts.
TEST_F(SysmemCarve, AResumeCarvesInsideAPausedScopeOnly) {
    struct Case {
        const char *name;
        bool scope;
        int pauses;
        uint32_t resumed;
    };
    const Case cases[] = {
        {"outside every scope", false, 0, KIND_POOL},
        {"in a scope", true, 0, KIND_CARVED},
        {"in a paused scope", true, 1, KIND_CARVED},
        {"in a scope paused twice", true, 2, KIND_CARVED},
    };
    for (const Case &c : cases) {
        std::vector<void *> made;
        std::vector<uint32_t> kinds;
        {
            std::optional<SysmemCarveScope> scope;
            if (c.scope) scope.emplace();
            for (int i = 0; i < c.pauses; i++)
                sysmem_carve_pause(true);
            {
                SysmemCarveResume resume;
                made.push_back(sysmem_newptr(24));
                {
                    SysmemCarvePause inner;
                    made.push_back(sysmem_newptr(24));
                }
                made.push_back(sysmem_newptr(24));
            }
            made.push_back(sysmem_newptr(24));
            for (int i = 0; i < c.pauses; i++)
                sysmem_carve_pause(false);
        }
        uint32_t after = c.scope && c.pauses == 0 ? KIND_CARVED : KIND_POOL;
        EXPECT_EQ(kind_of(made[0]), c.resumed) << c.name;
        EXPECT_EQ(kind_of(made[1]), KIND_POOL) << c.name;
        EXPECT_EQ(kind_of(made[2]), c.resumed) << c.name;
        EXPECT_EQ(kind_of(made[3]), after) << c.name;
        for (void *p : made)
            sysmem_freeptr(p);
    }
}

TEST_F(SysmemCarve, CarvingOffGivesPoolBlocks) {
    sysmem_pool_setcarving(false);
    SysmemCarveScope scope;
    void *p = sysmem_newptr(24);
    EXPECT_EQ(kind_of(p), KIND_POOL);
    sysmem_freeptr(p);
}

// A second free of a piece, while its block still holds others and once the block is gone, and
// a pointer into a piece, are refused with the allocator's message.
TEST_F(SysmemCarve, BadFreesAreRefused) {
    void *first = nullptr;
    void *second = nullptr;
    {
        SysmemCarveScope scope;
        first = sysmem_newptr(40);
        second = sysmem_newptr(40);
    }
    sysmem_freeptr(first);
    for (void *bad : {first, static_cast<void *>(static_cast<char *>(second) + 16)}) {
        ConsoleCapture capture;
        sysmem_freeptr(bad);
        EXPECT_EQ(capture.debugOutput(), badptr_text(bad));
    }
    sysmem_freeptr(second);
    ConsoleCapture capture;
    sysmem_freeptr(second);
    EXPECT_EQ(capture.debugOutput(), badptr_text(second));
}

// Inside a freeing batch, which counts the frees of one block together, a second free and a
// pointer into a piece are refused all the same, and the blocks go back once the batch ends.
TEST_F(SysmemCarve, AFreeingBatchRefusesBadFreesAndGivesItsBlocksBack) {
    t_ptr_int held = pool_bytes_held();
    std::vector<void *> pieces;
    {
        SysmemCarveScope scope;
        for (int i = 0; i < 3000; i++) { // several blocks' worth
            pieces.push_back(sysmem_newptr(40));
            memset(pieces.back(), 0, 40);
        }
    }
    {
        SysmemFreeBatch batch;
        sysmem_freeptr(pieces[0]);
        for (void *bad : {pieces[0], static_cast<void *>(static_cast<char *>(pieces[1]) + 16)}) {
            ConsoleCapture capture;
            sysmem_freeptr(bad);
            EXPECT_EQ(capture.debugOutput(), badptr_text(bad));
        }
        for (size_t i = 1; i < pieces.size(); i++)
            sysmem_freeptr(pieces[i]);
    }
    EXPECT_EQ(pool_bytes_held(), held);
}

// Threads carve and hand every other piece to a neighbour to free; the blocks go back whole
// and the pools' balance returns.
TEST_F(SysmemCarve, PiecesFreedByOtherThreadsGiveTheirBlocksBack) {
    constexpr int kThreads = 4;
    constexpr int kPieces = 20000;
    t_ptr_int held = pool_bytes_held();
    std::vector<std::vector<void *>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&made, t] {
            SysmemCarveScope scope;
            for (int i = 0; i < kPieces; i++) {
                auto *p = static_cast<int *>(sysmem_newptr(16 + (i % 7) * 8));
                *p = i;
                if (i % 2)
                    sysmem_freeptr(p);
                else
                    made[t].push_back(p);
            }
        });
    for (std::thread &th : threads)
        th.join();
    threads.clear();
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&made, t] {
            const std::vector<void *> &theirs = made[(t + 1) % kThreads];
            for (size_t i = 0; i < theirs.size(); i++) {
                EXPECT_EQ(*static_cast<int *>(theirs[i]), static_cast<int>(2 * i));
                sysmem_freeptr(theirs[i]);
            }
        });
    for (std::thread &th : threads)
        th.join();
    EXPECT_EQ(pool_bytes_held(), held);
}

// Objects in 3,000 carved pieces of 32 bytes (three blocks at least), entered in the live-object
// map.
std::vector<void *> carved_objects() {
    std::vector<void *> pieces;
    {
        SysmemCarveScope scope;
        for (int i = 0; i < 3000; i++)
            pieces.push_back(sysmem_newptr(32));
    }
    for (void *p : pieces)
        liveobject_add(p);
    return pieces;
}

// Objects made in carved pieces are entered in the live-object map; once a block's last piece
// is gone, the block is kept with its part of the map, both go back to the system together (a
// page of the map goes once none of its spans is in use), and the addresses are no longer live.
TEST_F(SysmemCarve, BlocksGivenBackGiveBackTheirPartOfTheObjectMap) {
    sysmem_returnfree(); // blocks earlier tests left kept
    size_t held = liveobject_mapbytes();
    std::vector<void *> pieces = carved_objects();
    EXPECT_GT(liveobject_mapbytes(), held);
    for (void *p : pieces) {
        liveobject_remove(p);
        sysmem_freeptr(p);
    }
    // Emptied blocks are kept for the next document, with their part of the map; both go back
    // together.
    EXPECT_GT(liveobject_mapbytes(), held);
    sysmem_returnfree();
    EXPECT_EQ(liveobject_mapbytes(), held);
    for (void *p : pieces)
        ASSERT_FALSE(liveobject_contains(p));
}

// Blocks emptied of their last piece inside a giving-back scope go back to the system by its end,
// with their part of the object map; outside one they stay kept until sysmem_returnfree.
TEST_F(SysmemCarve, AGivingBackScopeGivesEmptiedBlocksBackByItsEnd) {
    struct Case {
        bool givingback;
        bool mapkept;
    } cases[] = {{false, true}, {true, false}};
    for (const Case &c : cases) {
        sysmem_returnfree();
        size_t held = liveobject_mapbytes();
        std::vector<void *> pieces = carved_objects();
        {
            std::optional<SysmemGiveBackScope> givingback;
            if (c.givingback) givingback.emplace();
            for (void *p : pieces) {
                liveobject_remove(p);
                sysmem_freeptr(p);
            }
        }
        EXPECT_EQ(liveobject_mapbytes() > held, c.mapkept) << c.givingback;
        sysmem_returnfree();
        EXPECT_EQ(liveobject_mapbytes(), held);
    }
}

// Growing and shrinking a block beyond the pools keeps its bytes and its header, and the block
// it becomes is freed like any other (the old address is no block any more).
TEST(SysmemResize, LargeBlockKeepsItsBytesAndHeader) {
    constexpr size_t kStart = 40000;
    auto *p = static_cast<unsigned char *>(sysmem_newptr(kStart));
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < kStart; i++)
        p[i] = static_cast<unsigned char>(i * 7);
    for (size_t size : {size_t(1) << 20, size_t(1) << 24, size_t(50000)}) {
        auto *q = static_cast<unsigned char *>(sysmem_resizeptr(p, size));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(sysmem_ptrsize(q), size);
        for (size_t i = 0; i < kStart; i++)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7)) << size << " " << i;
        if (q != p) {
            ConsoleCapture capture;
            sysmem_freeptr(p);
            EXPECT_EQ(capture.debugOutput(), badptr_text(p));
        }
        p = q;
    }
    auto *cleared = static_cast<unsigned char *>(sysmem_resizeptrclear(p, 60000));
    ASSERT_NE(cleared, nullptr);
    EXPECT_EQ(cleared[kStart - 1], static_cast<unsigned char>((kStart - 1) * 7));
    for (size_t i = 50000; i < 60000; i++)
        ASSERT_EQ(cleared[i], 0) << i;
    sysmem_freeptr(cleared);
}

} // namespace
