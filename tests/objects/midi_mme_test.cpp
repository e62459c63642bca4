// The ALSA driver "midi_mme": without a sequencer it keeps no ports and says so in a post, once a
// process; with the kernel's "Midi Through" port (snd-seq-dummy) a note written to it comes back
// as input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "objects/sysmidi_internal.h"
#include "tests/objects/sysmidi_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/eventually.h"
#include "vek_symbol.h"

namespace {

using Texts = std::vector<std::string>;

bool has_sequencer() {
    return access("/dev/snd/seq", R_OK | W_OK) == 0;
}

// The port of the direction whose name starts with the text.
t_midiport *port_starting(const char *text, short input) {
    for (t_atom_long i = 0;; ++i) {
        t_midiport *p = sysmidi_indextoport(i, input);
        if (!p) return nullptr;
        if (std::string(p->m_name->s_name).rfind(text, 0) == 0) return p;
    }
}

// What the driver said of itself, each line as "kind|text".
Texts driver_lines(const ConsoleCapture &capture) {
    Texts said;
    for (const PostedLine &line : capture.lines())
        if (line.text.rfind("midi_mme: ", 0) == 0)
            said.push_back(std::to_string(line.kind) + "|" + line.text);
    return said;
}

// In a process of its own: the layer made twice with the driver hears one post (kind 0) from it,
// no error. Exits 0 when so; else writes what was said and exits 1.
void nosequencer_child() {
    ConsoleCapture capture;
    looplayer_make(VEK_MIDI_MME_DIR);
    looplayer_make(VEK_MIDI_MME_DIR);
    const Texts said = driver_lines(capture);
    looplayer_make(nullptr);
    const Texts expected{
        "0|midi_mme: no ALSA sequencer (No such file or directory): no MIDI ports"};
    if (said == expected) std::exit(0);
    for (const std::string &line : said)
        std::fprintf(stderr, "said: %s\n", line.c_str());
    std::exit(1);
}

TEST(MidiMme, WithoutASequencerTheDriverPostsItOnceAProcessAsNoError) {
    if (has_sequencer() || access("/dev/snd", F_OK) == 0)
        GTEST_SKIP() << "this machine has sound devices";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(nosequencer_child(), ::testing::ExitedWithCode(0), "");
}

TEST(MidiMme, WithoutASequencerTheDriverKeepsNoPortsAndSaysNothingMore) {
    if (has_sequencer()) GTEST_SKIP() << "this machine has an ALSA sequencer";
    ConsoleCapture capture;
    looplayer_make(VEK_MIDI_MME_DIR);
    ASSERT_EQ(linklist_getsize(sysmidi_get()->drivers), 1);
    EXPECT_LE(driver_lines(capture).size(), 1u); // none when an earlier test made the driver
    for (const std::string &line : driver_lines(capture))
        EXPECT_EQ(line.rfind("0|midi_mme: no ALSA sequencer (", 0), 0u) << line;
    EXPECT_EQ(sysmidi_numinports(), 0);
    EXPECT_EQ(sysmidi_numoutports(), 0);
    capture.clear(); // opening, saving, stopping and making it again say nothing more
    sysmidi_openports();
    midilayer_shutdown();
    looplayer_make(VEK_MIDI_MME_DIR);
    looplayer_make(nullptr);
    EXPECT_EQ(driver_lines(capture), Texts{});
}

TEST(MidiMme, ANoteWrittenToTheMidiThroughPortComesBackAsInput) {
    if (!has_sequencer()) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq): load snd-seq-dummy";
    looplayer_make(VEK_MIDI_MME_DIR);
    t_midiport *in = port_starting("Midi Through", 1);
    t_midiport *out = port_starting("Midi Through", 0);
    if (!in || !out) {
        looplayer_make(nullptr);
        GTEST_SKIP() << "no \"Midi Through\" port: load snd-seq-dummy";
    }
    BusListener notes("##stdin_notein##");
    sysmidi_openports();
    sysmidi_write(out, 3, 0x90, 60, 100);
    // The echo arrives from the driver's thread.
    ASSERT_TRUE(eventually([&notes] {
        midi_deliver();
        return !notes.heard().empty();
    }));
    EXPECT_EQ(notes.heard().front(), std::string(in->m_name->s_name) + " 60 100 1");
    looplayer_make(nullptr);
}

} // namespace
