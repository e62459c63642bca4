// sound-file object tests: whole files read as interleaved floats, FLAC written from floats and
// checked by the toolkit's reader and the flac program, full-scale limiting, and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "objects/jsoundfile.h"
#include "runtime/host/nativecall.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "vek.h"
#include "vek_sndfile.h"

namespace {

// The parameter type accepts only an array of five chars, four letters and the terminator, so a
// code of another length does not compile.
constexpr t_fourcc fc(const char (&s)[5]) {
    return VEK_FOURCC(s[0], s[1], s[2], s[3]);
}

// Counts travel through object_method beside real pointers, so each is widened to pointer size
// before it is passed.
void *word(t_atom_long v) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(v));
}

// Each test gets its own object and its own folder. The object is freed in TearDown, before the
// members are destroyed, so the folder still exists while the object lets go of its file.
class Jsoundfile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The class must exist before object_new looks it up by name. This runs ahead of each
        // test, so it has to bear being repeated in one process.
        jsoundfile_initclass();
        x = static_cast<t_object *>(object_new(gensym("nobox"), gensym("jsoundfile")));
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override { object_free(x); }

    // Nothing is returned here; tests judge an open by the getters or by a later read or write.
    // The path is often a temporary that dies with the calling statement, so the pointer is good
    // only during the call.
    void open(const std::string &path) { object_method(x, gensym("open"), path.c_str()); }
    // The integer comes back in the bits of a pointer, so the result is converted and never
    // dereferenced.
    t_atom_long get(const char *what) {
        return static_cast<t_atom_long>(
            reinterpret_cast<t_ptr_int>(object_method(x, gensym(what))));
    }
    // "sr" takes a double, so it is called through its own signature.
    void sr(double rate) {
        method m = object_getmethod(x, gensym("sr"));
        // A failed ASSERT leaves only this helper; the calling test goes on with the rate unset.
        ASSERT_NE(m, nullptr);
        method_as<void *(*)(t_object *, double)>(m)(x, rate);
    }
    // The method sees a bare pointer and two counts, so out must already hold frames * channels
    // floats: 100 frames of 2 channels need 200. It is not resized here.
    void read(std::vector<float> &out, t_atom_long frames, t_atom_long channels) {
        object_method(x, gensym("readfloats"), out.data(), word(frames), word(channels));
    }
    // Takes interleaved samples under the same size rule as read. No result comes back, so callers
    // look at the file or the getters afterwards.
    void write(const std::vector<float> &in, t_atom_long frames, t_atom_long channels) {
        object_method(x, gensym("writefloats"), in.data(), word(frames), word(channels));
    }

    t_object *x = nullptr;
    TempFolder dir;
};

// A file of the header writer's making with the given sample bytes after it.
void write_file(const std::string &path, t_fourcc type, t_atom_long nchans, t_atom_long samplesize,
                t_atom_long rate, t_fourcc comp, const std::string &samples) {
    t_filehandle *f = nullptr;
    // Opening with "wb" creates the file or empties an existing one, so no bytes of an earlier
    // file can follow the new samples.
    FILE *made = std::fopen(path.c_str(), "wb");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    ASSERT_EQ(path_createsysfile(path.c_str(), 0, type, &f), 0);
    // The header goes first and states the length of the data in bytes, not frames: 100 stereo
    // frames of 16 bits are 400.
    ASSERT_EQ(sndfile_writeheader(f, type, static_cast<t_atom_long>(samples.size()), nchans,
                                  samplesize, rate, comp),
              VEK_ERR_NONE);
    t_ptr_size count = samples.size();
    ASSERT_EQ(sysfile_write(f, &count, samples.data()), VEK_ERR_NONE);
    sysfile_close(f);
}

// Copies the values as they lie in memory, so the byte order is the host's. That suits WAVE data
// on a little-endian machine; the big-endian AIFF samples are spelled out byte by byte instead.
template <typename T> std::string bytes_of(const std::vector<T> &v) {
    return std::string(reinterpret_cast<const char *>(v.data()), v.size() * sizeof(T));
}

