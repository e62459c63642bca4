// sound-file header tests: the exact bytes written, writing back what was read, files accepted
// by independent readers, the 80-bit rates, AIFF chunk copies, file lookup, and damaged headers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "storage/formats/sndfile.h"
#include "storage/paths/fileformat_internal.h"
#include "storage/paths/path_internal.h"
#include "tests/storage/pathfile_test_support.h"
#include "tests/support/console_capture.h"
#include "vek.h"
#include "vek_sndfile.h"
#include "tests/support/python3.h"

namespace {

using Bytes = std::string;

// The parameter is a reference to five chars, so a literal of any length other than four
// characters and its terminator does not compile. Being constexpr, it can fill the constant tables
// below.
constexpr t_fourcc fc(const char (&s)[5]) {
    return VEK_FOURCC(s[0], s[1], s[2], s[3]);
}

// Turns a code back into its four characters, top byte first, so that a failed comparison prints
// "NONE" and "UNSN" rather than two numbers. The cast to unsigned keeps the shifts free of sign
// bits.
std::string text(t_fourcc c) {
    auto u = static_cast<uint32_t>(c);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
            static_cast<char>(u)};
}

// Fields of an expected header, built independently of the writer.
struct Build {
    // The bytes so far. Each method appends here and returns the same object, so a header reads as
    // one chain that ends in .b.
    Bytes b;
    // Appends exactly four bytes and no terminator, so t must point to at least four; "fmt " needs
    // its trailing space.
    Build &s(const char *t) {
        b.append(t, 4);
        return *this;
    }
    // Most significant byte first, as AIFF and .snd store numbers: 0x01020304 is appended as 01 02
    // 03 04.
    Build &be32(uint32_t v) {
        for (int i = 3; i >= 0; --i)
            b.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    Build &be16(uint16_t v) {
        b.push_back(static_cast<char>(v >> 8));
        b.push_back(static_cast<char>(v));
        return *this;
    }
    // Least significant byte first, as RIFF files store numbers: 0x01020304 is appended as 04 03
    // 02 01.
    Build &le32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    Build &le16(uint16_t v) {
        b.push_back(static_cast<char>(v));
        b.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    // Takes ints so that values above 0x7F, such as 0xAC, can stand in a braced list without a
    // narrowing error; each is cut to one byte.
    Build &raw(std::initializer_list<int> bytes) {
        for (int v : bytes)
            b.push_back(static_cast<char>(v));
        return *this;
    }
    Build &zeros(size_t n) {
        b.append(n, '\0');
        return *this;
    }
};

// The sixteen bytes expected as the sub-format of an extensible "fmt " chunk for integer samples,
// in file order. The first byte, 1, equals the format tag that a plain header carries for the same
// samples.
const std::initializer_list<int> kPcmGuid = {1,    0, 0, 0,    0, 0,    0x10, 0,
                                             0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

// The header sndfile_writeheader writes into a growing memory record; empty on failure.
Bytes written(t_fourcc type, t_atom_long datasize, t_atom_long nchans, t_atom_long samplesize,
              t_atom_long sr, t_fourcc comp, t_errcode *result = nullptr) {
    // The handle starts empty and grows as the header is written, so its final length is the
    // header's length.
    t_handle *h = sysmem_newhandle(0);
    t_filehandle *f = nullptr;
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed open is only
    // recorded here.
    EXPECT_EQ(sysfile_openhandle(h, SYSFILE_WRITABLE | SYSFILE_GROWS, &f), VEK_ERR_NONE);
    t_errcode err = sndfile_writeheader(f, type, datasize, nchans, samplesize, sr, comp);
    // The error goes out separately because the returned bytes show only that writing failed, not
    // with which code.
    if (result) *result = err;
    t_ptr_size length = 0;
    sysfile_geteof(f, &length);
    // The bytes are copied out while the handle still exists. The file is closed before the handle
    // under it is freed.
    Bytes out(h->h_data, length);
    sysfile_close(f);
    sysmem_freehandle(h);
    // Whatever was written before a failure is dropped, so a refused header compares equal to "".
    return err == VEK_ERR_NONE ? out : Bytes();
}

// The header read from bytes as the whole file.
t_errcode read_bytes(const Bytes &bytes, t_fourcc type, t_sndfileinfo *info) {
    // Opening takes a writable pointer, which a const string does not give. The copy is the file's
    // storage and lives until after the close below.
    Bytes copy = bytes;
    t_filehandle *f = nullptr;
    // -99 reports that the bytes could not be opened as a file at all; the header reader has not
    // run then and info is untouched.
    if (sysfile_openptrsize(copy.data(), copy.size(), 0, &f) != VEK_ERR_NONE) return -99;
    t_errcode err = sndfile_readheader(f, type, info);
    sysfile_close(f);
    return err;
}

// One written format and sample type; compression as written and as read back.
struct Kind {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *name;
    t_fourcc type;
    t_fourcc comp;
    t_atom_long samplesize;
    t_atom_long nchans;
    // Differs from comp only for 8-bit WAVE files: they are written as NONE and read back as UNSN,
    // because WAVE stores 8-bit samples unsigned.
    t_fourcc readcomp;
    // 1 for the .snd and AIFF rows, 0 for the WAVE rows.
    t_atom_long bigendian;
    // Extension of the temporary file that the outside programs open.
    const char *suffix;
    const char *soxencoding; // what `sox --i -e` says
    int soxbits;
};

// The wave_ rows have one or two channels and get the plain "fmt " chunk; the wavex_ rows have
// three or more and get the extensible one. A new WAVE row therefore picks its header form by its
// channel count.
const Kind kKinds[] = {
    {"snd_ulaw", fc("ULAW"), fc("ULAW"), 1, 1, fc("ULAW"), 1, "au", "u-law", 8},
    {"snd_8", fc("ULAW"), fc("NONE"), 1, 2, fc("NONE"), 1, "au", "Signed Integer PCM", 8},
    {"snd_16", fc("ULAW"), fc("NONE"), 2, 2, fc("NONE"), 1, "au", "Signed Integer PCM", 16},
    {"snd_24", fc("ULAW"), fc("NONE"), 3, 1, fc("NONE"), 1, "au", "Signed Integer PCM", 24},
    {"snd_32", fc("ULAW"), fc("NONE"), 4, 2, fc("NONE"), 1, "au", "Signed Integer PCM", 32},
    {"snd_fl32", fc("ULAW"), fc("FL32"), 4, 2, fc("FL32"), 1, "au", "Floating Point PCM", 32},
    {"snd_fl64", fc("ULAW"), fc("FL64"), 8, 1, fc("FL64"), 1, "au", "Floating Point PCM", 64},
    {"aiff_8", fc("AIFF"), fc("NONE"), 1, 2, fc("NONE"), 1, "aif", "Signed Integer PCM", 8},
    {"aiff_16", fc("AIFF"), fc("NONE"), 2, 2, fc("NONE"), 1, "aif", "Signed Integer PCM", 16},
    {"aiff_24", fc("AIFF"), fc("NONE"), 3, 1, fc("NONE"), 1, "aif", "Signed Integer PCM", 24},
    {"aiff_32", fc("AIFF"), fc("NONE"), 4, 6, fc("NONE"), 1, "aif", "Signed Integer PCM", 32},
    {"aifc_fl32", fc("AIFF"), fc("FL32"), 4, 2, fc("FL32"), 1, "aifc", "Floating Point PCM", 32},
    {"aifc_fl64", fc("AIFF"), fc("FL64"), 8, 1, fc("FL64"), 1, "aifc", "Floating Point PCM", 64},
    {"aifc_alaw", fc("AIFF"), fc("ALAW"), 1, 2, fc("ALAW"), 1, "aifc", "A-law", 8},
    {"aifc_ulaw", fc("AIFF"), fc("ULAW"), 1, 1, fc("ULAW"), 1, "aifc", "u-law", 8},
    {"wave_8", fc("WAVE"), fc("NONE"), 1, 2, fc("UNSN"), 0, "wav", "Unsigned Integer PCM", 8},
    {"wave_16", fc("WAVE"), fc("NONE"), 2, 2, fc("NONE"), 0, "wav", "Signed Integer PCM", 16},
    {"wave_24", fc("WAVE"), fc("NONE"), 3, 1, fc("NONE"), 0, "wav", "Signed Integer PCM", 24},
    {"wave_32", fc("WAVE"), fc("NONE"), 4, 2, fc("NONE"), 0, "wav", "Signed Integer PCM", 32},
    {"wave_fl32", fc("WAVE"), fc("FL32"), 4, 2, fc("FL32"), 0, "wav", "Floating Point PCM", 32},
    {"wave_fl64", fc("WAVE"), fc("FL64"), 8, 1, fc("FL64"), 0, "wav", "Floating Point PCM", 64},
    {"wave_alaw", fc("WAVE"), fc("ALAW"), 1, 2, fc("ALAW"), 0, "wav", "A-law", 8},
    {"wave_ulaw", fc("WAVE"), fc("ULAW"), 1, 1, fc("ULAW"), 0, "wav", "u-law", 8},
    {"wavex_8", fc("WAVE"), fc("NONE"), 1, 3, fc("UNSN"), 0, "wav", "Unsigned Integer PCM", 8},
    {"wavex_16", fc("WAVE"), fc("NONE"), 2, 6, fc("NONE"), 0, "wav", "Signed Integer PCM", 16},
    {"wavex_24", fc("WAVE"), fc("NONE"), 3, 4, fc("NONE"), 0, "wav", "Signed Integer PCM", 24},
    {"wavex_fl32", fc("WAVE"), fc("FL32"), 4, 3, fc("FL32"), 0, "wav", "Floating Point PCM", 32},
    {"wavex_fl64", fc("WAVE"), fc("FL64"), 8, 5, fc("FL64"), 0, "wav", "Floating Point PCM", 64},
    {"wavex_alaw", fc("WAVE"), fc("ALAW"), 1, 3, fc("ALAW"), 0, "wav", "A-law", 8},
    {"wavex_ulaw", fc("WAVE"), fc("ULAW"), 1, 4, fc("ULAW"), 0, "wav", "u-law", 8},
};

constexpr t_atom_long kRate = 44100;
// An even number of frames makes each data size even whatever the channels and sample size, so
// whole_file needs no pad byte after the samples.
constexpr t_atom_long kFrames = 300;

// Bytes of sample data: for wave_16 that is 300 frames * 2 channels * 2 bytes = 1200.
t_atom_long datasize(const Kind &k) {
    return kFrames * k.nchans * k.samplesize;
}

// A whole file: the header and silence (the value of silence does not matter to the readers).
Bytes whole_file(const Kind &k) {
    Bytes header = written(k.type, datasize(k), k.nchans, k.samplesize, kRate, k.comp);
    return header + Bytes(static_cast<size_t>(datasize(k)), '\0');
}

// Each TEST_P below runs once for every row of kKinds; a row that a reader cannot take is skipped
// inside the test.
class SndfileKinds : public ::testing::TestWithParam<Kind> {};

// Reads the header of a complete file, checks each field against the row, then feeds the fields
// that were read back to the writer. A field that the reader loses or alters shows up as a
// differing byte in the second header.
TEST_P(SndfileKinds, ReadsBackWhatWasWrittenAndWritesTheSameBytesAgain) {
    const Kind &k = GetParam();
    Bytes file = whole_file(k);
    ASSERT_FALSE(file.empty());
    t_sndfileinfo info;
    ASSERT_EQ(read_bytes(file, k.type, &info), VEK_ERR_NONE);
    EXPECT_EQ(info.sr, kRate);
    EXPECT_EQ(info.nchans, k.nchans);
    EXPECT_EQ(info.samplesize, k.samplesize);
    EXPECT_EQ(text(info.comptype), text(k.readcomp));
    EXPECT_EQ(info.bigendian, k.bigendian);
    EXPECT_EQ(info.datasize, datasize(k));
    EXPECT_EQ(info.framesize, k.nchans * k.samplesize);
    EXPECT_EQ(info.frames, kFrames);
    // The samples are the last thing in the file, so they start where the header's length ends.
    EXPECT_EQ(info.dataoffset, static_cast<t_atom_long>(file.size()) - datasize(k));
    EXPECT_EQ(info.filetype, k.type);
    // What was read, written again, is the same header byte for byte.
    Bytes again =
        written(info.filetype, info.datasize, info.nchans, info.samplesize, info.sr, info.comptype);
    // For 8-bit WAVE the second writing passes UNSN where the first passed NONE, so the writer has
    // to give the same bytes for both codes.
    EXPECT_EQ(again, file.substr(0, static_cast<size_t>(info.dataoffset)));
    sndfile_freechunks(&info);
}

// Runs a command and gives its standard output; false when it did not run or failed.
bool run(const std::string &command, std::string *out, bool withErrors = true) {
    // The redirection is added to the end of the command line: errors are either mixed into the
    // output, to show up in a failure message, or discarded when the output itself is compared.
    FILE *p = popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!p) return false;
    char buf[512];
    out->clear();
    // fread returns 0 at the end of the output, which ends the loop. Reading to the end before
    // pclose keeps the child from blocking on a full pipe.
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out->append(buf, n);
    // pclose gives the wait status, which is 0 only when the command exited normally with code 0.
    return pclose(p) == 0;
}

// The shell's own "command -v" fails for a name it cannot find, so only the exit status matters
// and the printed path is ignored.
bool have(const char *program) {
    std::string out;
    return run(std::string("command -v ") + program, &out);
}

// Command output ends in a newline; it is removed so that the rest can be compared with a plain
// number or name.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Asks sox for one property at a time, since each option prints a bare value that can be compared
// as a whole: rate, channels, frames, encoding and bits.
TEST_P(SndfileKinds, SoxReadsTheWrittenFile) {
    if (!have("sox")) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh installs it)";
    const Kind &k = GetParam();
    if (k.type == fc("AIFF") && (k.comp == fc("ALAW") || k.comp == fc("ULAW")))
        GTEST_SKIP() << "sox reads no A-law or mu-law AIFF-C files";
    TempFolder dir;
    std::string name = std::string("f.") + k.suffix;
    dir.write(name, whole_file(k));
    // The single quotes make the shell take the path as one word even if it holds spaces.
    std::string q = "'" + dir.full(name) + "'";
    std::string out;
    // Errors are left out here because a warning mixed into the output would spoil the comparison
    // with the bare number.
    ASSERT_TRUE(run("sox --i -r " + q, &out, false)) << out;
    EXPECT_EQ(trimmed(out), std::to_string(kRate));
    ASSERT_TRUE(run("sox --i -c " + q, &out, false)) << out;
    EXPECT_EQ(trimmed(out), std::to_string(k.nchans));
    ASSERT_TRUE(run("sox --i -s " + q, &out, false)) << out;
    EXPECT_EQ(trimmed(out), std::to_string(kFrames));
    ASSERT_TRUE(run("sox --i -e " + q, &out, false)) << out;
    EXPECT_EQ(trimmed(out), k.soxencoding);
    ASSERT_TRUE(run("sox --i -b " + q, &out, false)) << out;
    EXPECT_EQ(trimmed(out), std::to_string(k.soxbits));
}

// Looks for the values in sndfile-info's report by pattern, as the number of spaces before each
// colon varies. The newline that ends each pattern keeps a channel count of 1 from matching 12.
TEST_P(SndfileKinds, SndfileInfoReadsTheWrittenFile) {
    if (!have("sndfile-info"))
        GTEST_SKIP() << "sndfile-info is not installed (package sndfile-programs)";
    const Kind &k = GetParam();
    TempFolder dir;
    std::string name = std::string("f.") + k.suffix;
    dir.write(name, whole_file(k));
    std::string out;
    ASSERT_TRUE(run("sndfile-info '" + dir.full(name) + "'", &out)) << out;
    EXPECT_TRUE(
        std::regex_search(out, std::regex("Channels +: " + std::to_string(k.nchans) + "\n")))
        << out;
    EXPECT_TRUE(
        std::regex_search(out, std::regex("Sample Rate +: " + std::to_string(kRate) + "\n")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("Frames +: " + std::to_string(kFrames) + "\n")))
        << out;
    // Standard error is part of the output here, so a complaint on either stream fails the test.
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
}

// Python's own WAVE reader takes plain PCM files only.
TEST_P(SndfileKinds, PythonWaveReadsThePcmWaveFiles) {
    const Kind &k = GetParam();
    // Leaves the four rows wave_8 to wave_32. More than two channels would give the extensible
    // header, whose format tag is 0xFFFE instead of 1.
    if (k.type != fc("WAVE") || k.comp != fc("NONE") || k.nchans > 2)
        GTEST_SKIP() << "python's wave module reads plain PCM only";
    if (!have("python3")) GTEST_SKIP() << "python3 is not installed";
    TempFolder dir;
    dir.write("f.wav", whole_file(k));
    std::string out;
    // The path is passed as an argument and read from sys.argv, so it never becomes part of the
    // Python source and needs quoting only for the shell.
    ASSERT_TRUE(
        run(test_python3() +
                " -c \"import wave,sys; w=wave.open(sys.argv[1]); "
                "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\" '" +
                dir.full("f.wav") + "'",
            &out))
        << out;
    // Python's print puts one space between values, so wave_16 gives "2 2 44100 300".
    EXPECT_EQ(trimmed(out), std::to_string(k.nchans) + " " + std::to_string(k.samplesize) + " " +
                                std::to_string(kRate) + " " + std::to_string(kFrames));
}

// Without the last argument the tests would be numbered; the function names them after the row,
// such as Formats/SndfileKinds.SoxReadsTheWrittenFile/wave_16.
INSTANTIATE_TEST_SUITE_P(Formats, SndfileKinds, ::testing::ValuesIn(kKinds),
                         [](const auto &p) { return std::string(p.param.name); });

// Pins the exact layout. The reading tests could not notice an error that reader and writer share,
// so the expected bytes are built here by hand.
TEST(SndfileWrite, HeadersAreLaidOutByteByByte) {
    // Outer sizes count everything after their own eight bytes: the 46-byte WAVE header gives 38
    // plus data, the 68-byte one 60 plus data, and AIFF 54 - 8 + 400 = 446. "SSND" says 408
    // because its two offset words are counted with the 400 data bytes. COMM holds frames, 400 /
    // (2 * 2) = 100. In the rate, 0x400E is 16383 + 15 and 0xAC44 is 44100, whose top bit stands
    // for 2 to the 15th.
    const std::vector<std::pair<Bytes, Bytes>> cases = {
        {written(fc("WAVE"), 176400, 2, 2, 44100, fc("NONE")), Build()
                                                                   .s("RIFF")
                                                                   .le32(176400 + 38)
                                                                   .s("WAVE")
                                                                   .s("fmt ")
                                                                   .le32(18)
                                                                   .le16(1)
                                                                   .le16(2)
                                                                   .le32(44100)
                                                                   .le32(176400)
                                                                   .le16(4)
                                                                   .le16(16)
                                                                   .le16(0)
                                                                   .s("data")
                                                                   .le32(176400)
                                                                   .b},
        {written(fc("WAVE"), 600, 6, 3, 48000, fc("NONE")), Build()
                                                                .s("RIFF")
                                                                .le32(600 + 60)
                                                                .s("WAVE")
                                                                .s("fmt ")
                                                                .le32(40)
                                                                .le16(0xFFFE)
                                                                .le16(6)
                                                                .le32(48000)
                                                                .le32(6 * 3 * 48000)
                                                                .le16(18)
                                                                .le16(24)
                                                                .le16(22)
                                                                .le16(24)
                                                                .le32(0x3F)
                                                                .raw(kPcmGuid)
                                                                .s("data")
                                                                .le32(600)
                                                                .b},
        {written(fc("AIFF"), 400, 2, 2, 44100, fc("NONE")),
         Build()
             .s("FORM")
             .be32(446)
             .s("AIFF")
             .s("COMM")
             .be32(18)
             .be16(2)
             .be32(100)
             .be16(16)
             .raw({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0})
             .s("SSND")
             .be32(408)
             .be32(0)
             .be32(0)
             .b},
        {written(fc("AIFF"), 400, 1, 4, 44100, fc("FL32")),
         Build()
             .s("FORM")
             .be32(464)
             .s("AIFC")
             .s("FVER")
             .be32(4)
             .be32(0xA2805140)
             .s("COMM")
             .be32(24)
             .be16(1)
             .be32(100)
             .be16(32)
             .raw({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0})
             .s("fl32")
             .be16(0)
             .s("SSND")
             .be32(408)
             .be32(0)
             .be32(0)
             .b},
        {written(fc("ULAW"), 400, 2, 2, 22050, fc("NONE")),
         Build().s(".snd").be32(24).be32(400).be32(3).be32(22050).be32(2).b},
    };
    for (const auto &[got, expected] : cases)
        EXPECT_EQ(got, expected);
    // The lengths add up by chunk: 12 + 26 + 8 for plain WAVE, 12 + 48 + 8 for extensible, 12 + 26
    // + 16 for AIFF, 12 + 12 + 32 + 16 for AIFF-C and six words for .snd.
    EXPECT_EQ(cases[0].first.size(), 46u);
    EXPECT_EQ(cases[1].first.size(), 68u);
    EXPECT_EQ(cases[2].first.size(), 54u);
    EXPECT_EQ(cases[3].first.size(), 72u);
    EXPECT_EQ(cases[4].first.size(), 24u);
}

// Checks just the field that names the encoding, for many more sample types than the full layouts
// above cover.
TEST(SndfileWrite, EncodingsAndCompressionCodesFollowTheSampleType) {
    struct Case {
        t_fourcc type, comp;
        t_atom_long samplesize;
        // 12 in .snd, after magic, offset and size. 50 in AIFF-C: 12 for the form, 12 for FVER, 8
        // for the COMM header and 18 for its fixed fields. 20 in WAVE: 12 for the form and 8 for
        // the "fmt " header.
        size_t at;      // where the code lies in the header
        uint32_t value; // as a big-endian word, or a little-endian 16-bit tag
    };
    // Some rows are less obvious. A .snd sample of 6 bytes has no encoding of its own and gets 3,
    // the same as 2 bytes. AIFF-C files carry the codes in lower case. Both WAVE float sizes share
    // tag 3 and differ only in their bit count, and UNSN is written as tag 1 like NONE.
    const Case cases[] = {
        {fc("ULAW"), fc("ULAW"), 1, 12, 1},          {fc("ULAW"), fc("NONE"), 1, 12, 2},
        {fc("ULAW"), fc("NONE"), 2, 12, 3},          {fc("ULAW"), fc("NONE"), 3, 12, 4},
        {fc("ULAW"), fc("NONE"), 4, 12, 5},          {fc("ULAW"), fc("FL32"), 4, 12, 6},
        {fc("ULAW"), fc("FL64"), 8, 12, 7},          {fc("ULAW"), fc("NONE"), 6, 12, 3},
        {fc("AIFF"), fc("FL64"), 8, 50, fc("fl64")}, {fc("AIFF"), fc("ALAW"), 1, 50, fc("alaw")},
        {fc("AIFF"), fc("ULAW"), 1, 50, fc("ulaw")}, {fc("AIFF"), fc("sowt"), 2, 50, fc("sowt")},
        {fc("WAVE"), fc("ALAW"), 1, 20, 6},          {fc("WAVE"), fc("ULAW"), 1, 20, 7},
        {fc("WAVE"), fc("FL32"), 4, 20, 3},          {fc("WAVE"), fc("FL64"), 8, 20, 3},
        {fc("WAVE"), fc("UNSN"), 1, 20, 1},
    };
    for (const Case &c : cases) {
        Bytes h = written(c.type, 64, 1, c.samplesize, 8000, c.comp);
        // Stops the test before the four bytes at c.at are read from a header that is too short,
        // or empty because writing failed.
        ASSERT_GT(h.size(), c.at + 4);
        const auto *p = reinterpret_cast<const uint8_t *>(h.data() + c.at);
        // Each byte is widened to unsigned 32 bits before shifting; left as an int, a byte of 0x80
        // or more shifted by 24 would reach the sign bit.
        uint32_t got = c.type == fc("WAVE") ? uint32_t{p[0]} | (uint32_t{p[1]} << 8)
                                            : (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                                                  (uint32_t{p[2]} << 8) | p[3];
        EXPECT_EQ(got, c.value) << text(c.type) << " " << text(c.comp) << " " << c.samplesize;
    }
}

// AIFC and NxTS are refused here although the reader accepts both: the writer takes AIFF and ULAW
// for those files and picks the AIFF-C form by itself from the compression.
TEST(SndfileWrite, RefusesOtherTypesAndArgumentsNoHeaderCanHold) {
    struct Case {
        t_fourcc type;
        t_atom_long datasize, nchans, samplesize;
    };
    // 65536 channels do not fit the 16-bit channel count of COMM, and 8192 bytes per sample are
    // 65536 bits, which do not fit its 16-bit sample size either. The other rows have an
    // unsupported type, a negative data size, or no channels or sample bytes.
    const Case cases[] = {
        {fc("TEXT"), 100, 1, 2}, {fc("AIFC"), 100, 1, 2},    {fc("NxTS"), 100, 1, 2},
        {fc("WAVE"), -1, 1, 2},  {fc("WAVE"), 100, 0, 2},    {fc("AIFF"), 100, 65536, 2},
        {fc("ULAW"), 100, 1, 0}, {fc("AIFF"), 100, 1, 8192},
    };
    for (const Case &c : cases) {
        // Starts as success, so the check below fails if no error is reported.
        t_errcode err = VEK_ERR_NONE;
        EXPECT_EQ(written(c.type, c.datasize, c.nchans, c.samplesize, 44100, fc("NONE"), &err), "");
        EXPECT_EQ(err, VEK_ERR_GENERIC) << text(c.type) << " " << c.nchans;
    }
}

// The mask has one low bit set per channel: 3 channels give binary 111 = 0x7. From 32 channels on
// the field is full and stays 0xFFFFFFFF, so the count can no longer be shifted into place
// directly; 31, 32 and 40 cover that edge.
TEST(SndfileWrite, ManyChannelsSetEveryBitOfTheMaskTheyCan) {
    const std::pair<t_atom_long, uint32_t> cases[] = {
        {3, 0x7}, {6, 0x3F}, {31, 0x7FFFFFFF}, {32, 0xFFFFFFFF}, {40, 0xFFFFFFFF}};
    for (auto [nchans, mask] : cases) {
        Bytes h = written(fc("WAVE"), 0, nchans, 2, 48000, fc("NONE"));
        // 68 bytes means the extensible form, the only one with a channel mask, so offset 40 below
        // is really the mask.
        ASSERT_EQ(h.size(), 68u);
        uint32_t got;
        // The mask follows 12 bytes of form, 8 of chunk header and 20 of fields. The copy takes
        // the file's little-endian bytes as they are, so the comparison holds on a little-endian
        // host.
        std::memcpy(&got, h.data() + 40, 4);
        EXPECT_EQ(got, mask) << nchans;
    }
}

// Whole rates of this size are exact both in the 80-bit form and in a double, so equality is
// tested without tolerance. 32768 is a lone mantissa bit, 1 and 7 have very small exponents. Each
// rate is tried first through the two converters alone and then through a complete AIFF file.
TEST(SndfileRate, ExtendedRatesSurviveWritingAndReading) {
    for (t_atom_long rate : {8000, 11025, 22050, 32768, 44100, 48000, 88200, 96000, 192000, 1, 7}) {
        uint8_t bytes[10];
        sndfile_encoderate(rate, bytes);
        EXPECT_EQ(sndfile_decoderate(bytes), static_cast<double>(rate)) << rate;
        Bytes file = written(fc("AIFF"), 4, 1, 2, rate, fc("NONE")) + Bytes(4, '\0');
        t_sndfileinfo info;
        ASSERT_EQ(read_bytes(file, fc("AIFF"), &info), VEK_ERR_NONE);
        EXPECT_EQ(info.sr, rate);
    }
}

// The value is the mantissa, with its top bit worth 1, times 2 to the power of the exponent less
// 16383.
TEST(SndfileRate, DecodesSpecialAndNegativeValues) {
    struct Case {
        std::initializer_list<int> bytes;
        double value;
    };
    // 0x3FFF with mantissa 0xC0 is 1.5, and one exponent higher, 0x4000, doubles it to 3.0. 0x3FFE
    // with 0x80 is half of 1. An exponent of all ones, which marks infinity or not-a-number,
    // decodes to 1.0 with either sign.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0},
        {{0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 1.0},
        {{0xFF, 0xFF, 0x12, 0, 0, 0, 0, 0, 0, 0}, 1.0},
        {{0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, -44100.0},
        {{0x3F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}, 1.5},
        {{0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0.5},
        {{0x40, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0}, 3.0},
    };
    for (const Case &c : cases) {
        uint8_t b[10];
        size_t i = 0;
        for (int v : c.bytes)
            b[i++] = static_cast<uint8_t>(v);
        EXPECT_EQ(sndfile_decoderate(b), c.value);
    }
    uint8_t negative[10];
    sndfile_encoderate(-44100, negative);
    // The sign is the top bit of the first byte, so 0x40 for 44100 becomes 0xC0 for -44100.
    EXPECT_EQ(negative[0], 0xC0);
    EXPECT_EQ(sndfile_decoderate(negative), -44100.0);
}

// Also shows that the type code ".WAV" is read like "WAVE". The 176400 data bytes are 44100 frames
// of 4 bytes, and the samples start after the 46-byte plain header.
TEST(SndfileRead, StereoWaveOfOneSecond) {
    Bytes file = written(fc("WAVE"), 176400, 2, 2, 44100, fc("NONE")) + Bytes(176400, '\0');
    t_sndfileinfo info;
    ASSERT_EQ(read_bytes(file, fc(".WAV"), &info), VEK_ERR_NONE);
    EXPECT_EQ(info.nchans, 2);
    EXPECT_EQ(info.samplesize, 2);
    EXPECT_EQ(info.framesize, 4);
    EXPECT_EQ(info.frames, 44100);
    EXPECT_EQ(info.bigendian, 0);
    EXPECT_EQ(info.dataoffset, 46);
    // Both pointers are null when the file has no such chunk; a WAVE file written here has
    // neither.
    EXPECT_EQ(info.inst, nullptr);
    EXPECT_EQ(info.mark, nullptr);
}

// An AIFF or AIFF-C file from its form type and chunks.
Bytes aiff(const char *form, const Bytes &chunks) {
    // The FORM size counts the four bytes of the form type and the chunks, but not the eight bytes
    // of its own header. The chunks must bring their own headers and pad bytes.
    return Build().s("FORM").be32(static_cast<uint32_t>(chunks.size() + 4)).s(form).b + chunks;
}

// A COMM chunk at 44100 Hz, 26 bytes long, or 30 with a compression type. Its frame count is
// deliberately constant at 0, so the tests that expect a number of frames show that the reader
// works it out from the sound data.
Bytes comm(uint16_t nchans, uint16_t bits, const char *comp = nullptr) {
    Build b;
    b.s("COMM").be32(comp ? 22 : 18).be16(nchans).be32(0).be16(bits);
    b.raw({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});
    if (comp) b.s(comp);
    return b.b;
}

// The chunk size includes the eight bytes of offset and block size. No pad byte is added, so an
// odd count would leave a following chunk misplaced; the callers pass even counts.
Bytes ssnd(uint32_t bytes) {
    return Build().s("SSND").be32(bytes + 8).be32(0).be32(0).zeros(bytes).b;
}

// Feeds the reader AIFF-C files that differ only in compression code and bit count.
TEST(SndfileRead, AiffCompressionTypesGiveSampleSizeAndOrder) {
    struct Case {
        const char *comp;
        uint16_t bits;
        t_atom_long samplesize;
        const char *readcomp;
        t_atom_long bigendian;
    };
    // Codes that imply a width win over the bit count: "in24" with 16 bits still gives 3 bytes.
    // NONE goes by the bit count, and 64 bits, which has no integer size here, gives 2. "sowt" is
    // plain PCM in little-endian order, so it reads as NONE with bigendian 0. Upper and lower case
    // give the same result.
    const Case cases[] = {
        {"sowt", 16, 2, "NONE", 0}, {"in24", 16, 3, "NONE", 1}, {"IN24", 24, 3, "NONE", 1},
        {"in32", 16, 4, "NONE", 1}, {"IN32", 32, 4, "NONE", 1}, {"fl32", 16, 4, "FL32", 1},
        {"FL32", 32, 4, "FL32", 1}, {"fl64", 16, 8, "FL64", 1}, {"FL64", 64, 8, "FL64", 1},
        {"alaw", 16, 1, "ALAW", 1}, {"ALAW", 8, 1, "ALAW", 1},  {"ulaw", 16, 1, "ULAW", 1},
        {"ULAW", 8, 1, "ULAW", 1},  {"NONE", 8, 1, "NONE", 1},  {"NONE", 16, 2, "NONE", 1},
        {"NONE", 24, 3, "NONE", 1}, {"NONE", 64, 2, "NONE", 1},
    };
    for (const Case &c : cases) {
        t_sndfileinfo info;
        ASSERT_EQ(read_bytes(aiff("AIFC", comm(2, c.bits, c.comp) + ssnd(48)), fc("AIFC"), &info),
                  VEK_ERR_NONE)
            << c.comp;
        EXPECT_EQ(info.samplesize, c.samplesize) << c.comp << " " << c.bits;
        EXPECT_EQ(text(info.comptype), c.readcomp) << c.comp;
        EXPECT_EQ(info.bigendian, c.bigendian) << c.comp;
        EXPECT_EQ(info.datasize, 48);
        // 12 bytes of form, 30 of COMM with its compression type, and 16 of SSND header and offset
        // fields.
        EXPECT_EQ(info.dataoffset, 12 + 30 + 16);
    }
}

// The samples begin after the sound-data chunk's offset and block-size fields and as many bytes
// again as its offset says; the chunk's size counts those bytes too.
TEST(SndfileRead, SoundDataBeginsAtTheChunksOffset) {
    struct Case {
        const char *form;
        t_fourcc type;
        const char *comp;
        uint32_t offset;
        t_atom_long dataoffset;
        t_atom_long datasize;
    };
    // Every row has 44 bytes after the offset fields, and the offset moves from data to start:
    // offset 4 leaves 40 bytes and begins 4 later. An offset of 44 uses up the whole chunk and is
    // still valid, with no data.
    const Case cases[] = {
        {"AIFF", fc("AIFF"), nullptr, 0, 12 + 26 + 16, 44},
        {"AIFF", fc("AIFF"), nullptr, 4, 12 + 26 + 20, 40},
        {"AIFC", fc("AIFC"), "NONE", 4, 12 + 30 + 20, 40},
        {"AIFC", fc("AIFC"), "sowt", 44, 12 + 30 + 60, 0},
        {"AIFF", fc("AIFF"), nullptr, 43, 12 + 26 + 59, 1},
    };
    for (const Case &c : cases) {
        // Built here, hiding the helper of the same name, because the helper always writes an
        // offset of 0.
        Bytes ssnd = Build().s("SSND").be32(8 + 44).be32(c.offset).be32(0).zeros(44).b;
        t_sndfileinfo info;
        ASSERT_EQ(read_bytes(aiff(c.form, comm(2, 16, c.comp) + ssnd), c.type, &info), VEK_ERR_NONE)
            << c.form << " " << c.offset;
        EXPECT_EQ(info.dataoffset, c.dataoffset) << c.form << " " << c.offset;
        EXPECT_EQ(info.datasize, c.datasize) << c.form << " " << c.offset;
        // Two 16-bit channels make 4-byte frames. The division drops an incomplete frame, so the
        // last row's single byte counts as 0 frames.
        EXPECT_EQ(info.frames, c.datasize / 4) << c.form << " " << c.offset;
    }
}

// The copies keep the layout of the file, with the chunk header in front, while their 16-bit and
// 32-bit numbers are turned from big-endian to the host's order. Identifiers, single bytes and
// names stay as stored.
TEST(SndfileRead, AiffChunksAreCopiedInHostOrder) {
    // The size of 20 is the count, then per marker 6 bytes of id and position and a name with a
    // length byte in front. "abc" takes 4 bytes; the empty name takes its length byte and one pad
    // byte to stay even.
    Bytes mark = Build()
                     .s("MARK")
                     .be32(2 + 6 + 4 + 6 + 2)
                     .be16(2)
                     .be16(7)
                     .be32(0x01020304)
                     .raw({3, 'a', 'b', 'c'})
                     .be16(9)
                     .be32(44100)
                     .raw({0, 0})
                     .b;
    // Six single bytes and seven 16-bit fields make the 20 bytes. 0xFFFA is a negative number, -6,
    // which must keep its bit pattern through the swap.
    Bytes inst = Build()
                     .s("INST")
                     .be32(20)
                     .raw({60, 0, 0, 127, 1, 127})
                     .be16(0xFFFA)
                     .be16(1)
                     .be16(3)
                     .be16(4)
                     .be16(2)
                     .be16(5)
                     .be16(6)
                     .b;
    // An unrelated chunk of odd size placed before COMM. The reader must skip it including the pad
    // byte that its size of 3 does not count, or it would look for COMM one byte early.
    Bytes name = Build().s("NAME").be32(3).raw({'x', 'y', 'z', 0}).b;
    Bytes file = aiff("AIFF", name + comm(1, 16) + mark + inst + ssnd(20));
    t_sndfileinfo info;
    ASSERT_EQ(read_bytes(file, fc("AIFF"), &info), VEK_ERR_NONE);
    ASSERT_NE(info.mark, nullptr);
    ASSERT_NE(info.inst, nullptr);
    struct Field {
        const void *block;
        // Counted from the start of the copied block, so the chunk's size is at 4 and its content
        // begins at 8.
        size_t at;
        int width;
        uint32_t value;
    };
    const Field fields[] = {
        {info.mark, 4, 32, 20},          {info.mark, 8, 16, 2},       {info.mark, 10, 16, 7},
        {info.mark, 12, 32, 0x01020304}, {info.mark, 20, 16, 9},      {info.mark, 22, 32, 44100},
        {info.inst, 4, 32, 20},          {info.inst, 14, 16, 0xFFFA}, {info.inst, 16, 16, 1},
        {info.inst, 18, 16, 3},          {info.inst, 20, 16, 4},      {info.inst, 22, 16, 2},
        {info.inst, 24, 16, 5},          {info.inst, 26, 16, 6},
    };
    for (const Field &f : fields) {
        const auto *p = static_cast<const uint8_t *>(f.block) + f.at;
        uint32_t got = 0;
        if (f.width == 16) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            got = v;
        } else {
            // Copied rather than read through a pointer, because the second marker's position is
            // at offset 22, which is not aligned for a 32-bit read.
            std::memcpy(&got, p, 4);
        }
        EXPECT_EQ(got, f.value) << f.at;
    }
    // After the chunk header, count, id and position, the first marker's name starts at 16. Its
    // bytes must not have been swapped.
    EXPECT_EQ(std::memcmp(static_cast<const char *>(info.mark) + 16, "\3abc", 4), 0);
    EXPECT_EQ(std::memcmp(info.inst, "INST", 4), 0);
    EXPECT_EQ(info.datasize, 20);
    // 20 bytes of mono 16-bit samples are 10 frames, although COMM says 0.
    EXPECT_EQ(info.frames, 10);
    // The marker and instrument blocks belong to the record once it is filled, and this call
    // releases them.
    sndfile_freechunks(&info);
}

// A header may claim any size; the reader cuts it to the bytes between the start of the data and
// the end of the file and counts frames from that.
TEST(SndfileRead, SizesAreBoundedByTheFile) {
    // ".snd" whose size runs to the end of the file, and one claiming more than the file holds.
    Bytes snd = Build().s(".snd").be32(32).be32(0xFFFFFFFF).be32(3).be32(8000).be32(1).zeros(8).b;
    t_sndfileinfo info;
    // The size field of all ones means unknown, so the 100 bytes after the header are taken. The
    // data offset of 32 also skips 8 extra header bytes beyond the usual 24.
    ASSERT_EQ(read_bytes(snd + Bytes(100, '\0'), fc("NxTS"), &info), VEK_ERR_NONE);
    EXPECT_EQ(info.datasize, 100);
    EXPECT_EQ(info.frames, 50);
    EXPECT_EQ(info.dataoffset, 32);
    Bytes longsnd = Build().s(".snd").be32(24).be32(1000000).be32(3).be32(8000).be32(1).zeros(10).b;
    // The same record is filled again without freeing, which is fine here because none of these
    // files has a marker or instrument chunk.
    ASSERT_EQ(read_bytes(longsnd, fc("ULAW"), &info), VEK_ERR_NONE);
    EXPECT_EQ(info.datasize, 10);
    // A WAVE "data" chunk and an AIFF "SSND" chunk that claim more than the file holds.
    Bytes wave = written(fc("WAVE"), 0x7FFFFF00, 2, 2, 44100, fc("NONE")) + Bytes(40, '\0');
    ASSERT_EQ(read_bytes(wave, fc("WAVE"), &info), VEK_ERR_NONE);
    EXPECT_EQ(info.datasize, 40);
    EXPECT_EQ(info.frames, 10);
    Bytes aif = written(fc("AIFF"), 0x7FFFFF00, 2, 2, 44100, fc("NONE")) + Bytes(40, '\0');
    ASSERT_EQ(read_bytes(aif, fc("AIFF"), &info), VEK_ERR_NONE);
    EXPECT_EQ(info.datasize, 40);
}

TEST(SndfileRead, ExtensibleSubFormatsIncludingSwappedIdentifiers) {
    // Makes a file with no samples that consists of a 60-byte RIFF body: 4 for "WAVE", 48 for the
    // "fmt " chunk and 8 for an empty "data" chunk. The byte rate and block size are 0, so the
    // test also shows that the reader does not depend on them.
    auto extensible = [](uint16_t bits, std::initializer_list<int> guid) {
        return Build()
            .s("RIFF")
            .le32(4 + 48 + 8)
            .s("WAVE")
            .s("fmt ")
            .le32(40)
            .le16(0xFFFE)
            .le16(2)
            .le32(44100)
            .le32(0)
            .le16(0)
            .le16(bits)
            .le16(22)
            .le16(bits)
            .le32(3)
            .raw(guid)
            .s("data")
            .le32(0)
            .b;
    };
    struct Case {
        uint16_t bits;
        std::initializer_list<int> guid;
        const char *comp;
    };
    // The number at the front selects the type, with the bit count deciding between NONE and UNSN
    // or FL32 and FL64. In the two swapped rows the number fields at the front are stored in the
    // opposite byte order while the last eight bytes stay the same. The final row differs in its
    // last byte only, which shows that the whole identifier is compared and not just its number.
    const Case cases[] = {
        {16, {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}, "NONE"},
        {8, {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}, "UNSN"},
        {32, {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}, "FL32"},
        {64, {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}, "FL64"},
        {8, {6, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}, "ALAW"},
        {8, {7, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}, "ULAW"},
        {24, {0, 0, 0, 1, 0, 0, 0, 0x10, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}, "NONE"},
        {32, {0, 0, 0, 3, 0, 0, 0, 0x10, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}, "FL32"},
        {16, {2, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}, "????"},
        {16, {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x72}, "????"},
    };
    for (const Case &c : cases) {
        t_sndfileinfo info;
        ASSERT_EQ(read_bytes(extensible(c.bits, c.guid), fc("WAVE"), &info), VEK_ERR_NONE);
        EXPECT_EQ(text(info.comptype), c.comp) << c.bits;
    }
}

TEST(SndfileRead, UnknownWaveTagIsReportedAndLeftUnknown) {
    Bytes file = written(fc("WAVE"), 8, 1, 2, 8000, fc("NONE")) + Bytes(8, '\0');
    // The tag sits right after the 12-byte form and the 8-byte chunk header. Only its low byte is
    // changed, as the high byte is already 0.
    file[20] = 0x55; // format tag 0x0055
    // Created before the read so that the message posted during it is caught.
    ConsoleCapture capture;
    t_sndfileinfo info;
    ASSERT_EQ(read_bytes(file, fc("WAVE"), &info), VEK_ERR_NONE);
    EXPECT_EQ(text(info.comptype), "????");
    EXPECT_TRUE(capture.posted("wave_parse: unknown WAVE_FORMAT_EXTENSIBLE SubFormat"));
}

// Each file breaks one rule of its format, mostly by altering a few bytes of a valid file. The
// reader must return an error and leave both chunk pointers null.
TEST(SndfileRead, DamagedHeadersAreRefused) {
    Bytes wav = written(fc("WAVE"), 8, 2, 2, 8000, fc("NONE")) + Bytes(8, '\0');
    // Takes the file by value, so the valid original stays unchanged for the next case. The bytes
    // replaced must lie inside it.
    auto patched = [](Bytes b, size_t at, std::initializer_list<int> bytes) {
        for (int v : bytes)
            b[at++] = static_cast<char>(v);
        return b;
    };
    Bytes snd = written(fc("ULAW"), 8, 1, 2, 8000, fc("NONE")) + Bytes(8, '\0');
    Bytes aif = written(fc("AIFF"), 8, 1, 2, 8000, fc("NONE")) + Bytes(8, '\0');
    // 16 bytes of ordinary fields and 26 zeros give a "fmt " chunk of 42 bytes, just over the 40
    // of the extensible form.
    Bytes longfmt = Build()
                        .s("RIFF")
                        .le32(4 + 8 + 42)
                        .s("WAVE")
                        .s("fmt ")
                        .le32(42)
                        .le16(1)
                        .le16(2)
                        .le32(8000)
                        .le32(0)
                        .le16(4)
                        .le16(16)
                        .zeros(26)
                        .b;
    struct Case {
        const char *what;
        Bytes bytes;
        t_fourcc type;
    };
    // In the WAVE file offset 8 is the form type, 12 the first chunk's name, 16 its size, 22 the
    // channels and 34 the bits. In .snd offset 4 is the data offset, 12 the encoding and 20 the
    // channels. Cutting at 30 leaves 10 of the 18 "fmt " bytes. A data offset of 256 lies past the
    // 32-byte .snd file. An SSND size of 12 leaves 4 bytes after its fields, so an offset of 5 is
    // one too many. 0x7FFFFFFF channels of 2 bytes overflow a signed 32-bit frame size.
    const Case cases[] = {
        {"RIFF without WAVE", patched(wav, 8, {'W', 'A', 'V', 'X'}), fc("WAVE")},
        {"fmt longer than 40 bytes", longfmt, fc("WAVE")},
        {"fmt shorter than its fields", patched(wav, 16, {8, 0, 0, 0}), fc("WAVE")},
        {"fmt cut by the file's end", wav.substr(0, 30), fc("WAVE")},
        {"no fmt chunk", patched(wav, 12, {'j', 'u', 'n', 'k'}), fc("WAVE")},
        {"no channels", patched(wav, 22, {0, 0}), fc("WAVE")},
        {"samples under a byte", patched(wav, 34, {4, 0}), fc("WAVE")},
        {"empty file", "", fc("WAVE")},
        {"FORM of another kind", patched(aif, 8, {'8', 'S', 'V', 'X'}), fc("AIFF")},
        {"COMM shorter than its fields", aiff("AIFF", Build().s("COMM").be32(10).zeros(10).b),
         fc("AIFF")},
        {"unknown AIFF-C compression", aiff("AIFC", comm(1, 16, "abcd") + ssnd(8)), fc("AIFC")},
        {"AIFF-C COMM without a compression type", aiff("AIFC", comm(1, 16) + ssnd(8)), fc("AIFC")},
        {"SSND shorter than its offset fields",
         aiff("AIFF", comm(1, 16) + Build().s("SSND").be32(4).zeros(4).b), fc("AIFF")},
        {"SSND offset fields cut by the file's end",
         aiff("AIFF", comm(1, 16) + Build().s("SSND").be32(12).zeros(6).b), fc("AIFF")},
        {"SSND offset past the chunk's end",
         aiff("AIFF", comm(1, 16) + Build().s("SSND").be32(12).be32(5).be32(0).zeros(4).b),
         fc("AIFF")},
        {"MARK beyond the file's end",
         aiff("AIFF", comm(1, 16) + Build().s("MARK").be32(1000).be16(1).b), fc("AIFF")},
        {"INST beyond the file's end",
         aiff("AIFF", comm(1, 16) + Build().s("INST").be32(0xFFFFFFF0).zeros(20).b), fc("AIFF")},
        {"no COMM chunk", aiff("AIFF", ssnd(8)), fc("AIFF")},
        {"snd magic", patched(snd, 0, {'.', 's', 'n', 'x'}), fc("ULAW")},
        {"snd encoding unknown", patched(snd, 12, {0, 0, 0, 27}), fc("ULAW")},
        {"snd encoding 0", patched(snd, 12, {0, 0, 0, 0}), fc("ULAW")},
        {"snd no channels", patched(snd, 20, {0, 0, 0, 0}), fc("ULAW")},
        {"snd negative channels", patched(snd, 20, {0xFF, 0xFF, 0xFF, 0xFE}), fc("ULAW")},
        {"snd data inside the header", patched(snd, 4, {0, 0, 0, 8}), fc("ULAW")},
        {"snd data beyond the file", patched(snd, 4, {0, 0, 1, 0}), fc("ULAW")},
        {"snd header cut short", snd.substr(0, 20), fc("ULAW")},
        {"frames too large to count", patched(snd, 20, {0x7F, 0xFF, 0xFF, 0xFF}), fc("NxTS")},
        {"a type that is no sound file", wav, fc("TEXT")},
    };
    for (const Case &c : cases) {
        t_sndfileinfo info;
        // Fills the record with a pattern so that null pointers afterwards prove that the reader
        // cleared them itself, even where it fails at once.
        std::memset(&info, 0x55, sizeof info);
        EXPECT_EQ(read_bytes(c.bytes, c.type, &info), VEK_ERR_GENERIC) << c.what;
        EXPECT_EQ(info.inst, nullptr) << c.what;
        EXPECT_EQ(info.mark, nullptr) << c.what;
    }
}

// The first MARK chunk holds a count of 0 and the second one marker, so a count of 1 tells which
// of them was kept.
TEST(SndfileRead, ALaterMarkerChunkReplacesTheFirst) {
    Bytes m1 = Build().s("MARK").be32(2).be16(0).b;
    Bytes m2 = Build().s("MARK").be32(10).be16(1).be16(4).be32(5).raw({0, 0}).b;
    t_sndfileinfo info;
    ASSERT_EQ(read_bytes(aiff("AIFF", comm(1, 16) + m1 + m2 + ssnd(4)), fc("AIFF"), &info),
              VEK_ERR_NONE);
    uint16_t count;
    // The count follows the 8-byte chunk header in the copied block and is already in host order.
    std::memcpy(&count, static_cast<const char *>(info.mark) + 8, 2);
    EXPECT_EQ(count, 1);
    sndfile_freechunks(&info);
}

// Gives each test a freshly built table of file types. The table is shared by the whole process,
// so it is rebuilt afterwards too, and a type that one test adds does not reach the tests that
// follow.
class SndfileInfo : public ::testing::Test {
  protected:
    // Runs once before the first test of this fixture, as the tests look files up by folder id.
    static void SetUpTestSuite() { path_init(); }
    void SetUp() override {
        fileformat_free();
        fileformat_init();
    }
    void TearDown() override {
        fileformat_free();
        fileformat_init();
    }
};

TEST_F(SndfileInfo, ReadsAFileByNameAndCopiesTheName) {
    PathFolder dir;
    Bytes file = written(fc("AIFF"), 16, 2, 2, 32000, fc("NONE")) + Bytes(16, '\0');
    dir.write("tone.aif", file);
    t_sndfileinfo info;
    // The file is found by its name and folder id. Its 16 data bytes are 4 frames of 2 channels
    // with 2 bytes each.
    ASSERT_EQ(sndfile_info("tone.aif", dir.id(), fc("AIFF"), &info), VEK_ERR_NONE);
    EXPECT_STREQ(info.filename, "tone.aif");
    EXPECT_EQ(info.filetype, fc("AIFF"));
    EXPECT_EQ(info.sr, 32000);
    EXPECT_EQ(info.frames, 4);
    // A name longer than the record holds is cut at 127 characters.
    std::string longname(150, 'n');
    dir.write(longname, file);
    ASSERT_EQ(sndfile_info(longname.c_str(), dir.id(), fc("AIFF"), &info), VEK_ERR_NONE);
    // Only the stored copy of the name is cut. The file was found under all 150 characters, or the
    // call above would have failed.
    EXPECT_EQ(std::string(info.filename), longname.substr(0, 127));
}

// With type 0 the extension decides. Both files have the same WAVE content, but only ".wav" is
// registered, so "a.xyz" is refused: the type is not guessed from the content.
TEST_F(SndfileInfo, TypeZeroTakesTheTypeFromTheName) {
    PathFolder dir;
    dir.write("a.wav", written(fc("WAVE"), 4, 1, 2, 8000, fc("NONE")) + Bytes(4, '\0'));
    dir.write("a.xyz", written(fc("WAVE"), 4, 1, 2, 8000, fc("NONE")) + Bytes(4, '\0'));
    // Must come after the fixture has rebuilt the table and before the lookup that relies on it.
    fileformat_addtype(gensym(".wav"), gensym("WAVE"), 0, gensym(""), gensym("audiofile"));
    t_sndfileinfo info;
    ASSERT_EQ(sndfile_info("a.wav", dir.id(), 0, &info), VEK_ERR_NONE);
    EXPECT_EQ(info.filetype, fc("WAVE"));
    EXPECT_EQ(info.frames, 2);
    EXPECT_EQ(sndfile_info("a.xyz", dir.id(), 0, &info), VEK_ERR_GENERIC);
}

// The expected error is taken from opening the same missing file directly, so the test requires
// the code to be passed on unchanged without fixing which code it is.
TEST_F(SndfileInfo, MissingFileGivesTheFileLayersError) {
    PathFolder dir;
    t_sndfileinfo info;
    t_errcode err = sndfile_info("absent.wav", dir.id(), fc("WAVE"), &info);
    EXPECT_NE(err, VEK_ERR_NONE);
    t_filehandle *fh = nullptr;
    EXPECT_EQ(err, path_opensysfile("absent.wav", dir.id(), &fh, PATH_READ_PERM));
}

} // namespace
