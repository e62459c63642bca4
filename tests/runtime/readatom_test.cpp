// tokeniser tests: the message and file-text tokenisers, token classification, and the
// file-text mode switch that atoms_fromtext follows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/atom_internal.h"
#include "runtime/text/readatom_internal.h"
#include "tests/runtime/binbuf_test_support.h"
#include "vek.h"

namespace {

// Feeds short texts to the runtime's tokenisers and compares the atoms that come out with expected
// strings. A table of cases goes through one helper, which calls a tokeniser until it returns 0,
// and the remaining tests look at lengths, zero bytes, unfinished input and the file-text switch.
// The caller owns the token buffer, the read pointer and the position, and the tokenisers move the
// last two forward, so successive calls on one text must be given the same variables. The switch
// readatom_filemode is shared state, so the test that sets it puts the old value back.
enum class Mode { Message, File };

// The strings carry a type prefix: "s:" for a symbol, "l:" for an integer, "f:" for a float, "$:"
// and "$s:" for dollar atoms. Separators stand bare, so a comma atom (",") differs from a symbol
// holding a comma.
std::vector<std::string> tokens(const std::string &text, Mode mode, t_atom_long flags = 0) {
    auto token = std::make_unique<char[]>(READATOM_TOKEN_SIZE);
    std::vector<std::string> out;
    // The tokenisers take a char **, hence the cast. p points into text, which must outlive the
    // loop.
    char *p = const_cast<char *>(text.data());
    t_atom_long pos = 0, n = static_cast<t_atom_long>(text.size());
    t_atom a;
    for (;;) {
        // flags reach only the message tokeniser, so a table row in File mode has to leave them 0.
        short got = mode == Mode::File ? readatom_fileformat(token.get(), &p, &pos, n, &a)
                                       : readatom_withflags(token.get(), &p, &pos, n, &a, flags);
        if (!got) break;
        out.push_back(shown(a));
    }
    return out;
}

using V = std::vector<std::string>;

struct Case {
    const char *text;
    Mode mode;
    t_atom_long flags;
    V expected;
};

TEST(Readatom, CaseTable) {
    // Integers keep 32 bits: 4294967297 is 2^32 + 1 and gives 1, and 0xFFFFFFFF gives -1. A float
    // too large for its type stops at the largest finite value, 3.40282e+38. A quoted "12" is a
    // symbol in both modes, but file text leaves the quotes in it.
    const Case cases[] = {
        {"foo;bar", Mode::Message, 0, {"s:foo", ";", "s:bar"}},
        {"foo;bar", Mode::Message, READATOM_KEEPSEMI, {"s:foo;bar"}},
        {"a,b", Mode::Message, READATOM_KEEPCOMMA, {"s:a,b"}},
        {"a,b", Mode::Message, 0, {"s:a", ",", "s:b"}},
        {"a\\ b", Mode::Message, 0, {"s:a b"}},
        {"\"\"", Mode::Message, 0, {"s:"}},
        {"\"12\"", Mode::Message, 0, {"s:12"}},
        {"a\"b c\"d", Mode::Message, 0, {"s:ab cd"}},
        {"\"x;y\"", Mode::Message, 0, {"s:x;y"}},
        {"0x10", Mode::Message, 0, {"l:16"}},
        {"0xFFFFFFFF", Mode::Message, 0, {"l:-1"}},
        {"-0x10", Mode::Message, 0, {"s:-0x10"}},
        {"0x", Mode::Message, 0, {"s:0x"}},
        {"0X10", Mode::Message, 0, {"s:0X10"}},
        {"1.5.2", Mode::Message, 0, {"s:1.5.2"}},
        {"1e5", Mode::Message, 0, {"s:1e5"}},
        {"+5", Mode::Message, 0, {"s:+5"}},
        {".5 -.5 5.", Mode::Message, 0, {"f:0.5", "f:-0.5", "f:5"}},
        {". - -. ab", Mode::Message, 0, {"s:.", "s:-", "s:-.", "s:ab"}},
        {"-.", Mode::File, 0, {"s:-."}},
        {"12 -7 4294967297", Mode::Message, 0, {"l:12", "l:-7", "l:1"}},
        {"1e400 -100000000000000000000000000000000000000000000000000.",
         Mode::Message,
         0,
         {"s:1e400", "f:-3.40282e+38"}},
        {"$0 $1 $10 $12 $1-pan $",
         Mode::Message,
         0,
         {"$:0", "$:1", "$s:10", "s:$12", "$s:1-pan", "s:$"}},
        {"\\$1", Mode::Message, 0, {"s:$1"}},
        {" \t\r\n\v\f ", Mode::Message, 0, {}},
        {"a\xc3\xa9 b", Mode::Message, 0, {"s:a\xc3\xa9", "s:b"}},
        {"\"12\"", Mode::File, 0, {"s:\"12\""}},
        {"abc\";", Mode::File, 0, {"s:abc ", ";"}},
        {"\"a b\"", Mode::File, 0, {"s:a b"}},
        {"\"a;b\"", Mode::File, 0, {"s:a", ";", "s:b"}},
        {"foo;bar", Mode::File, 0, {"s:foo", ";", "s:bar"}},
        {"0x10 $1 1e5", Mode::File, 0, {"l:16", "$:1", "s:1e5"}},
        {"#P newex 12 ;", Mode::File, 0, {"s:#P", "s:newex", "l:12", ";"}},
    };
    // The "(file)" mark tells apart rows that share a text, such as foo;bar, when one of them
    // fails.
    for (const Case &c : cases)
        EXPECT_EQ(tokens(c.text, c.mode, c.flags), c.expected)
            << c.text << (c.mode == Mode::File ? " (file)" : "");
}

TEST(Readatom, SemicolonTokenIsOneSymbolWithFlagTwo) {
    t_atom av[4];
    short ac = 0;
    ASSERT_EQ(atoms_fromtext("foo;bar", av, &ac, 4), 0);
    EXPECT_EQ(ac, 3);
    auto token = std::make_unique<char[]>(READATOM_TOKEN_SIZE);
    char text[] = "foo;bar";
    char *p = text;
    t_atom_long pos = 0;
    t_atom a;
    // 7 is the length without the terminator. The semicolon no longer splits the text, so one call
    // uses it up and pos ends at 7, which makes the next call return 0.
    ASSERT_EQ(readatom_withflags(token.get(), &p, &pos, 7, &a, READATOM_KEEPSEMI), 1);
    EXPECT_EQ(a.a_value.w_sym, gensym("foo;bar"));
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(readatom_withflags(token.get(), &p, &pos, 7, &a, READATOM_KEEPSEMI), 0);
}

TEST(Readatom, ZeroBytesEndANameButNotTheText) {
    for (Mode mode : {Mode::Message, Mode::File}) {
        // The explicit length keeps the bytes after the zero, where a plain literal would stop.
        // The name ends at the zero and the rest of that word is dropped: "b" disappears and
        // reading goes on at "c".
        EXPECT_EQ(tokens(std::string("a\0b c", 5), mode), (V{"s:a", "s:c"}));
        EXPECT_EQ(tokens(std::string("\0 \0 x", 5), mode), V{"s:x"});
        // Length 6 takes in the literal's own terminator, so this text ends in a zero byte as
        // well.
        EXPECT_EQ(tokens(std::string(" $1\0 ", 6), mode), V{"$:1"});
        EXPECT_EQ(tokens(std::string("\0", 1), mode), V{});
    }
}

TEST(Readatom, TokensStopAtTheirLimit) {
    std::string longword(40000, 'a');
    V got = tokens(longword, Mode::Message);
    ASSERT_EQ(got.size(), 2u);
    // The 2 is the "s:" prefix. The first token holds 32767 characters and the second the
    // remaining 7233, so a long word is split and nothing is lost.
    EXPECT_EQ(got[0].size(), 2u + 32767u);
    EXPECT_EQ(got[1].size(), 2u + (40000u - 32767u));
    // The quote is left open and does not count towards the 32767 characters.
    std::string quoted = "\"" + std::string(40000, 'b');
    EXPECT_EQ(tokens(quoted, Mode::Message)[0].size(), 2u + 32767u);
    EXPECT_EQ(tokens(quoted, Mode::File)[0].size(), 2u + 32767u);
}

TEST(Readatom, UnfinishedInputEndsQuietly) {
    // No result is compared here: the loop in tokens ends only when the tokeniser returns 0, so
    // these calls check that each text comes to an end.
    for (const char *text : {"\\", "\"", "a\\", "\"abc", "$", "-", "0x"}) {
        tokens(text, Mode::Message);
        tokens(text, Mode::File);
    }
    EXPECT_EQ(tokens("\\", Mode::Message), V{});
    EXPECT_EQ(tokens("\"abc", Mode::Message), V{"s:abc"});
}

TEST(Readatom, FileModeSwitchesEveryTokenisingCall) {
    t_atom av[4];
    short ac = 0;
    ASSERT_EQ(atoms_fromtext("\"12\"", av, &ac, 4), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(av[0].a_value.w_sym, gensym("12"));
    // The same four characters now give a symbol of four characters, quotes included, instead of
    // two.
    bool before = readatom_filemode.exchange(true);
    ASSERT_EQ(atoms_fromtext("\"12\"", av, &ac, 4), 0);
    readatom_filemode = before;
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(av[0].a_value.w_sym, gensym("\"12\""));

    char text[] = "x 1";
    char *p = text;
    auto token = std::make_unique<char[]>(READATOM_TOKEN_SIZE);
    t_atom_long pos = 0;
    t_atom a;
    // Three calls share p and pos: the first reads x, the second reads 1, and the third finds the
    // text used up and returns 0.
    EXPECT_EQ(readatom(token.get(), &p, &pos, 3, &a), 1);
    EXPECT_EQ(readatom(token.get(), &p, &pos, 3, &a), 1);
    EXPECT_EQ(a.a_value.w_long, 1);
    EXPECT_EQ(readatom(token.get(), &p, &pos, 3, &a), 0);
}

} // namespace
