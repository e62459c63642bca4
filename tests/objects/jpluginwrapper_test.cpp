// The plug-in host wrapper with real LV2 plug-ins (the swh amplifier and its three-plug-in phaser
// bundle): loading and its errors, audio through the plug-in, parameters, preset files, MIDI
// lists, and the owner's transport and parameter notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "objects/fxbank.h"
#include "objects/jpluginwrapper_internal.h"
#include "runtime/host/nativecall.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_folder.h"
#include "vek.h"
#include "vek_pluginwrapper.h"

namespace {

// The plug-ins come from this installed folder, not from test data, so the fixture needs both
// bundles present here.
constexpr const char *kLv2Folder = "/usr/lib/lv2";
constexpr const char *kAmp = "amp-swh.lv2";
constexpr const char *kPhasers = "phasers-swh.lv2";
constexpr const char *kGainName = "Amps gain (dB)";

// The amplifier's gain runs from -70 to +70 dB; the toolkit sets it through values 0 to 1.
double gainvalue(double db) {
    // A linear map of the 140 dB range onto 0 to 1: 0 dB gives 70/140 = 0.5, 20 dB gives 90/140,
    // about 0.643, and -20 dB gives 50/140, about 0.357.
    return (db + 70.0) / 140.0;
}

// An owner that records "parameterchanged" and answers "timeupdate" with its record.
struct TestOwner {
    // The header has to stay the first member, because the same pointer is used both as a t_object
    // and as a TestOwner.
    t_object ob;
    int changes;
    t_atom_long index;
    double value;
    // Borrowed, never freed by the owner: a test points it at its own array, or at null to give no
    // time record.
    unsigned char *record;
};

void *owner_parameterchanged(TestOwner *x, t_atom_long index, double value) {
    ++x->changes;
    x->index = index;
    x->value = value;
    return nullptr;
}

// Hands out the pointer itself, so a test that edits its array changes the next answer without
// setting the field again.
void *owner_timeupdate(TestOwner *x, void **record) {
    *record = x->record;
    return nullptr;
}

// Built on first use and shared by the tests that follow; call_once keeps a second call from
// making the class again.
t_class *owner_class() {
    static t_class *c = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        // The size covers the whole TestOwner, so object_alloc reserves room for the recorded
        // fields behind the header.
        c = class_new("pluginwrapper_testowner", nullptr, nullptr, sizeof(TestOwner), nullptr, 0);
        class_addmethod(c, as_method(owner_parameterchanged), "parameterchanged", ATOM_CCALL, 0);
        class_addmethod(c, as_method(owner_timeupdate), "timeupdate", ATOM_CCALL, 0);
    });
    return c;
}

// A C-call-only method called with its own signature.
template <typename R, typename... A> R call(void *x, const char *selector, A... args) {
    // The argument types deduced at the call site become the function's signature, and nothing
    // checks them against the method. That is why callers write t_atom_long{0} or
    // static_cast<short>(path): a plain int literal would call the method through a different
    // function type.
    method m = zgetfn(static_cast<t_object *>(x), gensym(selector));
    EXPECT_NE(m, nullptr) << selector;
    return method_as<R (*)(void *, A...)>(m)(x, args...);
}

// The path id of a folder given by its full name.
t_pathid folderpath(const std::string &folder) {
    t_pathid path = 0;
    char name[MAX_PATH_CHARS];
    EXPECT_EQ(path_frompathname(folder.c_str(), &path, name), 0) << folder;
    return path;
}

t_pathid lv2folder() {
    return folderpath(kLv2Folder);
}

