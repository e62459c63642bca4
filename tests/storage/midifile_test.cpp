// standard MIDI file tests: files of other programs against what an independent reader lists,
// the exact bytes written, writing back what was read, tempo, chunks and broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/support/seq_checks.h"
#include "storage/formats/midifile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A message as a reader of whole messages sees it: its time from the start and its bytes.
struct TimedMessage {
    double ms;
    Bytes bytes;
};

Bytes fixture(const std::string &name) {
    std::ifstream in(std::string(VEK_FIXTURES_DIR) + "/midi/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The lines "<ms> <byte> <byte>..." the independent reader listed.
std::vector<TimedMessage> listing(const std::string &name) {
    std::ifstream in(std::string(VEK_FIXTURES_DIR) + "/midi/" + name);
    std::vector<TimedMessage> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        TimedMessage m{0, {}};
        words >> m.ms;
        for (int b; words >> b;)
            m.bytes.push_back(static_cast<uint8_t>(b));
        out.push_back(m);
    }
    return out;
}

// The whole messages of an event list: system-exclusive chunks joined, no-ops only as time.
std::vector<TimedMessage> messages_of(const std::vector<SeqEvent> &events) {
    std::vector<TimedMessage> out;
    for (const SeqMessage &m : seqcheck_messages(events))
        out.push_back({static_cast<double>(m.ms), m.bytes});
    return out;
}

MidiFileRead read_ok(const Bytes &bytes, bool headerless = false) {
    MidiFileRead read;
    EXPECT_EQ(midifile_read(bytes.data(), bytes.size(), headerless, &read), MidiFileStatus::Ok);
    return read;
}

SeqEvent ev(uint16_t delay, uint8_t a, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0) {
    return SeqEvent{delay, {a, b, c, d}};
}

std::vector<std::vector<uint8_t>> raw(const std::vector<SeqEvent> &events) {
    std::vector<std::vector<uint8_t>> out;
    for (const SeqEvent &e : events)
        out.push_back({static_cast<uint8_t>(e.delay >> 8), static_cast<uint8_t>(e.delay & 0xFF),
                       e.bytes[0], e.bytes[1], e.bytes[2], e.bytes[3]});
    return out;
}

Bytes header(uint16_t format, uint16_t division, const Bytes &track) {
    Bytes out = {'M',
                 'T',
                 'h',
                 'd',
                 0,
                 0,
                 0,
                 6,
                 0,
                 static_cast<uint8_t>(format),
                 0,
                 1,
                 static_cast<uint8_t>(division >> 8),
                 static_cast<uint8_t>(division & 0xFF)};
    auto n = static_cast<uint32_t>(track.size());
    Bytes chunk = {'M',
                   'T',
                   'r',
                   'k',
                   static_cast<uint8_t>(n >> 24),
                   static_cast<uint8_t>(n >> 16),
                   static_cast<uint8_t>(n >> 8),
                   static_cast<uint8_t>(n)};
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

TEST(MidiFileTest, FilesOfOtherProgramsReadAsTheIndependentReaderListsThem) {
    for (const char *name : {"type0", "type1"}) {
        MidiFileRead read = read_ok(fixture(std::string(name) + ".mid"));
        std::vector<TimedMessage> ours = messages_of(read.events);
        std::vector<TimedMessage> theirs = listing(std::string(name) + ".events");
        ASSERT_FALSE(theirs.empty()) << name;
        ASSERT_EQ(ours.size(), theirs.size()) << name;
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].bytes, theirs[i].bytes) << name << " message " << i;
            EXPECT_LT(std::fabs(ours[i].ms - theirs[i].ms), 1.0) << name << " message " << i;
        }
    }
}