TEST_F(Jsoundfile, ReadsSixteenBitStereoWaveAsInterleavedFloats) {
    std::vector<int16_t> samples;
    // The largest products, 99 * 300 = 29700 and 99 * 327 = 32373, still fit 16 bits. The channels
    // use different factors and signs, so swapped channels show.
    for (int i = 0; i < 100; ++i) {
        samples.push_back(static_cast<int16_t>(i * 300));  // left
        samples.push_back(static_cast<int16_t>(-i * 327)); // right
    }
    // The last frame, samples 198 and 199, takes the two extremes: 32767 reads as just under 1,
    // and -32768 as exactly -1.
    samples[198] = 32767;
    samples[199] = -32768;
    write_file(dir.full("s.wav"), fc("WAVE"), 2, 2, 44100, fc("NONE"), bytes_of(samples));
    open(dir.full("s.wav"));
    EXPECT_EQ(get("getsr"), 44100);
    EXPECT_EQ(get("getchannelcount"), 2);
    // The length is in frames: 200 samples over 2 channels.
    EXPECT_EQ(get("getlength"), 100);
    // 99 lies outside the sample range, so an element the read leaves out fails the comparison.
    std::vector<float> out(200, 99.0f);
    read(out, 100, 2);
    for (size_t i = 0; i < out.size(); ++i) {
        // Exact comparison holds because a 16-bit integer divided by a power of two has an exact
        // float value.
        EXPECT_EQ(out[i], static_cast<float>(samples[i]) / 32768.0f) << i;
        EXPECT_GE(out[i], -1.0f);
        EXPECT_LE(out[i], 1.0f);
    }
}

// Files longer than the read's blocks, of one, two and three channels: every sample lands in its
// frame and channel across the block boundaries and the short last block.
TEST_F(Jsoundfile, ReadsLongFilesOfAnyChannelCountAcrossBlocks) {
    constexpr t_atom_long kFrames = 20000;
    for (t_atom_long channels : {1, 2, 3}) {
        std::vector<int16_t> samples(static_cast<size_t>(kFrames * channels));
        // 7919 is odd, so the products modulo 65536 do not repeat within the 60000 samples of the
        // longest file, and a shifted or swapped sample cannot match by chance. The values start
        // at -32768, then -24849.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(i * 7919 % 65536 - 32768);
        const std::string path = dir.full("long" + std::to_string(channels) + ".wav");
        write_file(path, fc("WAVE"), channels, 2, 44100, fc("NONE"), bytes_of(samples));
        open(path);
        ASSERT_EQ(get("getlength"), kFrames);
        std::vector<float> out(samples.size(), 99.0f);
        read(out, kFrames, channels);
        // Mismatches are counted so that a broken read gives one message per channel count and not
        // thousands.
        size_t wrong = 0;
        for (size_t i = 0; i < out.size(); ++i)
            wrong += out[i] != static_cast<float>(samples[i]) / 32768.0f;
        EXPECT_EQ(wrong, 0u) << channels << " channels";
    }
}

TEST_F(Jsoundfile, ReadsFloatAndTwentyFourBitFiles) {
    std::vector<float> floats = {0.25f, -0.5f, 0.75f, -1.0f, 0.125f, 0.0f};
    write_file(dir.full("f.wav"), fc("WAVE"), 2, 4, 48000, fc("FL32"), bytes_of(floats));
    open(dir.full("f.wav"));
    std::vector<float> out(6);
    read(out, 3, 2);
    // Float samples must come back unscaled and bit for bit, including -1 at the edge of the
    // range.
    EXPECT_EQ(out, floats);

    // Big-endian 24-bit samples of an AIFF file: 0x400000 is half of full scale.
    std::string be24 = {0x40, 0x00, 0x00, static_cast<char>(0xC0), 0x00, 0x00, 0x00, 0x00, 0x01};
    write_file(dir.full("a.aif"), fc("AIFF"), 1, 3, 22050, fc("NONE"), be24);
    open(dir.full("a.aif"));
    EXPECT_EQ(get("getsr"), 22050);
    EXPECT_EQ(get("getlength"), 3);
    std::vector<float> mono(3);
    read(mono, 3, 1);
    EXPECT_EQ(mono[0], 0.5f);
    // 0xC00000 is negative only if the sign is extended from bit 23: -4194304 / 8388608 = -0.5.
    EXPECT_EQ(mono[1], -0.5f);
    // The smallest 24-bit step, which shows that the low byte is neither dropped nor misplaced.
    EXPECT_EQ(mono[2], 1.0f / 8388608.0f);
}

