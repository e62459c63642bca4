// Bank and program files: the byte layout of each kind, round trips, and damaged files refused
// with their reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "objects/fxbank.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the characters alone, without a length or a closing 0 byte, as the four-letter marks
// need.
void put(Bytes &b, const std::string &s) {
    b.insert(b.end(), s.begin(), s.end());
}
// Highest byte first, whatever the byte order of the machine: 55 becomes 00 00 00 37 in hex.
void put32(Bytes &b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}
// The name must fit in kNameBytes, as the unsigned subtraction would wrap for a longer one. "Init"
// is followed by 24 zeros to fill its 28 bytes.
void putname(Bytes &b, const std::string &s) {
    put(b, s);
    b.insert(b.end(), fxbank::kNameBytes - s.size(), 0);
}

fxbank::Program chunkprogram() {
    fxbank::Program p;
    p.opaque = true;
    // These are the letters ABCD once written highest byte first, which is how the expected
    // layouts below spell them.
    p.fxid = 0x41424344;
    p.fxversion = 7;
    p.numparams = 3;
    p.name = "Init";
    p.chunk = {1, 2, 3};
    return p;
}

fxbank::Program paramprogram(const std::string &name, std::vector<float> params) {
    fxbank::Program p;
    p.fxid = 0x41424344;
    p.fxversion = 7;
    p.name = name;
    p.params = std::move(params);
    // Counted from p.params, since the argument has been moved from by now.
    p.numparams = static_cast<std::int32_t>(p.params.size());
    return p;
}

fxbank::File readback(const Bytes &bytes) {
    fxbank::File f;
    std::string why;
    // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that returns a
    // value. After a failed read the caller still gets f and goes on.
    EXPECT_TRUE(fxbank::read(bytes.data(), bytes.size(), &f, &why)) << why;
    return f;
}

// The expected bytes are built by hand from literal numbers, so a mistake shared by the writer and
// the reader still shows here, where a round trip would hide it.
TEST(FxBankLayout, ProgramsAreWrittenInTheirBigEndianLayout) {
    Bytes chunk;
    put(chunk, "CcnK");
    put32(chunk, 55); // 63 bytes less the mark and the size word
    put(chunk, "FPCh");
    put32(chunk, 1);
    put(chunk, "ABCD");
    put32(chunk, 7);
    put32(chunk, 3);
    putname(chunk, "Init");
    put32(chunk, 3);
    chunk.insert(chunk.end(), {1, 2, 3});
    EXPECT_EQ(fxbank::write_program(chunkprogram()), chunk);

    Bytes params;
    put(params, "CcnK");
    // The file is 64 bytes, a header of 56 and two floats of 4, less the 8 bytes of the mark and
    // the size word.
    put32(params, 56);
    put(params, "FxCk");
    put32(params, 1);
    put(params, "ABCD");
    put32(params, 7);
    put32(params, 2);
    putname(params, "Lead");
    // The parameters are compared as the bit patterns of IEEE single floats, also written highest
    // byte first.
    put32(params, 0x3F000000); // 0.5
    put32(params, 0x3F800000); // 1.0
    EXPECT_EQ(fxbank::write_program(paramprogram("Lead", {0.5f, 1.0f})), params);
    EXPECT_EQ(params.size(), fxbank::kProgramHeaderBytes + 8);
}

TEST(FxBankLayout, BanksKeepTheCurrentProgramFromVersionTwoOn) {
    fxbank::Bank b;
    b.opaque = true;
    b.fxid = 0x41424344;
    b.fxversion = 7;
    b.numprograms = 4;
    b.currentprogram = 2;
    b.chunk = {9, 8};
    Bytes expected;
    put(expected, "CcnK");
    // 156 header bytes, 4 for the chunk size and 2 of chunk make 162, less the first 8.
    put32(expected, 154);
    put(expected, "FBCh");
    put32(expected, 2);
    put(expected, "ABCD");
    put32(expected, 7);
    put32(expected, 4);
    put32(expected, 2);
    // The current program takes the first 4 bytes of a 128-byte field; these zeros are the rest of
    // it.
    expected.insert(expected.end(), 124, 0);
    put32(expected, 2);
    expected.insert(expected.end(), {9, 8});
    EXPECT_EQ(fxbank::write_bank(b), expected);
    EXPECT_EQ(expected.size(), fxbank::kBankHeaderBytes + 6);

    // A version 1 bank has no current program: the whole reserved field is zeros.
    b.version = 1;
    Bytes old = fxbank::write_bank(b);
    ASSERT_EQ(old.size(), expected.size());
    // Seven words of 4 bytes come before the field, so it starts at byte 28 and ends at 156, where
    // the chunk size follows. The bank still holds currentprogram 2, which must not reach the
    // file.
    EXPECT_EQ(Bytes(old.begin() + 28, old.begin() + 156), Bytes(128, 0));
    EXPECT_EQ(readback(old).bank.currentprogram, 0);
}

