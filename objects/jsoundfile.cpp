// jsoundfile: whole sound files as interleaved floats through the toolkit's audio formats, and
// interleaved floats out as 24-bit FLAC. Every method is a C call; "sr" takes a double and is
// reached through its own signature.
#include "objects/jsoundfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "runtime/host/nativecall.h"
#include "vek_class.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_symbol.h"

namespace {

struct t_jsoundfile {
    t_object ob;
    juce::File *file;
    juce::AudioFormatReader *reader;
    t_atom_long sr;
};

t_class *g_class = nullptr;

constexpr double kFullScale = 2147483648.0; // 2^31
constexpr int kWrittenBits = 24;
constexpr t_atom_long kBlockFrames = 8192;
constexpr float kToFloat = 1.0f / 2147483648.0f;

void *answer(t_atom_long v) {
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(v));
}

// A sample as a 32-bit integer of full scale 2^31; at and beyond full scale it saturates rather
// than wrapping to the opposite sign, and a value that is not a number is silence.
int32_t to_fixed(float v) {
    double scaled = static_cast<double>(v) * kFullScale;
    if (!(scaled == scaled)) return 0;
    if (scaled >= kFullScale - 1) return INT32_MAX;
    if (scaled <= -kFullScale) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

void *jsoundfile_close(t_jsoundfile *x) {
    delete x->reader;
    delete x->file;
    x->reader = nullptr;
    x->file = nullptr;
    return nullptr;
}

// The formats that claim the file's extension try it first; when none of them reads it (no
// extension, one no format claims, or a wrong one) every format tries its contents.
void *jsoundfile_open(t_jsoundfile *x, const char *path) {
    jsoundfile_close(x);
    if (!path) return nullptr;
    x->file = new juce::File(
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path)));
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    x->reader = manager.createReaderFor(*x->file);
    if (!x->reader) x->reader = manager.createReaderFor(x->file->createInputStream());
    return nullptr;
}

// A block of n frames read into planes, written interleaved at frame: the integers scaled to
// floats, or the floats' bits copied. Stereo integers, the common case, are written a frame at a
// time, a loop the compiler turns into vector instructions; other counts a channel at a time.
void interleave(int *const *planes, size_t nch, size_t n, bool floats, float *frame) {
    if (nch == 2 && !floats) {
        const int *left = planes[0];
        const int *right = planes[1];
        for (size_t i = 0; i < n; ++i) {
            frame[2 * i] = static_cast<float>(left[i]) * kToFloat;
            frame[2 * i + 1] = static_cast<float>(right[i]) * kToFloat;
        }
        return;
    }
    for (size_t c = 0; c < nch; ++c) {
        const int *in = planes[c];
        float *out = frame + c;
        if (floats) {
            for (size_t i = 0; i < n; ++i)
                std::memcpy(out + i * nch, in + i, sizeof(float));
        } else {
            for (size_t i = 0; i < n; ++i)
                out[i * nch] = static_cast<float>(in[i]) * kToFloat;
        }
    }
}

// The frames are read a block at a time, so that the integers stay in the cache and a whole
// file needs no second copy of itself.
void *jsoundfile_readfloats(t_jsoundfile *x, float *destination, t_atom_long frames,
                            t_atom_long channels) {
    if (!x->reader || !destination || frames < 1 || channels < 1) {
        cpost("jsoundfile fail\n");
        return nullptr;
    }
    const auto nch = static_cast<size_t>(channels);
    const bool floats = x->reader->usesFloatingPointData;
    std::vector<int> block;
    std::vector<int *> planes(nch);
    try {
        block.resize(static_cast<size_t>(kBlockFrames) * nch);
    } catch (const std::bad_alloc &) {
        cpost("jsoundfile fail\n");
        return nullptr;
    }
    for (size_t c = 0; c < nch; ++c)
        planes[c] = block.data() + c * static_cast<size_t>(kBlockFrames);
    for (t_atom_long start = 0; start < frames; start += kBlockFrames) {
        const auto n = static_cast<size_t>(std::min<t_atom_long>(kBlockFrames, frames - start));
        if (!x->reader->read(planes.data(), static_cast<int>(channels), start, static_cast<int>(n),
                             false)) {
            cpost("jsoundfile fail\n");
            return nullptr;
        }
        interleave(planes.data(), nch, n, floats, destination + static_cast<size_t>(start) * nch);
    }
    return nullptr;
}

