// symbol table tests: hashing, interning, the context prefix, unique names, sorting and posting
// a name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "vek_symbol.h"
#include "runtime/core/post_internal.h"
#include "runtime/core/symbol_internal.h"
#include "tests/runtime/qelem_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/unique_name.h"

namespace {

// Restores the context prefix state the other tests expect: off, digits "000".
class ContextGuard {
  public:
    // Switching the prefix off also returns the flag that was set, so this one call saves the old
    // state and gives the test a known start.
    ContextGuard() : previous_(utils_usecontext(0)) {}
    ~ContextGuard() {
        utils_usecontext(previous_);
        // The setter's old number is never read back, so the context returns to 0 whatever it was
        // before. Only the on/off flag is truly restored.
        utils_setcontext(0);
    }

  private:
    short previous_;
};

TEST(SymbolHash, PinnedValuesAndStaticSlots) {
    struct Case {
        const char *text;
        t_atom_ulong hash, slot;
    };
    // The hash starts at 1 and for each character c becomes (h + c) * c: "a" gives (1 + 97) * 97 =
    // 9506, and "ab" gives (9506 + 98) * 98 = 941192. "bang" reaches 10770455899 and keeps only
    // its low 32 bits, 2180521307. The slot is the hash modulo 1973, so 9506 - 4 * 1973 = 1614.
    const Case cases[] = {
        {"a", 9506u, 1614u},
        {"ab", 941192u, 71u},
        {"bang", 2180521307u, 1167u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(symbol_hash(c.text), c.hash);
        EXPECT_EQ(symbol_static_slot(c.hash), c.slot);
    }
}

TEST(SymbolHash, OnlyFirstEightCharactersCountAndHighBytesAreNegative) {
    EXPECT_EQ(symbol_hash("abcdefgh"), symbol_hash("abcdefghXYZ"));
    EXPECT_NE(symbol_hash("abcdefg"), symbol_hash("abcdefgX"));
    // With no characters to mix in, the hash keeps its starting value of 1.
    EXPECT_EQ(symbol_hash(""), 1u);
    // (1 + -1) * -1 = 0 for the byte 0xFF taken as -1.
    EXPECT_EQ(symbol_hash("\xff"), 0u);
}

TEST(Symbol, EmptyTextIsTheEmptySymbol) {
    t_symbol *empty = gensym("");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty->s_name, "");
    EXPECT_EQ(gensym(""), empty);
}

TEST(Symbol, EqualTextsGiveTheSamePointer) {
    const char *texts[] = {"bang", "#N", "vek", "symbol_test_dynamic_name"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        std::string copy = text; // a different buffer with the same text
        t_symbol *s = gensym(copy.c_str());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(gensym(text), s);
        EXPECT_STREQ(s->s_name, text);
        // The name is the table's copy or its static text, never the caller's buffer (a literal
        // may be merged with the static text in an optimised build).
        EXPECT_NE(s->s_name, copy.c_str());
    }
}

TEST(Symbol, NewSymbolStartsWithoutThing) {
    t_symbol *s = gensym("symbol_test_thing");
    EXPECT_EQ(s->s_thing, nullptr);
}

TEST(Symbol, TextsDifferingAfterEighthCharacterShareAHashAndStayDistinct) {
    const char *first = "symtest_collide_one";
    const char *second = "symtest_collide_two";
    // Both texts begin with the same eight characters, "symtest_", which is all the short hash
    // looks at. The assertion stops the test if that ever changes, since without the collision the
    // checks below would prove nothing.
    ASSERT_EQ(symbol_hash(first), symbol_hash(second));
    t_symbol *a = gensym(first);
    t_symbol *b = gensym(second);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a->s_name, first);
    EXPECT_STREQ(b->s_name, second);
    EXPECT_EQ(gensym(first), a);
    EXPECT_EQ(gensym(second), b);
}