// written.mid is what this table was written as; the independent reader's listing of it holds
// the same messages, each within a tick of its time.
TEST(MidiFileTest, TheIndependentReaderReadsWhatIsWritten) {
    std::vector<SeqEvent> events = {ev(0, 0xC0, 12),
                                    ev(0, 0x90, 60, 100),
                                    ev(333, 0x90, 64, 90),
                                    ev(65535, kSeqNoop),
                                    ev(1234, 0x80, 60, 0),
                                    ev(7, 0xB3, 7, 101),
                                    ev(0, 0xF0, 0x7E, 0x7F, 9),
                                    ev(0, 1, 0x10, 0xF7),
                                    ev(41, 0xE3, 0x30, 0x30),
                                    ev(1, 0xDF, 44),
                                    ev(500, 0xA9, 38, 12),
                                    ev(3, 0xCF, 1),
                                    ev(19, 0x80, 64, 40)};
    EXPECT_EQ(midifile_write(events), fixture("written.mid"));
    std::vector<TimedMessage> ours = messages_of(events), theirs = listing("written.events");
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].bytes, theirs[i].bytes) << "message " << i;
        EXPECT_LE(std::fabs(ours[i].ms - theirs[i].ms), 1000.0 / 192) << "message " << i;
    }
}

TEST(MidiFileTest, LongSilencesBecomeNoOpsOfTheLongestDelay) {
    MidiFileRead read = read_ok(header(0, 96,
                                       {0x00, 0x90, 60, 100,
                                        // 140000 ms at 120 beats a minute: 26880 ticks
                                        0x81, 0xD2, 0x00, 0x80, 60, 0}));
    EXPECT_EQ(raw(read.events), raw({ev(0, 0x90, 60, 100), ev(65535, kSeqNoop), ev(65535, kSeqNoop),
                                     ev(8930, 0x80, 60, 0)}));
}

// The event record holds a delay of 16 bits; a no-op also holds 24 more in its three spare bytes
// (most significant first), so a silence too long for a few no-ops of 65535 ms is one long no-op.
TEST(MidiFileTest, LongDelaysSplitIntoNoOpsAsFewAsTheyCanBe) {
    const uint8_t note[4] = {0x90, 60, 1, 0};
    constexpr uint64_t kPeriod = 65535;
    struct Case {
        uint64_t delay;
        std::vector<SeqEvent> events;
    } cases[] = {
        {0, {ev(0, 0x90, 60, 1)}},
        {65535, {ev(65535, 0x90, 60, 1)}},
        {65536, {ev(65535, kSeqNoop), ev(1, 0x90, 60, 1)}},
        {2 * kPeriod, {ev(65535, kSeqNoop), ev(65535, 0x90, 60, 1)}},
        {64 * kPeriod + 1, std::vector<SeqEvent>(64, ev(65535, kSeqNoop))},
        // 65 x 65535 = 0x40FFBF
        {65 * kPeriod + 1, {ev(0xFFBF, kSeqNoop, 0, 0, 0x40), ev(1, 0x90, 60, 1)}},
        {66 * kPeriod, {ev(0xFFBF, kSeqNoop, 0, 0, 0x40), ev(65535, 0x90, 60, 1)}},
        // 2^40 - 1 = 16777472 x 65535 + 255 ms
        {(uint64_t{1} << 40) - 1, {ev(0xFF00, kSeqNoop, 0xFF, 0xFF, 0xFF), ev(255, 0x90, 60, 1)}},
        // 16777476 x 65535 + 256 ms: the most a long no-op holds, then 0x3FEFD ms in another
        {(uint64_t{1} << 40) + 65535 * 4,
         {ev(0xFFFF, kSeqNoop, 0xFF, 0xFF, 0xFF), ev(0xFEFD, kSeqNoop, 0, 0, 3),
          ev(256, 0x90, 60, 1)}},
    };
    cases[4].events.push_back(ev(1, 0x90, 60, 1));
    for (const Case &c : cases) {
        std::vector<SeqEvent> events;
        seqevents_append(events, c.delay, note);
        EXPECT_EQ(raw(events), raw(c.events)) << c.delay;
        uint64_t total = 0;
        for (const SeqEvent &e : events)
            total += seq_eventdelay(e);
        EXPECT_EQ(total, c.delay);
    }
    // Setting a delay keeps 40 bits for a no-op, cut to the most it holds, and 16 for any other.
    SeqEvent noop = ev(0, kSeqNoop);
    seq_seteventdelay(noop, uint64_t{1} << 41);
    EXPECT_EQ(seq_eventdelay(noop), kSeqMaxLongDelay);
    seq_seteventdelay(noop, 7);
    EXPECT_EQ(raw({noop}), raw({ev(7, kSeqNoop)}));
    SeqEvent message = ev(0, 0x90, 60, 1);
    seq_seteventdelay(message, 0x12345);
    EXPECT_EQ(raw({message}), raw({ev(0x2345, 0x90, 60, 1)}));
}

