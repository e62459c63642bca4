// memory block tests: header sizes, the pool and heap paths, refused frees, resizing and handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/post_internal.h"
#include "runtime/core/sysmem_internal.h"
#include "tests/support/console_capture.h"
#include "tests/support/pool_balance.h"
#include "vek_post.h"

namespace {

// The marker values the tests expect in a block's header. They are copies held by the tests, so a
// changed marker in the allocator shows up as a failure here.
constexpr uint32_t KIND_HEAP = 0x4C415247;
constexpr uint32_t KIND_POOL = 0x534D414C;
constexpr uint32_t CHECK_INUSE = 0x474F4F44;

// Four 32-bit words, 16 bytes together, that lie directly before the address a caller receives.
// The field order has to match the allocator's layout, because header_of copies the raw bytes.
struct Header {
    uint32_t size, kind, check, reserved;
};

// Goes back 16 bytes from p and copies the header out with memcpy, so the result stays valid after
// the block is freed. The pointer must be the start of a live block.
Header header_of(void *p) {
    Header h;
    memcpy(&h, static_cast<char *>(p) - sizeof h, sizeof h);
    return h;
}

// Lower-case digits without a 0x prefix, as the allocator's messages write addresses. The buffer
// holds the 16 digits of a 64-bit address with room to spare.
std::string hex(void *p) {
    char buf[32];
    snprintf(buf, sizeof buf, "%lx", (unsigned long)(uintptr_t)p);
    return buf;
}

// What a refused free writes to the debugger output.
std::string badptr_text(const char *caller, void *p) {
    return std::string(caller) + ": trying to free bad ptr " + hex(p) + "\n";
}

// Pool blocks are carved from chunks while one lives, whatever the build's default.
class PoolCarving {
  public:
    // The setter returns a value that the destructor hands back, so the switch lasts exactly as
    // long as the object. It has to be a named local: an unnamed temporary would undo the switch
    // on the same line.
    PoolCarving() : previous_(sysmem_pool_setcarving(true)) {}
    ~PoolCarving() { sysmem_pool_setcarving(previous_); }

  private:
    bool previous_;
};

TEST(Sysmem, ZeroSizeGivesNull) {
    EXPECT_EQ(sysmem_newptr(0), nullptr);
    EXPECT_EQ(getbytes(0), nullptr);
    EXPECT_EQ(sysmem_ptrsize(nullptr), 0u);
}

// All the blocks exist before the first one is checked, since building the table allocates them.
// The last two rows close in on the upper end of the pool: with the 16-byte header, 32751 makes
// 32767 and is still a pool block, while 32760 makes 32776 and comes from the heap.
TEST(Sysmem, HeadersTellSizeAndKind) {
    struct Case {
        const char *what;
        void *block;
        uint32_t size, kind;
    } cases[] = {
        {"pool", sysmem_newptr(10), 10, KIND_POOL},
        {"heap", sysmem_newptr_heap(10), 10, KIND_HEAP},
        {"large pool class", sysmem_newptr(20000), 20000, KIND_POOL},
        {"beyond the pool", sysmem_newptr(40000), 40000, KIND_HEAP},
        {"getbytes 32760", getbytes(32760), 32760, KIND_HEAP},
        {"getbytes 32751", getbytes(32751), 32751, KIND_POOL},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.block, nullptr) << c.what;
        EXPECT_EQ(sysmem_ptrsize(c.block), c.size) << c.what;
        Header h = header_of(c.block);
        EXPECT_EQ(h.kind, c.kind) << c.what;
        EXPECT_EQ(h.check, CHECK_INUSE) << c.what;
        EXPECT_EQ(h.reserved, 0u) << c.what;
        EXPECT_EQ((uintptr_t)c.block % 16, 0u) << c.what;
        // Writes every byte the block claims to have, so that a block shorter than its recorded
        // size has a chance to show up in the heap checks.
        memset(c.block, 0x5A, c.size);
        sysmem_freeptr(c.block);
    }
}