// Enough numbered names of one short hash to make the index grow more than once: each is made
// once, keeps its text and is found again.
TEST(Symbol, ManyNamesOfOneShortHashStayDistinctAcrossIndexGrowth) {
    constexpr int kNames = 70000;
    std::vector<t_symbol *> made;
    made.reserve(kNames);
    for (int i = 0; i < kNames; ++i)
        made.push_back(gensym(("symtest_numbered_" + std::to_string(i)).c_str()));
    // Steps of 997 look at 71 names spread over the whole run, from index 0 to 69790, so symbols
    // made before and after each growth are both likely to be sampled.
    for (int i = 0; i < kNames; i += 997) {
        std::string name = "symtest_numbered_" + std::to_string(i);
        EXPECT_EQ(gensym(name.c_str()), made[i]) << name;
        EXPECT_STREQ(made[i]->s_name, name.c_str());
    }
    // Sorting the pointers puts equal ones side by side, so one pass finds any two of the 70000
    // names that share a symbol. This destroys the order by number and so must come after the loop
    // that uses made[i].
    std::sort(made.begin(), made.end());
    EXPECT_EQ(std::adjacent_find(made.begin(), made.end()), made.end());
}

TEST(Symbol, FindGivesOnlySymbolsThatExistAndMakesNone) {
    // Symbols outlive the test that made them, so a fixed text could already be in the table. The
    // first look must miss, which needs a name that nothing has interned yet.
    std::string fresh = unique_name("symtest_find_");
    EXPECT_EQ(symbol_find(fresh.c_str()), nullptr);
    EXPECT_EQ(symbol_find(fresh.c_str()), nullptr); // the first look made nothing
    t_symbol *made = gensym(fresh.c_str());
    EXPECT_EQ(symbol_find(fresh.c_str()), made);
    EXPECT_EQ(symbol_find("bang"), gensym("bang")); // a static name
    EXPECT_EQ(symbol_find(nullptr), nullptr);
}

TEST(Symbol, ContextPrefixRules) {
    struct Case {
        short use;
        t_atom_long context;
        const char *text;
        const char *interned;
    };
    // Exactly three leading dashes are replaced by the last three digits of the context, padded
    // with zeros: 7 gives "007", 1234 gives "234" and 12 gives "012". One, two or four dashes
    // leave the text alone, as does a flag of 0.
    const Case cases[] = {
        {1, 7, "---foo", "007foo"}, {1, 7, "----foo", "----foo"},
        {0, 7, "---foo", "---foo"}, {1, 1234, "---foo", "234foo"},
        {1, 12, "---", "012"},      {1, 7, "--foo", "--foo"},
        {1, 7, "-", "-"},           {1, 7, "--", "--"},
        {1, 7, "-foo", "-foo"},
    };
    ContextGuard guard;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " context " + std::to_string(c.context));
        utils_setcontext(c.context);
        utils_usecontext(c.use);
        EXPECT_STREQ(gensym(c.text)->s_name, c.interned);
    }
}

TEST(Symbol, UseContextReturnsThePreviousFlag) {
    ContextGuard guard;
    // The guard has just switched the flag off, so the first call must report 0 and the second the
    // 1 set by the first.
    EXPECT_EQ(utils_usecontext(1), 0);
    EXPECT_EQ(utils_usecontext(0), 1);
}

TEST(Symbol, LongTextIsCutAndStillInternsOnce) {
    std::string text(40000, 'q');
    // Twelve characters replace twelve, so the text stays 40000 long and is well over the 32767
    // that a name keeps.
    text.replace(0, 12, "symtest_long");
    t_symbol *s = gensym(text.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::strlen(s->s_name), 32767u);
    EXPECT_EQ(std::string(s->s_name), text.substr(0, 32767));
    EXPECT_EQ(gensym(text.c_str()), s);
    // Cutting happens before the lookup, so a text that is already exactly 32767 long names the
    // same symbol as the longer one.
    EXPECT_EQ(gensym(text.substr(0, 32767).c_str()), s);
}

