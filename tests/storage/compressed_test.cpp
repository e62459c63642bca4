// compressed_test.cpp: compressed patcher text (sized 6-bit text of zlib streams, headless and
// marked forms) and binary-data text in dictionaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/formats/compressed_internal.h"
#include "tests/storage/textforms_test_support.h"
#include "tests/support/console_capture.h"
#include "vek_atom.h"
#include "vek_class.h"
#include "vek_dictionary.h"
#include "vek_object.h"
#include "vek_stringobj.h"
#include "vek_symbol.h"
#include "vek_textforms.h"

namespace {

// Both markers are 38 characters long: 10 dashes on each side of the 18-character begin text, 11
// on each side of the 16-character end text. They are spelled out here, so a changed marker in the
// tested code fails these tests.
const std::string kBegin = "----------begin_vek5_patcher----------";
const std::string kEnd = "-----------end_vek5_patcher-----------";

// The format's bit order, written independently in python: bit k of the data is bit k mod 8 of
// byte k / 8, and character i carries bits 6i to 6i + 5.
const char kPythonSixBit[] =
    "import zlib, sys\n"
    "A = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+'\n"
    "def enc(b):\n"
    "    v = int.from_bytes(b, 'little')\n"
    "    return ''.join(A[(v >> (6 * i)) & 63] for i in range((8 * len(b) + 5) // 6))\n";

// Owns one handle for a scope and frees it on the way out, also when an ASSERT leaves the test
// early. text() reads up to the first zero, so it suits encoded text; size() counts the terminator
// too.
struct HandleOwner {
    t_handle *h = sysmem_newhandle(0);
    ~HandleOwner() { sysmem_freehandle(h); }
    std::string text() const { return std::string(h->h_data); }
    t_ptr_size size() const { return sysmem_handlesize(h); }
};

std::string headless(const std::string &text) {
    HandleOwner out;
    EXPECT_EQ(compression_compressjson_headless(text.data(), text.size(), out.h), 0);
    return out.text();
}

std::string marked(const std::string &text) {
    HandleOwner out;
    EXPECT_EQ(compression_compressjson_marked(text.data(), text.size(), out.h), 0);
    return out.text();
}

// The decoded bytes (the handle's trailing 0 left out), or "<fail>".
std::string decode(const std::string &text, bool isMarked) {
    HandleOwner out;
    // Both decoders take the text with its length and fill the same kind of handle, so one check
    // of the terminator serves both forms.
    t_errcode err = isMarked ? compression_decompressjson_marked(text.data(), text.size(), out.h)
                             : compression_decompressjson_headless(text.data(), text.size(), out.h);
    if (err) return "<fail>";
    EXPECT_GE(out.size(), 1u);
    EXPECT_EQ(out.h->h_data[out.size() - 1], 0);
    // Built from pointer and length, so zero bytes within the decoded data are kept.
    return std::string(out.h->h_data, out.size() - 1);
}

// Collects the text before each CR LF. A rest without a line end is not added to the list but
// fails the check below, so a missing last CR LF cannot go unnoticed.
std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "every line ends in CR LF";
    return lines;
}

// Repetitive text that shrinks well. The list keeps a comma before its closing bracket, which
// strict JSON does not allow; the compression tests need just bytes. The numbers run 0, 37, 74 and
// so on, and wrap at 1000: box 28 gets 36.
std::string patcherLike(int boxes) {
    std::string s = "{\r\n\t\"patcher\" : {\r\n\t\t\"boxes\" : [ ";
    for (int i = 0; i < boxes; i++)
        s += "{ \"box\" : { \"id\" : \"obj-" + std::to_string(i) + "\", \"text\" : \"metro " +
             std::to_string(i * 37 % 1000) + "\" } }, ";
    return s + "]\r\n\t}\r\n}\r\n";
}

// Text that zlib cannot shrink much, so that its encoded length grows with its length.
std::string noisy(size_t length, unsigned seed) {
    std::string s;
    // A linear congruential generator, so the same length and seed give the same text each time.
    // The upper bits are taken because the low bits of such a generator repeat after short cycles.
    // The characters run from ' ' to '}', with no line ends or zeros.
    for (size_t i = 0; i < length; i++) {
        seed = seed * 1103515245u + 12345u;
        s += static_cast<char>(' ' + (seed >> 16) % 94);
    }
    return s;
}

