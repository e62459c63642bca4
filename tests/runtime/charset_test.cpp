// charset tests: named conversions, the UTF-16 calls, UTF-8 checks and measures, the
// encoding guess and the converter's refusal of unknown names.
#include <gtest/gtest.h>

#include <string>

#include "runtime/text/charset_internal.h"
#include "tests/support/console_capture.h"
#include "vek.h"

namespace {

// Feeds literal byte strings to the charset calls and compares the bytes, counts and pointers that
// come back. The suite set-up runs charset_init once before the first test. Named conversions go
// through the convert helper, which copies the output into a std::string and frees the block;
// tests that call the library directly free the returned blocks themselves. Expected strings with
// zeros inside are built with an explicit length, because a plain literal would end at the first
// zero. The case tables cover ordinary text, cut or stray bytes, empty text and null pointers.
class Charset : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { charset_init(); }
};

// Copies the output by its reported length, so zeros inside or at the end of it stay visible to
// the caller. A refused conversion leaves the pointer null and comes back as "<null>", which keeps
// it apart from an empty result.
std::string convert(const char *from, const std::string &in, const char *to, t_errcode *r) {
    char *out = nullptr;
    t_ptr_size length = 0;
    *r = charset_convert(gensym(from), in.data(), in.size(), gensym(to), &out, &length);
    std::string bytes = out ? std::string(out, length) : std::string("<null>");
    sysmem_freeptr(out);
    return bytes;
}

} // namespace

TEST_F(Charset, Utf8ToMsAnsiGivesE9AndAZero) {
    // Starts at a value no check expects, so a conversion that never set its result code would
    // fail the test.
    t_errcode r = -99;
    std::string out = convert("utf-8", "\xC3\xA9", "ms-ansi", &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, std::string("\xE9\0", 2));
}

TEST_F(Charset, ConversionsBetweenTheNamedEncodings) {
    struct Case {
        const char *from;
        std::string in;
        const char *to;
        std::string out;
    };
    // The output length includes a closing zero byte. "a" in big-endian form is 00 61 plus one
    // zero, three bytes in all, not a two-byte terminator. Plain utf-16 gives the same bytes as
    // utf-16be, a character the target lacks becomes "?", and empty input still yields the single
    // zero.
    const Case cases[] = {
        {"macroman", "caf\x8E", "utf-8", std::string("caf\xC3\xA9\0", 6)},
        {"iso-8859-1", "\xE9", "utf-8", std::string("\xC3\xA9\0", 3)},
        {"utf-8", "ab", "utf-16le", std::string("a\0b\0", 4)}, // ends with a zero already
        {"utf-8", "a", "utf-16be", std::string("\0a\0", 3)},
        {"utf-8", "a", "utf-16", std::string("\0a\0", 3)},
        {"shift_jis", "\x82\xA0", "utf-8", std::string("\xE3\x81\x82\0", 4)},
        {"utf-8", "\xC3\xA9", "us-ascii", std::string("?\0", 2)},
        {"utf-8", "\xE2\x82\xAC", "macroman", std::string("\xDB\0", 2)},
        {"utf-16le", std::string("\xAC\x20", 2), "ms-ansi", std::string("\x80\0", 2)},
        {"utf-8", "", "utf-8", std::string("\0", 1)},
    };
    for (const Case &c : cases) {
        t_errcode r = -99;
        EXPECT_EQ(convert(c.from, c.in, c.to, &r), c.out) << c.from << " to " << c.to;
        EXPECT_EQ(r, 0);
    }
}

TEST_F(Charset, UnknownEncodingRefusesTheConverter) {
    ConsoleCapture capture;
    const char *text = "charset: could not create new converter (bad or no character set supplied)";
    EXPECT_EQ(object_new(gensym("nobox"), gensym("charset_converter"), gensym("utf-8"),
                         gensym("klingon")),
              nullptr);
    EXPECT_TRUE(capture.posted(text));
    // Drops the message of the refused object_new, so the line count further down covers only the
    // conversion's own refusal.
    capture.clear();
    t_errcode r = 0;
    // Here the source name is the unknown one, while the object above failed on its destination.
    // The code starts at 0, so the -1 must come from this call.
    EXPECT_EQ(convert("ebcdic", "x", "utf-8", &r), "<null>");
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(capture.posted(text));
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].kind, VEK_POST_KIND_ERROR);
}

