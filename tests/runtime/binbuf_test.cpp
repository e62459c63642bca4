// message buffer tests: storage and its conversions, text in both directions, tables, box lines,
// deletion, evaluation with padded arguments, and text files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/runtime/binbuf_test_support.h"
#include "tests/runtime/dispatch_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"

namespace {

using V = std::vector<std::string>;

// Even an empty buffer has a four-byte type area, counted in b_used, whose first byte is the zero
// that ends the list of types.
TEST(Binbuf, NewBufferIsEmptyTinyObject) {
    Binbuf b;
    ASSERT_NE(b.get(), nullptr);
    EXPECT_EQ(b.get()->b_typesize, 4);
    EXPECT_EQ(b.get()->b_count, 0);
    EXPECT_EQ(b.get()->b_used, 4);
    EXPECT_EQ(b.get()->b_storage->h_data[0], 0);
    EXPECT_EQ(object_classname(b.get()), gensym("binbuf"));
    EXPECT_EQ(object_class(b.get())->c_tiny, 1);
}

TEST(Binbuf, StorageLayoutIsPackedTypesThenValues) {
    Binbuf b;
    // The types are one byte each: 1 long, 2 float, 3 symbol, 10 semicolon, then the ending 0.
    t_atom atoms[] = {along(7), afloat(1.5), asym("x"), amark(ATOM_SEMI)};
    binbuf_append(b, nullptr, 4, atoms);
    const t_binbuf *x = b.get();
    EXPECT_EQ(x->b_count, 4);
    ASSERT_EQ(x->b_typesize, 8); // 4 + 1 rounded to 8; the quarter added rounds down to 0
    const char *d = x->b_storage->h_data;
    EXPECT_EQ(std::vector<int>(d, d + 5), (std::vector<int>{1, 2, 3, 10, 0}));
    // After the 8 type bytes come 4 for the long 7, 8 for the float and 8 for the symbol pointer.
    // A semicolon has no value bytes.
    EXPECT_EQ(x->b_used, 8 + 4 + 8 + 8);
    double f;
    // The float lies at offset 12, which is not a multiple of 8, so it is copied out instead of
    // read through a double pointer.
    std::memcpy(&f, d + 8 + 4, sizeof f);
    EXPECT_EQ(f, 1.5);
}

TEST(Binbuf, ParsesAndWritesTextBack) {
    Binbuf b("1 2.5 foo;");
    EXPECT_EQ(shown_all(b), (V{"l:1", "f:2.5", "s:foo", ";"}));
    // Each semicolon atom ends its line with CR LF, and no space goes before it.
    EXPECT_EQ(text_of(b), "1 2.5 foo;\r\n");
    Binbuf again(text_of(b));
    EXPECT_EQ(shown_all(again), shown_all(b));
}

TEST(Binbuf, FloatTextTable) {
    struct Case {
        double value;
        const char *text;
    };
    // Whole values keep a bare point, so that 3. stays distinct from the long 3. Values a hair off
    // a short decimal are tidied, as 12.349999 to 12.35, but 0.999999 is left alone. 123456.8
    // shows the digits of the nearest single-precision number, 123456.796875.
    const Case cases[] = {
        {3, "3."},          {2.999999, "3."},
        {-2.999999, "-3."}, {0.999999, "0.999999"},
        {-2.5, "-2.5"},     {2.5, "2.5"},
        {1, "1."},          {0.5, "0.5"},
        {99.99999, "100."}, {12.349999, "12.35"},
        {5.100001, "5.1"},  {5.120001, "5.12"},
        {7.000001, "7."},   {0, "0."},
        {-0.25, "-0.25"},   {123456.8, "123456.796875"},
    };
    for (const Case &c : cases) {
        Binbuf b;
        t_atom a = afloat(c.value);
        binbuf_append(b, nullptr, 1, &a);
        EXPECT_EQ(text_of(b), c.text) << c.value;
    }
}

TEST(Binbuf, SymbolTextIsEscapedAndQuotedAndReadsBack) {
    struct Case {
        const char *name;
        const char *text;
    };
    const Case cases[] = {
        {"12", "\"12\""},
        {"-1.5", "\"-1.5\""},
        {"a b", "\"a b\""},
        {"a;b", "a\\;b"},
        {"a,b", "a\\,b"},
        {"$1", "\\$1"},
        {"0x1F", "\"0x1F\""},
        {"q\"t", "q\\\"t"},
        {"b\\s", "b\\\\s"},
        {"", "\"\""},
        {"$0", "\\$0"},
        {"$1;x\\", "\\$1\\;x\\\\"},
        {"$1 a\\", "\"$1 a\\\\\""},
        {"$10", "\\$10"},
        {"x y\"z", "\"x y\\\"z\""},
        {"0x1.5", "\"0x1.5\""},
        {"0x.", "\"0x.\""},
        {"0x", "0x"},
        {"-0x10", "-0x10"},
        {"0x1.2.3", "0x1.2.3"},
        {"-.", "-."},
        {"1e5", "1e5"},
    };
    for (const Case &c : cases) {
        Binbuf b;
        t_atom a = asym(c.name);
        binbuf_addatoms(b, 1, &a, false, false);
        EXPECT_EQ(text_of(b), c.text) << c.name;
        // Reading the text back must give the same symbol, which is the reason for the quoting: an
        // unquoted 12 would return as a long.
        Binbuf back(text_of(b));
        EXPECT_EQ(shown_all(back), V{"s:" + std::string(c.name)}) << c.name;
    }
}

// The whole name is written: escapes may make the text longer than the tokeniser's limit, which
// counts the characters a token reads back. Inside quotes the tokeniser holds 32766 of them, so a
// longer quoted name is cut there and the atoms after it still read as they were.
TEST(Binbuf, LongNamesReadBackWhole) {
    struct Case {
        std::string name;
        size_t kept;
    };
    // 20000 semicolons become 40000 characters of text but count as 20000. The space in the last
    // three names forces quotes: 32765 letters and a space just fit in 32766, while 32766 letters
    // and a space lose the space.
    const Case cases[] = {
        {std::string(20000, ';'), 20000},        {std::string(32767, '\\'), 32767},
        {"$1" + std::string(32765, ','), 32767}, {std::string(32765, 'a') + " ", 32766},
        {std::string(32765, '"') + " ", 32766},  {std::string(32766, 'a') + " ", 32766},
    };
    for (const Case &c : cases) {
        Binbuf b;
        t_atom atoms[] = {asym(c.name.c_str()), asym("next")};
        // Checks that the symbol itself holds the whole name, so any cut seen below comes from the
        // text and not from making the symbol.
        ASSERT_EQ(std::strlen(atoms[0].a_value.w_sym->s_name), c.name.size());
        binbuf_addatoms(b, 2, atoms, false, false);
        Binbuf back(text_of(b));
        // The second atom proves that the rest of a cut token is skipped up to its closing quote
        // and does not spill into the next atom.
        EXPECT_EQ(shown_all(back), (V{"s:" + c.name.substr(0, c.kept), "s:next"}))
            << c.name.substr(0, 3) << " " << c.name.size();
    }
}

TEST(Binbuf, OtherAtomTexts) {
    Binbuf b;
    t_object *o = static_cast<t_object *>(object_new(gensym("nobox"), gensym("string"), "s"));
    t_atom atoms[] = {amark(ATOM_DOLLAR, 3), adollsym("1-pan"), amark(ATOM_COMMA), aobj(o),
                      amark(ATOM_SEMI),      along(-4),         amark(99)};
    binbuf_addatoms(b, 7, atoms, false, false);
    EXPECT_EQ(text_of(b), "$3 $1-pan, (string);\r\n-4 ???");
    Binbuf spaced;
    // A space in a $ symbol is escaped, not quoted as it would be in a plain symbol.
    t_atom d = adollsym("1 x");
    binbuf_addatoms(spaced, 1, &d, false, false);
    EXPECT_EQ(text_of(spaced), "$1\\ x");
    EXPECT_EQ(shown_all(Binbuf(text_of(spaced))), V{"$s:1 x"});
    object_free(o);
}

TEST(Binbuf, EmptyTextBothWays) {
    Binbuf b;
    EXPECT_EQ(text_of(b), "");
    t_handle *h = sysmem_newhandle(8);
    // Starts at 99 so that the 0 below must have been written by the call.
    t_ptr_size n = 99;
    EXPECT_EQ(binbuf_totext(b, h, &n), 0);
    EXPECT_EQ(n, 0u);
    sysmem_freehandle(h);
    EXPECT_EQ(b.parse(""), 0);
    EXPECT_EQ(b.get()->b_count, 0);
}

TEST(Binbuf, SetConvertsSymbols) {
    Binbuf b;
    t_atom atoms[] = {asym(";x"),  asym(",y"), asym("$1"),    asym("$12"),
                      asym("$10"), asym("$0"), asym("a\\ b"), asym("$1a\\;")};
    EXPECT_EQ(binbuf_set(b, nullptr, 8, atoms), 0);
    EXPECT_EQ(shown_all(b), (V{";", ",", "$:1", "s:$12", "$s:10", "s:$0", "s:a b", "$s:1a;"}));
    // The conversion works in the caller's own array, so atoms that are needed again must be
    // copied first.
    EXPECT_EQ(atoms[2].a_type, ATOM_DOLLAR); // converted in place
    t_atom more[] = {asym("z")};
    // A second set replaces the contents, and unlike binbuf_insert it adds no closing semicolon.
    binbuf_set(b, nullptr, 1, more);
    EXPECT_EQ(shown_all(b), V{"s:z"});
}

TEST(Binbuf, InsertConvertsPoundArguments) {
    Binbuf b;
    // Here # plays the part of $: #1 and #0 become arguments and #1a a $ symbol, but #12 and #x
    // stay as they are. Each insert is one message and is closed with a semicolon.
    t_atom atoms[] = {asym("#1"), asym("#12"), asym("#1a"), asym("#0"), asym("#x")};
    binbuf_insert(b, nullptr, 5, atoms);
    EXPECT_EQ(shown_all(b), (V{"$:1", "s:#12", "$s:1a", "$:0", "s:#x", ";"}));
}

TEST(Binbuf, InsertKeepsAtMost4096Atoms) {
    Binbuf b;
    std::vector<t_atom> atoms(5000, along(1));
    ConsoleCapture capture;
    binbuf_insert(b, nullptr, 5000, atoms.data());
    EXPECT_TRUE(capture.posted("message too long"));
    // 4096 atoms are kept and the closing semicolon comes on top, so a cut message still ends
    // properly.
    EXPECT_EQ(b.get()->b_count, 4097);
}

TEST(Binbuf, AddtextKeepsSeparatorsAsSymbols) {
    Binbuf b;
    std::string text = "a; b";
    char *p = text.data();
    binbuf_addtext(b, &p, text.size());
    EXPECT_EQ(shown_all(b), (V{"s:a", "s:;", "s:b"}));
    // The same p works again, so the call leaves it where it was. binbuf_addtext appends, giving 6
    // atoms; binbuf_text below replaces them and makes the separator a real semicolon.
    binbuf_addtext(b, &p, text.size());
    EXPECT_EQ(b.get()->b_count, 6);
    binbuf_text(b, &p, text.size());
    EXPECT_EQ(shown_all(b), (V{"s:a", ";", "s:b"}));
}

TEST(Binbuf, ParsesMacRomanTextWithCurlyQuotes) {
    Binbuf b;
    // 0xD4 and 0xD5 are the curly single quotes of Mac Roman and group a b into one symbol. The
    // literal is split because the a would otherwise be read as a further hex digit of \xd4.
    std::string text = "\xd4"
                       "a b\xd5 caf\x8e";
    b.parse(text);
    EXPECT_EQ(shown_all(b), (V{"s:a b", "s:caf\xc3\xa9"}));
}

TEST(Binbuf, LongTextIsParsedInRuns) {
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += std::to_string(i) + (i % 10 == 9 ? ";\n" : " ");
    Binbuf b(text);
    // 10000 numbers and 1000 semicolons. The text is close to 50000 bytes, so a number cut or lost
    // where one run meets the next would change the count or the atoms.
    EXPECT_EQ(b.get()->b_count, 11000);
    Binbuf back(text_of(b));
    EXPECT_EQ(shown_all(back), shown_all(b));
}

TEST(Binbuf, GetlongAndIsdocument) {
    Binbuf b("5 x");
    // index and offset form a cursor that must start at 0 and be passed on unchanged from call to
    // call: index counts atoms, offset counts value bytes.
    t_atom_long index = 0, v = 0;
    t_ptr_int offset = 0;
    EXPECT_EQ(binbuf_getlong(b, &index, &offset, &v), 0);
    EXPECT_EQ(v, 5);
    // x is not a long, so the call returns 1.
    EXPECT_EQ(binbuf_getlong(b, &index, &offset, &v), 1);
    EXPECT_FALSE(binbuf_isdocument(b));
    // The first word decides: vek, #N, new or table. An empty buffer is no document.
    for (const char *first : {"vek v2;", "#N vpatcher;", "new;", "table 1 2"})
        EXPECT_TRUE(binbuf_isdocument(Binbuf(first))) << first;
    EXPECT_FALSE(binbuf_isdocument(Binbuf("")));
}

TEST(Binbuf, TablesBothWays) {
    Binbuf b("table 3 -4 5");
    // binbuf_gethandle makes a handle of 32-bit integers and gives the number of values in n. The
    // caller owns it and must free it.
    t_handle *h = nullptr;
    t_atom_long n = 0;
    ASSERT_EQ(binbuf_gethandle(b, &h, &n, gensym("table")), 0);
    ASSERT_EQ(n, 3);
    int32_t v[3];
    std::memcpy(v, h->h_data, sizeof v);
    EXPECT_EQ(std::vector<int32_t>(v, v + 3), (std::vector<int32_t>{3, -4, 5}));
    Binbuf c;
    EXPECT_EQ(binbuf_inshandle(c, h, 3), 0);
    EXPECT_EQ(shown_all(c), (V{"l:3", "l:-4", "l:5"}));
    // The handle holds 12 bytes, so asking for 100 values adds the same three again, making 6.
    EXPECT_EQ(binbuf_inshandle(c, h, 100), 0); // never reads past the handle
    EXPECT_EQ(c.get()->b_count, 6);
    sysmem_freehandle(h);
    EXPECT_EQ(binbuf_gethandle(b, &h, &n, gensym("other")), 1);

    ConsoleCapture capture;
    // The table ends at the first atom that is not a number: n is 2, and the 3 after the x is
    // ignored.
    Binbuf extra("table 1 2 x 3");
    ASSERT_EQ(binbuf_gethandle(extra, &h, &n, gensym("table")), 0);
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(capture.posted("extra baggage after table"));
    sysmem_freehandle(h);
}

TEST(Binbuf, SaveboxWritesOneOldBoxLine) {
    Binbuf src;
    t_atom atoms[] = {asym("metro"),         along(100),       asym("a;b"),
                      amark(ATOM_DOLLAR, 2), amark(ATOM_SEMI), adollsym("1-x")};
    binbuf_addatoms(src, 6, atoms, false, false);
    Binbuf dst;
    binbuf_savebox(src, dst, gensym("newex"), 10, 20, 30, 9, 1, 1);
    // The line must stay a single message, so the source's $2, semicolon and $1-x go in as plain
    // symbols and only the last semicolon is real. The long stays a long.
    EXPECT_EQ(shown_all(dst),
              (V{"s:#P", "s:hidden", "s:user", "s:newex", "l:10", "l:20", "l:30", "l:9", "s:metro",
                 "l:100", "s:a\\;b", "s:$2", "s:;", "s:$1-x", ";"}));
    // The symbol already contains a\;b, and writing it as text escapes both the backslash and the
    // semicolon again, hence a\\\;b.
    EXPECT_EQ(text_of(dst),
              "#P hidden user newex 10 20 30 9 metro 100 a\\\\\\;b \\$2 \\; \\$1-x;\r\n");
}

TEST(Binbuf, SaveboxReportsObjectsAndLongSources) {
    ConsoleCapture capture;
    Binbuf src;
    std::vector<t_atom> atoms(4100, along(1));
    // An object cannot go into a box line; it sets off the binbuf_dump message. The 4100 atoms
    // also exceed the limits for the source and for the finished line, so three messages are
    // expected.
    atoms[0] = aobj(src.get());
    binbuf_addatoms(src, 4100, atoms.data(), false, false);
    Binbuf dst;
    binbuf_savebox(src, dst, gensym("newex"), 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(capture.posted("binbuf_savebox: buffer truncated"));
    EXPECT_TRUE(capture.posted("binbuf_dump"));
    EXPECT_TRUE(capture.posted("message too long"));
    EXPECT_EQ(dst.get()->b_count, 4097);
}

TEST(Binbuf, DeleteRemovesAtomsAndChecksPositions) {
    Binbuf b("a 1 2.5 b ; c");
    t_atom_long index = 0;
    t_ptr_int offset = 0;
    t_atom a;
    // Steps past a, leaving the cursor at index 1 and offset 8, the size of a symbol pointer.
    // Three more steps add 4, 8 and 8 bytes, which gives index 4 and offset 28.
    binbuf_getatom(b, &index, &offset, &a);
    t_atom_long first = index;
    t_ptr_int firstoffset = offset;
    for (int i = 0; i < 3; ++i)
        binbuf_getatom(b, &index, &offset, &a);
    // An offset that does not belong to its index would cut a value in two and is refused, as is
    // an index past the end. The buffer is unchanged, for the same cursors still work two lines
    // down.
    EXPECT_EQ(binbuf_delete(b, first, index, firstoffset + 1, offset), -1);
    EXPECT_EQ(binbuf_delete(b, first, 99, firstoffset, offset), -1);
    // The end is exclusive: atoms 1 to 3 go, and the semicolon at index 4 stays.
    ASSERT_EQ(binbuf_delete(b, first, index, firstoffset, offset), 0);
    EXPECT_EQ(shown_all(b), (V{"s:a", ";", "s:c"}));
    Binbuf again(text_of(b));
    t_atom more = asym("d");
    binbuf_append(b, nullptr, 1, &more);
    EXPECT_EQ(shown_all(b), (V{"s:a", ";", "s:c", "s:d"}));
    index = 0;
    offset = 0;
    t_atom_long count = b.get()->b_count;
    // Offsets count from the start of the values, so the end of the last one is b_used less the
    // type area. Emptied this way, the buffer must be as usable as a new one.
    ASSERT_EQ(binbuf_delete(b, 0, count, 0, b.get()->b_used - b.get()->b_typesize), 0);
    EXPECT_EQ(b.get()->b_count, 0);
    EXPECT_GE(b.get()->b_used, 4);
    EXPECT_EQ(b.get()->b_storage->h_data[0], 0);
    binbuf_append(b, nullptr, 1, &more);
    EXPECT_EQ(shown_all(b), V{"s:d"});
}

TEST(Binbuf, ClassMessagesSetAndAppend) {
    Binbuf b;
    t_atom atoms[] = {asym("x"), asym(";")};
    // The set message converts like binbuf_set, which turns the ";" symbol into a semicolon;
    // append adds to what is there.
    typedmess(reinterpret_cast<t_object *>(b.get()), gensym("set"), 2, atoms);
    t_atom more[] = {along(3)};
    typedmess(reinterpret_cast<t_object *>(b.get()), gensym("append"), 1, more);
    EXPECT_EQ(shown_all(b), (V{"s:x", ";", "l:3"}));
}

using BinbufFiles = BinbufFolder;

class BinbufEval : public ::testing::Test {
  protected:
    void SetUp() override {
        recorder_log().clear();
        // The recorder can be reached in two ways: by its name as the first atom of a message, or
        // as the last argument of binbuf_eval, in which case the message begins with its selector.
        r = recorder_new("bbtest_r");
    }
    void TearDown() override { recorder_free(r, "bbtest_r"); }
    std::vector<std::string> received() {
        std::vector<std::string> out;
        for (const ReceivedMessage &m : recorder_log())
            out.push_back(recorder_text(m));
        return out;
    }
    t_object *r = nullptr;
};

TEST_F(BinbufEval, PadsArgumentsWithZeros) {
    Binbuf b;
    t_atom atoms[] = {asym("bbtest_r"), asym("go"), amark(ATOM_DOLLAR, 1), amark(ATOM_DOLLAR, 9),
                      amark(ATOM_SEMI)};
    binbuf_addatoms(b, 5, atoms, false, false);
    // binbuf_eval takes $1 from args[0], with no placeholder in front. $9 has no argument and
    // becomes 0; with a count of 0 the array may be null.
    t_atom args[] = {along(5), along(6)};
    binbuf_eval(b, 2, args, nullptr);
    binbuf_eval(b, 0, nullptr, nullptr);
    EXPECT_EQ(received(), (V{"go 5 0", "go 0 0"}));
}

TEST_F(BinbufEval, DollarTenIsOutOfRange) {
    Binbuf b;
    t_atom atoms[] = {asym("go"), amark(ATOM_DOLLAR, 10)};
    binbuf_addatoms(b, 2, atoms, false, false);
    ConsoleCapture capture;
    // Twelve arguments are supplied, so the refusal of $10 comes from the limit of nine and not
    // from a missing value. The message is still sent, with the $10 left in it.
    t_atom args[12];
    for (int i = 0; i < 12; ++i)
        args[i] = along(i);
    binbuf_eval(b, 12, args, r);
    EXPECT_TRUE(capture.posted("\"$\" variable out of range"));
    EXPECT_EQ(received(), V{"go $10"});
}

TEST_F(BinbufEval, DollarZeroCountsUpPerCall) {
    Binbuf b;
    t_atom atoms[] = {asym("go"), adollsym("0-x")};
    binbuf_addatoms(b, 2, atoms, false, false);
    binbuf_eval(b, 0, nullptr, r);
    binbuf_eval(b, 0, nullptr, r);
    std::vector<std::string> got = received();
    ASSERT_EQ(got.size(), 2u);
    // Skips "go " and reads the digits; std::stol stops at the "-" of "-x". The number is not
    // fixed, since other evaluations in the process may have counted it up.
    long first = std::stol(got[0].substr(3)), second = std::stol(got[1].substr(3));
    EXPECT_GE(first, 1000);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(got[0].substr(got[0].size() - 2), "-x");
}

TEST_F(BinbufEval, MakeEvalfileAndEvalAlloc) {
    Binbuf b("bbtest_r go $1 $2;");
    // binbuf_make and binbuf_evalfile skip args[0], so $1 is p and $2 is 2.
    t_atom args[] = {along(0), asym("p"), along(2)};
    binbuf_make(b, 2, args, nullptr);
    binbuf_evalfile(b, 2, args);
    // binbuf_eval_alloc is given no count, so the array must hold all nine arguments, and $1 is
    // its first element.
    t_atom nine[9] = {along(7), along(8)};
    for (int i = 2; i < 9; ++i)
        nine[i] = along(0);
    binbuf_eval_alloc(b, nine, nullptr);
    EXPECT_EQ(received(), (V{"go p 2", "go p 2", "go 7 8"}));
    recorder_log().clear();
    EXPECT_EQ(binbuf_evalfile(Binbuf("table 1 2"), 0, args), nullptr);
    EXPECT_TRUE(received().empty());
}

TEST_F(BinbufFiles, TextWriteAndReadRoundTrip) {
    Binbuf b("vek v2; #P newex 10 20 \"a b\" 2.5;");
    ASSERT_EQ(binbuf_write(b, "t.txt", path, 0), 0);
    EXPECT_EQ(tmp.read("t.txt"), "vek v2;\r\n#P newex 10 20 \"a b\" 2.5;\r\n");
    Binbuf back;
    ASSERT_EQ(binbuf_read(back, "t.txt", path, 0), 0);
    EXPECT_EQ(shown_all(back), shown_all(b));
    t_handle *h = nullptr;
    t_ptr_size n = 0;
    ASSERT_EQ(readtohandle("t.txt", path, &h, &n), 0);
    // The handle has the raw bytes, CR LF included; n gives their length.
    EXPECT_EQ(std::string(h->h_data, n), tmp.read("t.txt"));
    sysmem_freehandle(h);
}

// A line break inside a symbol is part of its name: the buffer's text and a text file keep it as
// it is, and each message's line still ends with CR LF.
TEST_F(BinbufFiles, SymbolsWithLineBreaksReadBackAsTheyWere) {
    struct Case {
        t_atom atom;
        const char *shown;
        const char *text;
    } cases[] = {
        {asym("a\nb"), "s:a\nb", "\"a\nb\""},
        {asym("a\rb"), "s:a\rb", "\"a\rb\""},
        {asym("a\r\nb"), "s:a\r\nb", "\"a\r\nb\""},
        {asym("\n"), "s:\n", "\"\n\""},
        {asym("-."), "s:-.", "-."},
        {adollsym("1\nb"), "$s:1\nb", "$1\\\nb"},
        {adollsym("1\r"), "$s:1\r", "$1\\\r"},
        {adollsym("1\r\n"), "$s:1\r\n", "$1\\\r\\\n"},
        {adollsym("1 b"), "$s:1 b", "$1\\ b"},
    };
    for (const Case &c : cases) {
        Binbuf b;
        t_atom atoms[] = {asym("x"), c.atom, along(1)};
        // binbuf_insert closes the message, which puts ";" and CR LF at the end of the expected
        // text. Plain names with a break are quoted, whereas in a $ symbol CR and LF each get
        // their own backslash.
        binbuf_insert(b, nullptr, 3, atoms);
        std::string text = std::string("x ") + c.text + " 1;\r\n";
        EXPECT_EQ(text_of(b), text) << c.shown;
        EXPECT_EQ(shown_all(Binbuf(text)), (V{"s:x", c.shown, "l:1", ";"})) << c.shown;
        ASSERT_EQ(binbuf_write(b, "t.txt", path, 0), 0);
        EXPECT_EQ(tmp.read("t.txt"), text) << c.shown;
        Binbuf back;
        ASSERT_EQ(binbuf_read(back, "t.txt", path, 0), 0);
        EXPECT_EQ(shown_all(back), (V{"s:x", c.shown, "l:1", ";"})) << c.shown;
    }
}

TEST_F(BinbufFiles, WriteReplacesInOneStepAndLeavesNoTemporaryFile) {
    // The old file is much longer than the new text, so leftover bytes would show if it were
    // overwritten in place. A folder with one entry means the temporary file is gone.
    tmp.write("t.txt", std::string(10000, 'o'));
    Binbuf b("new;");
    ASSERT_EQ(binbuf_write(b, "t.txt", path, 0), 0);
    EXPECT_EQ(tmp.read("t.txt"), "new;\r\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(BinbufFiles, TakenTemporaryNamesAreSkippedNeverFollowed) {
    tmp.write("victim", "keep");
    Binbuf b("x;");
    // Occupy the names the counter gives next with links to a file that must stay intact.
    for (int i = 0; i < 200; ++i)
        std::filesystem::create_symlink(tmp.full("victim"),
                                        tmp.full("t.txt" + std::to_string(60 + i)));
    // A write that followed one of the links would replace "keep" in victim; the writer has to
    // move on to a free name.
    ASSERT_EQ(binbuf_write(b, "t.txt", path, 0), 0);
    EXPECT_EQ(tmp.read("victim"), "keep");
    EXPECT_EQ(tmp.read("t.txt"), "x;\r\n");
}

TEST_F(BinbufFiles, FailedWriteKeepsTheOldTarget) {
    // The target is a folder with a file in it, and a file cannot be renamed over a folder. That
    // makes the last step fail after the new data has been written, in text and in binary form.
    tmp.write("d/inside", "old");
    Binbuf b("x;");
    ConsoleCapture capture;
    EXPECT_EQ(binbuf_write(b, "d", path, 0), 1);
    EXPECT_EQ(binbuf_write(b, "d", path, 1), 1);
    EXPECT_EQ(tmp.read("d/inside"), "old");
    EXPECT_TRUE(capture.postedContaining("error 21 renaming file")); // EISDIR
    EXPECT_TRUE(capture.posted("d: error 21 creating file"));
    EXPECT_TRUE(capture.posted("d: error 21 writing file"));
    // Only d is left: the temporary file is removed on failure too.
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(binbuf_write(b, "missing/t.txt", path, 0), 1);
}

TEST_F(BinbufFiles, WritesFullNamesWithoutAPathId) {
    Binbuf b("a 1;");
    std::string full = tmp.full("abs.txt");
    // With path id 0 the name itself gives the whole location.
    ASSERT_EQ(binbuf_write(b, full.c_str(), 0, 0), 0);
    EXPECT_EQ(tmp.read("abs.txt"), "a 1;\r\n");
    ASSERT_EQ(binbuf_write(b, full.c_str(), 0, 1), 0);
    // Header, symbol 0 named a, the long 1 and a semicolon: nine bytes, with the length given
    // because of the zeros. The literal is split so that the a is not taken as part of \x70.
    EXPECT_EQ(tmp.read("abs.txt"), std::string("\x02\0\0\0\x70"
                                               "a\0\x51\xa0",
                                               9));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(BinbufFiles, ReadErrorsAreReported) {
    ConsoleCapture capture;
    Binbuf b("old content");
    EXPECT_NE(binbuf_read(b, "none.txt", path, 0), 0);
    EXPECT_TRUE(capture.postedContaining("none.txt: can't load, error "));
    // A failed read leaves the buffer empty; the old contents are not kept.
    EXPECT_EQ(b.get()->b_count, 0);
    t_handle *h = nullptr;
    // The size pointer may be null, and on failure the handle pointer stays null, so there is
    // nothing to free.
    EXPECT_EQ(readtohandle("none.txt", path, &h, nullptr), 1);
    EXPECT_TRUE(capture.posted("none.txt: can't open"));
    EXPECT_EQ(h, nullptr);
}

} // namespace
