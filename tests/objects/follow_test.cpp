// score follower tests: matching played pitches against a recorded score, skipping missed notes
// within the skip limit and the time window, late notes, octaves, "next" and playback's pitches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/creators.h"
#include "tests/objects/seq_test_support.h"

namespace {

using Log = std::vector<std::string>;
using FollowTest = SeqFixture;

// The file's cases count on the defaults this gives when args is empty: a skip limit of 2 and a
// window of 150 ms. Cases that need other values pass them here as creation arguments.
Probe make_follow(const std::vector<t_atom> &args = {}) {
    return Probe(made(follow_new, "follow", args));
}

// A score of the pitches, 100 ms apart, recorded as the performer plays them.
void record_score(Probe &f, const std::vector<t_atom_long> &pitches) {
    std::vector<SeqFixture::TimedByte> bytes;
    // The index sets the time, so the third pitch lies at 200 ms. The window cases depend on this
    // spacing: a window of 150 ms reaches one note further, not two.
    for (size_t i = 0; i < pitches.size(); ++i)
        bytes.push_back({100.0 * static_cast<double>(i), pitches[i]});
    SeqFixture::record_bytes(f, bytes);
}

TEST_F(FollowTest, PlayedPitchesReportTheNoteNowAwaited) {
    struct Case {
        const char *what;
        std::vector<t_atom> args;
        std::vector<t_atom_long> score;
        // Index of the first awaited note, counted from 0. Starting at 2 in 60 62 64 60, a played
        // 60 matches index 3, not index 0.
        t_atom_long from;
        std::vector<t_atom_long> played;
        // Each match reports the index after the matched note, and each passed note is reported
        // too. After 60, playing 64 passes 62 and gives 2, then 3; the late 62 adds nothing.
        Log out;
    } cases[] = {
        {"in order", {}, {60, 62, 64}, 0, {60, 62, 64}, {"o0 int 1", "o0 int 2", "o0 int 3"}},
        {"a missed note is passed and a late one is forgiven",
         {},
         {60, 62, 64},
         0,
         {60, 64, 62},
         {"o0 int 1", "o0 int 2", "o0 int 3"}},
        {"a pitch out of reach changes nothing", {}, {60, 62, 64}, 0, {61, 60}, {"o0 int 1"}},
        {"the octave flag", {asym("-o")}, {60, 62}, 0, {72, 50}, {"o0 int 1", "o0 int 2"}},
        {"no octaves without the flag", {}, {60, 62}, 0, {72}, {}},
        // Skip limit 2: after the third passed note the search looks 150 ms further only.
        {"beyond the window", {}, {60, 61, 62, 63, 64, 65}, 0, {64}, {}},
        {"within the window",
         {},
         {60, 61, 62, 63, 64, 65},
         0,
         {63},
         {"o0 int 1", "o0 int 2", "o0 int 3", "o0 int 4"}},
        {"a skip limit of 0 and a window of 300",
         {asym("none"), along(0), along(300)},
         {60, 61, 62, 63, 64},
         0,
         {63},
         {"o0 int 1", "o0 int 2", "o0 int 3", "o0 int 4"}},
        {"starting further on", {}, {60, 62, 64, 60}, 2, {60}, {"o0 int 3", "o0 int 4"}},
    };
    for (const Case &c : cases) {
        // A new object for each case, so no passed note or position carries over from the case
        // before.
        Probe f = make_follow(c.args);
        record_score(f, c.score);
        f.send(0, "follow", {along(c.from)});
        // The follow message itself reports the start index. Taking it here leaves only the
        // answers to played pitches for the comparison with c.out.
        EXPECT_EQ(f.take(), Log{"o0 int " + std::to_string(c.from)}) << c.what;
        for (t_atom_long p : c.played)
            f.sendint(0, p);
        EXPECT_EQ(f.take(), c.out) << c.what;
    }
}

// A passed note waits only while the last match is less than the window after it.
TEST_F(FollowTest, ALateNoteIsForgottenOnceTheWindowHasPassed) {
    Probe f = make_follow();
    // The notes lie at 0, 100, 200, 300 and 400 ms. Once 67 is matched, 62 is 300 ms behind it and
    // 65 only 100 ms, one on each side of the 150 ms window.
    record_score(f, {60, 62, 64, 65, 67});
    f.send(0, "follow", {along(0)});
    f.sendint(0, 64); // passes 60 and 62
    f.sendint(0, 67); // passes 65: the last match is 200 ms after 62
    EXPECT_EQ(f.take(),
              (Log{"o0 int 0", "o0 int 1", "o0 int 2", "o0 int 3", "o0 int 4", "o0 int 5"}));
    f.sendint(0, 62); // too late now: searched for and not found
    f.sendint(0, 65); // still pending: 65 is within 150 ms of the last match
    EXPECT_EQ(f.take(), Log{});
}

TEST_F(FollowTest, NextPlaysTheAwaitedNoteAndStepsPastIt) {
    Probe f = make_follow();
    record_score(f, {60, 62});
    ConsoleCapture capture;
    // Without a follow message before it, next only posts its complaint: the log taken further
    // down starts with the report of follow.
    f.send(0, "next");
    EXPECT_EQ(capture.texts(), Log{"next: need to turn on follow"});
    capture.clear();
    f.send(0, "follow", {along(0)});
    f.send(0, "next");
    f.send(0, "next");
    f.send(0, "next");
    // Each next sends the pitch first, then the new index. The third finds no note left, so it
    // repeats index 2 and posts the message checked below.
    EXPECT_EQ(f.take(),
              (Log{"o0 int 0", "o1 int 60", "o0 int 1", "o1 int 62", "o0 int 2", "o0 int 2"}));
    EXPECT_EQ(capture.texts(), Log{"end of score"});
}

TEST_F(FollowTest, AdvancingPastTheEndSaysSo) {
    Probe f = make_follow();
    record_score(f, {60});
    ConsoleCapture capture;
    // The score has one note, so the index stops at 1, and the two steps left of the three match
    // the two messages.
    f.send(0, "follow", {along(3)});
    EXPECT_EQ(f.take(), Log{"o0 int 1"});
    EXPECT_EQ(capture.texts(), (Log{"still end of score", "still end of score"}));
}

TEST_F(FollowTest, PlayingTheScoreSendsItsPitches) {
    Probe f = make_follow();
    record_score(f, {60, 62, 64});
    at(1000);
    f.send(0, "start");
    Log out;
    // Time moves by 1 ms and the log is emptied at each step, so every line carries the
    // millisecond it came out. Running on to 300 would also show any output after the last note at
    // 200.
    for (double t = 0; t <= 300; t += 1) {
        at(1000 + t);
        for (const std::string &line : f.take())
            out.push_back(std::to_string(static_cast<int>(t)) + " " + line);
    }
    EXPECT_EQ(out, (Log{"0 o1 int 60", "100 o1 int 62", "200 o1 int 64"}));
}

TEST_F(FollowTest, CreationArgumentsAreCheckedInTurn) {
    folder_.write("score.txt", "0 144 60 60;\n100 144 62 60;\n");
    struct Case {
        std::vector<t_atom> args;
        // Must not be empty, since the failure message below uses its last entry.
        Log posted;
    } cases[] = {
        {{asym("-o"), asym("score.txt"), along(1), along(100)}, {"reading score.txt"}},
        {{along(3)}, {"bad filename"}},
        {{asym("nothere.txt")}, {"couldn't read nothere.txt"}},
        {{asym("score.txt"), asym("x"), afloat(1.5)},
         {"reading score.txt", "third arg needs an integer", "fourth arg needs an integer"}},
    };
    for (const Case &c : cases) {
        // Has to exist before the object is made, because the messages are posted during creation.
        ConsoleCapture capture;
        Probe f = make_follow(c.args);
        // Bad arguments are reported but still leave a usable object pointer.
        ASSERT_NE(f.object(), nullptr);
        EXPECT_EQ(capture.texts(), c.posted) << c.posted.back();
    }
}

TEST_F(FollowTest, AssistNamesTheInletAndBothOutlets) {
    Probe f = make_follow();
    // The first argument is 1 for inlets and 2 for outlets, the second the index from 0.
    EXPECT_EQ(f.assist(1, 0), " MIDI Pitch Input, Many Other Messages");
    EXPECT_EQ(f.assist(2, 0), " Number of Note In Score");
    EXPECT_EQ(f.assist(2, 1), " MIDI Pitch Output");
}

} // namespace