// Division 1 at the slowest tempo and the longest delta is 142 years; each such delta costs five
// long no-ops, and a file of more than a thousand years is refused whole.
TEST(MidiFileTest, TheLongestDeltasCostAFewEventsAndAFileHasItsLimits) {
    const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF};
    const Bytes longest = {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 64};
    auto deltas = [&](int n) {
        Bytes track = tempo;
        for (int i = 0; i < n; ++i)
            track.insert(track.end(), longest.begin(), longest.end());
        return header(0, 1, track);
    };
    Bytes one = deltas(1);
    EXPECT_EQ(one.size(), 36u);
    MidiFileRead read = read_ok(one);
    ASSERT_EQ(read.events.size(), 7u);
    // 268435455 ticks of 16777.215 ms
    uint64_t total = 0;
    for (const SeqEvent &e : read.events)
        total += seq_eventdelay(e);
    EXPECT_EQ(total, 4503599342157u);
    EXPECT_EQ(raw({read.events.back()}), raw({ev(63957, 0x90, 60, 64)}));
    EXPECT_EQ(read_ok(deltas(7)).events.size(), 1u + 7 * 6);

    MidiFileRead refused;
    Bytes eight = deltas(8);
    EXPECT_EQ(midifile_read(eight.data(), eight.size(), false, &refused), MidiFileStatus::TooLong);
    EXPECT_TRUE(refused.events.empty());

    // Program changes 806000 ticks (4197916.67 ms) apart are 64 no-ops and the change each: the
    // first change and 258111 more fill a list, one more passes it.
    Bytes many = {0x00, 0xC0, 1};
    for (int i = 0; i < 258112; ++i)
        many.insert(many.end(), {0xB1, 0x98, 0x70, 1});
    many = header(0, 96, many);
    EXPECT_EQ(midifile_read(many.data(), many.size(), false, &refused), MidiFileStatus::TooMany);
    EXPECT_TRUE(refused.events.empty());
}

TEST(MidiFileTest, LongNoOpsAreWrittenAsTheirWholeTimeAndTooLongAListIsNot) {
    const uint8_t note[4] = {0x90, 60, 1, 0};
    std::vector<SeqEvent> events = {ev(0, 0x90, 60, 1)};
    seqevents_append(events, 100 * 65535, note); // a whole number of ticks
    Bytes written = midifile_write(events);
    MidiFileRead read = read_ok(written);
    events.push_back(ev(0, kSeqNoop)); // the end of the track
    EXPECT_EQ(raw(read.events), raw(events));
    EXPECT_EQ(midifile_write(read.events), written);

    std::vector<SeqEvent> toolong;
    seqevents_append(toolong, kSeqMaxTime + 1, note);
    EXPECT_EQ(toolong.size(), 30u);
    EXPECT_TRUE(midifile_write(toolong).empty());
    toolong.back() = ev(0, 0x90, 60, 1);
    EXPECT_FALSE(midifile_write(toolong).empty());
}

