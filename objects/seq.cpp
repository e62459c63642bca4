// seq: records raw MIDI bytes as a timed event list, plays it back at any speed or locked to
// external ticks, and keeps it in sequence files.
#include "objects/seq.h"

#include <algorithm>
#include <new>
#include <string>

#include "objects/creators.h"
#include "objects/oldclass.h"
#include "runtime/host/atom.h"
#include "runtime/host/nativecall.h"
#include "vek_atom.h"
#include "vek_inout.h"
#include "vek_object.h"
#include "vek_post.h"
#include "vek_scheduler.h"
#include "vek_symbol.h"

namespace {

// Turns incoming bytes into events of four bytes, each with a delay counted from the event before,
// and sends them out again when the clock goes off. seq_recordbyte assembles the messages; play
// sends what is due and sets the clock for the next event, freely or only as far ahead as seq_tick
// allows. Recording and playing share insysex, so seq_start and seq_append both call seq_stop
// first, which closes an open system-exclusive message and clears the flags. The operations on the
// list need seq_init to have succeeded, as they use it without a check.
void play_byte(t_seq *x, uint8_t b) {
    if (x->playbyte)
        x->playbyte(x, b);
    else
        outlet_int(x->midiout, b);
}

constexpr t_atom_long kNormalSpeed = 1024;
constexpr double kTickWindow = 40.0; // how far ahead a tick lets playing run, ms
constexpr size_t kPrintedEvents = 16;

t_oldclass g_seqclass = nullptr;

// The delay of an event recorded now: whole ms since the last one, at least 0.
uint64_t record_delay(t_seq *x) {
    double now = clock_fgettime();
    double elapsed = std::max(0.0, now - x->lastrecord);
    x->lastrecord = now;
    return static_cast<uint64_t>(elapsed);
}

void record_event(t_seq *x, const uint8_t bytes[4]) {
    seqevents_append(*x->events, record_delay(x), bytes);
}

// One byte of system exclusive into the last chunk, or into a new one when that is full.
void sysex_put(t_seq *x, uint8_t b) {
    // F0 1 2 3 4 F7 becomes the chunks F0 1 2 3 and 4 F7 0 0. Only the start of a chunk reads the
    // clock, so the later bytes in it take its time. The test for an empty list guards back().
    if (x->index >= 4 || b == 0xF0 || x->events->empty()) {
        const uint8_t chunk[4] = {b, 0, 0, 0};
        record_event(x, chunk);
        x->index = 1;
    } else {
        x->events->back().bytes[x->index++] = b;
    }
    if (b == 0xF7) {
        x->insysex = false;
        // With index 0, data bytes are dropped until the next status byte: running status does not
        // survive system exclusive.
        x->index = 0;
    }
}

// Starts a new message, dropping an unfinished one. Index 1 means that just a status byte is held,
// as it also is after a complete message, so the error needs at least one data byte.
void record_status(t_seq *x, uint8_t b) {
    x->expected = b < 0xF0 ? seq_channellength(b) : seq_systemlength(b);
    if (x->index > 1) object_error(&x->ob, "truncated midi message");
    x->message[0] = b;
    x->index = 1;
}

void record_complete(t_seq *x) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    std::copy(x->message, x->message + x->expected, bytes);
    record_event(x, bytes);
    // The status byte stays in place for running status: 144 60 100 62 100 gives two events, 144
    // 60 100 and 144 62 100.
    x->index = 1;
}

// A delay at the playing speed, ms; a long no-op's delay of up to 2^40 ms times a factor of up
// to 2^20 stays within 64 bits.
double scaled(t_seq *x, uint64_t delay) {
    return static_cast<double>(
        std::max<int64_t>(0, (static_cast<int64_t>(delay) * x->factor) >> 10));
}

// Sends the current event and those after it without delay; sets the clock for the next one.
void play(t_seq *x) {
    std::vector<SeqEvent> &events = *x->events;
    while (x->playing) {
        seq_sendevent(x, events[x->current]);
        if (++x->current >= events.size()) {
            // Cleared before the bang, so that a "start" sent in answer to it is not undone.
            x->playing = false;
            if (x->doneout) outlet_bang(x->doneout);
            return;
        }
        uint64_t delay = seq_eventdelay(events[x->current]);
        if (delay == 0) continue;
        x->nominal += static_cast<double>(delay);
        double ms = scaled(x, delay);
        // Free playing has the deadline 0 and sets the clock every time. Locked to ticks, an event
        // due at or after the deadline waits for a later tick to set it.
        if (x->deadline == 0.0 || clock_fgettime() + ms < x->deadline) clock_fdelay(x->clock, ms);
        return;
    }
}

// seq_stop leaves the clock set, so it can still go off after a stop and must then do nothing.
void seq_fire(t_seq *x) {
    if (x->playing) play(x);
}

// The sequence position of tick k: 48 ticks make a second.
double tick_position(t_atom_long k) {
    // Whole seconds are split off so that rounding does not add up: tick 50 is at 1000 + (2 *
    // 21333 >> 10) = 1041 ms.
    return static_cast<double>((k / 48) * 1000 + (((k % 48) * 21333) >> 10));
}

