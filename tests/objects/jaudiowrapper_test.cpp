// audio device wrapper: the type list, making wrappers by type name, the callback's hand-over, and
// a real JACK device (a private server with the dummy back end) that plays a sine into its own
// input through a loopback connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "objects/jaudiowrapper.h"
#include "runtime/host/nativecall.h"
#include "tests/objects/jack_server.h"
#include "tests/support/console_capture.h"
#include "vek_jaudiowrapper.h"
#include "vek_object.h"
#include "vek_symbol.h"
#include "vek_sysmem.h"

namespace {

using Names = std::vector<std::string>;

struct ObjectFree {
    void operator()(t_object *x) const { object_free(x); }
};
using Wrapper = std::unique_ptr<t_object, ObjectFree>;

Wrapper make_wrapper(void *owner, const char *type) {
    return Wrapper(static_cast<t_object *>(
        object_new(gensym("nobox"), gensym("jaudiowrapper"), owner, gensym(type))));
}

void *call(t_object *x, const char *selector, auto... args) {
    return object_method(x, gensym(selector), args...);
}

// The symbols' names; frees the array as its receiver must.
Names names_of(t_symbol **names, t_atom_long count) {
    Names out;
    for (t_atom_long i = 0; i < count; ++i)
        out.emplace_back(names[i]->s_name);
    sysmem_freeptr(names);
    return out;
}

Names device_names(t_object *x, t_ptr_int output) {
    t_symbol **names = nullptr;
    t_atom_long count = -1;
    call(x, "getdevicenames", output, &names, &count);
    return names_of(names, count);
}

Names channel_names(t_object *x, const char *selector) {
    t_symbol **names = nullptr;
    t_atom_long count = 0;
    call(x, selector, &names, &count);
    return names_of(names, count);
}

t_atom_long long_answer(t_object *x, const char *selector) {
    t_atom_long value = -1;
    call(x, selector, &value);
    return value;
}

t_atom_long index_answer(t_object *x, const char *selector, t_ptr_int output) {
    t_atom_long value = -1;
    call(x, selector, output, &value);
    return value;
}

template <typename T> std::vector<T> array_answer(t_object *x, const char *selector) {
    T *values = nullptr;
    t_atom_long count = 0;
    call(x, selector, &values, &count);
    std::vector<T> out(values, values + count);
    sysmem_freeptr(values);
    return out;
}

// The double goes through the method's own signature, never through object_method.
void set_rate(t_object *x, double rate) {
    method_as<t_jaudiowrapper_setsamplerate_fn>(object_getmethod(x, gensym("setsamplerate")))(x,
                                                                                              rate);
}

Names type_names() {
    t_object *list = static_cast<t_object *>(object_new(gensym("nobox"), gensym("jaw_typelist")));
    t_symbol **types = nullptr;
    t_atom_long count = 0;
    call(list, "gettypes", &types, &count);
    Names out;
    for (t_atom_long i = 0; i < count; ++i)
        out.emplace_back(types[i]->s_name);
    object_free(list);
    return out;
}

// Runs the message loop (a millisecond at a time) until ready() holds; false when it still does
// not after the limit. A device learns of its connections through the message loop, as it does
// in the program: a connection made while the server's cycle lags shows only in a later cycle.
template <typename Ready> bool within(std::chrono::seconds limit, Ready ready) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return true;
}

constexpr auto kAudioLimit = std::chrono::seconds(30);

TEST(AudioWrapperTypes, TheTypeListIsSharedAndNamesTheToolkitsTypesInOrder) {
    t_object *list = static_cast<t_object *>(object_new(gensym("nobox"), gensym("jaw_typelist")));
    ASSERT_NE(list, nullptr);
    t_symbol **first = nullptr;
    t_symbol **second = nullptr;
    t_atom_long count = 0;
    call(list, "gettypes", &first, &count);
    call(list, "gettypes", &second, &count);
    object_free(list);
    EXPECT_EQ(first, second); // one array for the program's life
    EXPECT_EQ(type_names(), (Names{"ALSA", "JACK"}));
}

TEST(AudioWrapperTypes, AnUnknownTypeNamePostsAndGivesNoObject) {
    const struct {
        const char *name;
        const char *posted;
    } cases[] = {
        {"NoSuchType", "unknown audio device type NoSuchType"},
        {"jack", "unknown audio device type jack"}, // names compare exactly
        {"DirectSound", "unknown audio device type DirectSound"},
    };
    for (const auto &c : cases) {
        ConsoleCapture capture;
        Wrapper x = make_wrapper(nullptr, c.name);
        EXPECT_EQ(x, nullptr) << c.name;
        EXPECT_EQ(capture.texts(), Names{c.posted});
    }
}