TEST(Symbol, NamesThatOverflowAPoolKeepTheirText) {
    std::vector<std::string> texts;
    std::vector<t_symbol *> symbols;
    for (char c = 'a'; c <= 'e'; ++c) {
        texts.push_back("symtest_pool_" + std::string(20000, c));
        symbols.push_back(gensym(texts.back().c_str()));
    }
    // The check waits until all five names of 20013 characters exist, so a later name written over
    // an earlier one would show up here.
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_NE(symbols[i], nullptr);
        EXPECT_EQ(symbols[i]->s_name, texts[i]);
        EXPECT_EQ(gensym(texts[i].c_str()), symbols[i]);
    }
}

TEST(Symbol, NullTextGivesNull) {
    EXPECT_EQ(gensym(nullptr), nullptr);
}

TEST(Symbol, ConcurrentInterningAgrees) {
    constexpr int kThreads = 4;
    constexpr int kNames = 2000;
    // The outer vector has its full size before any thread starts and each thread appends only to
    // its own element, so the results need no lock. They are read only after the joins.
    std::vector<std::vector<t_symbol *>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kNames; ++i)
                seen[t].push_back(gensym(("symtest_thread_" + std::to_string(i)).c_str()));
        });
    }
    for (std::thread &th : threads)
        th.join();
    for (int i = 0; i < kNames; ++i) {
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[t][i], seen[0][i]);
        ASSERT_EQ(seen[0][i]->s_name, "symtest_thread_" + std::to_string(i));
    }
}

TEST(SymbolUnique, GivesUPlusNineDigits) {
    // Names given back by earlier tests could otherwise still be waiting for reuse, and the
    // waiting list is shared by the whole process.
    symbol_unique_clear_reuse();
    t_symbol *a = symbol_unique();
    t_symbol *b = symbol_unique();
    EXPECT_TRUE(std::regex_match(a->s_name, std::regex("u[0-9]{9}"))) << a->s_name;
    EXPECT_NE(a, b);
    EXPECT_TRUE(symbol_is_unique_name(a));
}

TEST(SymbolUnique, RecognisesOnlyUAndExactlyNineDigits) {
    struct Case {
        const char *text;
        bool unique;
    };
    const Case cases[] = {
        {"u123456789", true},  {"u12345678", false},  {"u1234567890", false}, {"x123456789", false},
        {"u12345678a", false}, {"U123456789", false}, {"u", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(symbol_is_unique_name(gensym(c.text)), c.unique) << c.text;
    EXPECT_FALSE(symbol_is_unique_name(nullptr));
}

TEST(SymbolUnique, ReusesTheOldestAfterMoreThanTenThousandGivenBack) {
    symbol_unique_clear_reuse();
    std::vector<t_symbol *> given;
    for (int i = 0; i < 10001; ++i)
        given.push_back(symbol_unique());
    // The last name, given[10000], is held back so that exactly 10,000 are waiting, which is the
    // highest count that still causes no reuse.
    for (int i = 0; i < 10000; ++i)
        symbol_unique_giveback(given[i]);
    t_symbol *fresh = symbol_unique(); // 10,000 waiting: not yet reused
    EXPECT_EQ(std::find(given.begin(), given.end(), fresh), given.end());

    // This makes 10,001 names wait, one over the threshold, so the next call takes the one given
    // back first, given[0], instead of making a new name.
    symbol_unique_giveback(given[10000]);
    ConsoleCapture capture;
    runtime_setdebugging(1);
    t_symbol *reused = symbol_unique();
    runtime_setdebugging(0);
    EXPECT_EQ(reused, given[0]);
    EXPECT_TRUE(capture.posted(std::string("symbol_unique: reusing ") + given[0]->s_name));
    // Some 10,000 names are still waiting here. Left in place, they would let a later test receive
    // a used name after a few more are given back.
    symbol_unique_clear_reuse();
}

TEST(SymbolUnique, ReuseIsQuietWithoutDebugging) {
    symbol_unique_clear_reuse();
    std::vector<t_symbol *> given;
    for (int i = 0; i < 10001; ++i)
        given.push_back(symbol_unique());
    for (t_symbol *s : given)
        symbol_unique_giveback(s);
    ConsoleCapture capture;
    EXPECT_EQ(symbol_unique(), given[0]);
    EXPECT_TRUE(capture.lines().empty());
    symbol_unique_clear_reuse();
}

TEST(SymbolArraySort, ByteOrderCaseCountsAndPrefixesFirst) {
    // The two bytes of the last accented name are above 0x7F and must sort after "ab", so bytes
    // compare as unsigned. Upper case comes before lower case because 'A' is 65 and 'a' is 97.
    std::vector<t_symbol *> symbols = {gensym("a"), gensym("B"),        gensym("ab"),
                                       gensym(""),  gensym("\xc3\xa9"), gensym("A")};
    ASSERT_EQ(symbolarray_sort(static_cast<t_atom_long>(symbols.size()), symbols.data()), 0);
    const char *expected[] = {"", "A", "B", "a", "ab", "\xc3\xa9"};
    for (size_t i = 0; i < symbols.size(); ++i)
        EXPECT_STREQ(symbols[i]->s_name, expected[i]);
}

TEST(SymbolArraySort, RefusesBadArguments) {
    t_symbol *withNull[] = {gensym("b"), nullptr, gensym("a")};
    EXPECT_EQ(symbolarray_sort(3, withNull), -1);
    EXPECT_EQ(symbolarray_sort(2, nullptr), -1);
    EXPECT_EQ(symbolarray_sort(-1, withNull), -1);
    // A count of zero succeeds even with a null array, because there is nothing to read. The same
    // null array with a count of 2 is refused.
    EXPECT_EQ(symbolarray_sort(0, nullptr), 0);
}

TEST(Symbol, PostAndErrorSymPostTheNameAsText) {
    // The percent signs would be taken as conversions if the name were passed on as a format
    // string, so the posted text must match it character for character.
    t_symbol *s = gensym("100% %s sure");
    ConsoleCapture capture;
    post_sym(nullptr, s);
    error_sym(nullptr, s);
    std::vector<PostedLine> lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].kind, 0);
    EXPECT_EQ(lines[0].text, "100% %s sure");
    EXPECT_EQ(lines[1].kind, 1);
    EXPECT_EQ(lines[1].text, "100% %s sure");
}