TEST_F(Charset, ConverterObjectHoldsItsCodePages) {
    auto *x = static_cast<t_charset_converter *>(object_new(
        gensym("nobox"), gensym("charset_converter"), gensym("macroman"), gensym("shift_jis")));
    ASSERT_NE(x, nullptr);
    // These are the code pages that the names macroman and shift_jis map to in the
    // CodePagesOfTheNames table.
    EXPECT_EQ(x->source, 2);
    EXPECT_EQ(x->destination, 932);
    char *out = nullptr;
    t_ptr_size length = 0;
    void *r = object_method(x, gensym("convert"), "abc", (t_ptr_size)3, &out, &length);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(r), 0);
    EXPECT_EQ(std::string(out, length), "abc") << "convert adds no zero byte";
    sysmem_freeptr(out);
    // Null text is refused even though the length claims three bytes. The block from the first
    // call is already freed, so out must not be read or freed after this.
    r = object_method(x, gensym("convert"), nullptr, (t_ptr_size)3, &out, &length);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(r), -1);
    object_free(x);
}

TEST_F(Charset, CodePagesOfTheNames) {
    struct Case {
        const char *name;
        t_atom_long codepage;
    };
    // Names match exactly, so "UTF-8" in capitals and "latin1" both give 0, the answer for an
    // unknown name. Plain utf-16 shares 1201 with utf-16be.
    const Case cases[] = {{"utf-8", 65001},   {"utf-16", 1201},      {"utf-16be", 1201},
                          {"utf-16le", 1200}, {"iso-8859-1", 28591}, {"us-ascii", 20127},
                          {"ms-ansi", 1252},  {"macroman", 2},       {"shift_jis", 932},
                          {"UTF-8", 0},       {"latin1", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(charset_codepage(gensym(c.name)), c.codepage) << c.name;
    EXPECT_EQ(charset_codepage(nullptr), 0);
}

TEST_F(Charset, IsValidUtf8) {
    struct Case {
        std::string bytes;
        t_atom_long length;
        t_atom_long valid;
        t_atom_long ascii;
    };
    // A length of -1 reads up to the terminating zero. With a given length one closing zero is
    // accepted but two are not, and zeros leave the ASCII flag at 1 even where the text is
    // invalid. C1 could only begin an overlong form and F5 a code above U+10FFFF, so both fail.
    const Case cases[] = {
        {"\xC3\x28", -1, 0, 0},
        {"\xE0\xA4\xB9", -1, 1, 0},
        {"abc", -1, 1, 1},
        {std::string("ab\0\0", 4), 4, 0, 1},
        {std::string("ab\0", 3), 3, 1, 1},
        {"", 0, 1, 1},
        {"\xE0\xA4\xB9", 2, 0, 0}, // cut by the given length
        {"\xF0\x9F\x98\x80", -1, 1, 0},
        {"\xF5\x80\x80\x80", -1, 0, 0},
        {"\xC1\xBF", -1, 0, 0},
        {"a\x80", -1, 0, 0},
        {"\xE0\xA4", -1, 0, 0}, // cut by the terminating zero
    };
    for (const Case &c : cases) {
        t_atom_long ascii = -5;
        EXPECT_EQ(charset_isvalidutf8(c.bytes.c_str(), c.length, &ascii), c.valid) << c.bytes;
        EXPECT_EQ(ascii, c.ascii) << c.bytes;
    }
    // Null text answers 0 and leaves the caller's ASCII flag unwritten, unlike the invalid texts
    // above, which set it to 0.
    t_atom_long untouched = -5;
    EXPECT_EQ(charset_isvalidutf8(nullptr, 3, &untouched), 0);
    EXPECT_EQ(untouched, -5);
}

TEST_F(Charset, CountAndOffset) {
    t_atom_long bytes = -1;
    EXPECT_EQ(charset_utf8_count("\xE0\xA4\xB9", &bytes), 1);
    EXPECT_EQ(bytes, 3);
    // One byte for a, two for the accented letter and one for z: three characters over four bytes.
    EXPECT_EQ(charset_utf8_count("a\xC3\xA9z", &bytes), 3);
    EXPECT_EQ(bytes, 4);
    EXPECT_EQ(charset_utf8_count("a\xE0", &bytes), 2) << "a cut sequence stops at the zero";
    EXPECT_EQ(bytes, 2);
    EXPECT_EQ(charset_utf8_count(nullptr, &bytes), 0);

    char abc[] = "abc";
    t_atom_long moved = 0;
    // Five characters are asked for but the text ends after three, so the move stops at the
    // terminating zero and reports the distance really covered.
    EXPECT_EQ(charset_utf8_offset(abc, 5, &moved), abc + 3);
    EXPECT_EQ(moved, 3);
    char text[] = "a\xC3\xA9\xF0\x9F\x98\x80z";
    // sizeof counts the terminating zero, so this points at that zero, eight bytes in. Two
    // characters back are z (one byte) and a four-byte sequence, which lands on offset 3 with a
    // signed move of -5.
    char *end = text + sizeof text - 1;
    EXPECT_EQ(charset_utf8_offset(end, -2, &moved), text + 3);
    EXPECT_EQ(moved, -5);
    EXPECT_EQ(charset_utf8_offset(text, 2, &moved), text + 3);
    EXPECT_EQ(moved, 3);
}

// Backward moves take a stray continuation byte as a character of its own, as forward moves
// do, so moving back by the count of characters returns to the start; within a block they never
// read before its start.
TEST_F(Charset, BackwardOffsetOverStrayContinuationBytes) {
    // chars is the number of characters counted forwards. In the last case a four-byte sequence
    // and four stray bytes make five characters over eight bytes, so the move back is -8. One
    // literal is split because a hex escape would swallow the letter a as another digit.
    struct Case {
        const char *text;
        t_atom_long chars;
    } cases[] = {
        {"\x80", 1},
        {"\x80\x80"
         "a",
         3},
        {"a\x80", 2},
        {"\xC3\x80\x80", 2},
        {"\xE2\x82\xAC\x80", 2},
        {"\xF0\x9F\x98\x80\x80\x80\x80\x80", 5},
    };
    for (const Case &c : cases) {
        std::string block(c.text);
        t_atom_long bytes = 0;
        EXPECT_EQ(charset_utf8_count(block.c_str(), &bytes), c.chars) << c.text;
        char *end = block.data() + block.size();
        t_atom_long moved = 0;
        EXPECT_EQ(charset_utf8_offset_within(block.data(), end, -c.chars, &moved), block.data())
            << c.text;
        EXPECT_EQ(moved, -bytes);
        // Asking for three characters more than the block holds must still stop at its start.
        EXPECT_EQ(charset_utf8_offset_within(block.data(), end, -c.chars - 3, &moved),
                  block.data());
        if (c.text[0] != '\x80') { // the unbounded form looks back for a lead byte
            EXPECT_EQ(charset_utf8_offset(end, -c.chars, &moved), block.data()) << c.text;
        }
    }
}

TEST_F(Charset, GuessEncoding) {
    struct Case {
        std::string bytes;
        const char *guess;
    };
    // The place of the zero within a byte pair decides the order: second means little-endian,
    // first means big-endian, and a pair of two zeros decides nothing. Bytes that are neither
    // marked, paired this way nor valid UTF-8 fall back to macroman.
    const Case cases[] = {
        {std::string("a\0b\0c\0", 6), "utf-16le"},
        {std::string("\0a\0b\0c", 6), "utf-16be"},
        {std::string("\xFF\xFE\x41\x00", 4), "utf-16le"},
        {std::string("\xFE\xFF\x00\x41", 4), "utf-16be"},
        {"plain text", "utf-8"},
        {"\x8E\x8F\x90", "macroman"}, // odd length: the pair scan stays inside
        {"\x8E", "macroman"},
        {std::string("\x8E\x8F\0\0xy", 6), "macroman"},
        {"", "utf-8"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(charset_guessencoding(c.bytes.data(), c.bytes.size())->s_name, c.guess)
            << c.bytes;
    EXPECT_STREQ(charset_guessencoding(nullptr, 4)->s_name, "macroman");
    // Pairs within the last tenth (or the last ten bytes of 41 to 109) are not looked at.
    std::string tail(50, '\x8E');
    // Of 50 bytes the last ten are skipped, so the scan ends before the pair at 40 and 41 and this
    // zero goes unseen. The zero set later at 38 is the first byte of a scanned pair and turns the
    // guess to utf-16be.
    tail[41] = '\0';
    EXPECT_STREQ(charset_guessencoding(tail.data(), tail.size())->s_name, "macroman");
    tail[38] = '\0';
    EXPECT_STREQ(charset_guessencoding(tail.data(), tail.size())->s_name, "utf-16be");
}

// The check steps over plain ASCII a word at a time: a byte that ends the run is seen wherever
// it falls against the words, the text's end included.
TEST_F(Charset, GuessEncodingSeesEveryByteOfALongText) {
    struct Case {
        std::string insert;
        bool utf8;
    };
    const Case cases[] = {
        {"\xC3\xA9", true}, {"\xE2\x82\xAC", true}, {std::string("\0", 1), false}, {"\x8E", false},
        {"\xC3", false},    {"\xE2\x82", false},    {"\xC3\xA9\x8E", false},
    };
    const std::string plain = "{\"patcher\": {\"boxes\": [], \"lines\": []}}";
    for (const Case &c : cases) {
        // Each insert is tried at every index, which puts it at every alignment against the words.
        // The position after the last byte is left to the second loop, since a zero is judged
        // differently there.
        for (size_t at = 0; at < plain.size(); ++at) {
            std::string text = plain.substr(0, at) + c.insert + plain.substr(at);
            bool utf8 = charset_guessencoding(text.data(), text.size()) == gensym("utf-8");
            EXPECT_EQ(utf8, c.utf8) << "at " << at << " of " << text.size();
        }
    }
    // At the end: a zero byte is allowed as the last byte, a character cut short is not.
    for (const Case &c : {Case{std::string("\0", 1), true}, Case{"\xC3\xA9", true},
                          Case{"\xC3", false}, Case{"\xF0\x9D\x84", false}}) {
        std::string text = plain + c.insert;
        bool utf8 = charset_guessencoding(text.data(), text.size()) == gensym("utf-8");
        EXPECT_EQ(utf8, c.utf8) << "ending " << text.size();
    }
}

TEST_F(Charset, Utf16RoundTrip) {
    const char *text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
    t_atom_long units = -1;
    unsigned short *w = charset_utf8tounicode(text, &units);
    ASSERT_NE(w, nullptr);
    // The last character lies above U+FFFF and takes the surrogate pair D834 DD1E, so four
    // characters give five units. The reported count leaves out the closing zero, which the loop
    // checks as the sixth entry.
    const unsigned short expected[] = {0x61, 0xE9, 0x20AC, 0xD834, 0xDD1E, 0};
    EXPECT_EQ(units, 5);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w[i], expected[i]) << i;
    t_atom_long converted = -1;
    // A length of 0 converts up to the zero unit; the later call with 2 stops after two units. The
    // count reported is of units read, not of bytes written.
    char *back = charset_unicodetoutf8(w, 0, &converted);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, text);
    EXPECT_EQ(converted, 5);
    sysmem_freeptr(back);
    back = charset_unicodetoutf8(w, 2, &converted);
    EXPECT_STREQ(back, "a\xC3\xA9");
    EXPECT_EQ(converted, 2);
    sysmem_freeptr(back);
    sysmem_freeptr(w);
    EXPECT_EQ(charset_utf8tounicode(nullptr, &units), nullptr);
    EXPECT_EQ(charset_unicodetoutf8(nullptr, 0, &units), nullptr);
}

TEST_F(Charset, BadUtf8AndLoneSurrogatesBecomeReplacements) {
    // The literal is split because b is a hex digit and would join the escape. The bad byte
    // becomes U+FFFD on its own, and decoding resumes at the very next byte.
    unsigned short *w = charset_utf8tounicode("a\xFF"
                                              "b",
                                              nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[1], 0xFFFD);
    EXPECT_EQ(w[2], 'b');
    sysmem_freeptr(w);
    const unsigned short lone[] = {'x', 0xD800, 'y', 0};
    char *text = charset_unicodetoutf8(lone, 0, nullptr);
    EXPECT_STREQ(text, "x\xEF\xBF\xBDy");
    sysmem_freeptr(text);
}

TEST_F(Charset, MacRomanHelpers) {
    char *out = nullptr;
    t_ptr_size length = 0;
    ASSERT_EQ(charset_macromantoutf8("\x8E", -1, &out, &length), 0);
    EXPECT_EQ(std::string(out, length), std::string("\xC3\xA9\0", 3))
        << "a negative length takes the terminating zero too";
    sysmem_freeptr(out);
    t_symbol *ascii = gensym("plain");
    // A symbol that is plain ASCII comes back as the same pointer; one with high bytes gives the
    // symbol of its converted name.
    EXPECT_EQ(charset_symboltoutf8(ascii), ascii);
    EXPECT_EQ(charset_symboltoutf8(gensym("caf\x8E")), gensym("caf\xC3\xA9"));
}
