// old binary format tests: byte-exact records, the symbol table, header checks, corrupt records
// and whole-file loading and evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/text/binbuf_oldformat_internal.h"
#include "tests/runtime/binbuf_test_support.h"
#include "tests/runtime/dispatch_test_support.h"
#include "tests/support/atoms.h"
#include "tests/support/console_capture.h"

namespace {

using V = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

// Runs binbuf_write and binbuf_read on files in the test folder; the last argument 1 selects the
// binary form. A file is a four-byte header followed by one record per atom. The high half of a
// record's first byte gives its type, and the low half a small value, a size in bytes or a symbol
// index: 0x57 is the long 7, 0x12 a long held in the next two bytes. Tests usually pin the bytes
// from written first and then feed them to read, so matching mistakes in both directions cannot
// cancel out.
class OldFormat : public BinbufFolder {
  protected:
    // The bytes binbuf_write writes for the atoms.
    Bytes written(std::vector<t_atom> atoms) {
        Binbuf b;
        binbuf_addatoms(b, static_cast<t_atom_long>(atoms.size()), atoms.data(), false, false);
        EXPECT_EQ(binbuf_write(b, "w.vekb", path, 1), 0);
        std::string s = tmp.read("w.vekb");
        return Bytes(s.begin(), s.end());
    }
    // The atoms binbuf_read reads from the bytes.
    V read(const Bytes &bytes, t_errcode expected = 0) {
        tmp.write("r.vekb", std::string(bytes.begin(), bytes.end()));
        // The buffer starts non-empty, so every expected list also shows that a read drops the old
        // contents, even when it returns an error.
        Binbuf b("left over");
        EXPECT_EQ(binbuf_read(b, "r.vekb", path, 1), expected);
        return shown_all(b);
    }
};

Bytes header() {
    return {0x02, 0x00, 0x00, 0x00};
}

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A symbol record carries an index into a table that grows as the file is read. An index equal to
// the number of symbols so far means that a new name follows, ended by a zero byte: 0x70 defines
// symbol 0 and 0x71 symbol 1.
TEST_F(OldFormat, SymbolsAndSemicolonByteExact) {
    Bytes expected = header() + Bytes{0x70, 'v', 'e', 'k', 0x00, 0x71, 'v', '2', 0x00, 0xA0};
    EXPECT_EQ(written({asym("vek"), asym("v2"), amark(ATOM_SEMI)}), expected);
    EXPECT_EQ(read(expected), (V{"s:vek", "s:v2", ";"}));
}

TEST_F(OldFormat, LongRecordsTable) {
    struct Case {
        t_atom_long value;
        Bytes bytes;
    };
    // 0 to 15 fit in the tag. One data byte is unsigned, so 255 needs one but -1 needs two; two
    // and four bytes are signed and little-endian. 300 is 0x012C, written 2C 01, and 32768 goes to
    // four bytes because two signed bytes end at 32767.
    const Case cases[] = {
        {7, {0x57}},
        {0, {0x50}},
        {15, {0x5F}},
        {16, {0x11, 0x10}},
        {255, {0x11, 0xFF}},
        {300, {0x12, 0x2C, 0x01}},
        {-1, {0x12, 0xFF, 0xFF}},
        {-32768, {0x12, 0x00, 0x80}},
        {32768, {0x14, 0x00, 0x80, 0x00, 0x00}},
        {100000, {0x14, 0xA0, 0x86, 0x01, 0x00}},
        {-100000, {0x14, 0x60, 0x79, 0xFE, 0xFF}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(written({along(c.value)}), header() + c.bytes) << c.value;
        EXPECT_EQ(read(header() + c.bytes), V{"l:" + std::to_string(c.value)}) << c.value;
    }
}

TEST_F(OldFormat, OtherRecordsByteExact) {
    t_atom dollsym = adollsym("1-x");
    // 2.5 is the single-precision value 0x40200000, low byte first. The second $ symbol is just
    // 0x90, since index 0 already has its name.
    Bytes expected = header() + Bytes{0x24, 0x00, 0x00, 0x20, 0x40, 0xB0, 0xC3,
                                      0xC1, 0x90, '1',  '-',  'x',  0x00, 0x90};
    EXPECT_EQ(written({afloat(2.5), amark(ATOM_COMMA), amark(ATOM_DOLLAR, 3),
                       amark(ATOM_DOLLAR, 17), dollsym, dollsym}),
              expected);
    // The number of a $ argument has only the low four bits of its tag: 17 is written as 0xC1 and
    // comes back as 1, so this one atom does not survive the round trip.
    EXPECT_EQ(read(expected), (V{"f:2.5", ",", "$:3", "$:1", "$s:1-x", "$s:1-x"}));
}

TEST_F(OldFormat, RepeatedSymbolWritesItsIndexOnly) {
    std::vector<t_atom> atoms;
    for (int i = 0; i < 20; ++i)
        atoms.push_back(asym(("s" + std::to_string(i)).c_str()));
    atoms.push_back(asym("s3"));
    atoms.push_back(asym("s17"));
    Bytes bytes = written(atoms);
    // The last four bytes are the zero that ends "s19", then 0x73 for index 3, then 0x31 0x11 for
    // index 17. An index above 15 does not fit in the tag and takes a byte of its own.
    Bytes tail(bytes.end() - 4, bytes.end());
    EXPECT_EQ(tail, (Bytes{0x00, 0x73, 0x31, 0x11}));
    // s16 is the first symbol whose index needs the longer record, here with its name because it
    // is new.
    Bytes sixteenth{0x31, 0x10, 's', '1', '6', 0x00};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), sixteenth.begin(), sixteenth.end()),
              bytes.end());
    V back = read(bytes);
    ASSERT_EQ(back.size(), 22u);
    EXPECT_EQ(back[20], "s:s3");
    EXPECT_EQ(back[21], "s:s17");
}

