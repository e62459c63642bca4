// pages: pieces carved from large-page regions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/platform/pages_internal.h"

namespace {

using platform_pages::kLargePage;
using platform_pages::kPage;
using platform_pages::pages_carve;
using platform_pages::pages_carve_releaseunused;

struct Piece {
    uintptr_t start;
    size_t bytes;
};

// Pieces of mixed sizes and alignments, some too big for what is left of a region, come out
// aligned, zeroed and apart; a whole large page is still given.
TEST(Pages, CarvedPiecesAreAlignedZeroedAndApart) {
    struct Case {
        size_t bytes;
        size_t align;
    };
    const Case cases[] = {
        {48, 16},       {262144, 16}, {65536, 65536},          {24, 8}, {kLargePage - 4096, 16},
        {65536, 65536}, {32768, 16},  {kLargePage, kLargePage}};
    std::vector<Piece> pieces;
    for (int round = 0; round < 3; ++round)
        for (const Case &c : cases) {
            auto *p = static_cast<unsigned char *>(pages_carve(c.bytes, c.align));
            ASSERT_NE(p, nullptr) << c.bytes;
            auto start = reinterpret_cast<uintptr_t>(p);
            EXPECT_EQ(start % c.align, 0u) << c.bytes;
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[c.bytes - 1], 0);
            std::memset(p, 0xab, c.bytes);
            pieces.push_back({start, c.bytes});
        }
    for (size_t i = 0; i < pieces.size(); ++i)
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            bool apart = pieces[i].start + pieces[i].bytes <= pieces[j].start ||
                         pieces[j].start + pieces[j].bytes <= pieces[i].start;
            EXPECT_TRUE(apart) << i << " " << j;
        }
}

bool all_bytes(const unsigned char *p, size_t bytes, unsigned char value) {
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != value) return false;
    return true;
}

// The parts of the regions no piece took (an alignment skip, the end of a region too short for
// the next piece, the rest of the current region) come back as zeros once released, as a large
// page fault may have made them resident; the pieces keep what they hold, and a later piece cut
// from a released part is zero.
TEST(Pages, ReleasingTheUnusedPartsKeepsThePieces) {
    ASSERT_NE(pages_carve(kLargePage, kLargePage), nullptr); // the next piece opens a region
    auto *a = static_cast<unsigned char *>(pages_carve(48, 16));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(a) % kLargePage, 0u);
    auto *b = static_cast<unsigned char *>(pages_carve(65536, 65536));
    ASSERT_EQ(b, a + 65536);
    auto *c = static_cast<unsigned char *>(pages_carve(kLargePage - 65536, 16));
    ASSERT_NE(c, nullptr);
    struct Part {
        unsigned char *start;
        size_t bytes;
    };
    const Part pieces[] = {{a, 48}, {b, 65536}, {c, kLargePage - 65536}};
    const Part unused[] = {{a + kPage, 65536 - kPage},
                           {b + 65536, kLargePage - 2 * 65536},
                           {c + kLargePage - 65536, 65536}};
    for (const Part &p : pieces)
        std::memset(p.start, 0xab, p.bytes);
    std::memset(a + 48, 0xcd, kPage - 48);
    for (const Part &p : unused)
        std::memset(p.start, 0xcd, p.bytes);
    pages_carve_releaseunused();
    for (const Part &p : pieces)
        EXPECT_TRUE(all_bytes(p.start, p.bytes, 0xab)) << p.bytes;
    for (const Part &p : unused)
        EXPECT_TRUE(all_bytes(p.start, p.bytes, 0)) << p.bytes;
    EXPECT_TRUE(all_bytes(a + 48, kPage - 48, 0xcd)); // shares a page with a piece
    auto *d = static_cast<unsigned char *>(pages_carve(65536, 16));
    ASSERT_EQ(d, c + kLargePage - 65536);
    EXPECT_TRUE(all_bytes(d, 65536, 0));
}

} // namespace