// The formats that claim a name's extension try the file first; when none reads it, every format
// tries its contents, so the same bytes read under any name.
TEST_F(Jsoundfile, ReadsTheContentsWhateverTheName) {
    // 0x1000 and 0xF000 are +1/8 and -1/8 of full scale in either byte order.
    const std::string be16 = {0x10, 0x00, static_cast<char>(0xF0), 0x00};
    // With the bytes swapped, 0x1000 would read as 0x0010, or 16 / 32768, so a wrong byte order
    // cannot pass.
    const std::string le16 = {0x00, 0x10, 0x00, static_cast<char>(0xF0)};
    std::vector<float> fl32 = {0.25f, -0.75f};
    std::string befl32;
    for (float f : fl32) {
        // The shifts take the high byte first whatever the host's order: 0.25f is 0x3E800000 and
        // gives 3E 80 00 00.
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        for (int i = 3; i >= 0; --i)
            befl32.push_back(static_cast<char>(u >> (8 * i)));
    }
    // One set of bytes with the floats it must read as, and the names it is stored under: fitting
    // extensions, none at all, and those of other formats.
    struct Case {
        t_fourcc type;
        t_fourcc comp;
        t_atom_long samplesize;
        std::string samples;
        std::vector<float> read;
        std::vector<const char *> names;
    };
    const Case cases[] = {
        {fc("AIFF"), fc("NONE"), 2, be16, {0.125f, -0.125f}, {"a.aif", "a.aifc", "a", "a.wav"}},
        {fc("AIFF"), fc("FL32"), 4, befl32, fl32, {"c.aifc", "c", "c.sd2", "c.flac"}},
        {fc("WAVE"), fc("NONE"), 2, le16, {0.125f, -0.125f}, {"w.wav", "w.wave", "w", "w.aif"}},
    };
    for (const Case &c : cases) {
        for (const char *name : c.names) {
            write_file(dir.full(name), c.type, 1, c.samplesize, 8000, c.comp, c.samples);
            // The same object is opened again with no close between, so an open has to replace all
            // that the last one left.
            open(dir.full(name));
            EXPECT_EQ(get("getsr"), 8000) << name;
            EXPECT_EQ(get("getchannelcount"), 1) << name;
            EXPECT_EQ(get("getlength"), 2) << name;
            std::vector<float> out(2, 9.0f);
            read(out, 2, 1);
            EXPECT_EQ(out, c.read) << name;
        }
    }
}

// An AIFF sound-data chunk whose offset puts its samples after a few bytes of padding: the header
// reader gives the position of the samples the object reads.
TEST_F(Jsoundfile, TheSoundDataOffsetLeadsBothReadersToTheSameSamples) {
    // The length is given because the samples contain zero bytes; a plain literal would end after
    // the third byte.
    write_file(dir.full("pad.aif"), fc("AIFF"), 1, 2, 8000, fc("NONE"),
               std::string("\x12\x34\x40\x00\xC0\x00", 6));
    std::string file = dir.read("pad.aif");
    // The header ends with "SSND", its size, the offset and the block size: an offset of 2 makes
    // the first two of the six bytes after it padding.
    ASSERT_EQ(file.substr(file.size() - 6 - 16, 4), "SSND");
    // Counting back from the six sample bytes come four bytes of block size, then four of offset.
    // The offset is big-endian, so its lowest byte is the fifth from the end of the header.
    file[file.size() - 6 - 5] = 2;
    dir.write("pad.aif", file);
    open(dir.full("pad.aif"));
    std::vector<float> out(2, 9.0f);
    read(out, 2, 1);
    EXPECT_EQ(out, (std::vector<float>{0.5f, -0.5f}));
    t_pathid path = 0;
    char name[MAX_PATH_CHARS];
    // The trailing slash makes the whole path a folder, since sndfile_info takes the folder and
    // the file name apart.
    ASSERT_EQ(path_frompathname((dir.root() + "/").c_str(), &path, name), 0);
    t_sndfileinfo info;
    ASSERT_EQ(sndfile_info("pad.aif", path, fc("AIFF"), &info), VEK_ERR_NONE);
    // The position counts from the start of the file and is already past the padding, so the last
    // four bytes remain: two 16-bit frames, 0x4000 and 0xC000, which are the 0.5 and -0.5 read
    // above.
    EXPECT_EQ(info.dataoffset, static_cast<t_atom_long>(file.size() - 4));
    EXPECT_EQ(info.datasize, 4);
    EXPECT_EQ(info.frames, 2);
    EXPECT_EQ(file.substr(static_cast<size_t>(info.dataoffset)),
              std::string("\x40\x00\xC0\x00", 4));
}