TEST_F(OldFormat, WholeBufferRoundTripsThroughBothForms) {
    Binbuf b("vek v2; #N vpatcher 10 20 300 400; #P newex 5 6 40 196617 metro 100; "
             "#P message 1 2 3 \"a b\" 2.5 -7 $1 $1-pan, x; #X restore;");
    ASSERT_EQ(binbuf_write(b, "p.vekb", path, 1), 0);
    Binbuf back;
    ASSERT_EQ(binbuf_read(back, "p.vekb", path, 1), 0);
    EXPECT_EQ(shown_all(back), shown_all(b));
    EXPECT_EQ(text_of(back), text_of(b));
}

TEST_F(OldFormat, BadTagEndsTheReadKeepingWhatCame) {
    ConsoleCapture capture;
    // 0x40 is 64, a type the reader does not know. As a record's length depends on its type, the
    // reader cannot find the next one: the 0x58 after it is not read, yet the result is still 0.
    EXPECT_EQ(read(header() + Bytes{0x57, 0x40, 0x58}), V{"l:7"});
    EXPECT_TRUE(capture.posted("bad file byte 64"));
}

TEST_F(OldFormat, HeaderChecks) {
    ConsoleCapture capture;
    EXPECT_EQ(read(Bytes{0x04, 0, 0, 0, 0x57}, -1), V{});
    EXPECT_TRUE(capture.posted("r.vekb: bad magic number"));
    EXPECT_EQ(read(Bytes{0x00, 0, 0, 1, 0x57}, 1), V{});
    EXPECT_TRUE(capture.posted("r.vekb: can't read old format files"));
    const unsigned char modes[] = {2, 3, 5};
    // The first byte may be 2, 3 or 5; 4 was refused above.
    for (unsigned char mode : modes)
        EXPECT_EQ(read(Bytes{mode, 0, 0, 0, 0x57}), V{"l:7"}) << int(mode);
    EXPECT_EQ(read(Bytes{0x02, 0}, 1), V{});
    EXPECT_TRUE(capture.postedContaining("r.vekb: error"));
}

TEST_F(OldFormat, CorruptRecordsTable) {
    struct Case {
        Bytes body;
        V atoms;
        const char *message; // posted, or null
    };
    // A symbol index is judged against the table at that moment. With an empty table only index 0
    // can define a name; once the table has an entry, an index too far ahead falls back to symbol
    // 0. The size-3 long takes no data bytes, so its 0x01 is read as the next tag and ends the
    // read before 0x57.
    const Case cases[] = {
        {{0x71, 'x', 0}, {}, "bad file byte 113"},       // index past an empty table
        {{0x31, 0x05, 'x', 0}, {}, "bad file byte 49"},  // large index, empty table
        {{0x70, 'a', 0, 0x75}, {"s:a", "s:a"}, nullptr}, // index past the table: symbol 0
        {{0x34, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}, {}, "bad file byte 52"},
        {{0x70, 'a', 'b'}, {}, nullptr}, // name cut by the end of the data
        {{0x12, 0x01}, {}, nullptr},     // long cut by the end of the data
        {{0x13, 0x01, 0x57}, {"l:0"}, "bf_getlong: data size error 3"}, // then tag 1 is bad
        {{0x23, 0x00, 0x00, 0x20, 0x40}, {"f:2.5"}, "unknown floating-point size"},
        {{0xF0}, {}, "bad file byte 240"},
    };
    for (const Case &c : cases) {
        ConsoleCapture capture;
        EXPECT_EQ(read(header() + c.body), c.atoms);
        if (c.message) {
            EXPECT_TRUE(capture.posted(c.message)) << c.message;
        }
    }
}

TEST_F(OldFormat, LongNamesStopAt4095Bytes) {
    Bytes body{0x70};
    // The reader keeps 4095 characters but must still skip to the zero byte; otherwise the
    // remaining 'n' bytes would be taken for tags. The closing 0x70 then finds the cut name at
    // index 0.
    body.insert(body.end(), 5000, 'n');
    body.push_back(0);
    body.push_back(0x70);
    V got = read(header() + body);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "s:" + std::string(4095, 'n'));
    EXPECT_EQ(got[1], got[0]);
}

