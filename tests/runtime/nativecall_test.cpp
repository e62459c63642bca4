// native call tests: typed calls per argument kind (integers, doubles, mixes, the seventh and
// eighth integer words that go on the stack), word calls, word reads from argument lists and
// the conversions between functions, methods and pointers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <vector>

#include "runtime/core/nativecall_internal.h"

namespace {

// What a probe received, integer-class and double parameters each in declaration order.
struct Received {
    std::vector<t_ptr_int> words;
    std::vector<double> reals;
};

// Every probe returns the address of this record, so a test can tell that the probe ran and that
// its result came back whole.
Received g_got;

// With six integers in registers, g and h are the two that come from the stack.
void *probe_integers(t_ptr_int a, t_ptr_int b, t_ptr_int c, t_ptr_int d, t_ptr_int e, t_ptr_int f,
                     t_ptr_int g, t_ptr_int h) {
    g_got.words = {a, b, c, d, e, f, g, h};
    return &g_got;
}

void *probe_doubles(double a, double b, double c, double d, double e, double f, double g) {
    g_got.reals = {a, b, c, d, e, f, g};
    return &g_got;
}

// Integers and doubles are interleaved but counted separately: j is the tenth parameter yet the
// seventh integer, so it is the one that goes on the stack.
void *probe_mixed(t_ptr_int a, double b, t_ptr_int c, double d, t_ptr_int e, t_ptr_int f, double g,
                  t_ptr_int h, t_ptr_int i, t_ptr_int j) {
    g_got.words = {a, c, e, f, h, i, j};
    g_got.reals = {b, d, g};
    return &g_got;
}

void *probe_object_and_two(void *x, t_ptr_int a, double b) {
    g_got.words = {reinterpret_cast<t_ptr_int>(x), a};
    g_got.reals = {b};
    return &g_got;
}

// Has two parameters more than kNativeWords, which the size of the expected vector in the word
// test relies on.
void *probe_eighteen(t_ptr_int a, t_ptr_int b, t_ptr_int c, t_ptr_int d, t_ptr_int e, t_ptr_int f,
                     t_ptr_int g, t_ptr_int h, t_ptr_int i, t_ptr_int j, t_ptr_int k, t_ptr_int l,
                     t_ptr_int m, t_ptr_int n, t_ptr_int o, t_ptr_int p, t_ptr_int q, t_ptr_int r) {
    g_got.words = {a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r};
    return &g_got;
}

// The count must match the number of arguments that follow, each a full word. The vector gets its
// size first because the words are written straight into its storage.
std::vector<t_ptr_int> read_words(int count, ...) {
    std::vector<t_ptr_int> words(static_cast<size_t>(count));
    va_list ap;
    va_start(ap, count);
    nativecall_readwords(ap, words.data(), count);
    va_end(ap);
    return words;
}

// Negative values and 1 << 40 would show a word cut to 32 bits; 2e300 and 1e-300 lie outside the
// range of a float.
const t_ptr_int kWords[kNativeTypedWords] = {11, -12, 13, 1LL << 40, 15, 16, 17, -18};
const double kReals[kNativeTypedReals] = {0.5, -1.25, 2e300, 3.0, -4.5, 5.75, 1e-300};

TEST(NativeCall, TypedCallsPerArgumentKind) {
    struct Case {
        const char *kind;
        method m;
        std::vector<t_ptr_int> words; // what the probe receives
        std::vector<double> reals;
    };
    // The word 11 seen as a pointer, which is compared and not followed.
    auto *object = reinterpret_cast<void *>(kWords[0]);
    const Case cases[] = {
        {"integers, the seventh and eighth on the stack",
         as_method(probe_integers),
         std::vector<t_ptr_int>(kWords, kWords + 8),
         {}},
        {"doubles", as_method(probe_doubles), {}, std::vector<double>(kReals, kReals + 7)},
        {"mixed, integers past the sixth on the stack",
         as_method(probe_mixed),
         std::vector<t_ptr_int>(kWords, kWords + 7),
         {kReals[0], kReals[1], kReals[2]}},
        {"an object and fewer parameters than passed",
         as_method(probe_object_and_two),
         {reinterpret_cast<t_ptr_int>(object), kWords[1]},
         {kReals[0]}},
    };
    for (const Case &c : cases) {
        // Emptied before the call, so values left by the previous case cannot pass for this one.
        g_got = Received{};
        // The full eight words and seven doubles are passed every time, and a probe with fewer
        // parameters picks up just the leading ones of each kind.
        EXPECT_EQ(nativecall_typed(c.m, kWords, kReals), &g_got) << c.kind;
        EXPECT_EQ(g_got.words, c.words) << c.kind;
        EXPECT_EQ(g_got.reals, c.reals) << c.kind;
    }
}

TEST(NativeCall, WordCallsPassTheirCountAndZeroTheRest) {
    // Distinct non-zero values, from 1000003 up, so a shifted, swapped or lost word is visible.
    std::vector<t_ptr_int> all(kNativeWords + 2);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<t_ptr_int>(i + 1) * 1000003;
    struct Case {
        int count;
        size_t given; // leading words passed through; the rest arrive as 0
    };
    // 6 and 7 lie on either side of the last register word. A count above the limit is cut to
    // kNativeWords + 2, and a negative one counts as 0.
    const Case cases[] = {{0, 0},
                          {3, 3},
                          {6, 6},
                          {7, 7},
                          {kNativeWords, kNativeWords},
                          {kNativeWords + 2, kNativeWords + 2},
                          {kNativeWords + 5, kNativeWords + 2},
                          {-1, 0}};
    for (const Case &c : cases) {
        g_got = Received{};
        std::vector<t_ptr_int> source = all;
        // Padded so that the largest count stays inside the buffer. If a 77 arrived, the limit
        // would have been passed.
        source.resize(kNativeWords + 5, 77);
        EXPECT_EQ(nativecall_words(as_method(probe_eighteen), source.data(), c.count), &g_got);
        // The source holds non-zero words beyond the count too, so the expected zeros can only
        // come from the call itself.
        std::vector<t_ptr_int> expected(kNativeWords + 2, 0);
        std::copy_n(all.begin(), c.given, expected.begin());
        EXPECT_EQ(g_got.words, expected) << c.count;
    }
}

TEST(NativeCall, ReadWordsGivesWhatTheCallerPassed) {
    int local = 0;
    // The integers are spelled as t_ptr_int because a bare literal would travel as an int, which
    // is narrower than the word read back.
    std::vector<t_ptr_int> words =
        read_words(8, t_ptr_int{1}, &local, t_ptr_int{-3}, nullptr, t_ptr_int{1} << 50,
                   t_ptr_int{6}, t_ptr_int{7}, t_ptr_int{8});
    std::vector<t_ptr_int> expected = {
        1, reinterpret_cast<t_ptr_int>(&local), -3, 0, t_ptr_int{1} << 50, 6, 7, 8};
    EXPECT_EQ(words, expected);
}

TEST(NativeCall, FunctionsMethodsAndPointersConvertBothWays) {
    method m = as_method(probe_doubles);
    EXPECT_EQ(method_as<void *(*)(double, double, double, double, double, double, double)>(m),
              &probe_doubles);
    // A method can travel as an object pointer, for instance as the result of a call, and must
    // come back unchanged; null stays null.
    t_object *thing = method_asthing(m);
    EXPECT_EQ(method_fromresult(thing), m);
    EXPECT_EQ(method_fromresult(nullptr), nullptr);
}

} // namespace