TEST(MidiFileTest, WritesTheHeaderTheTrackAndItsLength) {
    std::vector<SeqEvent> events = {ev(0, 0x90, 60, 100), ev(500, 0x80, 60, 0), ev(250, kSeqNoop),
                                    ev(250, 0xC2, 7),     ev(0, 0xF0, 1, 2, 3), ev(0, 4, 0xF7),
                                    ev(1000, 0xF8),       ev(5, 0xE1, 0, 64)};
    Bytes expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0,
                      0, 32,
                      // 0 ms; 500 ms = 96 ticks; 500 ms more = 96 ticks
                      0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x60, 0xC2, 7,
                      // a system-exclusive message of two chunks in one packet
                      0x00, 0xF0, 5, 1, 2, 3, 4, 0xF7,
                      // 1000 ms = 192 ticks; a real-time byte goes escaped
                      0x81, 0x40, 0xF7, 1, 0xF8,
                      // 2005 ms from the start, 384.96 ticks: the nearest tick
                      0x01, 0xE1, 0, 64, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(midifile_write(events), expected);
}

TEST(MidiFileTest, WhatWasWrittenReadsBackAndWritesTheSameBytes) {
    std::vector<SeqEvent> events = {ev(3, 0x90, 60, 100), ev(17, 0xB0, 7, 90),
                                    ev(65535, kSeqNoop),  ev(1234, 0xF0, 0x7E, 0x7F, 9),
                                    ev(0, 1, 2, 3, 0xF7), ev(9, 0xD5, 44),
                                    ev(1, 0xFA),          ev(40000, 0x80, 60, 0)};
    Bytes written = midifile_write(events);
    MidiFileRead read = read_ok(written);
    EXPECT_EQ(midifile_write(read.events), written);
    // Each time from the start stays within one tick, 1000 / 192 ms.
    std::vector<TimedMessage> before = messages_of(events), after = messages_of(read.events);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].bytes, after[i].bytes) << i;
        EXPECT_LE(std::fabs(before[i].ms - after[i].ms), 1000.0 / 192) << i;
    }
}

// More than 2^28 ticks (about 16 days at 96 a quarter note) does not fit one delta time: empty
// text events carry the rest, and the file reads back with the same time.
TEST(MidiFileTest, SilencesLongerThanADeltaTimeAreCarriedByTextEvents) {
    std::vector<SeqEvent> events(22001, ev(65535, kSeqNoop));
    events.back() = ev(7, 0x90, 60, 1);
    Bytes written = midifile_write(events);
    MidiFileRead read = read_ok(written);
    std::vector<TimedMessage> before = messages_of(events), after = messages_of(read.events);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].bytes, before[0].bytes);
    EXPECT_LE(std::fabs(after[0].ms - before[0].ms), 1000.0 / 192);
    EXPECT_EQ(midifile_write(read.events), written);
}

TEST(MidiFileTest, TempoAndTimeCodeDivisionsSetTheTicksLength) {
    struct Case {
        uint16_t division;
        Bytes track;
        uint16_t delay; // of the note
    } cases[] = {
        // a tempo of 1000000 microseconds a quarter note: 96 ticks are 1000 ms
        {96, {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x60, 0x90, 60, 1}, 1000},
        // a tempo of zero is ignored
        {96, {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00, 0x60, 0x90, 60, 1}, 500},
        // 25 frames of 40 ticks: 1000 ticks a second
        {0xE728, {0x87, 0x68, 0x90, 60, 1}, 1000},
        // 30 frames of 4 ticks, tempo events do not apply
        {0xE204, {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x3C, 0x90, 60, 1}, 500},
    };
    for (const Case &c : cases) {
        MidiFileRead read = read_ok(header(0, c.division, c.track));
        ASSERT_FALSE(read.events.empty()) << c.division;
        EXPECT_EQ(read.events.back().delay, c.delay) << c.division;
        EXPECT_EQ(read.events.back().bytes[0], 0x90) << c.division;
    }
}