TEST(Sysmem, SecondFreeIsReportedAndFreesNothing) {
    PoolCarving carving;
    struct Case {
        const char *what;
        void *block;
        // The refusal names the function that noticed it, and this differs by path: a small pool
        // block is refused in freebytes, the other two already in sysmem_freeptr.
        const char *caller;
    } cases[] = {
        {"pool", sysmem_newptr(24), "freebytes"},
        {"heap", sysmem_newptr(50000), "sysmem_freeptr"},
        {"large pool class", sysmem_newptr(20000), "sysmem_freeptr"},
    };
    for (const Case &c : cases) {
        sysmem_freeptr(c.block);
        // The capture starts after the first, valid free, so the exact comparison covers the
        // second free alone. The report belongs in the debugger output; the console must stay
        // empty.
        ConsoleCapture capture;
        sysmem_freeptr(c.block);
        EXPECT_EQ(capture.debugOutput(), badptr_text(c.caller, c.block)) << c.what;
        EXPECT_TRUE(capture.lines().empty());
    }
}

TEST(Sysmem, PoolBlockIsReusedAfterFree) {
    PoolCarving carving;
    void *a = sysmem_newptr(40);
    sysmem_freeptr(a);
    void *b = sysmem_newptr(35); // the same size class: 51 and 56 bytes round up to 56
    EXPECT_EQ(a, b);
    // The address is the old one but the header must be written anew: the block now reports 35
    // bytes, not the 40 of its former use.
    EXPECT_EQ(sysmem_ptrsize(b), 35u);
    sysmem_freeptr(b);
}

// Both pointers have at least 16 bytes of the test's own memory before them, so looking for a
// header there stays inside valid storage. The heap candidate lies in a cleared block, where the
// bytes before it are zero and cannot match a marker.
TEST(Sysmem, ForeignPointersAreRefused) {
    char onstack[64];
    void *inside = static_cast<char *>(sysmem_newptrclear(200)) + 32;
    for (void *ptr : {static_cast<void *>(onstack + 16), inside}) {
        ConsoleCapture capture;
        sysmem_freeptr(ptr);
        EXPECT_EQ(capture.debugOutput(), badptr_text("sysmem_freeptr", ptr));
    }
    // The refused free must have left the surrounding block alone, so its true start, 32 bytes
    // back, can still be freed.
    sysmem_freeptr(static_cast<char *>(inside) - 32);
    sysmem_freeptr(nullptr);
}

TEST(Sysmem, GetbytesNegativeSizeIsAnError) {
    ConsoleCapture capture;
    // The count runs on through the whole process, so the test compares it with its value before
    // the call and not with a fixed number.
    t_atom_long errors = errorcount_get();
    EXPECT_EQ(getbytes(-5), nullptr);
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].text, "getbytes: trying to alloc negative number of bytes");
    EXPECT_EQ(capture.lines()[0].kind, 1);
    EXPECT_EQ(errorcount_get(), errors + 1);
}

// The largest unsigned size appears as -1 in the message because it is printed as a signed number.
// Adding a 16-byte header to it would wrap round to 15, so the request has to be refused and not
// served with a tiny block.
TEST(Sysmem, ImpossibleSizeGivesNullWithMessage) {
    ConsoleCapture capture;
    EXPECT_EQ(sysmem_newptr((t_ptr_size)-1), nullptr);
    EXPECT_EQ(capture.debugOutput(), "sysmem_newptr: unable to allocate block of size -1!\n");
}

TEST(Sysmem, CountersFollowClassSizes) {
    sysmem_pool_resetcounters();
    void *a = sysmem_newptr(10);    // 10 + 16 rounded up to 8: 32
    void *b = sysmem_newptr(20000); // 20016, served from the heap
    sysmem_freeptr(a);
    sysmem_freeptr(b);
    // Read after both frees, so the two totals agree: 32 + 20016 = 20048 bytes. They count rounded
    // sizes with the header, and the large block is included although the heap served it.
    t_ptr_int handed = 0, given = 0;
    sysmem_pool_counters(SYSMEM_POOL_SMALL, &handed, &given);
    EXPECT_EQ(handed, 32 + 20016);
    EXPECT_EQ(given, 32 + 20016);
    sysmem_pool_counters(SYSMEM_POOL_16, &handed, &given);
    EXPECT_EQ(handed, 0);
    EXPECT_EQ(given, 0);
    EXPECT_TRUE(sysmem_poolsactive());
}

