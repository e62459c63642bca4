// MIDI output object tests: what noteout, polyout, ctlout, bendout, touchout, pgmout and midiout
// write to the test driver's ports, chosen by argument, channel, message, menu or deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/objects/midi_test_driver.h"
#include "tests/objects/objects_test_support.h"
#include "tests/objects/outlet_recorder.h"
#include "tests/objects/recorder_support.h"
#include "tests/support/console_capture.h"
#include "vek_object.h"

namespace {

using Log = std::vector<std::string>;

// One box, the messages sent to it in order, and all the writes they must cause, in the format of
// miditest::takewrites.
struct OutputCase {
    const char *box;
    std::vector<std::string> steps; // "<inlet> <message>"
    Log written;
};

void run_cases(const std::vector<OutputCase> &cases) {
    miditest::driver();
    for (const OutputCase &c : cases) {
        // Discards what earlier tests or cases wrote, so that the comparison below sees this box's
        // writes alone.
        miditest::takewrites();
        ObjectPtr x(make(c.box));
        ASSERT_NE(x, nullptr) << c.box;
        // The inlet is a single digit followed by one space: "1 int 100" sends "int 100" to inlet
        // 1.
        for (const std::string &step : c.steps)
            send_text(inlet_of(x.get(), step[0] - '0'), step.substr(2));
        EXPECT_EQ(miditest::takewrites(), c.written) << c.box;
    }
}

TEST(MidiChannelOutput, EachClassWritesItsMessage) {
    // The left inlet triggers the write, and the others only store, so a note sent before any
    // velocity goes out with velocity 0. Data is clipped to 0 to 127: 200 becomes 127 and -5
    // becomes 0. Programs count from 1, so 128 is written as 127, while 0 is clipped to 0. For
    // "polyout" with channel 5 the status is 160 + 4 = 164. Without arguments "ctlout" uses
    // controller 1.
    run_cases({
        {"noteout", {"1 int 100", "0 int 60"}, {"objtest_out_a: 144 60 100"}},
        {"noteout", {"0 int 60"}, {"objtest_out_a: 144 60 0"}},
        {"noteout",
         {"0 int 200", "0 int -5"},
         {"objtest_out_a: 144 127 0", "objtest_out_a: 144 0 0"}},
        {"noteout", {"1 int 300", "0 float 61.9"}, {"objtest_out_a: 144 61 127"}},
        {"polyout 60", {"0 int 33"}, {"objtest_out_a: 160 60 33"}},
        {"polyout", {"1 int 61", "2 int 5", "0 int 1"}, {"objtest_out_a: 164 61 1"}},
        {"ctlout", {"0 int 64"}, {"objtest_out_a: 176 1 64"}},
        {"ctlout 7 2", {"0 int 5"}, {"objtest_out_a: 177 7 5"}},
        {"ctlout 0 2", {"0 int 5"}, {"objtest_out_a: 177 0 5"}},
        {"bendout", {"0 int 64"}, {"objtest_out_a: 224 0 64"}},
        {"bendout", {"1 int 3", "0 int 1"}, {"objtest_out_a: 226 0 1"}},
        {"touchout", {"0 int 77"}, {"objtest_out_a: 208 77"}},
        {"pgmout", {"0 int 1"}, {"objtest_out_a: 192 0"}},
        {"pgmout", {"0 float 1.0"}, {"objtest_out_a: 192 0"}},
        {"pgmout 3", {"0 int 128", "0 int 0"}, {"objtest_out_a: 194 127", "objtest_out_a: 194 0"}},
        {"noteout", {"0 enable 0", "0 int 60"}, {}},
        {"noteout", {"0 enable 0", "0 enable 1", "0 int 60"}, {"objtest_out_a: 144 60 0"}},
    });
}

// Channel 17 is channel 1 of the port with offset 16; channels beyond the ports are clipped.
TEST(MidiChannelOutput, ChannelsAbove16AndPortArgumentsChooseThePort) {
    // Without a port argument the channel picks the port. 40 is clipped to 32, which is channel 16
    // of port b, so the status is 144 + 15 = 159; 0 is raised to 1. Once a port is named, by
    // argument or message, the channel counts within it: "noteout a 17" stays on port a and wraps
    // to channel 1. An unknown port name leaves the choice as it was.
    run_cases({
        {"noteout 17", {"1 int 100", "0 int 60"}, {"objtest_out_b: 144 60 100"}},
        {"noteout 40", {"0 int 60"}, {"objtest_out_b: 159 60 0"}},
        {"noteout 0", {"0 int 60"}, {"objtest_out_a: 144 60 0"}},
        {"noteout", {"2 int 18", "0 int 60"}, {"objtest_out_b: 145 60 0"}},
        {"noteout 17", {"2 int 1", "0 int 60"}, {"objtest_out_a: 144 60 0"}},
        {"noteout b", {"0 int 60"}, {"objtest_out_b: 144 60 0"}},
        {"noteout b 3", {"0 int 60"}, {"objtest_out_b: 146 60 0"}},
        {"noteout objtest_out_b 1", {"2 int 2", "0 int 60"}, {"objtest_out_b: 145 60 0"}},
        {"noteout a 17", {"0 int 60"}, {"objtest_out_a: 144 60 0"}},
        {"ctlout 7 18", {"0 int 5"}, {"objtest_out_b: 177 7 5"}},
        {"pgmout", {"1 int 20", "0 int 2"}, {"objtest_out_b: 195 1"}},
        {"noteout", {"0 port b", "0 int 60"}, {"objtest_out_b: 144 60 0"}},
        {"noteout", {"0 objtest_out_b", "2 int 2", "0 int 60"}, {"objtest_out_b: 145 60 0"}},
        {"noteout", {"0 port nosuchport", "0 int 60"}, {"objtest_out_a: 144 60 0"}},
    });
}

TEST(MidiRawOutput, EachByteIsOneWrite) {
    // Lists and single values differ: a list skips its floats and symbols, so 60.5 and foo write
    // nothing, while a float sent alone is truncated, 250.7 to 250. Values are not clipped to a
    // byte, so 300 is written as it is.
    run_cases({
        {"midiout",
         {"0 list 144 60 100"},
         {"objtest_out_a: 144", "objtest_out_a: 60", "objtest_out_a: 100"}},
        {"midiout", {"0 list 144 60.5 foo 100"}, {"objtest_out_a: 144", "objtest_out_a: 100"}},
        {"midiout", {"0 int 248", "0 float 250.7"}, {"objtest_out_a: 248", "objtest_out_a: 250"}},
        {"midiout b", {"0 int 248"}, {"objtest_out_b: 248"}},
        {"midiout objtest_out_b", {"0 int 300"}, {"objtest_out_b: 300"}},
        {"midiout", {"0 port b", "0 int 1"}, {"objtest_out_b: 1"}},
        {"midiout", {"0 objtest_out_b", "0 int 2"}, {"objtest_out_b: 2"}},
        {"midiout", {"0 enable 0", "0 int 2"}, {}},
    });
}

TEST(MidiRawOutput, InfoPostsThePortListing) {
    miditest::driver();
    ObjectPtr x(make("midiout"));
    ASSERT_NE(x, nullptr);
    // Capturing starts after the box is made, so the first text is the first line of the listing
    // and not something posted during creation.
    ConsoleCapture capture;
    object_method(x.get(), gensym("info"));
    const std::vector<std::string> texts = capture.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "input ports");
    EXPECT_TRUE(capture.posted("output ports"));
    EXPECT_TRUE(capture.postedContaining("-- objtest_out_b (objtest_mididriver) b 0 "));
}

