// sequencer tests: recording bytes with their times, playing at any speed and by ticks through
// the scheduler, editing delays, and the sequence files it reads and writes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "objects/creators.h"
#include "storage/formats/midifile.h"
#include "tests/objects/seq_test_support.h"

namespace {

using Log = std::vector<std::string>;
using SeqTest = SeqFixture;

// Made without arguments, the object starts with no sequence, so each test records or reads its
// own.
Probe make_seq() {
    return Probe(made(seq_new, "seq"));
}

// Takes the lines by value, so the row of the table that they come from is left as it was.
Log with_header(Log lines) {
    lines.insert(lines.begin(), "midiseq:");
    return lines;
}

// What comes out from the time from until ms later, each line led by its time from now.
Log play_for(Probe &p, double from, double ms, std::vector<double> ticks = {}) {
    Log out;
    size_t tick = 0;
    // Steps of 1 ms fire each clock in the step where it is due, which makes the time put before a
    // line exact to the millisecond. The end is included, and the logical time stays at from + ms
    // afterwards.
    for (double t = 0; t <= ms; t += 1) {
        SeqFixture::at(from + t);
        // Only the next tick is looked at, and it must equal t exactly, so `ticks` has to hold
        // rising whole milliseconds.
        if (tick < ticks.size() && ticks[tick] == t) {
            p.send(0, "tick");
            SeqFixture::at(from + t); // a clock the tick set for now
            ++tick;
        }
        for (const std::string &line : p.take())
            out.push_back(std::to_string(static_cast<int>(t)) + " " + line);
    }
    return out;
}

// The note at 250 has no status byte of its own and relies on the 144 before it. Playing sends
// that 144 again, so the expected logs hold nine bytes for these eight.
const std::vector<SeqFixture::TimedByte> kThreeNotes = {{0, 144},  {0, 60},    {0, 100},  {250, 62},
                                                        {250, 90}, {500, 128}, {500, 62}, {500, 0}};

// Times go in as milliseconds since the start and come out as delays since the previous event. An
// event holds at most four bytes: the system exclusive 240 1 2 3 4 5 247 becomes 240 1 2 3 and
// then 4 5 247, which keeps only the time of its first byte, 1.
TEST_F(SeqTest, RecordingStoresMessagesWithTheirDelays) {
    struct Case {
        const char *what;
        std::vector<TimedByte> bytes;
        // The number in brackets is the delay, and "->" marks an event without a status byte. A
        // gap above 65535 ms is split: 70000 becomes an empty event of 65535 and a delay of 4465,
        // and 5000000 becomes 4980660 and 19340.
        Log printed;
        Log errors;
    } cases[] = {
        {"running status",
         {{0, 144}, {0, 60}, {0, 100}, {250, 60}, {250, 0}},
         {"(0) 144 60 100", "(250) 144 60 0"},
         {}},
        {"a gap of 70 seconds",
         {{0, 144}, {0, 60}, {0, 100}, {70000, 128}, {70000, 60}, {70000, 0}},
         {"(0) 144 60 100", "(65535)-> ", "(4465) 128 60 0"},
         {}},
        // 76 x 65535 ms in one long no-op
        {"a gap of 5000 seconds",
         {{0, 144}, {0, 60}, {0, 100}, {5000000, 128}, {5000000, 60}, {5000000, 0}},
         {"(0) 144 60 100", "(4980660)-> ", "(19340) 128 60 0"},
         {}},
        {"two-byte messages", {{0, 192}, {0, 5}, {10, 6}}, {"(0) 192 5", "(10) 192 6"}, {}},
        {"system exclusive in chunks",
         {{0, 240}, {0, 1}, {0, 2}, {0, 3}, {1, 4}, {2, 5}, {3, 247}},
         {"(0) 240 1 2 3 ", "(1)-> 4 5 247 "},
         {}},
        {"active sensing and data without a status",
         {{0, 60}, {0, 254}, {5, 144}, {5, 60}, {5, 254}, {5, 1}},
         {"(5) 144 60 1"},
         {}},
        {"a real-time byte cuts a message",
         {{0, 144}, {0, 60}, {3, 248}, {4, 100}},
         {"(3) 248 0 0"},
         {"truncated midi message"}},
        {"a status inside system exclusive",
         {{0, 240}, {0, 1}, {0, 144}, {0, 60}, {0, 1}},
         {"(0) 240 1 247 ", "(0) 144 60 1"},
         {"unterminated sysex"}},
        {"stopping inside system exclusive",
         {{0, 240}, {0, 1}},
         {"(0) 240 1 247 "},
         {"incomplete sysex"}},
    };
    for (const Case &c : cases) {
        Probe seq = make_seq();
        Log errors;
        {
            // The capture must end before printed() opens its own, hence the inner block. It also
            // covers the "stop" that record_bytes sends, which is what posts "incomplete sysex".
            ConsoleCapture capture;
            record_bytes(seq, c.bytes);
            errors = capture.texts();
        }
        EXPECT_EQ(errors, c.errors) << c.what;
        EXPECT_EQ(printed(seq), with_header(c.printed)) << c.what;
    }
}

TEST_F(SeqTest, AppendRecordsAfterTheListAndPrintShowsTheFirstBlock) {
    Probe seq = make_seq();
    EXPECT_EQ(printed(seq), Log{"no sequence"});
    record_bytes(seq, {{0, 192}, {0, 1}});
    seq.send(0, "append");
    seq.sendint(0, 192); // appending starts without a status
    // Each data byte after the one 192 completes a message, so 16 events join the one already
    // recorded.
    for (t_atom_long i = 2; i <= 17; ++i) {
        at(static_cast<double>(i));
        seq.sendint(0, i);
    }
    Log lines = printed(seq);
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[1], "(0) 192 1");
    EXPECT_EQ(lines[2], "(2) 192 2");
    EXPECT_EQ(lines[16], "(1) 192 16");
    EXPECT_EQ(lines[17], "...");
}