// Owns the test owner and each wrapper that load() makes, so tests never free what they load.
// Tests that need sound start from amp(), then set values with "setparameter" and hear them
// through through().
class PluginWrapperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // No field is set after this, so the tests count on the object starting zeroed; the last
        // test expects a change count of exactly 1 after one notice.
        owner_ = static_cast<TestOwner *>(object_alloc(owner_class()));
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        // Wrappers go before the owner: each was given owner_ when it was made, and a late notice
        // from one would otherwise reach a freed object.
        for (void *w : wrappers_)
            object_free(w);
        object_free(owner_);
    }

    jpluginwrapper *load(const char *format, const char *file, t_pathid path, const char *name = "",
                         t_atom_long uniqueid = 0) {
        // object_new takes variable arguments, which are not converted to what the constructor
        // reads, so the path and the id are widened to t_ptr_int by hand.
        auto *x = static_cast<jpluginwrapper *>(object_new(
            gensym("nobox"), gensym("jpluginwrapper"), gensym(format), file,
            static_cast<t_ptr_int>(path), owner_, name, static_cast<t_ptr_int>(uniqueid)));
        // A failed load gives null and is not recorded, so TearDown frees only real wrappers.
        if (x) wrappers_.push_back(x);
        return x;
    }

    jpluginwrapper *amp() {
        jpluginwrapper *x = load("LV2", kAmp, lv2folder());
        EXPECT_NE(x, nullptr);
        // The block size of 64 matches the blocks through() sends; keep the two equal when
        // changing either.
        if (x) call<void>(x, "setsamplerateandvectorsize", 48000.0, t_atom_long{64});
        return x;
    }

    // One channel of 0.5 run through the plug-in; the first sample that comes out.
    static float through(jpluginwrapper *x) {
        // The same buffer is input and output: perform overwrites the 0.5s with the result. The
        // two null lists mean no MIDI in or out.
        std::vector<float> samples(64, 0.5f);
        float *channels[1] = {samples.data()};
        call<void>(x, "perform", channels, t_atom_long{1}, t_atom_long{64},
                   static_cast<t_pluginmidilist *>(nullptr),
                   static_cast<t_pluginmidilist *>(nullptr));
        // Index 63 is the end of the block, so a gain that moved within the block would show its
        // final value here.
        return samples[63];
    }

    static double parameter(jpluginwrapper *x, t_atom_long index) {
        // Starts at -1, outside the 0 to 1 range, so a call that writes nothing cannot pass for
        // the 0 read from an index outside the list.
        double v = -1;
        call<void>(x, "getparameter", index, &v);
        return v;
    }

    TestOwner *owner_ = nullptr;
    std::vector<void *> wrappers_;
};

TEST_F(PluginWrapperTest, LoadingFailuresPostTheirMessagesAndGiveNoObject) {
    TempFolder folder;
    // A folder that exists but holds no plug-in gets past the "plugin file not found" check and
    // fails later, at the search for a plug-in of the format.
    std::filesystem::create_directories(folder.full("empty.lv2"));
    t_pathid temp = folderpath(folder.root());
    struct Case {
        const char *format;
        const char *file;
        t_pathid path;
        const char *posted;
    };
    const Case cases[] = {
        {"VST", kAmp, lv2folder(), "VST: not a valid plug-in format"},
        {"AudioUnit", kAmp, lv2folder(), "AudioUnit: not a valid plug-in format"},
        {"LV2", "missing.lv2", lv2folder(), "missing.lv2: plugin file not found"},
        {"LV2", "empty.lv2", temp, "empty.lv2: no format LV2 exists"},
        {"VST3", "empty.lv2", temp, "empty.lv2: no format VST3 exists"},
    };
    for (const Case &c : cases) {
        // A fresh capture for each case, so a message posted by an earlier one cannot satisfy this
        // check.
        ConsoleCapture capture;
        EXPECT_EQ(load(c.format, c.file, c.path), nullptr) << c.posted;
        EXPECT_TRUE(capture.posted(c.posted)) << c.posted;
    }
}