TEST(CompressedSixBit, SizedTextOfBytes) {
    // In "ab" the low six bits of 'a' (0x61) are 33, which is 'g'. Its top two bits with the low
    // four of 'b' (0x62) make 9, 'I'. The last four bits of 'b' make 6, 'F'. So n bytes take (8n +
    // 5) / 6 characters, after the decimal count and a period.
    struct Case {
        std::string bytes, sized;
    } cases[] = {
        {"abc", "3.gI1X"},
        {"ab", "2.gIF"},
        {"", "0."},
        {"\xff", "1.+C"},
        {std::string(3, '\0'), "3....."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compression_sizedtext(c.bytes.data(), c.bytes.size()), c.sized) << c.sized;
}

TEST(CompressedSixBit, BinaryDataTextOfAbcAndAb) {
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(binarydata_appendtodictionary("abc", 3, gensym("k3"), gensym("raw"), d), 0);
    ASSERT_EQ(binarydata_appendtodictionary("ab", 2, gensym("k2"), gensym("raw"), d), 0);
    const char *expected[][2] = {{"k3", "gI1X"}, {"k2", "gIF"}};
    for (auto &e : expected) {
        t_atomarray *a = nullptr;
        // The test frees the dictionary and not the arrays it gets from it. Each holds three
        // atoms: byte count, type and a string object. The text has no "3." in front, since the
        // first atom already carries the count.
        ASSERT_EQ(dictionary_getatomarray(d, gensym(e[0]), &a), 0);
        t_atom_long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(a, &ac, &av);
        ASSERT_EQ(ac, 3);
        ASSERT_EQ(av[2].a_type, ATOM_OBJ);
        EXPECT_EQ(object_classname(av[2].a_value.w_obj), gensym("string"));
        EXPECT_STREQ(string_getptr(reinterpret_cast<t_string *>(av[2].a_value.w_obj)), e[1]);
    }
    object_free(d);
}

// The 11 stream bytes need (88 + 5) / 6 = 15 characters after "11.". The first period ends the
// count; the second is a data character with the value 0.
TEST(CompressedHeadless, PinnedFormOfAbc) {
    // zlib level 9 of "abc" is 78 DA 4B 4C 4A 06 00 02 4D 01 27.
    EXPECT_EQ(headless("abc"), "11.3o8RLojA.HPSAbB");
}

TEST(CompressedHeadless, MatchesPythonZlibAndSixBitForm) {
    // A machine without python fails here instead of skipping the comparison.
    ASSERT_TRUE(textforms_haspython()) << kNoPythonHint;
    const std::string inputs[] = {"", "abc", patcherLike(40), noisy(500, 7),
                                  std::string("bin\0ary\xff", 8)};
    std::string script = kPythonSixBit;
    std::string expected;
    // One script handles all the inputs and prints a line for each, in the order in which expected
    // is built. The inputs travel as hex, so quotes, line ends and zero bytes cannot break the
    // python source. As the compressed bytes themselves are compared, both zlib libraries must
    // make the same choices at level 9.
    for (const std::string &in : inputs) {
        script += "z = zlib.compress(bytes.fromhex('" + textforms_hex(in) +
                  "'), 9)\nprint('%d.%s' % (len(z), enc(z)))\n";
        expected += headless(in) + "\n";
    }
    EXPECT_EQ(textforms_runpython(script), expected);
}

TEST(CompressedHeadless, IsOneZeroTerminatedLine) {
    HandleOwner out;
    std::string in = patcherLike(200);
    ASSERT_EQ(compression_compressjson_headless(in.data(), in.size(), out.h), 0);
    // Equality means two things: no zero inside the text, and nothing after its terminator.
    EXPECT_EQ(out.size(), strlen(out.h->h_data) + 1);
    EXPECT_EQ(out.text().find_first_of("\r\n"), std::string::npos);
}

TEST(CompressedRoundTrip, BothFormsGiveTheTextBack) {
    // The sizes pull in opposite directions: 3000 boxes decode to far more than their encoded
    // length, while 70000 bytes of noise hardly shrink and exceed the 32 KB window of deflate.
    const std::string inputs[] = {
        "", "x", "abc", patcherLike(3), patcherLike(3000), noisy(70000, 3)};
    for (const std::string &in : inputs) {
        EXPECT_EQ(decode(headless(in), false), in) << in.size() << " bytes, headless";
        EXPECT_EQ(decode(marked(in), true), in) << in.size() << " bytes, marked";
    }
}

TEST(CompressedRoundTrip, EmptyInputIsAValidZlibStream) {
    std::string text = headless("");
    // Eight bytes make (64 + 5) / 6 = 11 characters. The final byte 01 sets bit 56, which is bit 2
    // of character 9: value 4, 'D'.
    EXPECT_EQ(text, "8.3o8......D."); // 78 DA 03 00 00 00 00 01
    HandleOwner out;
    ASSERT_EQ(compression_decompressjson_headless(text.data(), text.size(), out.h), 0);
    // Success with no data still leaves the terminator, so the size is 1 and not 0.
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out.h->h_data[0], 0);
}

