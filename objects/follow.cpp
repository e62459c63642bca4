// follow: a score follower. The score is a sequencer list of note-ons; the pitches a performer
// plays are matched against it, skipping a few missed notes, and the number of the note now
// awaited goes out.
#include <algorithm>
#include <cstdint>

#include "objects/creators.h"
#include "objects/oldclass.h"
#include "objects/seq.h"
#include "runtime/host/atom.h"
#include "runtime/host/narrow.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"

namespace {

// Keeps a place in a score and moves it as pitches arrive. The position, index and scoretime
// fields describe the awaited note and move together through advance, while search puts the three
// back when it finds nothing. A follow message must set the start before pitches are matched;
// after that follow_int tries the pending table, then the score ahead, and sends the new note
// numbers. The next message steps by hand, and it shares with sequencer playback a small MIDI
// parser that sends pitches.
constexpr size_t kPendingSize = 16;
constexpr short kDefaultSkip = 2;
constexpr short kDefaultWindow = 150;
constexpr uint8_t kRecordedVelocity = 60;

// A score note passed over by a match, which a late performer may still play.
struct PendingNote {
    t_atom_long time;
    short pitch; // 0: empty
};

struct t_follow {
    // Must stay the first member: follow_playbyte is given a t_seq pointer and casts it back to
    // t_follow.
    t_seq seq;
    t_outlet *indexout;
    short skip;
    short window;
    t_atom_long index;  // the number of the awaited note
    double scoretime;   // its time in the score
    double lastmatch;   // the score time of the last match
    double lastreal;    // the logical time of the last match or step
    ptrdiff_t position; // the awaited event, -1 before the first
    t_outlet *pitchout;
    PendingNote pending[kPendingSize];
    t_atom_long pitchbyte;
    char parser; // 0 outside a note-on, 1 before its pitch, 2 before its velocity
    bool octave;
};

t_oldclass g_followclass = nullptr;

// Accepts a note-on of any channel. One with velocity 0 is a note-off by MIDI convention, so it
// does not count as a note.
bool is_scorenote(const SeqEvent &e) {
    return (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] != 0;
}

bool at_end(const t_follow *x) {
    return x->position >= static_cast<ptrdiff_t>(x->seq.events->size());
}

// In octave mode a score note 60 is also met by 48 or 72.
bool matches(const t_follow *x, t_atom_long played, t_atom_long note) {
    return played == note || (x->octave && (played == note + 12 || played == note - 12));
}

// Moves to the next score note and counts it. Delays of events passed on the way are added too, or
// scoretime would fall behind. Stepping past the last note still raises the index, so a score of
// five notes ends at index 5; further calls only post a message.
void advance(t_follow *x) {
    if (at_end(x)) {
        object_post(&x->seq.ob, "still end of score");
        return;
    }
    const std::vector<SeqEvent> &events = *x->seq.events;
    ++x->index;
    while (++x->position < static_cast<ptrdiff_t>(events.size())) {
        x->scoretime +=
            static_cast<double>(seq_eventdelay(events[static_cast<size_t>(x->position)]));
        if (is_scorenote(events[static_cast<size_t>(x->position)])) return;
    }
}

const SeqEvent &awaited(const t_follow *x) {
    return (*x->seq.events)[static_cast<size_t>(x->position)];
}

void clear_pending(t_follow *x) {
    std::fill(x->pending, x->pending + kPendingSize, PendingNote{0, 0});
}

// Forgets pending notes too old for the window; true when p matched one, which is then emptied.
bool take_pending(t_follow *x, t_atom_long p) {
    for (PendingNote &n : x->pending)
        if (n.pitch && static_cast<double>(n.time) <= x->lastmatch - x->window) n.pitch = 0;
    for (PendingNote &n : x->pending)
        if (n.pitch && matches(x, p, n.pitch)) {
            n.pitch = 0;
            return true;
        }
    return false;
}

// The notes passed by a match go first into the pending table, then those still waiting there.
void keep_passed(t_follow *x, const std::vector<PendingNote> &passed) {
    // Built apart because the old table is still being read. When all 16 places are taken, the
    // notes that waited longest in line are the ones lost.
    PendingNote kept[kPendingSize] = {};
    size_t n = 0;
    for (const PendingNote &p : passed)
        if (n < kPendingSize) kept[n++] = p;
    for (const PendingNote &p : x->pending)
        if (p.pitch && n < kPendingSize) kept[n++] = p;
    for (size_t i = 0; i < kPendingSize; ++i)
        x->pending[i] = kept[i];
}

// Searches forward for the pitch; false (the position unchanged) when nothing in reach matches.
bool search(t_follow *x, t_atom_long p) {
    const ptrdiff_t position = x->position;
    const t_atom_long index = x->index;
    const double scoretime = x->scoretime;
    std::vector<PendingNote> passed;
    t_atom_long count = 0;
    bool limited = false;
    double limit = 0;
    while (!at_end(x) && !(limited && x->scoretime > limit)) {
        const SeqEvent &e = awaited(x);
        if (!is_scorenote(e)) postbug("follow_check");
        if (matches(x, p, e.bytes[1])) {
            x->lastmatch = x->scoretime;
            keep_passed(x, passed);
            return true;
        }
        // With a skip of 2, the awaited note and the two after it are compared whatever their
        // times. The third miss sets the limit, and later notes are compared only up to 150 past
        // that third note, given the default window.
        if (!limited && ++count > x->skip) {
            limited = true;
            limit = x->scoretime + x->window;
        }
        // Keeps the 16 latest passed notes, as many as the pending table holds.
        if (passed.size() == kPendingSize) passed.erase(passed.begin());
        passed.push_back(PendingNote{static_cast<t_atom_long>(x->scoretime), e.bytes[1]});
        advance(x);
    }
    // Undoes the steps made by advance, so a wrong note leaves the follower where it was.
    x->position = position;
    x->index = index;
    x->scoretime = scoretime;
    return false;
}

void follow_int(t_follow *x, t_atom_long p) {
    // While recording, a pitch becomes a complete three-byte note-on with a fixed velocity and is
    // not matched.
    if (x->seq.recording) {
        for (t_atom_long b : {t_atom_long{0x90}, p & 127, t_atom_long{kRecordedVelocity}})
            seq_recordbyte(&x->seq, b);
        return;
    }
    // A late note found in the pending table is used up here without moving the place or sending
    // anything.
    if (!x->seq.following || take_pending(x, p)) return;
    t_atom_long before = x->index;
    if (!search(x, p)) return;
    advance(x);
    x->lastreal = clock_fgettime();
    // Sends the skipped numbers as well: when note 4 is awaited and note 6 is matched, search
    // leaves the index at 6, advance makes it 7, and 5, 6 and 7 go out.
    for (t_atom_long i = before + 1; i <= x->index; ++i)
        outlet_int(x->indexout, i);
}

void follow_float(t_follow *x, double f) {
    follow_int(x, atom_truncate(f));
}

void follow_follow(t_follow *x, t_atom_long n) {
    seq_stop(&x->seq);
    clear_pending(x);
    // Both start one before the beginning because advance increments first; its first call lands
    // on note 0, and n more calls make note n the awaited one.
    x->position = -1;
    x->seq.following = true;
    x->index = -1;
    x->scoretime = x->lastmatch = 0;
    advance(x);
    x->lastreal = clock_fgettime();
    for (t_atom_long i = 0; i < n; ++i)
        advance(x);
    outlet_int(x->indexout, x->index);
}

// Sends a pitch once its velocity byte has arrived, whatever that velocity is. Going back to state
// 1 allows running status: 0x90, 60, 64, 62, 64 gives 60 and then 62. Any other status byte sets
// state 0, where data bytes are ignored.
void follow_in1(t_follow *x, t_atom_long n) {
    auto b = static_cast<uint8_t>(n & 0xFF);
    if (b >= 0x80) {
        x->parser = (b & 0xF0) == 0x90 ? 1 : 0;
    } else if (x->parser == 1) {
        x->pitchbyte = b;
        x->parser = 2;
    } else if (x->parser == 2) {
        outlet_int(x->pitchout, x->pitchbyte & 127);
        x->parser = 1;
    }
}

void follow_next(t_follow *x) {
    clear_pending(x);
    if (!x->seq.following) {
        object_error(&x->seq.ob, "next: need to turn on follow");
        return;
    }
    if (at_end(x)) {
        object_post(&x->seq.ob, "end of score");
    } else {
        const SeqEvent &e = awaited(x);
        if (!is_scorenote(e)) object_bug(&x->seq.ob, "follow_next");
        // Feeds the note through the parser so that its pitch leaves the pitch outlet before the
        // place moves on.
        for (int i = 0; i < 3; ++i)
            follow_in1(x, e.bytes[i]);
        advance(x);
    }
    x->lastreal = clock_fgettime();
    x->lastmatch = 0;
    outlet_int(x->indexout, x->index);
}

void follow_playbyte(t_seq *x, uint8_t b) {
    follow_in1(reinterpret_cast<t_follow *>(x), b);
}

void follow_bang(t_follow *x) {
    seq_start(&x->seq, 1024);
}

void follow_assist(t_follow *, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    if (msg == 1)
        oldclass_assist(dst, " MIDI Pitch Input, Many Other Messages");
    else
        oldclass_assist(dst, arg == 0 ? " Number of Note In Score" : " MIDI Pitch Output");
}

void follow_free(t_follow *x) {
    seq_free(&x->seq);
}

void follow_methods() {
    addint(as_method(follow_int));
    addfloat(as_method(follow_float));
    addbang(as_method(follow_bang));
    addmess(as_method(follow_follow), "follow", ATOM_LONG, 0);
    addmess(as_method(follow_next), "next", 0);
    addmess(as_method(follow_in1), "in1", ATOM_LONG, 0);
    seq_addmethods();
    addmess(as_method(follow_assist), "assist", ATOM_CCALL, 0);
}

// The arguments after "-o": a score file, the skip limit and the time window.
void follow_arguments(t_follow *x, t_ptr_int argc, const t_atom *argv) {
    if (argc > 0) {
        if (argv[0].a_type != ATOM_SYM)
            object_error(&x->seq.ob, "bad filename");
        else if (!seq_readnamed(&x->seq, argv[0].a_value.w_sym))
            object_error(&x->seq.ob, "couldn't read %s", argv[0].a_value.w_sym->s_name);
    }
    if (argc > 1) {
        // A wrong type is reported and leaves the default from follow_new in place; a negative
        // skip becomes 0.
        if (argv[1].a_type != ATOM_LONG)
            object_error(&x->seq.ob, "third arg needs an integer");
        else
            x->skip = narrow_clamped<short>(std::max<t_atom_long>(0, argv[1].a_value.w_long));
    }
    if (argc > 2) {
        if (argv[2].a_type != ATOM_LONG)
            object_error(&x->seq.ob, "fourth arg needs an integer");
        else
            x->window = narrow_clamped<short>(argv[2].a_value.w_long);
    }
}

} // namespace

void *follow_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    static const OldClassDef def{
        "follow",         as_method(follow_new), ATOM_LISTARGS, 0, as_method(follow_free),
        sizeof(t_follow), follow_methods};
    auto *x = reinterpret_cast<t_follow *>(oldclass_new(&g_followclass, def));
    if (!x) return nullptr;
    x->pitchout = outlet_construct(&x->seq.ob, gensym("int"));
    x->indexout = outlet_construct(&x->seq.ob, gensym("int"));
    x->seq.playbyte = follow_playbyte;
    x->skip = kDefaultSkip;
    x->window = kDefaultWindow;
    x->position = -1;
    if (!seq_init(&x->seq)) {
        object_free(x);
        return nullptr;
    }
    bool octave = argc > 0 && argv[0].a_type == ATOM_SYM && argv[0].a_value.w_sym == gensym("-o");
    x->octave = octave;
    // Shifts past "-o" when it is present, so the file, skip and window have the same indexes
    // either way. The defaults are set earlier, since this call may replace them.
    follow_arguments(x, argc - (octave ? 1 : 0), argv + (octave ? 1 : 0));
    return x;
}