TEST_F(OldFormat, GetatomWithoutAFileIsABug) {
    ConsoleCapture capture;
    t_atom a = along(3);
    // No file is open here, so the atom is set to ATOM_NONE rather than left holding the 3. The
    // bf_putatom call below posts a line of its own, which makes two.
    EXPECT_EQ(bf_getatom(&a), -1);
    EXPECT_EQ(a.a_type, ATOM_NONE);
    EXPECT_TRUE(capture.posted("no text yet"));
    bf_putatom(&a);
    EXPECT_EQ(capture.lines().size(), 2u);
}

TEST_F(OldFormat, IsbinaryfileLooksAtTheFourthByte) {
    t_atom_long flag = -1;
    // The explicit length is needed because the bytes contain zeros, where a plain C string would
    // end.
    tmp.write("a.vekb", std::string("\x02\x00\x00\x00", 4));
    tmp.write("b.vekb", std::string("\x00\x00\x00\x01", 4));
    EXPECT_EQ(bf_isbinaryfile(path, "a.vekb", &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(bf_isbinaryfile(path, "b.vekb", &flag), 0);
    EXPECT_EQ(flag, 0);
    ConsoleCapture capture;
    EXPECT_EQ(bf_isbinaryfile(path, "none.vekb", &flag), 1);
    EXPECT_TRUE(capture.posted("none.vekb: error -1 opening file"));
}

class OldFormatLoad : public OldFormat {
  protected:
    void SetUp() override {
        OldFormat::SetUp();
        recorder_log().clear();
        // The recorder is bound to this name, so a loaded message that begins with oftest_r
        // reaches it. The log is shared between tests and must be emptied first.
        r = recorder_new("oftest_r");
    }
    void TearDown() override { recorder_free(r, "oftest_r"); }
    V received() {
        V out;
        for (const ReceivedMessage &m : recorder_log())
            out.push_back(recorder_text(m));
        return out;
    }
    t_object *r = nullptr;
};

TEST_F(OldFormatLoad, LoadfileEvaluatesWithArguments) {
    Binbuf b("oftest_r go $1 $2; oftest_r caf\xc3\xa9;");
    ASSERT_EQ(binbuf_write(b, "l.vekb", path, 1), 0);
    // The loader takes $1 from args[1]; args[0] is a placeholder and is not counted in the 2.
    t_atom args[] = {along(0), along(5), along(6)};
    bf_loadfile(path, "l.vekb", 2, args);
    EXPECT_EQ(received(), (V{"go 5 6", "caf\xc3\xa9"}));
}

TEST_F(OldFormatLoad, LoadfileConvertsMacRomanNames) {
    // 0x8E is é in Mac Roman but not valid UTF-8 on its own. It arrives as the two bytes C3 A9,
    // whereas the UTF-8 name in the test above passes unchanged.
    Bytes body{0x70, 'o', 'f', 't', 'e', 's', 't', '_', 'r', 0, 0x71, 'c', 0x8E, 0, 0xA0};
    tmp.write("m.vekb", std::string(reinterpret_cast<const char *>(header().data()), 4) +
                            std::string(body.begin(), body.end()));
    bf_loadfile(path, "m.vekb", 0, nullptr);
    EXPECT_EQ(received(), V{"c\xc3\xa9"});
}

TEST_F(OldFormatLoad, LoadfileRefusals) {
    ConsoleCapture capture;
    tmp.write("h.vekb", std::string("\x04\x00\x00\x00\x57", 5));
    EXPECT_EQ(bf_loadfile(path, "h.vekb", 0, nullptr), nullptr);
    EXPECT_TRUE(capture.posted("h.vekb: can't open, bad header."));
    EXPECT_EQ(bf_loadfile(path, "none.vekb", 0, nullptr), nullptr);
    EXPECT_TRUE(capture.posted("none.vekb: can't open, error -1"));
    // A table is data, not messages: the loader parses it, complains about the x and returns null.
    Binbuf table("table 1 2 x");
    ASSERT_EQ(binbuf_write(table, "t.vekb", path, 1), 0);
    EXPECT_EQ(bf_loadfile(path, "t.vekb", 0, nullptr), nullptr);
    EXPECT_TRUE(capture.posted("extra baggage after table"));
    EXPECT_TRUE(received().empty());
}

TEST_F(OldFormatLoad, SinglefastReadsAHandle) {
    Bytes bytes = header() + Bytes{0x70, 'o', 'f',  't', 'e', 's', 't',  '_',
                                   'r',  0,   0x71, 'h', 'i', 0,   0xC1, 0xA0};
    t_handle *h = sysmem_newhandle(bytes.size());
    std::memcpy(h->h_data, bytes.data(), bytes.size());
    t_atom args[] = {along(0), asym("arg")};
    // 0xC1 in the data is $1 and is filled from args[1], as in bf_loadfile.
    bf_singlefast(h, 2, 1, args);
    EXPECT_EQ(received(), V{"hi arg"});
    EXPECT_EQ(h->h_flags, 0); // unlocked again
    // 4 is a refused header byte. The handle still belongs to the caller after both calls, so the
    // test frees it.
    h->h_data[0] = 4;
    EXPECT_EQ(bf_singlefast(h, 2, 1, args), nullptr);
    sysmem_freehandle(h);
}

} // namespace
