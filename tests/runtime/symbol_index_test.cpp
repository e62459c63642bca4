// symbol index tests: names whose hashes collide, growth while readers read, and many threads
// interning the same names.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vek_symbol.h"
#include "runtime/core/symbol_internal.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"

namespace {

std::string numbered(const std::string &stem, int i) {
    return stem + std::to_string(i);
}

// Every hash the same: one tag, one first slot; only the texts tell the names apart.
uint64_t same_hash(std::string_view) {
    return 0x5A5A000000000000u;
}

// One tag for every name, first slots spread.
uint64_t same_tag(std::string_view text) {
    return 0x5A5A000000000000u | (symbol_name_hash(text) & 0x0000FFFFFFFF0000u);
}

// Spread tags and slots.
uint64_t spread(std::string_view text) {
    return symbol_name_hash(text);
}

// Texts of one length differing in their last byte, texts that are prefixes of others, the
// empty text and texts with zero bytes inside.
std::vector<std::string> colliding_texts() {
    std::vector<std::string> texts = {
        "", "a", "ab", "abc", std::string("a\0b", 3), std::string("a\0c", 3)};
    for (int i = 0; i < 300; ++i)
        texts.push_back(numbered("collide_", i));
    for (char c = 'A'; c <= 'Z'; ++c)
        texts.push_back(std::string("collide_last_") + c);
    return texts;
}

TEST(SymbolIndex, CollidingNamesStayDistinctThroughGrowth) {
    struct Case {
        const char *name;
        SymbolIndex::Hash hash;
    };
    const Case cases[] = {{"one hash", same_hash}, {"one tag", same_tag}, {"spread", spread}};
    const std::vector<std::string> texts = colliding_texts();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SymbolIndex index(c.hash, 2); // grows many times on the way
        std::vector<t_symbol *> made;
        for (const std::string &text : texts) {
            EXPECT_EQ(index.find(text), nullptr) << text;
            made.push_back(index.intern(text));
            ASSERT_NE(made.back(), nullptr) << text;
        }
        EXPECT_EQ(index.count(), texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(std::string(made[i]->s_name, texts[i].size()), texts[i]);
            EXPECT_EQ(made[i]->s_name[texts[i].size()], '\0');
            EXPECT_EQ(made[i]->s_thing, nullptr);
            EXPECT_EQ(index.find(texts[i]), made[i]) << texts[i];
            EXPECT_EQ(index.intern(texts[i]), made[i]) << texts[i];
        }
        EXPECT_EQ(index.count(), texts.size());
    }
}

TEST(SymbolIndex, NameTooLongForARecordIsRefused) {
    SymbolIndex index;
    std::string longest(SymbolIndex::kMaxNameLength, 'x');
    std::string tooLong = longest + "x";
    EXPECT_EQ(index.intern(tooLong), nullptr);
    EXPECT_EQ(index.find(tooLong), nullptr);
    t_symbol *s = index.intern(longest);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->s_name, longest);
    EXPECT_EQ(index.count(), 1u);
}

// Records are carved from blocks of a large page: names of every length, the longest among them,
// fill several blocks and leave the rest of each unused; every record keeps its place and text.
TEST(SymbolIndex, RecordsKeepTheirPlaceAndTextAcrossBlocks) {
    SymbolIndex index(spread, 2);
    std::vector<std::string> texts;
    std::vector<t_symbol *> made;
    for (int i = 0; i < 400; ++i) {
        size_t length = i % 5 == 4 ? SymbolIndex::kMaxNameLength : size_t(1) << (i % 13);
        texts.push_back(numbered("block_", i) + std::string(length, char('a' + i % 26)));
        texts.back().resize(std::min(texts.back().size(), SymbolIndex::kMaxNameLength));
        made.push_back(index.intern(texts.back()));
        ASSERT_NE(made.back(), nullptr) << i;
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(made[i]->s_name, texts[i]) << i;
        EXPECT_EQ(index.find(texts[i]), made[i]) << i;
    }
    EXPECT_EQ(index.count(), texts.size());
}

