// string helper tests: bounded copies, formatting results, case comparison and quoting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/core/text_internal.h"
#include "vek_strings.h"

namespace {

TEST(Strings, StrncpyZeroCutsAndTerminates) {
    char buf[8];
    memset(buf, 'z', sizeof buf);
    // The size counts the terminator: 4 means three characters and a zero at index 3. Index 4
    // keeps its "z", so the rest of the buffer isn't padded.
    EXPECT_EQ(strncpy_zero(buf, "abcdef", 4), buf);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], 'z');
    EXPECT_STREQ(strncpy_zero(buf, "ab", 8), "ab");
}

TEST(Strings, StrncpyZeroRefusesNullAndEmptySizes) {
    char buf[4] = "xyz";
    EXPECT_EQ(strncpy_zero(buf, "a", 0), nullptr);
    EXPECT_EQ(strncpy_zero(buf, "a", -3), nullptr);
    EXPECT_EQ(strncpy_zero(nullptr, "a", 4), nullptr);
    EXPECT_EQ(strncpy_zero(buf, nullptr, 4), nullptr);
    EXPECT_STREQ(buf, "xyz");
    // A size of 1 is not refused; it has room for the terminator alone.
    EXPECT_STREQ(strncpy_zero(buf, "abc", 1), "");
}

TEST(Strings, StrncatZeroStaysWithinSize) {
    // The size is that of the whole buffer, not the number of characters to add. With "abc" in 5
    // bytes one more character fits before the terminator; "abcd" already fills 5, so that call is
    // refused and leaves the text alone.
    struct Case {
        const char *dst, *src;
        t_atom_long size;
        const char *result; // null: refused
    } cases[] = {
        {"abc", "def", 5, "abcd"}, {"abc", "def", 7, "abcdef"}, {"abc", "def", 100, "abcdef"},
        {"abcd", "x", 5, nullptr}, {"abc", "x", 0, nullptr},    {"abc", "x", -1, nullptr},
        {"", "xyz", 3, "xy"},
    };
    for (const Case &c : cases) {
        char buf[16];
        strcpy(buf, c.dst);
        char *r = strncat_zero(buf, c.src, c.size);
        if (!c.result) {
            EXPECT_EQ(r, nullptr) << c.dst << "+" << c.src << " in " << c.size;
            EXPECT_STREQ(buf, c.dst);
        } else {
            EXPECT_EQ(r, buf);
            EXPECT_STREQ(buf, c.result) << c.dst << "+" << c.src << " in " << c.size;
        }
    }
}

TEST(Strings, SnprintfZeroResultsFollowTheFormatter) {
    // A result equal to the size also means a cut text: ten characters in 10 bytes return 10,
    // though nine are written. One character more and the result is -1, with the same nine
    // written.
    struct Case {
        size_t size;
        const char *text;
        int result;
        const char *written;
    } cases[] = {
        {10, "0123456789", 10, "012345678"},  // exactly size characters
        {10, "01234567890", -1, "012345678"}, // longer than the buffer
        {10, "012345678", 9, "012345678"},
        {10, "abc", 3, "abc"},
    };
    for (const Case &c : cases) {
        char buf[16];
        EXPECT_EQ(snprintf_zero(buf, c.size, "%s", c.text), c.result) << c.text;
        EXPECT_STREQ(buf, c.written);
    }
    char untouched[4] = "xyz";
    // With no room at all the result is 0 and even the terminator is left out.
    EXPECT_EQ(snprintf_zero(untouched, 0, "%d", 12), 0);
    EXPECT_STREQ(untouched, "xyz");
    char number[8];
    EXPECT_EQ(snprintf_zero(number, sizeof number, "%d-%s", 42, "x"), 4);
    EXPECT_STREQ(number, "42-x");
}

TEST(Strings, CaseConversionInPlace) {
    char s[] = "MiXed 12!";
    text_toupper(s);
    EXPECT_STREQ(s, "MIXED 12!");
    text_tolower(s);
    EXPECT_STREQ(s, "mixed 12!");
}