TEST_F(PluginWrapperTest, TheAmplifierLoadsWithItsAttributes) {
    jpluginwrapper *x = amp();
    ASSERT_NE(x, nullptr);
    auto *o = reinterpret_cast<t_object *>(x);
    // The program count is compared with the loaded instance's own answer instead of a fixed
    // number; the other values are fixed for this amplifier.
    const std::pair<const char *, t_atom_long> longs[] = {
        {"parametercount", 1}, {"programcount", x->instance.load()->getNumPrograms()},
        {"numinputs", 1},      {"numoutputs", 1},
        {"acceptsmidi", 0},    {"producesmidi", 0},
        {"issynth", 0},        {"uniqueid", 0},
        {"presetcount", 0},    {"savesuserpresets", 0},
        {"initialdelay", 0},   {"listwindow", 1},
        {"dirty", 0}};
    for (const auto &[attr, value] : longs)
        EXPECT_EQ(object_attr_getlong(o, gensym(attr)), value) << attr;
    EXPECT_EQ(object_attr_getsym(o, gensym("title")), gensym(kAmp));
    // This bundle holds a single plug-in, and no id table is made for it; the three-plug-in phaser
    // bundle below does get one.
    EXPECT_EQ(x->idtab, nullptr);
    jpluginwrapper *named = load("LV2", kAmp, lv2folder(), "My amp");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(object_attr_getsym(reinterpret_cast<t_object *>(named), gensym("title")),
              gensym("My amp"));
}

TEST_F(PluginWrapperTest, TheGainParameterIsListedSetAndHeard) {
    jpluginwrapper *x = amp();
    ASSERT_NE(x, nullptr);
    char *name = nullptr;
    call<void>(x, "getparametername", t_atom_long{0}, &name);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, kGainName);
    // The pointer still holds the first name here, so reading null afterwards proves the call
    // wrote it for an index past the only parameter.
    call<void>(x, "getparametername", t_atom_long{1}, &name);
    EXPECT_EQ(name, nullptr);
    // The index comes back in a pointer-sized return value: index 0 looks like nullptr, and a name
    // without a match gives -1. "gain" is only part of the real name, so it does not match.
    EXPECT_EQ(call<void *>(x, "getparameterindex", gensym(kGainName)), nullptr);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(call<void *>(x, "getparameterindex", gensym("gain"))),
              -1);
    struct Case {
        double db;
        float factor;
    };
    // Each factor is 10^(dB/20): 20 dB gives 10, -20 dB gives 0.1 and 6.0206 dB gives 2.
    for (const Case &c : {Case{0, 1.0f}, Case{20, 10.0f}, Case{-20, 0.1f}, Case{6.0206, 2.0f}}) {
        call<void>(x, "setparameter", t_atom_long{0}, gainvalue(c.db));
        EXPECT_NEAR(parameter(x, 0), gainvalue(c.db), 1e-6) << c.db;
        // The tolerance grows with the factor: at 20 dB the output must be 5.0 within 0.01, at -20
        // dB 0.05 within 0.0001.
        EXPECT_NEAR(through(x), 0.5f * c.factor, 1e-3 * c.factor) << c.db;
    }
    // Indexes outside the list change nothing and read 0.
    call<void>(x, "setparameter", t_atom_long{5}, 0.9);
    EXPECT_EQ(parameter(x, 5), 0.0);
    EXPECT_EQ(parameter(x, -1), 0.0);
}