// While one thread makes enough names to grow the index from two slots many times over,
// readers look for names made before and for those the writer has already announced: none may
// be missed or mistaken while the index is replaced.
TEST(SymbolIndex, ReadersFindEveryMadeNameWhileTheIndexGrows) {
    constexpr int kKnown = 64;
    constexpr int kNew = 50000;
    constexpr int kReaders = 3;
    SymbolIndex index(spread, 2);
    std::vector<t_symbol *> known;
    for (int i = 0; i < kKnown; ++i)
        known.push_back(index.intern(numbered("known_", i)));
    std::atomic<int> announced{0};
    std::atomic<int> wrong{0};
    auto read = [&] {
        for (int round = 0; announced.load(std::memory_order_acquire) < kNew; ++round) {
            int k = round % kKnown;
            if (index.find(numbered("known_", k)) != known[k]) ++wrong;
            int made = announced.load(std::memory_order_acquire);
            if (made == 0) continue;
            std::string name = numbered("new_", round % made);
            t_symbol *s = index.find(name);
            if (!s || s->s_name != name) ++wrong;
        }
    };
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back(read);
    for (int i = 0; i < kNew; ++i) {
        ASSERT_NE(index.intern(numbered("new_", i)), nullptr);
        announced.store(i + 1, std::memory_order_release);
    }
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(index.count(), static_cast<size_t>(kKnown + kNew));
}

// Threads intern the same names, each starting at a different one, into an index small enough
// to grow under them: every name gets one record and every thread the same one.
std::vector<std::vector<t_symbol *>> intern_from_threads(int threads, int names,
                                                         t_symbol *(*intern)(const std::string &)) {
    std::vector<std::vector<t_symbol *>> seen(threads, std::vector<t_symbol *>(names));
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([t, threads, names, intern, &seen] {
            for (int k = 0; k < names; ++k) {
                int i = (k + t * names / threads) % names;
                seen[t][i] = intern(numbered("shared_", i));
            }
        });
    for (std::thread &t : running)
        t.join();
    return seen;
}

void expect_one_record_per_name(const std::vector<std::vector<t_symbol *>> &seen,
                                const std::string &stem) {
    for (size_t i = 0; i < seen[0].size(); ++i) {
        ASSERT_NE(seen[0][i], nullptr);
        ASSERT_EQ(seen[0][i]->s_name, stem + std::to_string(i));
        for (size_t t = 1; t < seen.size(); ++t)
            ASSERT_EQ(seen[t][i], seen[0][i]) << "thread " << t << ", name " << i;
    }
}

SymbolIndex *g_threadIndex;

TEST(SymbolIndex, ThreadsInterningTheSameNamesGetOneRecordEach) {
    constexpr int kThreads = 8;
    constexpr int kNames = 5000;
    SymbolIndex index(spread, 2);
    g_threadIndex = &index;
    auto seen = intern_from_threads(
        kThreads, kNames, [](const std::string &name) { return g_threadIndex->intern(name); });
    expect_one_record_per_name(seen, "shared_");
    EXPECT_EQ(index.count(), static_cast<size_t>(kNames));
}

std::string g_stem;

TEST(SymbolIndex, GensymFromManyThreadsMakesEachNameOnce) {
    constexpr int kThreads = 8;
    constexpr int kNames = 5000;
    g_stem = unique_name("symindex_threads") + "_";
    ConsoleCapture capture;
    t_atom_long before = symbol_poststats();
    auto seen = intern_from_threads(
        kThreads, kNames, [](const std::string &name) { return gensym((g_stem + name).c_str()); });
    expect_one_record_per_name(seen, g_stem + "shared_");
    EXPECT_EQ(symbol_poststats(), before + kNames);
}

} // namespace