TEST(CompressedMarked, LayoutLineByLine) {
    std::string in = patcherLike(60);
    std::string sized = headless(in);
    std::vector<std::string> lines = splitLines(marked(in));
    // Four lines are the frame, two before the data and two after, so five is the least with any
    // data.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "<pre><code>");
    EXPECT_EQ(lines[1], kBegin);
    EXPECT_EQ(kBegin.size(), 38u);
    EXPECT_EQ(kEnd.size(), 38u);
    EXPECT_EQ(lines[lines.size() - 2], kEnd);
    EXPECT_EQ(lines.back(), "</code></pre>");
    std::string joined;
    // Runs over the data lines between the two frame lines at each end. The last data line may be
    // short, so the inner test leaves it out of the 60-character check.
    for (size_t i = 2; i + 2 < lines.size(); i++) {
        if (i + 3 < lines.size()) {
            EXPECT_EQ(lines[i].size(), 60u) << "line " << i;
        }
        joined += lines[i];
    }
    // The count and its period are wrapped along with the data, so the joined lines equal the
    // whole headless text and not just its encoded part.
    EXPECT_EQ(joined, sized);
}

// Finds an input whose headless text has the given length, by growing incompressible inputs.
bool inputWithSizedLength(size_t length, std::string &found) {
    // Searches up to 49 seeds with 59 lengths each and keeps the first hit. noisy gives the same
    // text for the same arguments, so the match can be made again for the result.
    for (unsigned seed = 1; seed < 50; seed++)
        for (size_t n = 1; n < 60; n++)
            if (headless(noisy(n, seed)).size() == length) {
                found = noisy(n, seed);
                return true;
            }
    return false;
}

// No stream's sized text has exactly 60 characters: 42 bytes give "42." and 56 characters (59),
// 43 bytes give 61.
TEST(CompressedMarked, DataLinesHoldSixtyCharacters) {
    // A 61-character text comes from 43 bytes: "43." and (344 + 5) / 6 = 58 characters. It fills
    // one line and leaves a single character for the next. 44 bytes give 62 characters and leave
    // two.
    struct Case {
        size_t sizedLength;
        std::vector<size_t> dataLines;
    } cases[] = {{59, {59}}, {61, {60, 1}}, {62, {60, 2}}};
    for (const Case &c : cases) {
        std::string in;
        ASSERT_TRUE(inputWithSizedLength(c.sizedLength, in));
        std::vector<std::string> lines = splitLines(marked(in));
        ASSERT_EQ(lines.size(), 4 + c.dataLines.size());
        for (size_t i = 0; i < c.dataLines.size(); i++)
            EXPECT_EQ(lines[2 + i].size(), c.dataLines[i]);
    }
}

// Cuts the sized text into lines of another width and puts indent before each, as a mail program
// or an editor might. The last line may be shorter.
std::string rewrap(const std::string &sized, size_t width, const std::string &indent,
                   const std::string &eol) {
    std::string out;
    for (size_t at = 0; at < sized.size(); at += width)
        out += indent + sized.substr(at, width) + eol;
    return out;
}

