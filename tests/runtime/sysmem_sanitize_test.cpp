// memory blocks under AddressSanitizer: faults in pool-sized blocks are reported like any other
// heap fault, because the sanitizer build gives every pool request a heap block of its own.
#include <gtest/gtest.h>

#include <cstdio>

#include "vek_sysmem.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)

constexpr t_ptr_size kPooledSize = 24; // well inside the pool's range

// The accesses go through volatile pointers so that the compiler keeps them.
void overflow_pooled_block() {
    auto *p = static_cast<volatile char *>(sysmem_newptr(kPooledSize));
    for (t_ptr_size i = 0; i < kPooledSize + 16; i++)
        p[i] = 'x';
    sysmem_freeptr(const_cast<char *>(p));
}

void read_pooled_block_after_free() {
    auto *p = static_cast<volatile char *>(sysmem_newptrclear(kPooledSize));
    sysmem_freeptr(const_cast<char *>(p));
    if (p[8] == 0) fprintf(stderr, "read\n");
}

TEST(SysmemSanitizeDeathTest, OverflowOfPooledBlockIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(overflow_pooled_block(), "heap-buffer-overflow");
}

TEST(SysmemSanitizeDeathTest, ReadOfFreedPooledBlockIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(read_pooled_block_after_free(), "heap-use-after-free");
}

#else

TEST(SysmemSanitizeDeathTest, NeedsAddressSanitizer) {
    GTEST_SKIP() << "faults are reported only in the AddressSanitizer build";
}

#endif

} // namespace