// 1024 is the recorded speed: 2048 brings the event at 250 out at 125, and 512 at 500. Speed 0 and
// "bang" play like 1024, and -1 sends nothing because no ticks arrive here.
TEST_F(SeqTest, PlayingSendsEachEventAtItsTimeScaledBySpeed) {
    struct Case {
        const char *message;
        std::vector<t_atom> args;
        Log out;
    } cases[] = {
        {"start",
         {along(1024)},
         {"0 o0 int 144", "0 o0 int 60", "0 o0 int 100", "250 o0 int 144", "250 o0 int 62",
          "250 o0 int 90", "500 o0 int 128", "500 o0 int 62", "500 o0 int 0", "500 o1 bang"}},
        {"start",
         {along(2048)},
         {"0 o0 int 144", "0 o0 int 60", "0 o0 int 100", "125 o0 int 144", "125 o0 int 62",
          "125 o0 int 90", "250 o0 int 128", "250 o0 int 62", "250 o0 int 0", "250 o1 bang"}},
        {"start",
         {along(512)},
         {"0 o0 int 144", "0 o0 int 60", "0 o0 int 100", "500 o0 int 144", "500 o0 int 62",
          "500 o0 int 90", "1000 o0 int 128", "1000 o0 int 62", "1000 o0 int 0", "1000 o1 bang"}},
        {"start",
         {along(0)},
         {"0 o0 int 144", "0 o0 int 60", "0 o0 int 100", "250 o0 int 144", "250 o0 int 62",
          "250 o0 int 90", "500 o0 int 128", "500 o0 int 62", "500 o0 int 0", "500 o1 bang"}},
        {"bang",
         {},
         {"0 o0 int 144", "0 o0 int 60", "0 o0 int 100", "250 o0 int 144", "250 o0 int 62",
          "250 o0 int 90", "500 o0 int 128", "500 o0 int 62", "500 o0 int 0", "500 o1 bang"}},
        {"start", {along(-1)}, {}},
    };
    for (const Case &c : cases) {
        Probe seq = make_seq();
        record_bytes(seq, kThreeNotes);
        // The recording left the time at 500; playing starts later, so its times count from the
        // start message and not from the recording.
        at(600);
        seq.send(0, c.message, c.args);
        // The slowest row ends at 1000, so the remaining 200 ms show that nothing follows the
        // final bang.
        EXPECT_EQ(play_for(seq, 600, 1200), c.out) << c.message << " " << c.args.size();
    }
}

TEST_F(SeqTest, StoppingEndsPlayingAndAnOpenSystemExclusiveMessage) {
    Probe seq = make_seq();
    // The system exclusive message is stored in two events, 240 1 2 3 at 100 and 4 247 at 200, so
    // that playing can be stopped between them.
    record_bytes(seq, {{0, 144},
                       {0, 60},
                       {0, 1},
                       {100, 240},
                       {100, 1},
                       {100, 2},
                       {100, 3},
                       {200, 4},
                       {200, 247}});
    at(300);
    seq.send(0, "start");
    Log out = play_for(seq, 300, 100);
    EXPECT_EQ(out, (Log{"0 o0 int 144", "0 o0 int 60", "0 o0 int 1", "100 o0 int 240",
                        "100 o0 int 1", "100 o0 int 2", "100 o0 int 3"}));
    ConsoleCapture capture;
    // Stopping sends the 247 that the receiver still waits for, and posts that the message was
    // cut.
    seq.send(0, "stop");
    EXPECT_EQ(seq.take(), Log{"o0 int 247"});
    EXPECT_EQ(capture.texts(), Log{"incomplete sysex"});
    // The second half would have been due at 500, inside this stretch, so silence shows that its
    // clock no longer runs.
    EXPECT_EQ(play_for(seq, 401, 300), Log{});
}