TEST(MidiFileTest, HeadersThatCannotBeReadAreToldApart) {
    Bytes good = header(0, 96, {0x00, 0x90, 60, 1});
    Bytes shortlength = good;
    shortlength[7] = 5;
    Bytes notrack(good.begin(), good.begin() + 20);
    struct Case {
        const char *what;
        Bytes bytes;
        MidiFileStatus status;
    } cases[] = {
        {"empty", {}, MidiFileStatus::NoHeader},
        {"other", {'R', 'I', 'F', 'F', 0, 0, 0, 6}, MidiFileStatus::NoHeader},
        {"header cut", Bytes(good.begin(), good.begin() + 10), MidiFileStatus::BadHeader},
        {"header length", shortlength, MidiFileStatus::BadHeader},
        {"no track header", notrack, MidiFileStatus::BadHeader},
        {"division 0", header(0, 0, {0x00, 0x90, 60, 1}), MidiFileStatus::BadHeader},
        {"no ticks a frame", header(0, 0xE700, {0x00, 0x90, 60, 1}), MidiFileStatus::BadHeader},
        {"format 2", header(2, 96, {0x00, 0x90, 60, 1}), MidiFileStatus::Unmergeable},
    };
    for (const Case &c : cases) {
        MidiFileRead read;
        EXPECT_EQ(midifile_read(c.bytes.data(), c.bytes.size(), false, &read), c.status) << c.what;
        EXPECT_TRUE(read.events.empty()) << c.what;
    }
}

// Broken track data ends reading: what came before stays, system exclusive is closed, and the
// damaged event is told by its byte in the file (the track begins at byte 22).
TEST(MidiFileTest, BrokenTrackDataKeepsTheEventsBeforeIt) {
    constexpr size_t kTrack = 22;
    struct Case {
        const char *what;
        Bytes track;
        std::vector<SeqEvent> events;
        std::optional<size_t> damagedat;
    } cases[] = {
        {"cut in a message", {0x00, 0x90, 60, 1, 0x00, 0x90, 61}, {ev(0, 0x90, 60, 1)}, 4},
        {"cut in a delta", {0x00, 0x90, 60, 1, 0x81}, {ev(0, 0x90, 60, 1)}, 4},
        {"cut after a delta", {0x00, 0x90, 60, 1, 0x00}, {ev(0, 0x90, 60, 1)}, 4},
        {"delta of five bytes",
         {0x00, 0x90, 60, 1, 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 61, 1},
         {ev(0, 0x90, 60, 1)},
         4},
        {"data before any status", {0x00, 60, 1, 0x00, 0x90, 61, 1}, {}, 0},
        {"meta longer than the track",
         {0x00, 0x90, 60, 1, 0x00, 0xFF, 0x01, 0x7F, 'a'},
         {ev(0, 0x90, 60, 1)},
         4},
        {"a status byte as the first data byte",
         {0x00, 0x90, 60, 0xC0, 0x00, 0xFF, 0x2F, 0x00},
         {},
         0},
        {"a status byte as the second data byte",
         {0x00, 0x90, 60, 1, 0x10, 0x80, 0x90, 0x40},
         {ev(0, 0x90, 60, 1)},
         4},
        {"a status byte after running status",
         {0x00, 0x90, 60, 1, 0x00, 61, 0xF8, 0x00, 0xFF, 0x2F, 0x00},
         {ev(0, 0x90, 60, 1)},
         4},
        {"a status byte as a program", {0x00, 0xC3, 0x85, 0x00, 0xC3, 5}, {}, 0},
        {"status inside system exclusive",
         {0x00, 0xF0, 0x05, 1, 2, 0x90, 3, 0xF7, 0x00, 0x90, 60, 1},
         {ev(0, 0xF0, 1, 2, 0xF7)},
         0},
        {"system exclusive left open",
         {0x00, 0xF0, 0x02, 1, 2, 0x00, 0x90, 60, 1},
         {ev(0, 0xF0, 1, 2, 0xF7), ev(0, 0x90, 60, 1)},
         {}},
        {"system exclusive open at the end",
         {0x00, 0xF0, 0x02, 1, 2},
         {ev(0, 0xF0, 1, 2, 0xF7)},
         {}},
    };
    for (const Case &c : cases) {
        MidiFileRead read = read_ok(header(0, 96, c.track));
        EXPECT_EQ(raw(read.events), raw(c.events)) << c.what;
        std::optional<size_t> at = c.damagedat;
        if (at) *at += kTrack;
        EXPECT_EQ(read.damagedat, at) << c.what;
        MidiFileRead bare = read_ok(c.track, true);
        EXPECT_EQ(raw(bare.events), raw(c.events)) << c.what;
        EXPECT_EQ(bare.damagedat, c.damagedat) << c.what;
    }
}

