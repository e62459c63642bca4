// Sound-file benchmarks: a 100 MB 16-bit stereo WAVE file read whole as interleaved floats by the
// sound-file object, beside the toolkit's reader alone reading it into a float buffer.
#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "objects/jsoundfile.h"
#include "vek.h"
#include "vek_sndfile.h"

namespace {

constexpr t_atom_long kChannels = 2;
constexpr t_atom_long kFrames = 25 * 1024 * 1024; // 100 MB of 16-bit stereo samples
constexpr int kPeerBlock = 8192;

// The file, made once in a folder of its own that goes when the program ends.
class BenchFile {
  public:
    BenchFile() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vek_bench_XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        folder_ = pattern;
        path_ = folder_ + "/big.wav";
        const auto bytes = static_cast<t_atom_long>(kFrames * kChannels * 2);
        t_filehandle *f = nullptr;
        { std::ofstream(path_, std::ios::binary); }
        if (path_createsysfile(path_.c_str(), 0, VEK_FOURCC('W', 'A', 'V', 'E'), &f) != 0) return;
        sndfile_writeheader(f, VEK_FOURCC('W', 'A', 'V', 'E'), bytes, kChannels, 2, 44100,
                            VEK_FOURCC('N', 'O', 'N', 'E'));
        std::vector<int16_t> block(1 << 20);
        uint32_t seed = 12345;
        for (t_atom_long done = 0; done < bytes;
             done += static_cast<t_atom_long>(block.size() * 2)) {
            for (auto &s : block) {
                seed = seed * 1664525u + 1013904223u;
                s = static_cast<int16_t>(seed >> 16);
            }
            t_ptr_size count = block.size() * 2;
            sysfile_write(f, &count, block.data());
        }
        sysfile_close(f);
    }
    ~BenchFile() {
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    const std::string &path() const { return path_; }

  private:
    std::string folder_;
    std::string path_;
};

const BenchFile &bench_file() {
    static const BenchFile file;
    return file;
}

void *word(t_atom_long v) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(v));
}

void BM_JsoundfileReadFloats(benchmark::State &state) {
    const std::string &path = bench_file().path();
    jsoundfile_initclass();
    auto *x = static_cast<t_object *>(object_new(gensym("nobox"), gensym("jsoundfile")));
    std::vector<float> out(static_cast<size_t>(kFrames * kChannels));
    for (auto _ : state) {
        object_method(x, gensym("open"), path.c_str());
        object_method(x, gensym("readfloats"), out.data(), word(kFrames), word(kChannels));
        object_method(x, gensym("close"));
        benchmark::DoNotOptimize(out.data());
    }
    object_free(x);
    state.SetBytesProcessed(state.iterations() * kFrames * kChannels * 2);
}
BENCHMARK(BM_JsoundfileReadFloats)->Unit(benchmark::kMillisecond);

// The peer: the toolkit's own reader of the same file into planar floats of its own, a block at a
// time (its fastest use: one call for the whole file is far slower), converted by the toolkit.
void BM_JuceReaderReadFloats(benchmark::State &state) {
    const juce::File file(bench_file().path());
    std::vector<float> planes(static_cast<size_t>(kFrames * kChannels));
    for (auto _ : state) {
        juce::AudioFormatManager manager;
        manager.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(manager.createReaderFor(file));
        for (int start = 0; start < kFrames; start += kPeerBlock) {
            const int n = std::min(kPeerBlock, static_cast<int>(kFrames) - start);
            int *dest[2];
            for (size_t c = 0; c < 2; ++c)
                dest[c] = reinterpret_cast<int *>(planes.data() + c * static_cast<size_t>(kFrames) +
                                                  static_cast<size_t>(start));
            reader->read(dest, 2, start, n, false);
            for (int *d : dest)
                juce::FloatVectorOperations::convertFixedToFloat(reinterpret_cast<float *>(d), d,
                                                                 1.0f / 2147483648.0f, n);
        }
        benchmark::DoNotOptimize(planes.data());
    }
    state.SetBytesProcessed(state.iterations() * kFrames * kChannels * 2);
}
BENCHMARK(BM_JuceReaderReadFloats)->Unit(benchmark::kMillisecond);

} // namespace
