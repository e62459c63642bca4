// The ALSA driver "midi_mme": without a sequencer it keeps no ports and says so once; with the
// kernel's "Midi Through" port (snd-seq-dummy) a note written to it comes back as input.
#include <gtest/gtest.h>

#include <unistd.h>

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

TEST(MidiMme, WithoutASequencerTheDriverKeepsNoPortsAndSaysSoOnce) {
    if (has_sequencer()) GTEST_SKIP() << "this machine has an ALSA sequencer";
    ConsoleCapture capture;
    looplayer_make(VEK_MIDI_MME_DIR);
    ASSERT_EQ(linklist_getsize(sysmidi_get()->drivers), 1);
    Texts said; // the layer's own line comes first: the test's layer starts without drivers
    for (const std::string &t : capture.texts())
        if (t.rfind("midi_mme: ", 0) == 0) said.push_back(t);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("midi_mme: no ALSA sequencer (", 0), 0u) << said[0];
    EXPECT_EQ(sysmidi_numinports(), 0);
    EXPECT_EQ(sysmidi_numoutports(), 0);
    capture.clear(); // opening, saving and stopping say nothing more
    sysmidi_openports();
    midilayer_shutdown();
    looplayer_make(nullptr);
    for (const std::string &t : capture.texts())
        EXPECT_NE(t.rfind("midi_mme: ", 0), 0u) << t;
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