TEST(CompressedMarked, DecoderAcceptsMailedAndEditedText) {
    // The six texts vary line ends, line width, indentation, quote marks and the words around the
    // block. CR, LF, tab, space and '>' are outside the 6-bit alphabet, so they cannot be mistaken
    // for data between the markers.
    std::string in = patcherLike(30);
    std::string sized = headless(in);
    std::string original = marked(in);
    std::string lfOnly;
    for (char c : original)
        if (c != '\r') lfOnly += c;
    const std::string texts[] = {
        original,
        lfOnly,
        "<pre><code>\n" + kBegin + "\n" + rewrap(sized, 17, "", "\n") + kEnd + "\n</code></pre>",
        kBegin + "\r\n" + rewrap(sized, 72, "    \t", "\r\n") + "  " + kEnd + "\r\n",
        "Here is the patch you asked for, copy it:\n\n" + original + "\nregards\n",
        "> " + kBegin + "\n" + rewrap(sized, 60, "> ", "\n") + "> " + kEnd + "\n> end of quote",
    };
    for (const std::string &t : texts) {
        EXPECT_EQ(compression_hasmarker(t.data(), t.size()), 1);
        EXPECT_EQ(decode(t, true), in) << t.substr(0, 80);
    }
}

TEST(CompressedMarked, NoBeginMarkerFails) {
    std::string in = patcherLike(2);
    std::string text = marked(in);
    std::string broken = text;
    // One capital letter is enough to spoil the marker, so the match is case-sensitive. The last
    // text below stops after 37 of the marker's 38 characters.
    broken.replace(broken.find("begin"), 5, "bEgin");
    const std::string texts[] = {"", headless(in), broken, text.substr(0, text.find(kBegin) + 37)};
    for (const std::string &t : texts) {
        HandleOwner out;
        EXPECT_EQ(compression_decompressjson_marked(t.data(), t.size(), out.h), -1);
        EXPECT_EQ(compression_hasmarker(t.data(), t.size()), 0);
    }
}