// Growing from 8 to 100000 bytes leaves the pool's range, so the content has to be carried over to
// a heap block. Shrinking to 3 keeps the leading bytes, and size 0 frees the block and returns
// null. After each step only the returned pointer may be used.
TEST(Sysmem, ResizeKeepsContent) {
    char *p = static_cast<char *>(sysmem_newptr(8));
    memcpy(p, "abcdefgh", 8);
    char *q = static_cast<char *>(sysmem_resizeptr(p, 100000));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(memcmp(q, "abcdefgh", 8), 0);
    EXPECT_EQ(sysmem_ptrsize(q), 100000u);
    char *r = static_cast<char *>(sysmem_resizeptr(q, 3));
    EXPECT_EQ(memcmp(r, "abc", 3), 0);
    EXPECT_EQ(sysmem_resizeptr(r, 0), nullptr);
    ConsoleCapture capture;
    sysmem_freeptr(r); // already freed by the resize to 0
    EXPECT_NE(capture.debugOutput().find("trying to free bad ptr"), std::string::npos);
}

// A null pointer makes the resize a plain allocation. Growing from 4 to 64 must leave bytes 0 to 3
// at 7 and clear bytes 4 to 63.
TEST(Sysmem, ResizeClearZeroesTheNewBytes) {
    char *p = static_cast<char *>(sysmem_resizeptrclear(nullptr, 4));
    memset(p, 7, 4);
    char *q = static_cast<char *>(sysmem_resizeptrclear(p, 64));
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(q[i], i < 4 ? 7 : 0) << i;
    sysmem_freeptr(q);
    char *z = static_cast<char *>(sysmem_newptrclear(300));
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(z[i], 0);
    sysmem_freeptr(z);
}

TEST(Sysmem, CopyAllowsOverlap) {
    char s[] = "abcdef";
    // The source comes first, then the destination. A plain forward byte loop would read bytes it
    // had already overwritten and give "ababab"; the right result needs memmove behaviour.
    sysmem_copyptr(s, s + 2, 4);
    EXPECT_STREQ(s, "ababcd");
}

TEST(Sysmem, StrdupCopiesIntoABlockOfItsOwn) {
    // The empty text needs a block of 1 byte for its terminator, and the 40000-character text
    // needs 40001 bytes, which is beyond the pool.
    for (const std::string &text : {std::string(), std::string("abc"), std::string(40000, 'x')}) {
        char *copy = sysmem_strdup(text.c_str());
        ASSERT_NE(copy, nullptr) << text.size();
        EXPECT_NE(copy, text.c_str());
        EXPECT_EQ(copy, text);
        EXPECT_EQ(sysmem_ptrsize(copy), text.size() + 1);
        sysmem_freeptr(copy);
    }
    EXPECT_EQ(sysmem_strdup(nullptr), nullptr);
}

