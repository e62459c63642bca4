// pages: pieces carved from large-page regions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/platform/pages_internal.h"

namespace {

using platform_pages::kLargePage;
using platform_pages::pages_carve;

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

} // namespace