TEST_F(Jsoundfile, FilesNoFormatReadsFailQuietlyToTheDebugger) {
    dir.write("junk.wav", "not a sound file at all");
    struct Case {
        const char *what;
        std::string path;
    };
    const Case cases[] = {{"unreadable", dir.full("junk.wav")},
                          {"missing", dir.full("absent.wav")},
                          {"relative and missing", "absent-relative.wav"}};
    for (const Case &c : cases) {
        open(c.path);
        EXPECT_EQ(get("getsr"), 0) << c.what;
        EXPECT_EQ(get("getchannelcount"), 0) << c.what;
        EXPECT_EQ(get("getlength"), 0) << c.what;
        // Capture starts after the open and the getters, so the one line expected belongs to the
        // read.
        ConsoleCapture capture;
        std::vector<float> out(4, 7.0f);
        read(out, 2, 2);
        EXPECT_EQ(capture.debugOutput(), "jsoundfile fail\n") << c.what;
        // A failed read leaves the caller's buffer as it was and does not fill it with silence.
        EXPECT_EQ(out, std::vector<float>(4, 7.0f)) << c.what;
    }
}

TEST_F(Jsoundfile, CloseForgetsTheFile) {
    // Eight bytes of 16-bit mono are four frames; only the length matters here.
    write_file(dir.full("s.wav"), fc("WAVE"), 1, 2, 8000, fc("NONE"), std::string(8, '\0'));
    open(dir.full("s.wav"));
    EXPECT_EQ(get("getlength"), 4);
    object_method(x, gensym("close"));
    EXPECT_EQ(get("getlength"), 0);
    EXPECT_EQ(get("getsr"), 0);
    // Writing after "close" has no file to write to.
    sr(8000);
    write(std::vector<float>(4, 0.5f), 4, 1);
    EXPECT_EQ(get("getlength"), 0);
}

// Returns null when the file cannot be opened or is not FLAC, so callers assert before use. The
// reader holds the file open for as long as it lives.
std::unique_ptr<juce::AudioFormatReader> flac_reader(const std::string &path) {
    juce::FlacAudioFormat flac;
    auto in = std::make_unique<juce::FileInputStream>(juce::File(path));
    if (!in->openedOk()) return nullptr;
    // The stream passes to the format, which deletes it if no reader can be made; otherwise the
    // reader owns it.
    std::unique_ptr<juce::AudioFormatReader> r(flac.createReaderFor(in.release(), true));
    return r;
}

// The shell's error output is joined to the normal output, so out explains a failure. True means
// the command ran and exited with 0; if it cannot be started, out keeps its old text.
bool run_ok(const std::string &command, std::string *out) {
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return false;
    char buf[512];
    out->clear();
    // The pipe is drained to its end before pclose, so the command is not cut off while still
    // writing.
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out->append(buf, n);
    return pclose(p) == 0;
}