// Each thread fills its blocks with its own byte and finds them unchanged before freeing them:
// no block is handed to two threads at once, and every byte taken from the pools goes back.
TEST(Sysmem, ManyThreadsAllocateAndFree) {
    ConsoleCapture capture;
    t_ptr_int held = pool_bytes_held();
    std::vector<std::thread> threads;
    // One int per thread, so each thread writes only its own element and needs no lock. The main
    // thread checks the counts after the joins.
    std::vector<int> damaged(4, 0);
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t, &damaged] {
            std::vector<std::pair<char *, t_ptr_size>> blocks;
            for (int i = 0; i < 2000; i++) {
                // Sizes run from 1 to 3000 and spread over many size classes. For i = 100 and t =
                // 2 it is 1 + 3702 % 3000 = 703.
                auto size = (t_ptr_size)(1 + (i * 37 + t) % 3000);
                char *p = static_cast<char *>(sysmem_newptr(size));
                if (!p || sysmem_ptrsize(p) != size) {
                    damaged[t]++;
                    continue;
                }
                memset(p, 'a' + t, size);
                blocks.emplace_back(p, size);
            }
            // Nothing is freed until the thread has made all its blocks, so many blocks of all
            // threads are live together and an overlap would spoil a fill byte.
            for (auto [p, size] : blocks) {
                if (std::count(p, p + size, 'a' + t) != (std::ptrdiff_t)size) damaged[t]++;
                sysmem_freeptr(p);
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(damaged, std::vector<int>(4, 0));
    EXPECT_EQ(pool_bytes_held(), held);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(capture.debugOutput(), "");
}

TEST(Sysmem, NewChunkIsAnnouncedWhileDebugging) {
    PoolCarving carving;
    ConsoleCapture capture;
    runtime_setdebugging(1);
    std::vector<void *> blocks;
    bool announced = false;
    // Freed blocks of this size from earlier runs are reused first; 400 blocks are several chunks.
    while (!announced && blocks.size() < 400) {
        void *p = sysmem_newptr(10000);
        ASSERT_NE(p, nullptr);
        // The blocks are kept and not freed in the loop. Freed ones would be handed out again and
        // the pool would never need a new chunk.
        blocks.push_back(p);
        // the first block of a new chunk sits at its start
        announced = capture.posted("ate new alloc " + hex(static_cast<char *>(p) - 16));
    }
    runtime_setdebugging(0);
    sysmem_pool_reserve();
    for (void *p : blocks)
        sysmem_freeptr(p);
    EXPECT_TRUE(announced);
    EXPECT_FALSE(sysmem_memislow());
}

// A small handle gets 16 bytes of room. Growing to 40 gives 64, the first doubling of 16 that
// fits, and shrinking to 10 lowers the length but keeps the room.
TEST(Sysmem, NewHandleHasMinimumCapacity) {
    t_handle *h = sysmem_newhandle(3);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->h_length, 3);
    EXPECT_EQ(h->h_capacity, 16);
    EXPECT_EQ(h->h_flags, 0);
    EXPECT_EQ(sysmem_ptrsize(h->h_data), 16u);
    memcpy(h->h_data, "xyz", 3);
    EXPECT_EQ(sysmem_resizehandle(h, 40), 0);
    EXPECT_EQ(h->h_capacity, 64);
    EXPECT_EQ(sysmem_handlesize(h), 40u);
    EXPECT_EQ(memcmp(h->h_data, "xyz", 3), 0);
    EXPECT_EQ(sysmem_resizehandle(h, 10), 0);
    EXPECT_EQ(h->h_capacity, 64);
    EXPECT_EQ(sysmem_freehandle(h), 0);
}

TEST(Sysmem, HandleRefusals) {
    EXPECT_EQ(sysmem_resizehandle(nullptr, 4), -1);
    EXPECT_EQ(sysmem_handlesize(nullptr), 0u);
    t_handle *h = sysmem_newhandleclear(20);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 20; i++)
        ASSERT_EQ(h->h_data[i], 0);
    EXPECT_EQ(h->h_capacity, 20);
    EXPECT_EQ(sysmem_ptrandhand(nullptr, h, 3), -1);
    EXPECT_EQ(sysmem_ptrandhand("abc", nullptr, 3), -1);
    EXPECT_EQ(sysmem_ptrandhand("abc", h, 0), -1);
    EXPECT_EQ(sysmem_ptrbeforehand(nullptr, h, 3), -1);
    EXPECT_EQ(sysmem_nullterminatehandle(nullptr), -1);
    // One more than the largest signed 32-bit value is refused, and the handle keeps its 20 bytes.
    EXPECT_EQ(sysmem_resizehandle(h, (t_ptr_size)INT32_MAX + 1), -1);
    EXPECT_EQ(sysmem_handlesize(h), 20u);
    sysmem_freehandle(h);
}

