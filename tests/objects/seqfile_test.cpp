// sequence file tests: "write" and "read" of standard MIDI files and texts through the
// sequencer, by name in the default folder, with what is posted or alerted when a file is bad.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "objects/creators.h"
#include "storage/formats/midifile.h"
#include "tests/doubles/storage_dialogs.h"
#include "tests/doubles/tools_editor.h"
#include "tests/objects/seq_test_support.h"
#include "vek_fileformat.h"

namespace {

using Log = std::vector<std::string>;
using SeqFileTest = SeqFixture;

// An argument reaches the creator as a box's argument would, and there it names a file to read at
// once.
Probe seq_with(const std::vector<t_atom> &args = {}) {
    return Probe(made(seq_new, "seq", args));
}

// The named file must exist, as the tests patch single bytes of what is returned. VEK_FIXTURES_DIR
// has to be defined by the build.
std::string fixture(const std::string &name) {
    // Binary mode keeps line-end bytes in the MIDI data from being translated.
    std::ifstream in(std::string(VEK_FIXTURES_DIR) + "/midi/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Built from a range, so zero bytes are kept and the result can be compared with a whole file.
std::string bytes_text(const std::vector<uint8_t> &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A MIDI file of format 0 with one track of the given events at the given division.
std::string midi_file(uint16_t division, const std::string &track) {
    auto n = static_cast<uint32_t>(track.size());
    // Listing single characters lets zero bytes in, where a string literal would end at the first.
    // After "MThd" come the header length 6, the format 0 and the track count 1, each with its
    // high byte first.
    std::string head = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    head += {static_cast<char>(division >> 8), static_cast<char>(division & 0xFF)};
    head += {'M', 'T', 'r', 'k'};
    // The track length takes four bytes, high byte first: 12 is written as 0 0 0 12.
    head += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
             static_cast<char>(n)};
    return head + track;
}

// The slowest tempo at division 1, then n notes each after the longest delta, 142 years.
std::string years_file(int n) {
    // The length 7 is given because the text starts with a zero byte. The event sets a quarter
    // note to 0xFFFFFF microseconds, about 16.8 seconds.
    std::string track("\x00\xFF\x51\x03\xFF\xFF\xFF", 7);
    // Each delta is 0x0FFFFFFF ticks, the most that four bytes of seven bits can hold. With one
    // tick to the quarter note, that many times 16.8 seconds gives the 142 years.
    for (int i = 0; i < n; ++i)
        track += std::string("\xFF\xFF\xFF\x7F\x90\x3C\x40", 7);
    return midi_file(1, track);
}

// The system exclusive message spans two times: its first four bytes at 300 fill one event, and 2
// 247 at 301 make the next.
const std::vector<SeqFixture::TimedByte> kNotesAndSysex = {
    {0, 144},  {0, 60},   {0, 100}, {250, 60}, {250, 0},  {300, 240},
    {300, 67}, {300, 16}, {300, 1}, {301, 2},  {301, 247}};

// The last suffix decides and its case does not matter: "g.txt.mid" is written as MIDI, and so is
// a name with no suffix.
TEST_F(SeqFileTest, WriteChoosesTextOrMidiByTheNamesSuffix) {
    struct Case {
        const char *name;
        bool text;
    } cases[] = {{"a.txt", true},  {"b.TEXT", true}, {"c.text", true},    {"d.TXT", true},
                 {"e.mid", false}, {"f", false},     {"g.txt.mid", false}};
    for (const Case &c : cases) {
        Probe seq = seq_with();
        record_bytes(seq, kNotesAndSysex);
        ConsoleCapture capture;
        seq.send(0, "write", {asym(c.name)});
        EXPECT_EQ(capture.texts(), Log{std::string("writing: ") + c.name});
        std::string written = folder_.read(c.name);
        // Text lines carry the time since the start, not the delay: the last two events are 50 and
        // 1 ms apart and read 300 and 301.
        if (c.text)
            EXPECT_EQ(written,
                      "0 144 60 100;\r\n250 144 60 0;\r\n300 240 67 16 1;\r\n301 2 247;\r\n")
                << c.name;
        else
            EXPECT_EQ(written.substr(0, 4), "MThd") << c.name;
    }
}

TEST_F(SeqFileTest, AWrittenMidiFileIsTheListsBytesAndReadsBackTheSame) {
    Probe seq = seq_with();
    record_bytes(seq, kNotesAndSysex);
    seq.send(0, "write", {asym("take.mid")});
    std::string written = folder_.read("take.mid");
    // Here the times are delays, 300 - 250 = 50 and 301 - 300 = 1, and unused bytes of an event
    // are 0.
    std::vector<SeqEvent> expected = {{0, {144, 60, 100, 0}},
                                      {250, {144, 60, 0, 0}},
                                      {50, {240, 67, 16, 1}},
                                      {1, {2, 247, 0, 0}}};
    EXPECT_EQ(written, bytes_text(midifile_write(expected)));

    // A second object reads the file, so nothing of the first one's list can help. At about 5.2 ms
    // a tick, 250 ms is exactly 48 ticks, 50 ms is rounded to 10 ticks and comes back as 52, and 1
    // ms is rounded to none.
    Probe other = seq_with();
    {
        ConsoleCapture capture;
        other.send(0, "read", {asym("take.mid")});
        EXPECT_EQ(capture.texts(), Log{"reading: take.mid"});
    }
    // Times come back within a tick of 1000 / 192 ms.
    EXPECT_EQ(printed(other), (Log{"midiseq:", "(0) 144 60 100", "(250) 144 60 0",
                                   "(52) 240 67 16 1 ", "(0)-> 2 247 ", "(0)-> "}));
    // The times already lie on ticks, 52 ms again giving 10, so a second round of writing changes
    // no byte.
    other.send(0, "write", {asym("again.mid")});
    EXPECT_EQ(folder_.read("again.mid"), written);
}

// Events before a broken line are kept. A message with missing, misplaced or negative data raises
// the alert, while a line that does not start with a time ends the reading quietly, even if good
// lines follow.
TEST_F(SeqFileTest, TextFilesReadBackAndStopAtABrokenMessage) {
    struct Case {
        const char *what;
        std::string text;
        // Delays count from the latest time so far: after 100, the line at 50 gets 0 and the one
        // at 120 gets 20. A gap of 70000 is split as in recording, into 65535 and 4465.
        Log printed;
        Log alerts;
    } cases[] = {
        {"notes and system exclusive",
         "0 144 60 100;\n250 144 60 0;\n300 240 67 16 1;\n301 2 247;\n",
         {"(0) 144 60 100", "(250) 144 60 0", "(50) 240 67 16 1 ", "(1)-> 2 247 "},
         {}},
        {"a program change and a long gap",
         "10 192 5;\n70010 128 60 0;\n",
         {"(10) 192 5", "(65535)-> ", "(4465) 128 60 0"},
         {}},
        {"a time before the latest plays at once",
         "100 144 60 1;\n50 144 61 1;\n120 144 62 1;\n",
         {"(100) 144 60 1", "(0) 144 61 1", "(20) 144 62 1"},
         {}},
        {"a status byte ends system exclusive", "0 240 1 144 3;\n", {"(0) 240 1 247 "}, {}},
        {"a missing semicolon",
         "0 144 60 100;\n5 144 61 100",
         {"(0) 144 60 100"},
         {"bad MIDI file (truncated)"}},
        {"a missing byte",
         "0 144 60 100;\n5 144 61;\n",
         {"(0) 144 60 100"},
         {"bad MIDI file (truncated)"}},
        {"a status byte for data",
         "0 144 60 100;\n5 144 61 192;\n",
         {"(0) 144 60 100"},
         {"bad MIDI file (truncated)"}},
        {"a data byte below 0",
         "0 144 60 100;\n5 192 -3;\n",
         {"(0) 144 60 100"},
         {"bad MIDI file (truncated)"}},
        {"active sensing",
         "0 144 60 100;\n5 254;\n",
         {"(0) 144 60 100"},
         {"bad MIDI file (truncated)"}},
        {"no time", "0 144 60 100;\nfoo 144 61 1;\n7 144 62 1;\n", {"(0) 144 60 100"}, {}},
    };
    for (const Case &c : cases) {
        folder_.write("score.txt", c.text);
        // The list of alerts is static and shared by all rows, so it has to be emptied before each
        // read.
        alerts().clear();
        Probe seq = seq_with();
        {
            ConsoleCapture capture;
            seq.send(0, "read", {asym("score.txt")});
            // Text files are announced without a colon and MIDI files with one, which shows how
            // the file was taken.
            EXPECT_EQ(capture.texts(), Log{"reading score.txt"}) << c.what;
        }
        Log lines = c.printed;
        lines.insert(lines.begin(), "midiseq:");
        EXPECT_EQ(printed(seq), lines) << c.what;
        EXPECT_EQ(alerts(), c.alerts) << c.what;
    }
}

TEST_F(SeqFileTest, MidiFilesOfOtherProgramsAndBadOnesAreToldApart) {
    folder_.write("type0.mid", fixture("type0.mid"));
    folder_.write("type1.mid", fixture("type1.mid"));
    // Bytes 8 and 9 of the header hold the format, high byte first, so this turns a good file into
    // one of format 2.
    std::string format2 = fixture("type1.mid");
    format2[9] = 2;
    folder_.write("format2.mid", format2);
    std::string shortlength = fixture("type0.mid");
    // Byte 7 is the low byte of the header length, which makes it 5 instead of 6.
    shortlength[7] = 5;
    folder_.write("length.mid", shortlength);
    folder_.write("riff.mid", "RIFF....");
    // The length 12 is given because the track holds zero bytes. The two chunk headers take 14 + 8
    // = 22 bytes and the first note 4, so the byte 26 in the expected post is where the damaged
    // event starts, not where the wrong byte stands.
    folder_.write("status.mid", midi_file(96, std::string("\x00\x90\x3C\x64\x00\x90\x3C\xC0"
                                                          "\x00\xFF\x2F\x00",
                                                          12)));
    // Eight deltas come to about 1140 years, past the limit of 1000; seven would stay just below
    // it.
    folder_.write("years.mid", years_file(8));
    struct Case {
        const char *name;
        Log posted;
        Log alerts;
        Log head; // the first lines printed afterwards
    } cases[] = {
        {"type0.mid", {"reading: type0.mid"}, {}, {"midiseq:", "(0)-> "}},
        {"type1.mid", {"reading: type1.mid"}, {}, {"midiseq:", "(0)-> "}},
        {"format2.mid",
         {},
         {"format2.mid: sorry, I take single-track files only"},
         {"midiseq:", "(0) 192 9"}},
        {"length.mid", {}, {"length.mid: bad midi file"}, {"midiseq:", "(0) 192 9"}},
        // A status byte where the second note's velocity belongs ends reading there.
        {"status.mid",
         {"reading: status.mid",
          "status.mid: damaged track data at byte 26, the events before it are kept"},
         {},
         {"midiseq:", "(0) 144 60 100"}},
        // A list longer than a thousand years would be; the sequence stays as it was.
        {"years.mid",
         {"years.mid: lasts more than 1000 years, not read"},
         {},
         {"midiseq:", "(0) 192 9"}},
        // Without "MThd" the file is not known as MIDI: it is read as a text of no messages.
        {"riff.mid", {"reading riff.mid"}, {}, {"no sequence"}},
    };
    for (const Case &c : cases) {
        alerts().clear();
        Probe seq = seq_with();
        // A known event is in place before each read, so "(0) 192 9" afterwards proves that a
        // refused file left the sequence alone, and its absence that the list was replaced.
        record_bytes(seq, {{0, 192}, {0, 9}});
        {
            ConsoleCapture capture;
            seq.send(0, "read", {asym(c.name)});
            EXPECT_EQ(capture.texts(), c.posted) << c.name;
        }
        EXPECT_EQ(alerts(), c.alerts) << c.name;
        Log lines = printed(seq);
        // Only as many lines as the row names are compared. The smaller size is taken because a
        // larger one would pad a short log with empty lines.
        lines.resize(std::min(lines.size(), c.head.size()));
        EXPECT_EQ(lines, c.head) << c.name;
    }
}

// Seven of the longest deltas read; a hook that lengthens them past a thousand years leaves a list
// that no file is written for.
TEST_F(SeqFileTest, AListTooLongForAMidiFileIsNotWritten) {
    folder_.write("years.mid", years_file(7));
    Probe seq = seq_with();
    seq.send(0, "read", {asym("years.mid")});
    // Seven notes fill more than 16 events because each silence is longer than one event can hold
    // and is split over several.
    EXPECT_EQ(printed(seq).size(), 18u); // the header, 16 events and "..."
    seq.send(0, "write", {asym("again.mid")});
    // This write has to succeed, so that the refusal below can only come from the hook.
    EXPECT_EQ(folder_.read("again.mid").substr(0, 4), "MThd");
    seq.send(0, "hook", {afloat(2.0)});
    // Opened after the read and the first write, so their posts are not in it.
    ConsoleCapture capture;
    seq.send(0, "write", {asym("longer.mid")});
    EXPECT_EQ(capture.texts(), Log{"longer.mid: too long for a MIDI file"});
    // The refusal leaves no empty or partial file behind.
    EXPECT_FALSE(folder_.exists("longer.mid"));
}

TEST_F(SeqFileTest, DumpShowsTheBytesOfTheChosenFile) {
    // The length 10 keeps the zero bytes that follow "MThd".
    folder_.write("d.mid", std::string("MThd\0\0\0\6\0\1", 10));
    // The editor's record outlives a test, so it is reset before openings are counted.
    tools_editorreset();
    Probe seq = seq_with();
    // An empty name makes the file dialog answer as if it had been cancelled.
    storage_dialogchoose({"", 0, 0});
    seq.send(0, "dump");
    EXPECT_EQ(tools_editorrecord().opened, 0); // cancelled
    storage_dialogchoose({"d.mid", path_, VEK_FOURCC('M', 'i', 'd', 'i')});
    seq.send(0, "dump");
    // Puts the dialog back to cancelling, so the chosen file does not leak into later tests.
    storage_dialogchoose({"", 0, 0});
    EXPECT_EQ(tools_editorrecord().opened, 1);
    // Each byte is shown as a decimal number, with single spaces between: "M" is 77.
    EXPECT_EQ(tools_editorrecord().text, "77 84 104 100 0 0 0 6 0 1");
}

TEST_F(SeqFileTest, TheCreationArgumentReadsAFileAndANameNotFoundIsQuiet) {
    folder_.write("song.txt", "0 144 60 100;\n");
    {
        // The block ends this capture, and the first object with it, before the next capture is
        // opened.
        ConsoleCapture capture;
        Probe seq = seq_with({asym("song.txt")});
        EXPECT_EQ(capture.texts(), Log{"reading song.txt"});
    }
    ConsoleCapture capture;
    Probe missing = seq_with({asym("nothere.mid")});
    // A missing file does not stop the object from being made; it only starts without a sequence.
    ASSERT_NE(missing.object(), nullptr);
    EXPECT_EQ(capture.texts(), Log{});
}

} // namespace
