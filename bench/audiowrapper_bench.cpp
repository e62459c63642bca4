// Audio device wrapper: what its device callback adds to a block of 256 frames in two channels each
// way, handing it to a user callback that does nothing, against the toolkit calling an empty
// callback of its own in the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "objects/jaudiowrapper.h"
#include "vek_jaudiowrapper.h"
#include "vek_object.h"
#include "vek_symbol.h"

namespace {

constexpr int kFrames = 256;
constexpr int kChannels = 2;

class EmptyCallback final : public juce::AudioIODeviceCallback {
  public:
    void audioDeviceIOCallbackWithContext(const float *const *, int, float *const *, int, int,
                                          const juce::AudioIODeviceCallbackContext &) override {}
    void audioDeviceAboutToStart(juce::AudioIODevice *) override {}
    void audioDeviceStopped() override {}
};

[[gnu::noinline]] void empty_io(void *, const float *const *, t_atom_long, float *const *,
                                t_atom_long, t_atom_long) {
    benchmark::ClobberMemory();
}

struct Block {
    std::vector<float> samples = std::vector<float>(kFrames * kChannels * 2);
    const float *inputs[kChannels] = {samples.data(), samples.data() + kFrames};
    float *outputs[kChannels] = {samples.data() + 2 * kFrames, samples.data() + 3 * kFrames};
};

void run_blocks(benchmark::State &state, juce::AudioIODeviceCallback *callback) {
    Block block;
    const juce::AudioIODeviceCallbackContext context{};
    benchmark::DoNotOptimize(callback);
    for (auto _ : state)
        callback->audioDeviceIOCallbackWithContext(block.inputs, kChannels, block.outputs,
                                                   kChannels, kFrames, context);
}

void BM_AudioWrapperBlock(benchmark::State &state) {
    auto *x = static_cast<t_object *>(
        object_new(gensym("nobox"), gensym("jaudiowrapper"), nullptr, gensym("JACK")));
    if (!x) {
        state.SkipWithError("no wrapper of the JACK type");
        return;
    }
    object_method(x, gensym("setiocallback"), empty_io);
    run_blocks(state, jaudiowrapper_devicecallback(x));
    object_free(x);
}
BENCHMARK(BM_AudioWrapperBlock);

void BM_AudioEmptyJuceBlock(benchmark::State &state) {
    EmptyCallback callback;
    run_blocks(state, &callback);
}
BENCHMARK(BM_AudioEmptyJuceBlock);

} // namespace