TEST(AudioWrapperTypes, TheEmptySymbolTakesTheFirstType) {
    Wrapper bydefault = make_wrapper(nullptr, "");
    Wrapper byname = make_wrapper(nullptr, type_names().front().c_str());
    ASSERT_NE(bydefault, nullptr);
    ASSERT_NE(byname, nullptr);
    for (t_ptr_int output : {0, 1})
        EXPECT_EQ(device_names(bydefault.get(), output), device_names(byname.get(), output));
}

struct Handed {
    void *owner = nullptr;
    const float *const *inputs = nullptr;
    t_atom_long numinputs = -1;
    float *const *outputs = nullptr;
    t_atom_long numoutputs = -1;
    t_atom_long numsamples = -1;
};

void hand_over(void *owner, const float *const *inputs, t_atom_long numinputs,
               float *const *outputs, t_atom_long numoutputs, t_atom_long numsamples) {
    *static_cast<Handed *>(owner) = {owner, inputs, numinputs, outputs, numoutputs, numsamples};
}

TEST(AudioWrapperCallback, ABlockReachesTheIoCallbackUnchangedAndWithoutOneOutputsStayAsTheyAre) {
    Handed handed;
    Wrapper x = make_wrapper(&handed, "JACK");
    ASSERT_NE(x, nullptr);
    juce::AudioIODeviceCallback *device = jaudiowrapper_devicecallback(x.get());
    ASSERT_NE(device, nullptr);
    std::vector<float> in(64, 0.25f), left(64, 7.0f), right(64, 7.0f);
    const float *inputs[] = {in.data()};
    float *outputs[] = {left.data(), right.data()};
    const juce::AudioIODeviceCallbackContext context{};

    device->audioDeviceIOCallbackWithContext(inputs, 1, outputs, 2, 64, context);
    EXPECT_EQ(handed.owner, nullptr);
    EXPECT_EQ(left, std::vector<float>(64, 7.0f));
    EXPECT_EQ(right, std::vector<float>(64, 7.0f));

    call(x.get(), "setiocallback", hand_over);
    device->audioDeviceIOCallbackWithContext(inputs, 1, outputs, 2, 64, context);
    EXPECT_EQ(handed.owner, &handed);
    EXPECT_EQ(handed.inputs, inputs);
    EXPECT_EQ(handed.numinputs, 1);
    EXPECT_EQ(handed.outputs, outputs);
    EXPECT_EQ(handed.numoutputs, 2);
    EXPECT_EQ(handed.numsamples, 64);
    EXPECT_EQ(jaudiowrapper_devicecallback(nullptr), nullptr);
}

TEST(AudioWrapperCallback, TheDefaultSampleRatePrefers44100ElseTheFirstOffered) {
    const struct {
        juce::Array<double> offered;
        double answer;
    } cases[] = {
        {{48000.0, 44100.0}, 44100.0},
        {{48000.0, 96000.0}, 48000.0},
        {{44100.0}, 44100.0},
        {{96000.0, 44100.5}, 96000.0},
        {{}, 0.0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(jaudiowrapper_defaultsamplerate(c.offered), c.answer);
}

// Every test of a JACK device runs against one private server per test suite.
class JackDevice : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new JackServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->running()) << server_->failure(); }
    void TearDown() override { server_->closeClients(); }

    static JackServer &server() { return *server_; }
    // The full name of a port of the wrapper's own client ("out_1", "in_1").
    static std::string own_port(const std::string &port) {
        Names found = server().ports("^Vek[^:]*:" + port + "$");
        return found.size() == 1 ? found[0] : "";
    }

  private:
    static JackServer *server_;
};

JackServer *JackDevice::server_ = nullptr;