TEST(MidiOutput, InletAssistTexts) {
    const struct {
        const char *box;
        Log inlets;
    } cases[] = {
        {"noteout", {" Pitch", " Velocity (0 for Note-off)", " MIDI Channel"}},
        {"polyout", {" Key Pressure", " Key Number", " MIDI Channel"}},
        {"ctlout", {" Controller Value", " Controller Number", " MIDI Channel"}},
        {"bendout", {" Pitch Bend Amount", " MIDI Channel"}},
        {"touchout", {" After Touch", " MIDI Channel"}},
        {"pgmout", {" Program Change", " MIDI Channel"}},
        {"midiout", {" Raw MIDI Messages"}},
    };
    for (const auto &c : cases) {
        ObjectPtr x(make(c.box));
        ASSERT_NE(x, nullptr) << c.box;
        Log inlets;
        // The text of each inlet is asked for by index, up to the object's own count, so a box
        // with too many or too few inlets fails as well.
        for (t_atom_long i = 0; i < inlet_count(x.get()); ++i)
            inlets.push_back(assist_text(x.get(), 1, i));
        EXPECT_EQ(inlets, c.inlets) << c.box;
        // The output objects only write to ports and so have no outlets.
        EXPECT_EQ(outlet_count(x.get()), 0) << c.box;
    }
}

// A deleted port gives way to the port of the same letter, else to the first port.
TEST(MidiOutput, DeletedPortFallsBackByLetterThenToTheFirstPort) {
    miditest::driver();
    // The abbreviation 2 is the letter b, so the object moves to objtest_out_b. No other port has
    // 9, so there it falls back to objtest_out_a. In "written" the first entry is the write before
    // the deletion and the second the write after it.
    const struct {
        const char *box;
        short abbrev;
        Log written;
    } cases[] = {
        {"midiout objtest_out_x", 2, {"objtest_out_x: 1", "objtest_out_b: 1"}},
        {"midiout objtest_out_x", 9, {"objtest_out_x: 1", "objtest_out_a: 1"}},
        {"noteout objtest_out_x", 2, {"objtest_out_x: 144 1 0", "objtest_out_b: 144 1 0"}},
        {"noteout objtest_out_x", 9, {"objtest_out_x: 144 1 0", "objtest_out_a: 144 1 0"}},
    };
    for (const auto &c : cases) {
        // The port must exist before the box that names it is made. It is deleted again in the
        // same round, so the next round can use the name anew.
        t_midiport *extra = miditest::extraport("objtest_out_x", false, c.abbrev, 48);
        ObjectPtr x(make(c.box));
        ASSERT_NE(x, nullptr) << c.box;
        miditest::takewrites();
        // The same message is sent before and after the deletion, which shows that the box did use
        // the extra port at first and needs no new message to change over.
        send_text(x.get(), "int 1");
        // The object has to be told while it still holds the port, since deleteport frees the
        // port's memory before it returns.
        miditest::deleteport(x.get(), extra, false);
        send_text(x.get(), "int 1");
        EXPECT_EQ(miditest::takewrites(), c.written) << c.box << " " << c.abbrev;
    }
}

} // namespace