void seq_int(t_seq *x, t_atom_long n) {
    seq_recordbyte(x, n);
}

void seq_float(t_seq *x, double f) {
    seq_recordbyte(x, atom_truncate(f));
}

void seq_bang(t_seq *x) {
    seq_start(x, kNormalSpeed);
}

void seq_assist(t_seq *, void *, t_atom_long msg, t_atom_long arg, char *dst) {
    if (msg == 1)
        oldclass_assist(dst, " MIDI Data In, Many Other Messages");
    else
        oldclass_assist(dst, arg == 0 ? " MIDI Data Out When Playing" : " bang When Sequence Done");
}

void seq_methods() {
    addint(as_method(seq_int));
    addfloat(as_method(seq_float));
    addbang(as_method(seq_bang));
    seq_addmethods();
    addmess(as_method(seq_assist), "assist", ATOM_CCALL, 0);
}

void print_sysex(std::string &line, const SeqEvent &e) {
    for (uint8_t b : e.bytes) {
        line += std::to_string(b) + " ";
        if (b == 0xF7) break;
    }
}

std::string event_line(const SeqEvent &e, bool chunk) {
    std::string line = "(" + std::to_string(seq_eventdelay(e)) + ")";
    uint8_t status = e.bytes[0];
    if (status == kSeqNoop) return line + "-> ";
    if (chunk) {
        line += status == 0xF0 ? " " : "-> ";
        print_sysex(line, e);
        return line;
    }
    for (int i = 0; i < (status >= 0xC0 && status < 0xE0 ? 2 : 3); ++i)
        line += " " + std::to_string(e.bytes[i]);
    return line;
}

} // namespace

bool seq_init(t_seq *x) {
    x->events = new (std::nothrow) std::vector<SeqEvent>();
    x->clock = clock_new(x, as_method(seq_fire));
    x->factor = kNormalSpeed;
    return x->events && x->clock;
}

void seq_free(t_seq *x) {
    x->playing = x->recording = x->following = false;
    // seq_new frees the object when seq_init fails, so the clock or the list may be null here.
    if (x->clock) object_free(x->clock);
    delete x->events;
    x->clock = nullptr;
    x->events = nullptr;
}

void seq_stop(t_seq *x) {
    // Must come before the flags are cleared, as they tell whether the closing F7 goes into the
    // list or out as playback.
    if (x->insysex) {
        object_error(&x->ob, "incomplete sysex");
        if (x->recording) sysex_put(x, 0xF7);
        if (x->playing) play_byte(x, 0xF7);
        x->insysex = false;
    }
    x->playing = x->recording = x->following = false;
}

void seq_clear(t_seq *x) {
    seq_stop(x);
    x->events->clear();
    x->events->shrink_to_fit();
    x->current = 0;
}

void seq_recordbyte(t_seq *x, t_atom_long n) {
    if (!x->recording) return;
    auto b = static_cast<uint8_t>(n & 0xFF);
    if (b == kSeqNoop) return;
    // A status byte inside system exclusive ends it with an added F7 and is then recorded itself.
    if (x->insysex && b >= 0x80 && b != 0xF7) {
        object_error(&x->ob, "unterminated sysex");
        sysex_put(x, 0xF7);
    }
    if (b == 0xF0 || x->insysex) {
        x->insysex = true;
        sysex_put(x, b);
        return;
    }
    if (b >= 0x80)
        record_status(x, b);
    else if (x->index > 0 && x->index < x->expected)
        x->message[x->index++] = b;
    else
        return;
    if (x->index == x->expected) record_complete(x);
}

void seq_record(t_seq *x) {
    seq_clear(x);
    seq_append(x);
}

void seq_append(t_seq *x) {
    seq_stop(x);
    x->recording = true;
    x->lastrecord = clock_fgettime();
    x->index = x->expected = 0;
    x->insysex = false;
}

void seq_start(t_seq *x, t_atom_long speed) {
    // The sign has to be read before speed is replaced. Below 0, playing waits for ticks and no
    // clock is set here; 0 plays freely at normal speed, like 1024.
    x->deadline = speed < 0 ? -1.0 : 0.0;
    if (speed < 1) speed = kNormalSpeed;
    seq_stop(x);
    x->current = 0;
    if (x->events->empty()) return;
    x->factor = 1048576 / speed;
    x->playing = true;
    uint64_t first = seq_eventdelay(x->events->front());
    x->nominal = static_cast<double>(first);
    x->ticks = 0;
    if (x->deadline == 0.0) clock_fdelay(x->clock, scaled(x, first));
}