// 48 ticks make a second of the sequence: ticks 21 ms apart run it a little slow.
TEST_F(SeqTest, ExternalTicksDriveASequenceThatWaitsForThem) {
    Probe seq = make_seq();
    record_bytes(seq, {{0, 192}, {0, 1}, {500, 2}, {1000, 3}});
    at(1100);
    // With -1 the object sets its pace by the "tick" messages alone.
    seq.send(0, "start", {along(-1)});
    std::vector<double> ticks;
    for (double t = 0; t <= 1100; t += 21)
        ticks.push_back(t);
    Log out = play_for(seq, 1100, 1100, ticks);
    // The tick at 0 sends nothing, and the event without a delay leaves with the next one at 21.
    // The event at 500 needs 24 ticks, 24 x 21 = 504, and the one at 1000 needs 48, which is 1008.
    EXPECT_EQ(out, (Log{"21 o0 int 192", "21 o0 int 1", "504 o0 int 192", "504 o0 int 2",
                        "1008 o0 int 192", "1008 o0 int 3", "1008 o1 bang"}));
}

// "delay" sets the delay of the first event only, while "hook" multiplies them all: 250 x 0.5 =
// 125. An ordinary delay stays within 16 bits, so 250 x 300 = 75000 is stored as 75000 - 65536 =
// 9464.
TEST_F(SeqTest, DelayAndHookChangeTheStoredDelays) {
    struct Case {
        const char *message;
        t_atom arg;
        Log printed;
        Log posted;
    } cases[] = {
        {"delay", along(65535), {"(65535) 144 60 100", "(250) 144 62 90", "(250) 128 62 0"}, {}},
        {"delay",
         along(65536),
         {"(0) 144 60 100", "(250) 144 62 90", "(250) 128 62 0"},
         {"delay limited to 65535"}},
        {"hook", afloat(0.5), {"(0) 144 60 100", "(125) 144 62 90", "(125) 128 62 0"}, {}},
        {"hook", afloat(300.0), {"(0) 144 60 100", "(9464) 144 62 90", "(9464) 128 62 0"}, {}},
    };
    for (const Case &c : cases) {
        Probe seq = make_seq();
        record_bytes(seq, kThreeNotes);
        Log posted;
        {
            ConsoleCapture capture;
            seq.send(0, c.message, {c.arg});
            posted = capture.texts();
        }
        EXPECT_EQ(posted, c.posted) << c.message;
        EXPECT_EQ(printed(seq), with_header(c.printed)) << c.message;
    }
    // Without a sequence there is no first event to change, and the object says so.
    Probe empty = make_seq();
    ConsoleCapture capture;
    empty.send(0, "delay", {along(5)});
    EXPECT_EQ(capture.texts(), Log{"empty"});
}

// A long no-op plays, scales and takes "delay" as the whole of its time.
TEST_F(SeqTest, ALongNoOpIsOneSilenceOfItsWholeTime) {
    // The single program change is stored behind a silence of 4980660 ms and its own delay of
    // 19340 ms.
    const std::vector<TimedByte> late = {{5000000, 192}, {5000000, 7}};
    struct Case {
        const char *message;
        t_atom arg;
        // "hook" scales both parts, and the silence stops growing at 1099511627775, which is 2^40
        // - 1. "delay" replaces the silence, as it is the first event, and leaves the 19340 alone.
        Log printed;
    } cases[] = {
        {"hook", afloat(0.5), {"(2490330)-> ", "(9670) 192 7"}},
        {"hook", afloat(2.0), {"(9961320)-> ", "(38680) 192 7"}},
        {"hook", afloat(1e9), {"(1099511627775)-> ", "(0) 192 7"}},
        {"delay", along(10), {"(10)-> ", "(19340) 192 7"}},
    };
    for (const Case &c : cases) {
        Probe seq = make_seq();
        record_bytes(seq, late);
        seq.send(0, c.message, {c.arg});
        EXPECT_EQ(printed(seq), with_header(c.printed)) << c.message;
    }

    // The no-op's clock fires at the end of its silence; the change follows 19340 ms later.
    for (t_atom_long speed : {1024, 2048}) {
        Probe seq = make_seq();
        record_bytes(seq, late);
        // Playing starts 100 ms after the recording ended. The scale turns times of the sequence
        // into real ones: at speed 2048 it is 0.5.
        const double from = 5000100, scale = 1024.0 / static_cast<double>(speed);
        at(from);
        seq.send(0, "start", {along(speed)});
        // Only the moments around the two clocks are visited, since going through 5000000 ms in
        // steps as play_for does would take millions of polls.
        for (double ms : {4980660.0 - 1, 4980660.0, 5000000.0 - 1}) {
            at(from + ms * scale);
            EXPECT_EQ(seq.take(), Log{}) << speed << " " << ms;
        }
        // The change is also the last event, so the bang for the end comes in the same moment.
        at(from + 5000000.0 * scale);
        EXPECT_EQ(seq.take(), (Log{"o0 int 192", "o0 int 7", "o1 bang"})) << speed;
    }
}

TEST_F(SeqTest, AssistNamesTheInletAndBothOutlets) {
    Probe seq = make_seq();
    // The leading space is part of each text.
    EXPECT_EQ(seq.assist(1, 0), " MIDI Data In, Many Other Messages");
    EXPECT_EQ(seq.assist(2, 0), " MIDI Data Out When Playing");
    EXPECT_EQ(seq.assist(2, 1), " bang When Sequence Done");
}

} // namespace