TEST_F(PluginWrapperTest, StateSavedAsBankOrProgramFilesRestoresTheGain) {
    jpluginwrapper *x = amp();
    ASSERT_NE(x, nullptr);
    TempFolder folder;
    t_pathid path = folderpath(folder.root());
    struct Case {
        t_atom_long bank;
        const char *file;
        const char *kind;
    };
    // The flag picks the file kind for saving as well as loading: 1 writes a bank marked FBCh, 0 a
    // program marked FPCh.
    for (const Case &c : {Case{1, "amp.fxb", "FBCh"}, Case{0, "amp.fxp", "FPCh"}}) {
        // A longer file already there is replaced whole.
        folder.write(c.file, std::string(100000, 'x'));
        // The plug-in's state holds its port values, which a processed block brings up to date.
        call<void>(x, "setparameter", t_atom_long{0}, gainvalue(20));
        EXPECT_NEAR(through(x), 5.0f, 1e-2);
        call<void>(x, "savepresetfile", c.file, static_cast<short>(path), c.bank);
        std::string bytes = folder.read(c.file);
        // Stops the test on a short file, since the substr calls below throw when their start lies
        // past the end.
        ASSERT_GT(bytes.size(), 60u) << c.file;
        EXPECT_EQ(bytes.substr(0, 4), "CcnK") << c.file;
        EXPECT_EQ(bytes.substr(8, 4), c.kind) << c.file;
        fxbank::File f;
        std::string why;
        ASSERT_TRUE(fxbank::read(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(),
                                 &f, &why))
            << why;
        const fxbank::Bank &b = f.bank;
        const fxbank::Program &p = f.program;
        // The file carries the id of the plug-in that saved it; loading refuses a file with
        // another id, as the next test shows.
        EXPECT_EQ(c.bank ? b.fxid : p.fxid, x->pluginid);
        // Header, four bytes, then the chunk must account for the whole file. Had the save left
        // the old file's tail in place, the size would still be 100000.
        std::size_t chunkend = c.bank ? fxbank::kBankHeaderBytes + 4 + b.chunk.size()
                                      : fxbank::kProgramHeaderBytes + 4 + p.chunk.size();
        EXPECT_EQ(bytes.size(), chunkend) << c.file;

        // Moves the gain away from the saved value and runs a block, so the 20 dB read after
        // loading can only have come from the file.
        call<void>(x, "setparameter", t_atom_long{0}, gainvalue(0));
        EXPECT_NEAR(through(x), 0.5f, 1e-4);
        call<void>(x, "loadpresetfile", c.file, static_cast<short>(path), c.bank);
        EXPECT_NEAR(parameter(x, 0), gainvalue(20), 1e-4) << c.file;
        EXPECT_NEAR(through(x), 5.0f, 1e-2) << c.file;
    }
}

TEST_F(PluginWrapperTest, DamagedOrForeignPresetFilesAreRefusedAndChangeNothing) {
    jpluginwrapper *x = amp();
    ASSERT_NE(x, nullptr);
    TempFolder folder;
    t_pathid path = folderpath(folder.root());
    fxbank::Program foreign;
    // The file is well formed in all but its id, so the refusal must come from the id comparison
    // and not from the parser.
    foreign.fxid = x->pluginid + 1;
    foreign.params = {1.0f};
    std::vector<std::uint8_t> foreignbytes = fxbank::write_program(foreign);
    // Built from a byte range, since the file may contain zero bytes that would end a C string
    // early.
    folder.write("foreign.fxp", std::string(foreignbytes.begin(), foreignbytes.end()));
    folder.write("junk.fxp", "RIFF0000WAVEfmt ");
    // 0 dB reads as 0.5 while the foreign program holds 1.0, so a preset applied by mistake would
    // show in the parameter.
    call<void>(x, "setparameter", t_atom_long{0}, gainvalue(0));
    struct Case {
        const char *file;
        const char *posted;
    };
    const Case cases[] = {
        {"foreign.fxp", "foreign.fxp: the preset belongs to another plug-in"},
        {"junk.fxp", "junk.fxp: not a bank or program file: the file lacks the CcnK mark"},
    };
    for (const Case &c : cases) {
        ConsoleCapture capture;
        call<void>(x, "loadpresetfile", c.file, static_cast<short>(path), t_atom_long{0});
        EXPECT_TRUE(capture.posted(c.posted)) << c.file;
        EXPECT_NEAR(parameter(x, 0), gainvalue(0), 1e-6) << c.file;
    }
    // A file that is not there is ignored without a message.
    ConsoleCapture capture;
    call<void>(x, "loadpresetfile", "none.fxp", static_cast<short>(path), t_atom_long{0});
    EXPECT_TRUE(capture.texts().empty());
}