TEST(CompressedMarked, HasMarkerNeedsTheMarkerBelowLenMinus38) {
    // A marker counts when its position is below len - 38. At position 2, len 41 gives 2 < 3 and
    // it is found; len 40 gives 2 < 2 and it is not. A text that consists of the marker alone
    // therefore gives 0.
    struct Case {
        std::string text;
        t_ptr_int len;
        t_atom_long expected;
    } cases[] = {
        {kBegin, 38, 0},
        {kBegin + "x", 39, 1},
        {"ab" + kBegin + "x", 41, 1},
        {"ab" + kBegin + "x", 40, 0}, // the marker runs past len
        {"ab" + kBegin, 40, 0},
        {"", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(compression_hasmarker(c.text.data(), c.len), c.expected) << c.text;
    EXPECT_EQ(compression_hasmarker(nullptr, 50), 0);
}

TEST(CompressedMarked, DecodingStopsAtTheEndMarkerAndAtLen) {
    std::string in = patcherLike(5);
    std::string text = marked(in);
    // The added words hold letters of the alphabet, which would pass as data if decoding went on
    // after the end marker.
    std::string trailing = text + "zzzz more words with letters that must not be read";
    EXPECT_EQ(decode(trailing, true), in);
    HandleOwner out;
    // This text ends with the last character of the end marker, so the closing tags are not needed
    // for decoding.
    std::string inner = text.substr(0, text.find(kEnd) + kEnd.size());
    EXPECT_EQ(compression_decompressjson_marked(inner.data(), inner.size(), out.h), 0);
    EXPECT_EQ(std::string(out.h->h_data), in);
}

TEST(CompressedHeadless, MalformedTextsFailOrGiveNothingButNeverCrash) {
    // Two outcomes are told apart. A count that is missing or larger than the characters can carry
    // is an error: "gI1X" holds 24 bits, so 3 bytes fit and 2147483647 do not; "abc" holds 18
    // bits, 2 whole bytes, so 100 is refused. A fitting count before bytes that are no zlib stream
    // succeeds with empty output.
    struct Case {
        std::string text;
        t_errcode expected;
    } cases[] = {
        {"", -1},                          // no period
        {"gI1X", -1},                      // no count
        {"99999999999999999999.gI1X", -1}, // count beyond 32 bits
        {"2147483647.gI1X", -1},           // count beyond what the characters carry
        {"100.abc", -1},
        {"3.gI1X", 0}, // well formed, but "abc" is no zlib stream: nothing comes out
        {"garbage words 3.gI1X!!", 0},
        {"+9999999999.gI1X", -1}, // the toolkit reads the sign: the count is checked likewise
        {"+2147483647.gI1X", -1},
        {"+3.gI1X", 0},
    };
    for (const Case &c : cases) {
        HandleOwner out;
        ConsoleCapture console;
        EXPECT_EQ(compression_decompressjson_headless(c.text.data(), c.text.size(), out.h),
                  c.expected)
            << c.text;
        // Checked in both directions: the message must appear for each refused text and must be
        // absent for each accepted one.
        EXPECT_EQ(console.posted("compression: bad byte count in compressed text"),
                  c.expected != 0);
        if (c.expected == 0) {
            // Compares the handle's full size, so the output is exactly one zero byte and not
            // merely a string that starts with one.
            EXPECT_EQ(std::string(out.h->h_data, out.size()), std::string(1, '\0'));
        }
    }
}

TEST(CompressedHeadless, TruncatedStreamGivesWhatInflatesAndNoOverrun) {
    std::string in = patcherLike(500);
    std::string text = headless(in);
    std::string cut = text.substr(0, text.size() / 2);
    // The count now asks for more bytes than the characters carry.
    HandleOwner out;
    EXPECT_EQ(compression_decompressjson_headless(cut.data(), cut.size(), out.h), -1);
    // len bounds the text even without a terminator.
    std::vector<char> unterminated(text.begin(), text.end());
    // The handle from the refused call is used again, so a failure must leave it fit for a later
    // decode.
    EXPECT_EQ(compression_decompressjson_headless(unterminated.data(), unterminated.size(), out.h),
              0);
    EXPECT_EQ(std::string(out.h->h_data), in);
}

TEST(CompressedArguments, NullsAndNegativeLengthsFail) {
    HandleOwner out;
    EXPECT_EQ(compression_compressjson_headless(nullptr, 3, out.h), -1);
    EXPECT_EQ(compression_compressjson_marked("abc", 3, nullptr), -1);
    EXPECT_EQ(compression_compressjson_headless("abc", -1, out.h), -1);
    EXPECT_EQ(compression_decompressjson_headless(nullptr, 3, out.h), -1);
    EXPECT_EQ(compression_decompressjson_marked("abc", 3, nullptr), -1);
}

struct Decoded {
    t_errcode err;
    char *data;
    t_ptr_int size;
    t_symbol *type;
};

// The outputs start as a bogus pointer, 99 and a stale symbol, so a decoder that left them
// untouched on failure would be caught. After success the data belongs to the caller, who frees it
// with sysmem_freeptr.
Decoded decodeEntry(t_atomarray *a) {
    Decoded r{0, reinterpret_cast<char *>(1), 99, gensym("stale")};
    r.err = atomarray_decodebinarydata(a, &r.data, &r.size, &r.type);
    return r;
}

TEST(BinaryData, RoundTripOfEveryByteValue) {
    std::string bytes;
    for (int i = 0; i < 256; i++)
        bytes += static_cast<char>(i);
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(binarydata_appendtodictionary(bytes.data(), 256, gensym("blob"), gensym("wave"), d),
              0);
    t_atomarray *a = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, gensym("blob"), &a), 0);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(a, &ac, &av);
    ASSERT_EQ(ac, 3);
    EXPECT_EQ(av[0].a_type, ATOM_LONG);
    EXPECT_EQ(av[0].a_value.w_long, 256);
    EXPECT_EQ(av[1].a_value.w_sym, gensym("wave"));
    // 256 bytes are 2048 bits and take 342 characters. Measuring with strlen works because the
    // encoded text has no zeros, even though the data does.
    EXPECT_EQ(strlen(string_getptr(reinterpret_cast<t_string *>(av[2].a_value.w_obj))),
              (8u * 256 + 5) / 6);
    Decoded r = decodeEntry(a);
    ASSERT_EQ(r.err, 0);
    EXPECT_EQ(r.size, 256);
    EXPECT_EQ(r.type, gensym("wave"));
    EXPECT_EQ(std::string(r.data, 256), bytes);
    sysmem_freeptr(r.data);
    object_free(d);
}