using SymbolPostQueue = qelemtest::QueueFixture;

TEST_F(SymbolPostQueue, FromAnotherThreadTheNamePostsAtTheMainThreadsNextService) {
    t_symbol *s = gensym("50% %d off");
    t_object *owner = qelemtest::owner_new();
    ConsoleCapture capture;
    std::thread other([&] {
        post_sym(owner, s);
        error_sym(nullptr, s);
    });
    // Joining first ensures that both calls have finished, so the empty capture below shows that
    // the lines are queued and not merely late.
    other.join();
    EXPECT_TRUE(capture.lines().empty());
    // The queue is serviced on this thread, and the lines come out in the order they were sent:
    // the post as kind 0 with its owner, then the error as kind 1.
    sched_dequeue();
    std::vector<PostedLine> lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].kind, 0);
    EXPECT_EQ(lines[0].object, owner);
    EXPECT_EQ(lines[0].text, "50% %d off");
    EXPECT_EQ(lines[1].kind, 1);
    EXPECT_EQ(lines[1].text, "50% %d off");
    object_free(owner);
}

TEST_F(SymbolPostQueue, AFreedOwnersQueuedNameIsDropped) {
    t_object *owner = qelemtest::owner_new();
    ConsoleCapture capture;
    std::thread other([&] { error_sym(owner, gensym("never shown")); });
    other.join();
    // The owner goes after the line is queued but before the queue is serviced, so servicing must
    // notice that and drop the line.
    object_free(owner);
    sched_dequeue();
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Symbol, PostStatsCountsStaticSlotsAndDynamicSymbols) {
    ConsoleCapture capture;
    t_atom_long before = symbol_poststats();
    EXPECT_TRUE(capture.posted("1973 static symbols"));
    EXPECT_GE(before, 1973 + 1400); // the common symbols are mostly dynamic
    // Only a name that is new to the table raises the count, so a text interned earlier in the
    // process would leave it unchanged and fail the check below.
    gensym(unique_name("symtest_stats_new_name").c_str());
    EXPECT_EQ(symbol_poststats(), before + 1);
}

} // namespace