TEST_F(JackDevice, TheDummyDeviceAnswersItsProperties) {
    Wrapper x = make_wrapper(nullptr, "JACK");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(device_names(x.get(), 0), Names{"system"});
    EXPECT_EQ(device_names(x.get(), 1), Names{"system"});
    EXPECT_EQ(index_answer(x.get(), "getdefaultdeviceindex", 0), 0);
    EXPECT_EQ(index_answer(x.get(), "getdefaultdeviceindex", 1), 0);
    EXPECT_EQ(array_answer<double>(x.get(), "getsamplerates"), std::vector<double>{48000.0});
    EXPECT_EQ(array_answer<t_atom_long>(x.get(), "getvectorsizes"), std::vector<t_atom_long>{256});
    EXPECT_EQ(long_answer(x.get(), "getdefaultvectorsize"), 256);
    double rate = -1;
    call(x.get(), "getdefaultsamplerate", &rate);
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(long_answer(x.get(), "getnuminputchannels"), 2);
    EXPECT_EQ(long_answer(x.get(), "getnumoutputchannels"), 2);
    EXPECT_EQ(channel_names(x.get(), "getinputchannelnames"), (Names{"capture_1", "capture_2"}));
    EXPECT_EQ(channel_names(x.get(), "getoutputchannelnames"), (Names{"playback_1", "playback_2"}));
}

TEST_F(JackDevice, DeviceNamesRescanTheServer) {
    Wrapper x = make_wrapper(nullptr, "JACK");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(server().addClient("vekextra", {"in"}), nullptr);
    EXPECT_EQ(device_names(x.get(), 1), (Names{"system", "vekextra"}));
    EXPECT_EQ(device_names(x.get(), 0), Names{"system"}); // it has no outputs to record from
}

TEST_F(JackDevice, CurrentDeviceIndexesFollowTheCreatedDevicesNames) {
    Wrapper x = make_wrapper(nullptr, "JACK");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(server().addClient("vekindex", {"in"}), nullptr);
    EXPECT_EQ(long_answer(x.get(), "getcurrentinputdeviceindex"), 0);
    EXPECT_EQ(long_answer(x.get(), "getcurrentoutputdeviceindex"), 0);
    const struct {
        const char *input;
        const char *output;
        t_atom_long inputindex;
        t_atom_long outputindex;
    } cases[] = {
        {"system", "vekindex", 0, 1},
        {"system", "system", 0, 0},
        {"nosuch", "vekindex", 0, 1}, // not among the names: 0
    };
    for (const auto &c : cases) {
        ConsoleCapture capture;
        call(x.get(), "createdevice", gensym(c.input), gensym(c.output));
        EXPECT_EQ(capture.debugOutput(),
                  std::string("jaudiowrapper_createdevice ") + c.input + " " + c.output + "\n");
        EXPECT_EQ(long_answer(x.get(), "getcurrentinputdeviceindex"), c.inputindex) << c.input;
        EXPECT_EQ(long_answer(x.get(), "getcurrentoutputdeviceindex"), c.outputindex) << c.output;
    }
}

TEST_F(JackDevice, WithoutADeviceTheDevicesQuestionsWriteNothing) {
    Wrapper x = make_wrapper(nullptr, "JACK");
    ASSERT_NE(x, nullptr);
    call(x.get(), "createdevice", gensym("nosuch"), gensym("nosuch"));
    for (const char *selector :
         {"getnuminputchannels", "getnumoutputchannels", "getdefaultvectorsize"})
        EXPECT_EQ(long_answer(x.get(), selector), -1) << selector;
    for (const char *selector :
         {"getsamplerates", "getvectorsizes", "getinputchannelnames", "getoutputchannelnames"}) {
        void *values = &values;
        t_atom_long count = -1;
        call(x.get(), selector, &values, &count);
        EXPECT_EQ(values, &values) << selector;
        EXPECT_EQ(count, -1) << selector;
    }
    double rate = -1;
    call(x.get(), "getdefaultsamplerate", &rate);
    EXPECT_EQ(rate, -1);
    call(x.get(), "start");
    call(x.get(), "stop");
    EXPECT_EQ(device_names(x.get(), 1), Names{"system"}); // the type still answers
}

// What the io callback of a playing device saw, and the sine it plays.
struct Loopback {
    static constexpr size_t kWanted = 16384;
    static constexpr double kFrequency = 1000.0;
    static constexpr float kAmplitude = 0.5f;

    std::atomic<int> blocks{0};
    std::atomic<int> oddblocks{0}; // not 256 frames of 2 inputs and 2 outputs
    std::atomic<t_atom_long> oddshape{
        0}; // the last odd block: frames * 100 + inputs * 10 + outputs
    std::atomic<int> hardware{0};
    std::atomic<bool> armed{false};
    std::atomic<size_t> recorded{0};
    std::vector<float> samples = std::vector<float>(kWanted);
    uint64_t played = 0; // frames of sine played so far (the audio thread's)