// The terminator is part of the handle's size, and the next append writes over it: 2 + 1 = 3
// bytes, then 2 + 2 + 1 = 5. Without that overwrite the string would end after "ab".
TEST(Sysmem, HandleAppendMakesOneString) {
    t_handle *h = sysmem_newhandle(0);
    EXPECT_EQ(sysmem_handleappend("ab", h), 0);
    EXPECT_EQ(sysmem_handlesize(h), 3u);
    EXPECT_EQ(sysmem_handleappend("cd", h), 0);
    EXPECT_EQ(sysmem_handlesize(h), 5u);
    EXPECT_STREQ(h->h_data, "abcd");
    EXPECT_EQ(sysmem_handleappend(nullptr, h), -1);
    EXPECT_EQ(sysmem_handleappend("x", nullptr), -1);
    sysmem_freehandle(h);
}

// These calls move raw bytes and add no terminator, so 5 + 6 gives 11. Terminating adds a byte
// only where the last one is not already zero: 11 becomes 12, a second call leaves 12, and an
// empty handle grows to 1.
TEST(Sysmem, HandleInsertAndTerminate) {
    t_handle *h = sysmem_newhandle(0);
    EXPECT_EQ(sysmem_ptrandhand("world", h, 5), 0);
    EXPECT_EQ(h->h_flags, 0);
    EXPECT_EQ(sysmem_ptrbeforehand("hello ", h, 6), 0);
    EXPECT_EQ(sysmem_handlesize(h), 11u);
    EXPECT_EQ(sysmem_nullterminatehandle(h), 0);
    EXPECT_EQ(sysmem_handlesize(h), 12u);
    EXPECT_STREQ(h->h_data, "hello world");
    EXPECT_EQ(sysmem_nullterminatehandle(h), 0);
    EXPECT_EQ(sysmem_handlesize(h), 12u);
    t_handle *empty = sysmem_newhandle(0);
    EXPECT_EQ(sysmem_nullterminatehandle(empty), 0);
    EXPECT_EQ(sysmem_handlesize(empty), 1u);
    sysmem_freehandle(empty);
    sysmem_freehandle(h);
}

// The return value is the flags from before the call, so locking gives 0 and unlocking gives 128.
// A null handle also gives 0, which a caller cannot tell from an unlocked one.
TEST(Sysmem, LockHandleReturnsPreviousFlags) {
    t_handle *h = sysmem_newhandle(1);
    EXPECT_EQ(sysmem_lockhandle(h, 1), 0);
    EXPECT_EQ(h->h_flags, 128);
    EXPECT_EQ(sysmem_lockhandle(h, 0), 128);
    EXPECT_EQ(h->h_flags, 0);
    EXPECT_EQ(sysmem_lockhandle(nullptr, 1), 0);
    sysmem_freehandle(h);
}

TEST(Sysmem, OlderHandleNamesGrowAndDisposeHandles) {
    ConsoleCapture capture;
    t_ptr_int held = pool_bytes_held();
    t_handle *h = newhandle(5);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->h_length, 5);
    EXPECT_EQ(h->h_capacity, 16);
    memcpy(h->h_data, "abcde", 5);
    EXPECT_EQ(growhandle(h, 40), 0);
    EXPECT_EQ(sysmem_handlesize(h), 40u);
    EXPECT_EQ(memcmp(h->h_data, "abcde", 5), 0);
    // The older name reports failure as 1, where sysmem_resizehandle gives -1. Callers of the two
    // cannot share a check for a particular value.
    EXPECT_EQ(growhandle(h, (t_ptr_size)INT32_MAX + 1), 1);
    EXPECT_EQ(growhandle(nullptr, 4), 1);
    EXPECT_EQ(sysmem_handlesize(h), 40u);
    disposhandle(h);
    t_handle *nodata = newhandle(0);
    ASSERT_NE(nodata, nullptr);
    sysmem_freeptr(nodata->h_data);
    // The data pointer is cleared after the free, because disposhandle would otherwise free the
    // same block again and put a report into the output that must stay empty.
    nodata->h_data = nullptr;
    disposhandle(nodata);
    disposhandle(nullptr);
    EXPECT_EQ(newhandle((t_ptr_size)INT32_MAX + 1), nullptr);
    // Every handle is gone by now, and the refused newhandle must not have kept a block either.
    EXPECT_EQ(pool_bytes_held(), held);
    EXPECT_TRUE(capture.texts().empty());
    EXPECT_EQ(capture.debugOutput(), "");
}

} // namespace
