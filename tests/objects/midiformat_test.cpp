// MIDI formatter and parser tests: the bytes each inlet of "midiformat" builds, the values
// "midiparse" splits a stream into, and every message kind through both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/creators.h"
#include "tests/objects/objects_test_support.h"
#include "vek.h"

namespace {

using Log = std::vector<std::string>;

// The ints a log holds, in order.
std::vector<t_atom_long> ints_of(const Log &log) {
    std::vector<t_atom_long> out;
    for (const std::string &line : log) {
        // A failed check is recorded but does not stop the loop, so the line is still converted
        // below.
        EXPECT_EQ(line.rfind("o0 int ", 0), 0u) << line;
        // The prefix "o0 int " is seven characters long, so "o0 int 145" leaves "145".
        out.push_back(static_cast<t_atom_long>(std::stol(line.substr(7))));
    }
    return out;
}

void send_bytes(Probe &parse, const std::vector<t_atom_long> &bytes) {
    for (t_atom_long b : bytes)
        parse.sendint(0, b);
}

// A message to an inlet of "midiformat": a list of two values, or one long.
struct FormatInput {
    t_atom_long inlet;
    std::vector<t_atom_long> values;
};

// The number of values picks the message: {5, {64}} sends int 64 to inlet 5, while {0, {60, 100}}
// sends the list 60 100 to inlet 0.
void send_format(Probe &format, const FormatInput &in) {
    if (in.values.size() == 1) {
        format.sendint(in.inlet, in.values[0]);
        return;
    }
    std::vector<t_atom> atoms;
    for (t_atom_long v : in.values)
        atoms.push_back(along(v));
    format.send(in.inlet, "list", atoms);
}

TEST(MidiFormatTest, EachInletBuildsItsMessageOnTheChannel) {
    // The status is the kind's base plus channel minus 1: a note on channel 2 gives 144 + 1 = 145,
    // a controller on channel 16 gives 176 + 15 = 191. Channel 0 acts as 1. In a bend the second
    // data byte is the value itself, while the first is 0 for 64 and 65, 4 for 66 and 126 for 127.
    struct Case {
        t_atom_long channel;
        FormatInput in;
        std::vector<t_atom_long> bytes;
    } cases[] = {
        {2, {0, {60, 100}}, {145, 60, 100}},
        {0, {0, {60, 0}}, {144, 60, 0}},
        {1, {1, {64, 30}}, {160, 64, 30}},
        {16, {2, {7, 127}}, {191, 7, 127}},
        {3, {3, {5}}, {194, 5}},
        {1, {4, {99}}, {208, 99}},
        {1, {5, {64}}, {224, 0, 64}},
        {1, {5, {127}}, {224, 126, 127}},
        {1, {5, {65}}, {224, 0, 65}},
        {1, {5, {66}}, {224, 4, 66}},
        {17, {0, {1, 2}}, {144, 1, 2}},      // channels wrap at 16
        {1, {0, {300, -1}}, {144, 300, -1}}, // values are not clipped
        {1, {0, {60}}, {}},                  // a list needs two values
    };
    for (const Case &c : cases) {
        // The channel is a creation argument, so each case needs its own object.
        Probe format(midiformat_new(c.channel));
        send_format(format, c.in);
        EXPECT_EQ(ints_of(format.take()), c.bytes) << c.channel << " inlet " << c.in.inlet;
    }
}

TEST(MidiFormatTest, ListValuesTruncateFloatsAndTakeZeroForSymbols) {
    Probe format(midiformat_new(1));
    // 60.9 becomes 60 and the symbol becomes 0, giving 144 60 0.
    format.send(0, "list", {afloat(60.9), asym("loud")});
    // Truncation goes toward zero, so -1.5 becomes -1 and not -2. The third value, 4, is ignored.
    format.send(2, "list", {afloat(-1.5), along(3), along(4)});
    EXPECT_EQ(ints_of(format.take()), (std::vector<t_atom_long>{144, 60, 0, 176, -1, 3}));
}

TEST(MidiFormatTest, TheChannelInletIsColdAndRetunesEveryStatus) {
    Probe format(midiformat_new(1));
    // Setting the channel must write nothing by itself; the new channel shows only in the messages
    // that follow. Channel 7 adds 6 to each status: 0x96, 0xE6 and 0xC6.
    format.sendint(6, 7);
    EXPECT_EQ(format.take(), Log{});
    send_format(format, {0, {60, 100}});
    send_format(format, {5, {64}});
    send_format(format, {3, {1}});
    EXPECT_EQ(ints_of(format.take()),
              (std::vector<t_atom_long>{0x96, 60, 100, 0xE6, 0, 64, 0xC6, 1}));
    char cold = 0;
    // The inlet index travels in a pointer-sized argument, so 6 is cast to a pointer here and the
    // null pointer in the next call means inlet 0.
    object_method(format.object(), gensym("inletinfo"), nullptr, reinterpret_cast<void *>(6),
                  &cold);
    EXPECT_EQ(cold, 1);
    // Cleared because the 1 from the cold inlet would otherwise remain if the method leaves the
    // byte alone for a hot one.
    cold = 0;
    object_method(format.object(), gensym("inletinfo"), nullptr, nullptr, &cold);
    EXPECT_EQ(cold, 0);
}

TEST(MidiFormatTest, AssistNamesTheSevenInletsAndTheOutlet) {
    Probe format(midiformat_new(0));
    EXPECT_EQ(inlet_count(format.object()), 7);
    const char *inlets[] = {" Note-on or Note-off (list: Pitch, Velocity)",
                            " Poly Key Pressure (list: Key, Value)",
                            " Control Change (list: Controller Number, Value)",
                            " Program Change",
                            " After Touch",
                            " Pitch Bend",
                            " Set MIDI Channel"};
    // In assist the first argument selects the side, 1 for inlets and 2 for outlets, and the
    // second is the index counted from 0.
    for (t_atom_long i = 0; i < 7; ++i)
        EXPECT_EQ(format.assist(1, i), inlets[i]);
    EXPECT_EQ(format.assist(2, 0), " MIDI Message Output");
}

TEST(MidiParseTest, BytesSplitIntoChannelAndValue) {
    // The channel outlet, o6, speaks before the value outlet, and it speaks again for each message
    // made by running status. A note-off loses its release velocity: 128 60 64 comes out as 60 0.
    // A bend reports its second data byte only, so 224 0 64 gives 64.
    struct Case {
        std::vector<t_atom_long> bytes;
        Log out;
    } cases[] = {
        {{144, 60, 100}, {"o6 int 1", "o0 list 60 100"}},
        {{144, 60, 100, 60, 0}, {"o6 int 1", "o0 list 60 100", "o6 int 1", "o0 list 60 0"}},
        {{128, 60, 64}, {"o6 int 1", "o0 list 60 0"}},
        {{161, 60, 30}, {"o6 int 2", "o1 list 60 30"}},
        {{191, 7, 90}, {"o6 int 16", "o2 list 7 90"}},
        {{192, 5}, {"o6 int 1", "o3 int 5"}},
        {{192, 5, 6}, {"o6 int 1", "o3 int 5", "o6 int 1", "o3 int 6"}},
        {{208, 90}, {"o6 int 1", "o4 int 90"}},
        {{224, 0, 64}, {"o6 int 1", "o5 int 64"}},
        {{60, 100}, {}},           // no status yet
        {{240, 1, 2, 3, 247}, {}}, // system exclusive
        {{144, 60, 248, 100}, {}}, // a real-time byte takes the running status
    };
    for (const Case &c : cases) {
        // A new parser for each case keeps the running status of one from completing the data
        // bytes of the next.
        Probe parse(midiparse_new());
        send_bytes(parse, c.bytes);
        EXPECT_EQ(parse.take(), c.out) << c.bytes.size() << " bytes from " << c.bytes[0];
    }
}

TEST(MidiParseTest, BangForgetsTheStatusAndFloatsTruncate) {
    Probe parse(midiparse_new());
    send_bytes(parse, {144, 60});
    // The bang arrives with a note half received. Had the status survived it, the following 100
    // and 61 would have produced a note.
    parse.bang();
    send_bytes(parse, {100, 61});
    EXPECT_EQ(parse.take(), Log{});
    // The floats truncate to 176, 7 and 64, a controller message on channel 1.
    parse.sendfloat(0, 176.7);
    parse.sendfloat(0, 7.9);
    parse.sendfloat(0, 64.2);
    EXPECT_EQ(parse.take(), (Log{"o6 int 1", "o2 list 7 64"}));
}

TEST(MidiParseTest, AssistNamesTheInletAndTheSevenOutlets) {
    Probe parse(midiparse_new());
    EXPECT_EQ(parse.assist(1, 0), " MIDI Message Input");
    const char *outlets[] = {"Note-on and Note-off (list: Pitch, Velocity)",
                             "Poly Key Pressure (list: Key, Value)",
                             "Control Change (list: Controller Number, Value)",
                             "Program Change",
                             "Aftertouch",
                             "Pitch Bend",
                             "MIDI Channel"};
    EXPECT_EQ(outlet_count(parse.object()), 7);
    // The parser's outlet texts have no leading space, unlike its inlet text and the formatter's
    // texts.
    for (t_atom_long i = 0; i < 7; ++i)
        EXPECT_EQ(parse.assist(2, i), outlets[i]);
}

// Every kind built on a channel parses back to its values on the same channel.
TEST(MidiFormatParseTest, EveryMessageKindRoundTrips) {
    // The inlet number of the formatter equals the outlet number of the parser for the same kind,
    // so inlet 3 must come back on o3.
    struct Case {
        FormatInput in;
        Log parsed;
    } cases[] = {
        {{0, {60, 100}}, {"o0 list 60 100"}},
        {{0, {60, 0}}, {"o0 list 60 0"}},
        {{1, {64, 30}}, {"o1 list 64 30"}},
        {{2, {7, 127}}, {"o2 list 7 127"}},
        {{3, {5}}, {"o3 int 5"}},
        {{4, {99}}, {"o4 int 99"}},
        {{5, {64}}, {"o5 int 64"}},
        {{5, {127}}, {"o5 int 127"}},
    };
    // The lowest channel, the highest and one between them; channel 16 travels as 15 in the status
    // byte and must come back as 16.
    for (t_atom_long channel : {1, 10, 16}) {
        for (const Case &c : cases) {
            Probe format(midiformat_new(channel));
            Probe parse(midiparse_new());
            send_format(format, c.in);
            send_bytes(parse, ints_of(format.take()));
            // The parser reports the channel before the values, so that line goes in front of the
            // case's own.
            Log expected = {"o6 int " + std::to_string(channel)};
            expected.insert(expected.end(), c.parsed.begin(), c.parsed.end());
            EXPECT_EQ(parse.take(), expected) << "inlet " << c.in.inlet << " channel " << channel;
        }
    }
}

} // namespace