    // Records from the first block with signal after arming.
    void record(const float *in, t_atom_long n) {
        size_t have = recorded.load(std::memory_order_relaxed);
        if (!armed.load(std::memory_order_acquire) || have >= kWanted) return;
        if (have == 0 && *std::max_element(in, in + n, [](float a, float b) {
                return std::fabs(a) < std::fabs(b);
            }) < kAmplitude / 2)
            return;
        const size_t take = std::min(kWanted - have, static_cast<size_t>(n));
        std::copy(in, in + take, samples.begin() + static_cast<std::ptrdiff_t>(have));
        recorded.store(have + take, std::memory_order_release);
    }

    void play(float *out, t_atom_long n) {
        for (t_atom_long i = 0; i < n; ++i, ++played)
            out[i] = kAmplitude * static_cast<float>(std::sin(2 * std::numbers::pi * kFrequency *
                                                              static_cast<double>(played) /
                                                              JackServer::kSampleRate));
    }
};

void loopback_io(void *owner, const float *const *inputs, t_atom_long numinputs,
                 float *const *outputs, t_atom_long numoutputs, t_atom_long numsamples) {
    auto *l = static_cast<Loopback *>(owner);
    if (numsamples != JackServer::kBlockFrames || numinputs != 2 || numoutputs != 2) {
        l->oddshape = numsamples * 100 + numinputs * 10 + numoutputs;
        ++l->oddblocks;
    }
    if (numinputs > 0) l->record(inputs[0], numsamples);
    if (numoutputs > 0) l->play(outputs[0], numsamples);
    for (t_atom_long c = 1; c < numoutputs; ++c)
        std::fill(outputs[c], outputs[c] + numsamples, 0.0f);
    l->blocks.fetch_add(1, std::memory_order_release);
}

void count_hardware(void *owner) {
    ++static_cast<Loopback *>(owner)->hardware;
}

// A wrapper of the dummy device set to its rate and size, with the loopback's callbacks.
Wrapper loopback_wrapper(Loopback &l) {
    Wrapper x = make_wrapper(&l, "JACK");
    if (!x) return x;
    set_rate(x.get(), JackServer::kSampleRate);
    call(x.get(), "setvectorsize", static_cast<t_ptr_int>(JackServer::kBlockFrames));
    call(x.get(), "setiocallback", loopback_io);
    call(x.get(), "sethardwarecallback", count_hardware);
    return x;
}

bool blocks_pass(const Loopback &l, int more) {
    const int from = l.blocks.load();
    return within(kAudioLimit, [&] { return l.blocks.load() >= from + more; });
}

// What a recorded stretch of the loopback holds.
struct Recording {
    double frequency = 0;
    float peak = 0;
    float step = 0; // the largest step between neighbouring samples

    // The sine played, with no block lost or repeated: the largest step is the sine's own.
    bool clean() const {
        const double sinestep = Loopback::kAmplitude * 2 * std::numbers::pi * Loopback::kFrequency /
                                JackServer::kSampleRate;
        return std::fabs(frequency - Loopback::kFrequency) <= Loopback::kFrequency / 100 &&
               std::fabs(peak - Loopback::kAmplitude) <= 0.01 && step <= sinestep * 1.01;
    }
};

Recording measure(const std::vector<float> &samples) {
    Recording r;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        crossings += samples[i - 1] < 0 && samples[i] >= 0;
        r.peak = std::max(r.peak, std::fabs(samples[i]));
        r.step = std::max(r.step, std::fabs(samples[i] - samples[i - 1]));
    }
    r.frequency = crossings * double(JackServer::kSampleRate) / static_cast<double>(samples.size());
    return r;
}

// Records stretches until one is clean and came in whole blocks, or the attempts run out; the last
// stretch measured (and its odd blocks counted). On a loaded machine the server may run a cycle
// without the device (its own late cycle, an xrun) or hand it one odd block while it settles,
// which breaks that stretch but not the next; a device that loses, repeats or splits blocks
// breaks every one.
Recording record_clean(Loopback &l, int attempts, std::string &why) {
    Recording r;
    for (int i = 0; i < attempts; ++i) {
        l.armed = false;
        l.recorded = 0;
        l.oddblocks = 0;
        l.armed = true;
        if (!within(kAudioLimit, [&] { return l.recorded.load() == Loopback::kWanted; })) {
            why = "recorded " + std::to_string(l.recorded.load()) + " of " +
                  std::to_string(Loopback::kWanted) + " samples";
            return r;
        }
        r = measure(l.samples);
        if (r.clean() && l.oddblocks.load() == 0) return r;
    }
    why = "no clean stretch in " + std::to_string(attempts) + " recordings";
    return r;
}

