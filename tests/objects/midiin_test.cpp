// MIDI input object tests: packets of the test driver's ports reach the channel-message and raw
// input objects through the packet handler and the buses, filtered by port, channel and number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/bindingscope.h"
#include "tests/objects/midi_test_driver.h"
#include "tests/objects/objects_test_support.h"
#include "tests/objects/outlet_recorder.h"
#include "tests/objects/recorder_support.h"
#include "tests/support/console_capture.h"
#include "vek_inout.h"
#include "vek_scheduler.h"

namespace {

using Log = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

// A packet of input port 0 (a, offset 0) or 1 (b, offset 16).
struct Packet {
    // Index for miditest::inport, which accepts 0 or 1 only.
    int port;
    Bytes bytes;
};

struct InputCase {
    const char *box;
    std::vector<Packet> packets; // the port's parser starts afresh before the first
    Log heard;
};

// Makes each box, feeds it its packets in order and compares all it sent out. An empty heard list
// means that the object must stay silent.
void run_cases(const std::vector<InputCase> &cases) {
    // The ports must exist before a box is made whose arguments name one, such as "notein
    // objtest_in_b 3".
    miditest::driver();
    for (const InputCase &c : cases) {
        Probe p(make(c.box));
        ASSERT_NE(p.object(), nullptr) << c.box;
        // Only the first packet resets the port's parser. Resetting at each packet would lose the
        // running status and open exclusives that several cases carry from one packet to the next.
        bool fresh = true;
        for (const Packet &packet : c.packets) {
            miditest::receive(miditest::inport(packet.port), packet.bytes, fresh);
            fresh = false;
        }
        EXPECT_EQ(p.take(), c.heard) << c.box;
    }
}

// Outlets are written right to left: channel, middle value, left value.
TEST(MidiChannelInput, MessagesReachTheObjectsOfTheirKindWithAbsoluteChannels) {
    // An absolute channel is the status byte's low four bits plus the port's offset plus 1: 0xB2
    // on port b gives 2 + 16 + 1 = 19. Programs are reported from 1, so 0 becomes 1 and 127
    // becomes 128. A note-off reports velocity 0 whatever it carried, and a bend reports its
    // second data byte, here 0x40 or 64.
    run_cases({
        {"notein", {{1, {0x90, 60, 100}}}, {"o2 int 17", "o1 int 100", "o0 int 60"}},
        {"notein", {{0, {0x80, 60, 64}}}, {"o2 int 1", "o1 int 0", "o0 int 60"}},
        {"notein", {{0, {0xB0, 7, 1}}}, {}},
        {"polyin", {{0, {0xA1, 60, 33}}}, {"o2 int 2", "o1 int 60", "o0 int 33"}},
        {"ctlin", {{1, {0xB2, 7, 100}}}, {"o2 int 19", "o1 int 7", "o0 int 100"}},
        {"bendin", {{0, {0xE0, 0x11, 0x40}}}, {"o1 int 1", "o0 int 64"}},
        {"touchin", {{1, {0xD5, 77}}}, {"o1 int 22", "o0 int 77"}},
        {"pgmin", {{0, {0xC0, 0}}}, {"o1 int 1", "o0 int 1"}},
        {"pgmin", {{0, {0xCF, 127}}}, {"o1 int 16", "o0 int 128"}},
    });
}

TEST(MidiChannelInput, PortAndChannelArgumentsFilterWhatPasses) {
    // A channel alone is absolute: "notein 3" takes 0x92 from port a, but on port b the same byte
    // is channel 19. After a port name or letter the channel counts within that port, so "notein b
    // 3" takes 0x92 from b, and "notein b" reports 0x95 as channel 6, not 22. A fixed channel
    // leaves out the channel outlet.
    run_cases({
        {"notein 3", {{0, {0x92, 61, 90}}}, {"o1 int 90", "o0 int 61"}},
        {"notein 3", {{0, {0x91, 61, 90}}}, {}},
        {"notein 3", {{1, {0x92, 61, 90}}}, {}},
        {"notein 19", {{1, {0x92, 62, 80}}}, {"o1 int 80", "o0 int 62"}},
        {"notein b 3", {{1, {0x92, 62, 80}}}, {"o1 int 80", "o0 int 62"}},
        {"notein b 3", {{0, {0x92, 62, 80}}}, {}},
        {"notein objtest_in_b 3", {{1, {0x92, 63, 1}}}, {"o1 int 1", "o0 int 63"}},
        {"notein b", {{1, {0x95, 64, 2}}}, {"o2 int 6", "o1 int 2", "o0 int 64"}},
        {"notein b", {{0, {0x95, 64, 2}}}, {}},
        {"pgmin 2", {{0, {0xC1, 5}}}, {"o0 int 6"}},
        {"bendin b 16", {{1, {0xEF, 0, 127}}}, {"o0 int 127"}},
    });
}

// A number filter leaves out the middle outlet; 128 stands for number 0.
TEST(MidiChannelInput, NumberFiltersOfCtlinAndPolyin) {
    // With the number fixed, o1 carries the channel instead of the number; with the channel fixed
    // too, as in "ctlin 7 2", the value is all that comes out. Before a channel argument a plain 0
    // selects number 0, so "ctlin 0 2" hears controller 0 and not controller 1.
    run_cases({
        {"ctlin 7", {{0, {0xB0, 7, 99}}}, {"o1 int 1", "o0 int 99"}},
        {"ctlin 7", {{0, {0xB0, 8, 99}}}, {}},
        {"ctlin 128", {{0, {0xB0, 0, 5}}}, {"o1 int 1", "o0 int 5"}},
        {"ctlin 7 2", {{0, {0xB1, 7, 50}}}, {"o0 int 50"}},
        {"ctlin 7 2", {{0, {0xB0, 7, 50}}}, {}},
        {"ctlin 0 2", {{0, {0xB1, 0, 3}}}, {"o0 int 3"}},
        {"ctlin 0 2", {{0, {0xB1, 1, 3}}}, {}},
        {"polyin 60", {{1, {0xA0, 60, 9}}}, {"o1 int 17", "o0 int 9"}},
        {"polyin 60", {{1, {0xA0, 61, 9}}}, {}},
    });
}

// Data bytes without a status byte continue the port's last channel message, and real-time bytes
// between them change nothing; a system common message ends the running message.
TEST(MidiChannelInput, RunningStatusAndInterleavedRealTimeBytes) {
    // The clock packet leaves 0x93 in force, so 61 90 becomes a second note on channel 3 + 16 + 1
    // = 20. After 0xF1 0x10 the bytes 3 4 have no status to belong to and are not heard.
    run_cases({
        {"notein",
         {{0, {0x90, 60, 100}}, {0, {62, 0}}},
         {"o2 int 1", "o1 int 100", "o0 int 60", "o2 int 1", "o1 int 0", "o0 int 62"}},
        {"notein",
         {{1, {0x93, 60, 100}}, {1, {0xF8}}, {1, {61, 90}}},
         {"o2 int 20", "o1 int 100", "o0 int 60", "o2 int 20", "o1 int 90", "o0 int 61"}},
        {"ctlin",
         {{0, {0xB0, 1, 2}}, {0, {0xF1, 0x10}}, {0, {3, 4}}},
         {"o2 int 1", "o1 int 1", "o0 int 2"}},
        {"notein", {{0, {0xF0, 1, 2, 0xF7}}}, {}},
    });
}

TEST(MidiRawInput, BytesOfTheirPortAndKindComeOutOneByOne) {
    // The raw objects pass bytes on without waiting for a whole message: 0xB0 7 comes out although
    // a data byte is lacking. Without arguments "midiin" hears port a, and "midiin 1" and "midiin
    // b" both hear port b. Real-time bytes go to "rtin" and not to "midiin". "sysexin" follows an
    // exclusive over two packets and stops at 0xF7, so the note after it is not heard.
    run_cases({
        {"midiin", {{0, {0x90, 60, 100}}}, {"o0 int 144", "o0 int 60", "o0 int 100"}},
        {"midiin", {{1, {0x90, 60, 100}}}, {}},
        {"midiin 1", {{1, {0xB0, 7}}}, {"o0 int 176", "o0 int 7"}},
        {"midiin b", {{1, {0xB0, 7}}}, {"o0 int 176", "o0 int 7"}},
        {"midiin 5", {{0, {0x90, 60, 100}}}, {}},
        {"midiin", {{0, {0xF8}}}, {}},
        {"midiin", {{0, {0xF0, 1, 0xF7}}}, {"o0 int 240", "o0 int 1", "o0 int 247"}},
        {"rtin", {{0, {0xF8}}, {0, {0x90, 60, 100}}, {0, {0xFA}}}, {"o0 int 248", "o0 int 250"}},
        {"rtin b", {{0, {0xF8}}}, {}},
        {"sysexin", {{0, {0x90, 60, 100}}}, {}},
        {"sysexin",
         {{0, {0xF0, 0x7E, 1}}, {0, {2, 0xF7}}, {0, {0x90, 1, 2}}},
         {"o0 int 240", "o0 int 126", "o0 int 1", "o0 int 2", "o0 int 247"}},
    });
}

// The driver's own thread queues the packets; the main scheduler's polls take them out in order.
TEST(MidiInput, PacketsQueuedByADriverThreadReachTheObjectsWhenTheSchedulerPolls) {
    miditest::driver();
    Probe notes(make("notein"));
    ObjectPtr clock(make("rtin b"));
    ASSERT_NE(notes.object(), nullptr);
    ASSERT_NE(clock, nullptr);
    Recorder clockout;
    clockout.listen(clock.get());
    // The packets go through the queue and not through miditest::receive, so the parser is cleared
    // by hand here.
    std::memset(&miditest::inport(1)->m_parse, 0, sizeof(t_midiparse));
    // The third packet has no status and needs the 0x90 of the first, with a clock between them.
    // It becomes a note only if the queue keeps the order and the clock leaves the running status
    // alone.
    const std::vector<Bytes> packets = {{0x90, 60, 100}, {0xF8}, {61, 90}, {0x80, 60, 0}};
    std::thread driver([&packets] {
        for (const Bytes &b : packets)
            sysmidi_enqbigpacket(miditest::inport(1), b.data(), 0,
                                 static_cast<t_atom_long>(b.size()), 1);
    });
    // The thread's lambda refers to the local vector, and joining before the first poll means that
    // all four packets are queued when the scheduler starts on them.
    driver.join();
    // Polls until the layer reports no waiting input, since one poll need not empty the queue; now
    // is carried from one poll to the next.
    for (double now = clock_fgettime(); midilayer_inputwaiting();)
        sched_poll(1, &now);
    EXPECT_EQ(notes.take(), (Log{"o2 int 17", "o1 int 100", "o0 int 60", "o2 int 17", "o1 int 90",
                                 "o0 int 61", "o2 int 17", "o1 int 0", "o0 int 60"}));
    EXPECT_EQ(clockout.heard(), Log{"int 248"});
}

TEST(MidiInput, EnableAndPortMessagesChangeWhatIsHeard) {
    miditest::driver();
    // A port can be chosen by "port" with a name or letter, or by the bare name as a message.
    // Choosing one makes channels count within it, so 0x92 on port b is reported as 3. An unknown
    // name keeps the current port. "set 7" filters but does not rebuild the outlets: the channel
    // stays on o2 and o1 is silent.
    const struct {
        const char *box;
        std::vector<std::string> messages;
        Packet packet;
        Log heard;
    } cases[] = {
        {"notein", {"enable 0"}, {0, {0x90, 1, 2}}, {}},
        {"notein",
         {"enable 0", "enable 1"},
         {0, {0x90, 1, 2}},
         {"o2 int 1", "o1 int 2", "o0 int 1"}},
        {"notein", {"port objtest_in_b"}, {1, {0x92, 1, 2}}, {"o2 int 3", "o1 int 2", "o0 int 1"}},
        {"notein", {"port b"}, {0, {0x92, 1, 2}}, {}},
        {"notein", {"objtest_in_b"}, {0, {0x92, 1, 2}}, {}},
        {"notein a", {"port nosuchport"}, {0, {0x92, 1, 2}}, {"o2 int 3", "o1 int 2", "o0 int 1"}},
        {"midiin", {"port b"}, {1, {0xC0, 1}}, {"o0 int 192", "o0 int 1"}},
        {"midiin", {"objtest_in_b"}, {0, {0xC0, 1}}, {}},
        {"midiin", {"enable 0"}, {0, {0xC0, 1}}, {}},
        {"ctlin", {"set 7"}, {0, {0xB0, 8, 1}}, {}},
        {"ctlin", {"set 7"}, {0, {0xB0, 7, 1}}, {"o2 int 1", "o0 int 1"}},
    };
    for (const auto &c : cases) {
        Probe p(make(c.box));
        ASSERT_NE(p.object(), nullptr) << c.box;
        // The messages must come before the packet, for they change only how later input is
        // treated.
        for (const std::string &m : c.messages)
            send_parsed(p.object(), m);
        // Every case starts with a cleared parser, so nothing is left over from the case before
        // it.
        miditest::receive(miditest::inport(c.packet.port), c.packet.bytes, true);
        EXPECT_EQ(p.take(), c.heard) << c.box << " " << c.messages.front();
    }
}

// The outlets follow the arguments; a filtered ctlin or polyin names its channel outlet so.
TEST(MidiInput, OutletsAndAssistTexts) {
    miditest::driver();
    // "notein 33" keeps its channel outlet although "notein 3" has none; 33 is one above 32, the
    // highest channel of port b with its offset of 16.
    const struct {
        const char *box;
        Log outlets;
    } cases[] = {
        {"notein", {" Pitch", " Velocity", " MIDI Channel"}},
        {"notein 3", {" Pitch", " Velocity"}},
        {"notein b 3", {" Pitch", " Velocity"}},
        {"notein 33", {" Pitch", " Velocity", " MIDI Channel"}},
        {"polyin", {" Key Pressure", " Key Number", " MIDI Channel"}},
        {"polyin 60", {" Key Pressure", " MIDI Channel"}},
        {"ctlin", {" Controller Value", " Controller Number", " MIDI Channel"}},
        {"ctlin 7", {" Controller Value", " MIDI Channel"}},
        {"ctlin 7 1", {" Controller Value"}},
        {"bendin", {" Pitch Bend Amount", " MIDI Channel"}},
        {"touchin 4", {" After Touch"}},
        {"pgmin", {" Program Change", " MIDI Channel"}},
        {"midiin", {" Raw MIDI Messages"}},
        {"sysexin", {" System-Exclusive Messages"}},
        {"rtin", {" Incoming MIDI Clock Messages"}},
    };
    for (const auto &c : cases) {
        Probe p(make(c.box));
        ASSERT_NE(p.object(), nullptr) << c.box;
        Log outlets;
        // Asking the object for its outlet count makes a surplus or lacking outlet fail the
        // comparison as a wrong text does.
        for (t_atom_long i = 0; i < outlet_count(p.object()); ++i)
            outlets.push_back(p.assist(2, i));
        EXPECT_EQ(outlets, c.outlets) << c.box;
        EXPECT_EQ(p.assist(1, 0), " port Message Sets MIDI Input Port/Device") << c.box;
    }
}

// A bus name taken by another kind of object leaves the object without a bus: made, but deaf.
TEST(MidiInput, ABusNameBoundToAnotherObjectLeavesTheObjectDeaf) {
    miditest::driver();
    ObjectPtr first(make("rtin"));
    ASSERT_NE(first, nullptr);
    Recorder other;
    // Declared outside the block below because the object is made while the name is taken but is
    // tested after that scope has ended.
    ObjectPtr deaf;
    ConsoleCapture capture;
    {
        // The bus name is bound to the recorder's object while the second "rtin" is made, so the
        // lookup in its creation finds an object that is no bus.
        BindingScope taken(gensym("##midiin_rtin##"), other.object());
        deaf.reset(make("rtin"));
    }
    ASSERT_NE(deaf, nullptr);
    EXPECT_TRUE(capture.posted("##midiin_rtin##: already exists"));
    Recorder heard;
    heard.listen(deaf.get());
    // A working "rtin" would send 248 for this byte. Neither the deaf object nor the object that
    // held the name may hear it.
    miditest::receive(miditest::inport(0), {0xF8}, true);
    EXPECT_TRUE(heard.heard().empty());
    EXPECT_TRUE(other.heard().empty());
}

TEST(MidiInput, BadArgumentsAndTcinMakeNoObject) {
    // A bad argument yields a null object and a message, while "tcin" yields a null object and
    // posts nothing, with or without an argument.
    const struct {
        const char *box;
        const char *posted; // null: nothing
    } cases[] = {
        {"ctlin 7 2.5", "ctlin: bad argument"},
        {"notein b foo", "notein: bad argument"},
        {"midiin 1.5", "midiin: bad argument"},
        {"tcin", nullptr},
        {"tcin 1", nullptr},
    };
    for (const auto &c : cases) {
        ConsoleCapture capture;
        EXPECT_EQ(make(c.box), nullptr) << c.box;
        std::vector<PostedLine> lines = capture.lines();
        if (!c.posted) {
            EXPECT_TRUE(lines.empty()) << c.box;
            continue;
        }
        // This has to stop the test when nothing was posted, since back() on an empty vector is
        // undefined.
        ASSERT_FALSE(lines.empty()) << c.box;
        // Only the last line is compared, so other lines may come before the complaint.
        EXPECT_EQ(lines.back().text, c.posted);
    }
}

} // namespace