TEST(MidiFileTest, ChunksPacketsAndTracksWithoutAHeader) {
    struct Case {
        const char *what;
        Bytes track;
        std::vector<SeqEvent> events;
    } cases[] = {
        {"running status",
         {0x00, 0x90, 60, 1, 0x00, 61, 2, 0x00, 0xC1, 5, 0x00, 6},
         {ev(0, 0x90, 60, 1), ev(0, 0x90, 61, 2), ev(0, 0xC1, 5), ev(0, 0xC1, 6)}},
        {"system exclusive in packets",
         {0x00, 0xF0, 0x05, 1, 2, 3, 4, 5, 0x60, 0xF7, 0x02, 6, 0xF7},
         {ev(0, 0xF0, 1, 2, 3), ev(0, 4, 5, 6, 0xF7), ev(500, kSeqNoop)}},
        {"a packet that fills new chunks",
         {0x00, 0xF0, 0x01, 1, 0x60, 0xF7, 0x05, 2, 3, 4, 5, 0xF7},
         {ev(0, 0xF0, 1, 2, 3), ev(500, 4, 5, 0xF7)}},
        {"an escaped system message", {0x00, 0xF7, 0x01, 0xFA}, {ev(0, 0xFA)}},
        {"an escaped packet of other bytes", {0x60, 0xF7, 0x02, 0x90, 60}, {ev(500, kSeqNoop)}},
        {"an escaped system message with a status byte for data",
         {0x60, 0xF7, 0x03, 0xF2, 0x10, 0x90},
         {ev(500, kSeqNoop)}},
        {"an escaped system message with its data",
         {0x00, 0xF7, 0x03, 0xF2, 0x10, 0x7F},
         {ev(0, 0xF2, 0x10, 0x7F)}},
        {"meta events keep their time",
         {0x60, 0xFF, 0x03, 0x02, 'h', 'i', 0x00, 0x90, 60, 1},
         {ev(500, kSeqNoop), ev(0, 0x90, 60, 1)}},
        {"the end of the track ends it",
         {0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 60, 1},
         {ev(0, kSeqNoop)}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(raw(read_ok(header(0, 96, c.track)).events), raw(c.events)) << c.what;
        EXPECT_EQ(raw(read_ok(c.track, true).events), raw(c.events)) << c.what;
    }
}

// A track's length bounds it: the chunk after it is not read as events of a format-0 file, and
// a length past the file's end is read up to that end.
TEST(MidiFileTest, TrackLengthsBoundTheTrack) {
    Bytes file = header(0, 96, {0x00, 0x90, 60, 1});
    Bytes extra = {'X', 'T', 'r', 'a', 0, 0, 0, 4, 0x00, 0x90, 61, 1};
    file.insert(file.end(), extra.begin(), extra.end());
    EXPECT_EQ(raw(read_ok(file).events), raw({ev(0, 0x90, 60, 1)}));

    Bytes longer = header(0, 96, {0x00, 0x90, 60, 1, 0x00, 0x90, 61, 1});
    longer[21] = 200;
    EXPECT_EQ(raw(read_ok(longer).events), raw({ev(0, 0x90, 60, 1), ev(0, 0x90, 61, 1)}));
}

} // namespace