TEST_F(JackDevice, ASinePlayedIntoALoopbackIsRecordedAtItsFrequency) {
    Loopback l;
    Wrapper x = loopback_wrapper(l);
    ASSERT_NE(x, nullptr);
    call(x.get(), "start");
    // Opening connected the device's channels (heard once, or more where the connections show
    // over several cycles).
    EXPECT_TRUE(within(kAudioLimit, [&] { return l.hardware.load() >= 1; })) << server().report();
    ASSERT_TRUE(blocks_pass(l, 1)) << "the device played no block\n" << server().report();
    const std::string out = own_port("out_1"), in = own_port("in_1");
    ASSERT_TRUE(server().connect(out, in));
    ASSERT_TRUE(server().disconnect("system:capture_1", in));
    std::string why;
    const Recording r = record_clean(l, 5, why);
    call(x.get(), "stop");
    EXPECT_EQ(why, "") << server().report();
    EXPECT_EQ(l.oddblocks.load(), 0)
        << "the last odd block (frames, inputs, outputs): " << l.oddshape.load();
    EXPECT_NEAR(r.frequency, Loopback::kFrequency, Loopback::kFrequency / 100);
    EXPECT_NEAR(r.peak, Loopback::kAmplitude, 0.01);
    EXPECT_TRUE(r.clean()) << "largest step " << r.step;
}

TEST_F(JackDevice, TheSameRateOrSizeLeavesARunningDeviceAndAChangedOneReopensIt) {
    Loopback l;
    Wrapper x = loopback_wrapper(l);
    ASSERT_NE(x, nullptr);
    call(x.get(), "start");
    ASSERT_TRUE(blocks_pass(l, 1));
    const std::string out = own_port("out_1"), in = own_port("in_1");
    ASSERT_TRUE(server().connect(out, in));
    // Clients see a changed graph from the next cycle on.
    ASSERT_TRUE(within(kAudioLimit, [&] { return server().connected(out, in); }));

    set_rate(x.get(), JackServer::kSampleRate);
    call(x.get(), "setvectorsize", static_cast<t_ptr_int>(JackServer::kBlockFrames));
    ASSERT_TRUE(blocks_pass(l, 2));
    EXPECT_TRUE(server().connected(out, in)); // not closed, so the test's connection stays

    set_rate(x.get(), 44100.0); // the server keeps its own rate; the device is reopened
    EXPECT_TRUE(blocks_pass(l, 4)) << "the reopened device does not play";
    EXPECT_FALSE(server().connected(out, in)); // closing dropped every connection
    EXPECT_TRUE(within(kAudioLimit, [&] { return server().connected("system:capture_1", in); }))
        << "opening made the device's connections again";
    call(x.get(), "stop");
}

TEST_F(JackDevice, AFreedWrapperNoLongerHearsOfDeviceChanges) {
    Loopback gone, kept;
    Wrapper first = loopback_wrapper(gone);
    Wrapper second = loopback_wrapper(kept);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first.reset();
    call(second.get(), "start");
    EXPECT_TRUE(within(kAudioLimit, [&] { return kept.hardware.load() == 1; }));
    EXPECT_EQ(gone.hardware.load(), 0);
    call(second.get(), "stop");
}

// Every close of a device follows other clients' coming and going (each rescan opens and closes a
// client) and races the notices of them; wrappers on two threads at once also scan and make
// devices from the same type. Each round ends, and each finds the server's own device (beside the
// other thread's, which the server names after the program) and opens it.
TEST_F(JackDevice, DevicesRescannedReplacedAndFreedOnTwoThreadsAtOnceAllEnd) {
    constexpr int kRounds = 8;
    std::atomic<int> answered{0};
    auto rounds = [&] {
        for (int i = 0; i < kRounds; ++i) {
            Wrapper x = make_wrapper(nullptr, "JACK");
            if (!x) continue;
            const Names names = device_names(x.get(), 1);
            answered += std::ranges::count(names, "system") == 1;
            call(x.get(), "createdevice", gensym("system"), gensym("system"));
            answered += long_answer(x.get(), "getnumoutputchannels") == 2;
        }
    };
    std::thread other(rounds);
    rounds();
    other.join();
    EXPECT_EQ(answered.load(), 4 * kRounds);
}

} // namespace