TEST_F(PluginWrapperTest, PresetFileTypesNamesAndWindowRectangle) {
    jpluginwrapper *x = amp();
    ASSERT_NE(x, nullptr);
    // The two arrays run in parallel: entry 0 describes fxp files and entry 1 fxb files.
    t_fourcc types[2] = {0, 0};
    t_symbol *extensions[2] = {nullptr, nullptr};
    short count = 0;
    call<void>(x, "presetfiletypes", types, extensions, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(types[0], 0x41467850);
    EXPECT_EQ(types[1], 0x41467842);
    EXPECT_EQ(extensions[0], gensym("fxp"));
    EXPECT_EQ(extensions[1], gensym("fxb"));

    // Starts as a bogus non-null pointer, so null afterwards proves that the call wrote its
    // answer; the component below is checked the same way.
    char *name = reinterpret_cast<char *>(1);
    call<void>(x, "getpresetname", t_atom_long{-1}, &name);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(call<void *>(x, "canclose")), 1);
    void *component = reinterpret_cast<void *>(1);
    call<void>(x, "getcomponent", &component);
    EXPECT_EQ(component, nullptr);

    auto *o = reinterpret_cast<t_object *>(x);
    t_atom_long ac = 0;
    t_atom *av = nullptr;
    // With a zero count and a null pointer the call allocates the atoms itself, and the caller has
    // to free them.
    ASSERT_EQ(object_attr_getvalueof(o, gensym("windowrect"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    const float expected[4] = {0, 0, 500, 200};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(atom_getfloat(av + k), expected[k]) << k;
    sysmem_freeptr(av);
    t_atom three[3];
    for (t_atom &a : three)
        atom_setfloat(&a, 1.0);
    // The rectangle takes four numbers; a shorter list is refused with an error.
    EXPECT_EQ(object_attr_setvalueof(o, gensym("windowrect"), 3, three), VEK_ERR_GENERIC);
}

TEST_F(PluginWrapperTest, ABundleOfThreePluginsLoadsTheChosenOneOrTheFirst) {
    // 12345 stands for an id that matches none of the three, in which case the wrapper still loads
    // one plug-in and fills the id table.
    jpluginwrapper *first = load("LV2", kPhasers, lv2folder(), "", 12345);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->idtab, nullptr);
    const char *names[] = {"LFO Phaser", "4 x 4 pole allpass", "Auto phaser"};
    std::vector<t_atom_long> ids;
    for (const char *n : names) {
        t_object *v = nullptr;
        ASSERT_EQ(hashtab_lookup(first->idtab, gensym(n), &v), 0) << n;
        // The table keeps each id as a bare number in the object slot, so the value must be cast
        // back and never used as an object.
        ids.push_back(static_cast<t_atom_long>(reinterpret_cast<t_ptr_int>(v)));
    }
    EXPECT_EQ(hashtab_getsize(first->idtab), 3);
    t_hashtab *tab = nullptr;
    call<void>(first, "getidtab", &tab);
    // The wrapper lends its own table, not a copy, so the caller must not free it.
    EXPECT_EQ(tab, first->idtab);
    std::string firstname = first->instance.load()->getName().toStdString();
    for (std::size_t k = 0; k < 3; ++k) {
        jpluginwrapper *chosen = load("LV2", kPhasers, lv2folder(), "", ids[k]);
        ASSERT_NE(chosen, nullptr);
        // Changes rate and block size on one of the three, to show that its name and id survive
        // the new settings.
        if (k == 1) call<void>(chosen, "setsamplerateandvectorsize", 96000.0, t_atom_long{32});
        EXPECT_EQ(chosen->instance.load()->getName().toStdString(), names[k]);
        EXPECT_EQ(chosen->pluginid, ids[k]);
    }
    EXPECT_NE(std::find(std::begin(names), std::end(names), firstname), std::end(names));
    // Which plug-in comes first is left open: the test only asks that its id stands at the same
    // index as its name, ids having been collected in the order of names.
    EXPECT_EQ(first->pluginid,
              ids[static_cast<std::size_t>(
                  std::find(std::begin(names), std::end(names), firstname) - std::begin(names))]);
}

// A list with room for four events.
struct MidiList {
    // A count of 0, then a capacity of 4. The event macro is given only the list's address, so the
    // event bytes must follow the head directly: 16 bytes for four slots of four.
    t_pluginmidilist head{0, 4};
    unsigned char events[16] = {};
    t_pluginmidilist *list() { return &head; }
};

TEST(PluginWrapperMidi, InputEventsTakeTwoBytesForProgramChangeAndPressure) {
    struct Case {
        std::vector<unsigned char> event;
        int size;
    };
    // Each entry carries three bytes, but the length must come from the status byte: 0xC and 0xD
    // messages have one data byte, so their third byte is dropped.
    const Case cases[] = {{{0xC1, 0x05, 0x00}, 2},
                          {{0xD3, 0x40, 0x00}, 2},
                          {{0x90, 0x3C, 0x64}, 3},
                          {{0xB0, 0x07, 0x7F}, 3},
                          {{0xE0, 0x00, 0x40}, 3}};
    MidiList in;
    for (const Case &c : cases) {
        std::memcpy(PLUGINMIDILIST_EVENT(in.list(), 0), c.event.data(), 3);
        in.head.count = 1;
        juce::MidiBuffer midi;
        jpluginwrapper_fillmidi(in.list(), &midi);
        ASSERT_EQ(midi.getNumEvents(), 1);
        for (const juce::MidiMessageMetadata m : midi) {
            EXPECT_EQ(m.numBytes, c.size) << int{c.event[0]};
            EXPECT_EQ(m.samplePosition, 0);
            EXPECT_EQ(m.data[0], c.event[0]);
        }
    }
    // A count beyond the capacity reads no further than the capacity.
    const unsigned char note[3] = {0x91, 0x40, 0x10};
    for (int k = 0; k < 4; ++k)
        std::memcpy(PLUGINMIDILIST_EVENT(in.list(), k), note, 3);
    // All four slots hold a real note, so a count of 100 has to be cut to the capacity of 4;
    // reading on would leave the array.
    in.head.count = 100;
    juce::MidiBuffer midi;
    jpluginwrapper_fillmidi(in.list(), &midi);
    EXPECT_EQ(midi.getNumEvents(), 4);
}

TEST(PluginWrapperMidi, OutputEventsFillTheListWhileTheyFit) {
    MidiList out;
    // A stale count shows that an empty buffer leaves the list untouched instead of resetting it
    // to 0.
    out.head.count = 3;
    juce::MidiBuffer none;
    jpluginwrapper_takemidi(none, out.list());
    EXPECT_EQ(out.head.count, 3);

    juce::MidiBuffer midi;
    // Seven events for four slots: the notes with keys 60 to 63 are kept in time order, the rest
    // dropped, so slot 3 holds key 63. Its velocity of 0.5 becomes 64, and the fourth byte is 0.
    for (int k = 0; k < 6; ++k)
        midi.addEvent(juce::MidiMessage::noteOn(1, 60 + k, 0.5f), k);
    midi.addEvent(juce::MidiMessage(0xF8), 7);
    jpluginwrapper_takemidi(midi, out.list());
    EXPECT_EQ(out.head.count, 4);
    const unsigned char *e = PLUGINMIDILIST_EVENT(out.list(), 3);
    EXPECT_EQ(std::vector<unsigned char>(e, e + 4), (std::vector<unsigned char>{0x90, 63, 64, 0}));

    // A one-byte message gives zeros after its status byte.
    juce::MidiBuffer clock;
    clock.addEvent(juce::MidiMessage(0xF8), 0);
    // Filled with a non-zero pattern, so the zeros checked below must have been written. The count
    // also drops from 4 to 1: each non-empty call starts the list anew.
    std::memset(out.events, 0xEE, sizeof out.events);
    jpluginwrapper_takemidi(clock, out.list());
    EXPECT_EQ(out.head.count, 1);
    e = PLUGINMIDILIST_EVENT(out.list(), 0);
    EXPECT_EQ(std::vector<unsigned char>(e, e + 4), (std::vector<unsigned char>{0xF8, 0, 0, 0}));
}

TEST_F(PluginWrapperTest, TheOwnerAnswersThePositionAndHearsParameterChanges) {
    // Built straight on the owner, with no plug-in loaded, so only the owner's two methods are
    // exercised.
    WrapperInterface iface(reinterpret_cast<t_object *>(owner_));
    unsigned char record[PLUGINTIME_SIZE] = {};
    // Fields sit at byte offsets in a plain char array, so they are copied in with memcpy and need
    // no alignment.
    auto putdouble = [&](int at, double v) { std::memcpy(record + at, &v, sizeof v); };
    auto putlong = [&](int at, t_atom_long v) { std::memcpy(record + at, &v, sizeof v); };
    putdouble(PLUGINTIME_PPQPOS, 10.5);
    putlong(PLUGINTIME_NUMERATOR, 3);
    putlong(PLUGINTIME_DENOMINATOR, 8);
    putdouble(PLUGINTIME_BARPPQ, 1.5);
    putdouble(PLUGINTIME_TEMPO, 96.0);

    owner_->record = nullptr;
    EXPECT_FALSE(iface.getPosition().hasValue());

    owner_->record = record;
    record[PLUGINTIME_FLAGS] = PLUGINTIME_FLAG_POSITION | PLUGINTIME_FLAG_TIMESIG |
                               PLUGINTIME_FLAG_TEMPO | PLUGINTIME_FLAG_PLAYING;
    auto all = iface.getPosition();
    ASSERT_TRUE(all.hasValue());
    EXPECT_EQ(*all->getBpm(), 96.0);
    EXPECT_EQ(all->getTimeSignature()->numerator, 3);
    EXPECT_EQ(all->getTimeSignature()->denominator, 8);
    EXPECT_EQ(*all->getPpqPosition(), 10.5);
    // The record gives the distance from the start of the bar, so the bar's own position is the
    // difference: 10.5 - 1.5 = 9.0.
    EXPECT_EQ(*all->getPpqPositionOfLastBarStart(), 9.0);
    EXPECT_EQ(*all->getTimeInSeconds(), 0.0);
    EXPECT_EQ(*all->getEditOriginTime(), 0.0);
    EXPECT_TRUE(all->getIsPlaying());
    EXPECT_FALSE(all->getIsRecording());
    EXPECT_FALSE(all->getFrameRate().hasValue());

    // The numbers stay in the record and only the flags are cleared, so the missing fields below
    // show that the flags decide. Unlike a null record, this still yields a position, merely one
    // without these values.
    record[PLUGINTIME_FLAGS] = 0;
    auto none = iface.getPosition();
    ASSERT_TRUE(none.hasValue());
    EXPECT_FALSE(none->getBpm().hasValue());
    EXPECT_FALSE(none->getTimeSignature().hasValue());
    EXPECT_FALSE(none->getPpqPosition().hasValue());
    EXPECT_FALSE(none->getIsPlaying());

    iface.audioProcessorParameterChanged(nullptr, 3, 0.25f);
    EXPECT_EQ(owner_->changes, 1);
    EXPECT_EQ(owner_->index, 3);
    // 0.25 is exact in both float and double, so the widened value can be compared for equality.
    EXPECT_EQ(owner_->value, 0.25);

    // With no owner there is no position, and a parameter notice goes nowhere: the count on the
    // other owner stays at 1.
    WrapperInterface ownerless(nullptr);
    EXPECT_FALSE(ownerless.getPosition().hasValue());
    ownerless.audioProcessorParameterChanged(nullptr, 1, 0.5f);
    EXPECT_EQ(owner_->changes, 1);
}

} // namespace