TEST(FxBankLayout, EveryKindReadsBackAndWritesTheSameBytes) {
    fxbank::Bank params;
    params.fxid = 5;
    params.currentprogram = 1;
    params.programs = {paramprogram("One", {0.0f, 0.25f}), paramprogram("Two", {1.0f, 0.75f})};
    params.numprograms = 2;
    fxbank::Bank chunk;
    chunk.opaque = true;
    chunk.numprograms = 1;
    chunk.chunk = Bytes(1000, 0xAB);
    // The smallest program: no name and no parameters, so the file is the header alone.
    fxbank::Program empty = paramprogram("", {});
    fxbank::Program longname = paramprogram(std::string(40, 'n'), {0.5f});
    const std::vector<Bytes> files = {fxbank::write_program(chunkprogram()),
                                      fxbank::write_program(empty), fxbank::write_program(longname),
                                      fxbank::write_bank(params), fxbank::write_bank(chunk)};
    for (const Bytes &bytes : files) {
        fxbank::File f = readback(bytes);
        // Bytes are compared rather than structs, because writing may shorten a name: the 40
        // letters of longname come back as 27, yet both files are the same.
        Bytes again = f.kind == fxbank::Kind::Bank ? fxbank::write_bank(f.bank)
                                                   : fxbank::write_program(f.program);
        EXPECT_EQ(again, bytes);
    }
    fxbank::File bank = readback(fxbank::write_bank(params));
    ASSERT_EQ(bank.kind, fxbank::Kind::Bank);
    // Fatal, because the lines below index the second program.
    ASSERT_EQ(bank.bank.programs.size(), 2u);
    EXPECT_EQ(bank.bank.programs[1].name, "Two");
    EXPECT_EQ(bank.bank.programs[1].params, (std::vector<float>{1.0f, 0.75f}));
    EXPECT_EQ(bank.bank.currentprogram, 1);
    // A name is cut to 27 bytes and its field still ends in a 0 byte.
    EXPECT_EQ(readback(fxbank::write_program(longname)).program.name, std::string(27, 'n'));
}

// A name field filled to its last byte, with no 0 byte: the name is what a written field can
// hold, so the copy written from it reads back to the same name.
TEST(FxBankLayout, ANameFieldWithoutItsZeroByteReadsAsTheWrittenNameWould) {
    Bytes file = fxbank::write_program(paramprogram("x", {0.5f}));
    // Bytes 28 to 55 are the whole name field, so this also overwrites the 0 byte that the writer
    // put at 55.
    std::fill(file.begin() + 28, file.begin() + 56, 'n');
    fxbank::File f = readback(file);
    EXPECT_EQ(f.program.name, std::string(27, 'n'));
    Bytes written = fxbank::write_program(f.program);
    EXPECT_EQ(written[55], 0);
    EXPECT_EQ(readback(written).program.name, f.program.name);
}

TEST(FxBankLayout, DamagedFilesAreRefusedWithTheirReason) {
    // This file is 63 bytes with its chunk size at byte 56; the parameter file is 64 bytes with
    // its count at 24. The cases below patch or cut at these offsets.
    Bytes program = fxbank::write_program(chunkprogram());
    Bytes params = fxbank::write_program(paramprogram("P", {0.5f, 0.5f}));
    fxbank::Bank bank;
    bank.programs = {paramprogram("A", {0.1f})};
    Bytes parambank = fxbank::write_bank(bank);

    // Takes the file by value, so each case damages its own copy, and overwrites one word highest
    // byte first. The word must lie wholly inside the file.
    auto patched = [](Bytes b, std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
        return b;
    };
    // n must be below the file's size, as resize would otherwise add zeros. The size word at byte
    // 4 keeps its old value, and the expected reasons still name the part that is cut.
    auto cut = [](Bytes b, std::size_t n) {
        b.resize(n);
        return b;
    };
    struct Case {
        const char *what;
        Bytes bytes;
        const char *reason;
    };
    // Each count or size is just past what fits, or negative when read as signed: a chunk of 4
    // where 3 bytes remain, or 3 parameters where the file holds 2. In the bank, the first program
    // starts at 156 and its kind is 8 bytes further on; 0x46504368 spells FPCh, valid in a program
    // file but refused inside a bank.
    const Case cases[] = {
        {"empty", {}, "the file is too short for a preset"},
        {"no mark", patched(program, 0, 0x52494646), "the file lacks the CcnK mark"},
        {"unknown kind", patched(program, 8, 0x41424344), "the preset kind is unknown"},
        {"header cut", cut(program, 40), "the program header is cut short"},
        {"chunk size missing", cut(program, 56), "the chunk size is missing"},
        {"chunk past the end", patched(program, 56, 4), "the chunk size exceeds the file"},
        {"negative chunk", patched(program, 56, 0xFFFFFFFF), "the chunk size exceeds the file"},
        {"parameters past the end", patched(params, 24, 3), "the parameter count exceeds the file"},
        {"negative parameters", patched(params, 24, 0x80000000),
         "the parameter count exceeds the file"},
        {"bank header cut", cut(parambank, 100), "the bank header is cut short"},
        {"programs past the end", patched(parambank, 24, 1000),
         "the program count exceeds the file"},
        {"chunk program in a bank", patched(parambank, 156 + 8, 0x46504368),
         "the program kind is unknown"},
        {"bank program without mark", patched(parambank, 156, 0), "a program lacks its CcnK mark"},
    };
    for (const Case &c : cases) {
        // Both are new for each case, so a reason left by an earlier one cannot satisfy the
        // comparison.
        fxbank::File f;
        std::string why;
        EXPECT_FALSE(fxbank::read(c.bytes.data(), c.bytes.size(), &f, &why)) << c.what;
        EXPECT_EQ(why, c.reason) << c.what;
    }
}

} // namespace