TEST_F(Jsoundfile, WritesOneSecondOfTwentyFourBitFlac) {
    const std::string path = dir.full("out.flac");
    // An empty file has no header to take a rate from, but opening it still names the file that
    // write fills. The rate therefore comes from "sr", before the write.
    dir.write("out.flac", "");
    open(path);
    sr(44100.0);
    std::vector<float> tone(44100);
    // 0.0627 radians a sample at 44100 is about 440 Hz; half amplitude keeps the tone clear of
    // limiting.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin(static_cast<float>(i) * 0.0627f);
    write(tone, 44100, 1);
    auto r = flac_reader(path);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sampleRate, 44100.0);
    EXPECT_EQ(r->numChannels, 1u);
    EXPECT_EQ(r->bitsPerSample, 24u);
    EXPECT_EQ(r->lengthInSamples, 44100);
    juce::AudioBuffer<float> back(1, 44100);
    ASSERT_TRUE(r->read(&back, 0, 44100, 0, true, false));
    // A stride of 97 checks 455 samples across the whole second. The tolerance is one 24-bit step,
    // which allows for rounding.
    for (int i = 0; i < 44100; i += 97)
        EXPECT_NEAR(back.getSample(0, i), tone[static_cast<size_t>(i)], 1.0 / 8388608.0) << i;
    std::string out;
    // A missing program fails the test and does not skip it, so the outside check cannot drop out
    // unnoticed.
    if (run_ok("command -v flac", &out)) {
        EXPECT_TRUE(run_ok("flac -t -s '" + path + "'", &out)) << out;
    } else {
        ADD_FAILURE() << "flac is not installed (scripts/install-deps.sh installs it)";
    }
}

TEST_F(Jsoundfile, FullScaleAndBeyondAreLimitedNotWrapped) {
    const std::string path = dir.full("clip.flac");
    dir.write("clip.flac", "");
    open(path);
    sr(48000.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Stereo: left and right interleaved.
    std::vector<float> in = {1.0f, -1.0f, 1.5f, -2.0f, inf, -inf, nan, 0.25f};
    write(in, 4, 2);
    auto r = flac_reader(path);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->numChannels, 2u);
    juce::AudioBuffer<float> back(2, 4);
    ASSERT_TRUE(r->read(&back, 0, 4, 0, true, true));
    // The largest positive 24-bit value is 2^23 - 1, so 1.0 itself has no code; unlimited it would
    // wrap round to -1. The negative end reaches -1 exactly.
    const float top = 8388607.0f / 8388608.0f;
    // Listed by channel, while the input is interleaved: the pair 1.5, -2 becomes the second entry
    // of each row. Infinities limit like other large values, and NaN becomes silence.
    const float expected[2][4] = {{top, top, top, 0.0f}, {-1.0f, -1.0f, -1.0f, 0.25f}};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(back.getSample(c, i), expected[c][i]) << c << " " << i;
}

TEST_F(Jsoundfile, WritingReplacesTheWholeFileAndAFailedWriteKeepsIt) {
    const std::string path = dir.full("w.flac");
    dir.write("w.flac", "");
    open(path);
    sr(8000.0);
    write(std::vector<float>(8000, 0.1f), 8000, 1);
    // Far shorter than the first write, so a length of 100 shows that nothing of the 8000 frames
    // is left.
    write(std::vector<float>(100, 0.2f), 100, 1);
    auto r = flac_reader(path);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lengthInSamples, 100);
    // Lets go of the file before it is read and written again.
    r.reset();

    // No FLAC writer takes a rate of 0: the file stays as it was.
    const std::string before = dir.read("w.flac");
    sr(0.0);
    write(std::vector<float>(10, 0.3f), 10, 1);
    EXPECT_EQ(dir.read("w.flac"), before);
}

TEST_F(Jsoundfile, NeverOpenedObjectWritesNothing) {
    // With a rate set, the lack of a file is the one thing left to stop the write.
    sr(44100.0);
    write(std::vector<float>(10, 0.5f), 10, 1);
    EXPECT_EQ(get("getlength"), 0);
    ConsoleCapture capture;
    std::vector<float> out(2, 3.0f);
    read(out, 1, 2);
    EXPECT_EQ(capture.debugOutput(), "jsoundfile fail\n");
}

} // namespace