TEST(BinaryData, OneByteHasTwoCharactersWithTheHighBitsZero) {
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(binarydata_appendtodictionary("\xff", 1, gensym("b"), gensym("t"), d), 0);
    t_atomarray *a = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, gensym("b"), &a), 0);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(a, &ac, &av);
    ASSERT_EQ(ac, 3);
    // The low six bits of 0xff make 63, '+'. The two left over make 3, 'C', with the four unused
    // bits of that character at 0.
    EXPECT_STREQ(string_getptr(reinterpret_cast<t_string *>(av[2].a_value.w_obj)), "+C");
    object_free(d);
}

// Builds an entry by hand, so that count and text can disagree in ways the encoder would not
// produce. The flag ties the string object to the array: the tests free just the array.
t_atomarray *entry(t_atom_long count, t_symbol *type, const char *text) {
    t_atom atoms[3];
    atom_setlong(&atoms[0], count);
    atom_setsym(&atoms[1], type);
    atom_setobj(&atoms[2], string_new(text));
    t_atomarray *a = atomarray_new(3, atoms);
    atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);
    return a;
}

TEST(BinaryData, MalformedEntriesFailWithOutputsCleared) {
    // Serves two cases: all three atoms give a number where the string belongs, and the first two
    // alone give an entry that is one atom short.
    t_atom three[3];
    atom_setlong(&three[0], 3);
    atom_setsym(&three[1], gensym("t"));
    atom_setlong(&three[2], 7); // no object
    t_atomarray *cases[] = {
        entry(3, gensym("t"), "gI1*"), // '*' is outside the alphabet
        entry(3, gensym("t"), "gI X"),
        entry(0, gensym("t"), "gI1X"),
        entry(-4, gensym("t"), "gI1X"),
        atomarray_new(3, three),
        atomarray_new(2, three),
        // A size beyond what the text carries is refused before any memory is taken for it.
        entry(INT32_MAX, gensym("t"), "gI1X"),
        entry(4, gensym("t"), "gI1X"),
        entry(5, gensym("t"), "gI1X"),
    };
    for (t_atomarray *a : cases) {
        Decoded r = decodeEntry(a);
        // A failure must clear all three outputs, so a caller that frees or reads them afterwards
        // does not meet old values.
        EXPECT_EQ(r.err, -1);
        EXPECT_EQ(r.data, nullptr);
        EXPECT_EQ(r.size, 0);
        EXPECT_EQ(r.type, nullptr);
        object_free(a);
    }
}

// A text shorter than its count says is refused (see the malformed entries), so that a few
// characters never claim a large block; a longer text is cut.
TEST(BinaryData, LongTextIsCut) {
    // The count decides how much is used. For 2, the character '1' (54) gives its low four bits,
    // 6, to 'b', and its upper two, which belong to 'c', are ignored. The strict form of "ab"
    // would end in 'F', also 6.
    struct Case {
        t_atom_long count;
        const char *text;
        std::string bytes;
    } cases[] = {
        {3, "gI1X", "abc"},
        {2, "gI1X", "ab"},
        {1, "gI1X", "a"},
    };
    for (const Case &c : cases) {
        t_atomarray *a = entry(c.count, gensym("t"), c.text);
        Decoded r = decodeEntry(a);
        ASSERT_EQ(r.err, 0);
        EXPECT_EQ(std::string(r.data, r.size), c.bytes);
        sysmem_freeptr(r.data);
        object_free(a);
    }
}

TEST(BinaryData, BadArgumentsFail) {
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(binarydata_appendtodictionary(nullptr, 3, gensym("k"), gensym("t"), d), -1);
    EXPECT_EQ(binarydata_appendtodictionary("abc", -1, gensym("k"), gensym("t"), d), -1);
    EXPECT_EQ(binarydata_appendtodictionary("abc", 3, nullptr, gensym("t"), d), -1);
    EXPECT_EQ(binarydata_appendtodictionary("abc", 3, gensym("k"), gensym("t"), nullptr), -1);
    // None of the four refused calls may leave a partial entry behind.
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    char *data = nullptr;
    t_ptr_int size = 0;
    EXPECT_EQ(atomarray_decodebinarydata(nullptr, &data, &size, nullptr), -1);
    object_free(d);
}

} // namespace