void seq_tick(t_seq *x) {
    double now = clock_fgettime();
    double interval = now - x->lasttick;
    x->lasttick = now;
    if (!x->playing || x->deadline == 0.0) return;
    t_atom_long k = x->ticks++;
    // The first tick after a start marks time 0; its interval was measured from some moment before
    // the start.
    if (k == 0) return;
    // The clamp keeps the rate between 17 and 10666, so the division below never meets 0. Ticks 21
    // ms apart give a rate of 1015 and a factor of 1033, slightly slower than recorded.
    auto rate = static_cast<t_atom_long>(21333.0 / std::clamp(interval, 2.0, 1200.0));
    x->factor = 1048576 / rate;
    double left = (x->nominal - tick_position(k)) * static_cast<double>(x->factor) / 1024.0;
    x->deadline = now + kTickWindow;
    // An event due beyond the window is left to the next ticks, so playing pauses soon after the
    // ticks do.
    if (now + left < x->deadline) clock_delay(x->clock, static_cast<t_atom_long>(left));
}

void seq_delay(t_seq *x, t_atom_long delay) {
    std::vector<SeqEvent> &events = *x->events;
    if (events.empty()) {
        object_warn(&x->ob, "empty");
        return;
    }
    if (delay > static_cast<t_atom_long>(kSeqMaxDelay)) {
        object_error(&x->ob, "delay limited to 65535");
        return;
    }
    seq_seteventdelay(events[0], static_cast<uint16_t>(delay));
    if (events.size() > 1 && events[1].bytes[0] == 0) events[1].delay = 0;
}

// A long no-op keeps its scaled delay whole (up to 2^40 - 1 ms); other delays keep 16 bits.
void seq_hook(t_seq *x, double factor) {
    for (SeqEvent &e : *x->events) {
        uint64_t delay = seq_eventdelay(e);
        if (delay <= kSeqMaxDelay) {
            // The result wraps: 40000 times 2 is 80000, stored as 14464.
            e.delay = static_cast<uint16_t>(atom_truncate(e.delay * factor) & 0xFFFF);
            continue;
        }
        double scaled = std::clamp(static_cast<double>(delay) * factor, 0.0,
                                   static_cast<double>(kSeqMaxLongDelay));
        seq_seteventdelay(e, static_cast<uint64_t>(scaled));
    }
}

void seq_print(t_seq *x) {
    const std::vector<SeqEvent> &events = *x->events;
    if (events.empty()) {
        object_post(&x->ob, "no sequence");
        return;
    }
    object_post(&x->ob, "midiseq:");
    bool insysex = false;
    for (size_t i = 0; i < std::min(events.size(), kPrintedEvents); ++i) {
        const SeqEvent &e = events[i];
        bool chunk = e.bytes[0] != kSeqNoop && (insysex || e.bytes[0] == 0xF0);
        object_post(&x->ob, "%s", event_line(e, chunk).c_str());
        if (chunk) insysex = std::find(e.bytes, e.bytes + 4, 0xF7) == e.bytes + 4;
    }
    if (events.size() > kPrintedEvents) object_post(&x->ob, "...");
}

void seq_sendevent(t_seq *x, const SeqEvent &e) {
    uint8_t status = e.bytes[0];
    if (status == kSeqNoop) return;
    // Later chunks may begin with a data byte, so within system exclusive the first byte is not
    // read as a status.
    if (x->insysex || status == 0xF0) {
        x->insysex = true;
        for (uint8_t b : e.bytes) {
            play_byte(x, b);
            if (b == 0xF7) {
                x->insysex = false;
                return;
            }
        }
        return;
    }
    int length = status >= 0xF0 ? seq_systemlength(status) : seq_channellength(status);
    for (int i = 0; i < length; ++i)
        play_byte(x, e.bytes[i]);
}

void seq_addmethods() {
    addmess(as_method(seq_start), "start", ATOM_LONG_OPT, 0);
    addmess(as_method(seq_tick), "tick", 0);
    addmess(as_method(seq_stop), "stop", 0);
    addmess(as_method(seq_record), "record", 0);
    addmess(as_method(seq_append), "append", 0);
    addmess(as_method(seq_delay), "delay", ATOM_LONG, 0);
    addmess(as_method(seq_hook), "hook", ATOM_FLOAT, 0);
    addmess(as_method(seq_read), "read", ATOM_LISTARGS, 0);
    addmess(as_method(seq_write), "write", ATOM_LISTARGS, 0);
    addmess(as_method(seq_dump), "dump", 0);
    addmess(as_method(seq_print), "print", 0);
}

void *seq_new(t_symbol *, t_ptr_int argc, t_atom *argv) {
    static const OldClassDef def{"seq",      as_method(seq_new),  ATOM_LISTARGS,
                                 0,          as_method(seq_free), sizeof(t_seq),
                                 seq_methods};
    auto *x = reinterpret_cast<t_seq *>(oldclass_new(&g_seqclass, def));
    if (!x) return nullptr;
    x->doneout = outlet_construct(&x->ob, gensym("bang"));
    x->midiout = outlet_construct(&x->ob, gensym("int"));
    if (!seq_init(x)) {
        object_free(x);
        return nullptr;
    }
    if (argc > 0 && argv[0].a_type == ATOM_SYM) {
        x->filename = argv[0].a_value.w_sym;
        // The result is ignored: the object is made even when the file is not found.
        seq_readnamed(x, x->filename);
    }
    return x;
}