TEST(Strings, StripBracketsRemovesOnePairPerRound) {
    // A leading bracket alone starts a round, and the round takes the last character with it,
    // whatever that is: "[x" ends up empty, while "x]" stays. "[a][b]" loses its first and last
    // characters, though they are no pair.
    struct Case {
        const char *in, *out;
    } cases[] = {{"[[x]]", "x"}, {"[x]", "x"}, {"x]", "x]"},      {"[", ""},
                 {"[x", ""},     {"", ""},     {"[a][b]", "a][b"}};
    for (const Case &c : cases) {
        char buf[16];
        strcpy(buf, c.in);
        EXPECT_EQ(text_stripbrackets(buf), buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(Strings, CaseCompareSignsFollowTheSecondString) {
    // The sign is the reverse of strcmp's: "a" against "b" gives 1. In the last row 0xE9 - 0x61 is
    // 0x88, which is -120 as a signed 8-bit value, hence -1.
    struct Case {
        const char *a, *b;
        t_atom_long result;
    } cases[] = {
        {"abc", "ABC", 0}, {"a", "b", 1},     {"b", "a", -1},
        {"ab", "abc", 1},  {"abc", "ab", -1}, {"", "", 0},
        {"Zed", "zed", 0}, {"a", "\xe9", -1}, // 0xE9 - 'a' taken as an 8-bit value is negative
    };
    for (const Case &c : cases)
        EXPECT_EQ(text_casecompare(c.a, c.b), c.result) << c.a << "|" << c.b;
}

TEST(Strings, CaseCompareLoweredIsByteOrder) {
    // Here the sign is the usual one, so "a" against "B" gives -1, where text_casecompare gives 1
    // for such a pair.
    struct Case {
        const char *a, *b;
        t_atom_long result;
    } cases[] = {
        {"ABC", "abc", 0}, {"a", "B", -1},    {"b", "A", 1},  {"ab", "abc", -1},
        {"abc", "ab", 1},  {"a", "\xe9", -1}, {"[", "A", -1}, // A is lowered past [
    };
    for (const Case &c : cases)
        EXPECT_EQ(text_casecompare_lowered(c.a, c.b), c.result) << c.a << "|" << c.b;
    // The strings differ only in their last character, so the comparison has to go through all
    // 5000.
    std::string longa(5000, 'A'), longb(5000, 'a');
    longb.back() = 'b';
    EXPECT_EQ(text_casecompare_lowered(longa.c_str(), longb.c_str()), -1);
}

TEST(Strings, QuoteIfSpaces) {
    const char *plain = "word";
    // Text without spaces comes back as the very pointer passed in, not as a copy.
    EXPECT_EQ(text_quoteifspaces(plain), plain);
    EXPECT_STREQ(text_quoteifspaces("two words"), "\"two words\"");
    EXPECT_STREQ(text_quoteifspaces("tab\there"), "\"tab\there\"");
}

TEST(Strings, CopyQuoted) {
    // With escaped set, the text gets an outer pair of quotes, and quotes added for spaces get a
    // backslash inside it. An empty text then becomes a bare pair; without escaping it stays
    // empty.
    struct Case {
        const char *src;
        t_atom_long escaped;
        const char *out;
    } cases[] = {
        {"word", 0, "word"},
        {"two words", 0, "\"two words\""},
        {"tab\there", 0, "\"tab\there\""},
        {"", 0, ""},
        {"word", 1, "\"word\""},
        {"two words", 1, "\"\\\"two words\\\"\""},
        {"", 1, "\"\""},
    };
    for (const Case &c : cases) {
        char buf[32];
        memset(buf, 'x', sizeof buf);
        text_copyquoted(buf, c.src, c.escaped);
        EXPECT_STREQ(buf, c.out) << c.src << " escaped " << c.escaped;
    }
    char untouched[] = "keep";
    text_copyquoted(untouched, nullptr, 1);
    EXPECT_STREQ(untouched, "keep");
}

TEST(Strings, FillMemory) {
    unsigned char buf[40];
    memset(buf, 1, sizeof buf);
    // The count comes first, then the block, then the value. 33 bytes from index 2 end at index
    // 34, and the bytes on both sides must keep their 1.
    fill_memory(33, buf + 2, 0);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(buf[i], (i >= 2 && i < 35) ? 0 : 1) << i;
    fill_memory(3, buf, 0xAB);
    EXPECT_EQ(buf[0], 0xAB);
    EXPECT_EQ(buf[2], 0xAB);
    EXPECT_EQ(buf[3], 0);
}

} // namespace