// The file is written in a temporary file beside it that replaces it only once complete, so a
// failed write leaves what was there.
void *jsoundfile_writefloats(t_jsoundfile *x, const float *source, t_atom_long frames,
                             t_atom_long channels) {
    if (!x->file || !source || frames < 1 || channels < 1) return nullptr;
    const auto n = static_cast<size_t>(frames);
    const auto nch = static_cast<size_t>(channels);
    juce::TemporaryFile temp(*x->file);
    auto stream = std::make_unique<juce::FileOutputStream>(
        temp.getFile(), static_cast<size_t>(frames) * nch * sizeof(float));
    if (stream->failedToOpen()) return nullptr;
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        flac.createWriterFor(stream.get(), static_cast<double>(x->sr),
                             static_cast<unsigned int>(channels), kWrittenBits, {}, 0));
    if (!writer) return nullptr;
    stream.release();
    std::vector<int> samples;
    try {
        samples.resize(n * nch);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    std::vector<const int *> planes(nch + 1, nullptr);
    for (size_t c = 0; c < nch; ++c) {
        int *plane = samples.data() + c * n;
        for (size_t i = 0; i < n; ++i)
            plane[i] = to_fixed(source[i * nch + c]);
        planes[c] = plane;
    }
    bool written = writer->write(planes.data(), static_cast<int>(frames));
    writer.reset();
    if (written) temp.overwriteTargetFileWithTemporary();
    return nullptr;
}

void *jsoundfile_sr(t_jsoundfile *x, double rate) {
    x->sr =
        std::isfinite(rate) && std::fabs(rate) < kFullScale ? static_cast<t_atom_long>(rate) : 0;
    return nullptr;
}

void *jsoundfile_getsr(t_jsoundfile *x) {
    if (!x->reader) return answer(0);
    double rate = x->reader->sampleRate;
    return answer(rate > 0 && rate < kFullScale ? static_cast<t_atom_long>(rate) : 0);
}

void *jsoundfile_getchannelcount(t_jsoundfile *x) {
    return answer(x->reader ? static_cast<t_atom_long>(x->reader->numChannels) : 0);
}

void *jsoundfile_getlength(t_jsoundfile *x) {
    if (!x->reader) return answer(0);
    return answer(static_cast<t_atom_long>(static_cast<uint32_t>(x->reader->lengthInSamples)));
}

void *jsoundfile_new() {
    auto *x = static_cast<t_jsoundfile *>(object_alloc(g_class));
    if (!x) return nullptr;
    x->file = nullptr;
    x->reader = nullptr;
    x->sr = 0;
    return x;
}

void jsoundfile_free(t_jsoundfile *x) {
    jsoundfile_close(x);
}

} // namespace

void jsoundfile_initclass() {
    if (g_class) return;
    t_class *c = class_new("jsoundfile", as_method(jsoundfile_new), as_method(jsoundfile_free),
                           sizeof(t_jsoundfile), nullptr, 0);
    class_addmethod(c, as_method(jsoundfile_open), "open", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jsoundfile_close), "close", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jsoundfile_readfloats), "readfloats", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jsoundfile_writefloats), "writefloats", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jsoundfile_sr), "sr", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jsoundfile_getsr), "getsr", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jsoundfile_getchannelcount), "getchannelcount", ATOM_CCALL, 0);
    class_addmethod(c, as_method(jsoundfile_getlength), "getlength", ATOM_CCALL, 0);
    class_register(gensym("nobox"), c);
    g_class = c;
}
