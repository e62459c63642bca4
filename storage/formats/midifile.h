// midifile.h: the timed MIDI event list of the sequencer, and standard MIDI files read into it and
// written from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// One event: the delay in ms since the previous one, then a channel message (status, data 1,
// data 2), a system message, a chunk of up to four bytes of system exclusive, or a no-op (0xFE)
// that only carries time.
struct SeqEvent {
    uint16_t delay;
    uint8_t bytes[4];
};

constexpr uint8_t kSeqNoop = 0xFE;
constexpr uint32_t kSeqMaxDelay = 0xFFFF;
// A silence of up to this many no-ops of 65535 ms is kept as such. A longer one goes into long
// no-ops, whose three spare bytes hold the bits of the delay above its low 16, up to 2^40 - 1 ms.
constexpr uint64_t kSeqSplitNoops = 64;
constexpr uint64_t kSeqMaxLongDelay = (uint64_t{1} << 40) - 1;
// The most a list read from a file may hold: events, and time from its start in ms; a file
// beyond either is refused whole.
constexpr size_t kSeqMaxEvents = size_t{1} << 24;
constexpr uint64_t kSeqMaxYears = 1000;
constexpr uint64_t kSeqMsPerYear = 31557600000; // 365.25 days
constexpr uint64_t kSeqMaxTime = kSeqMaxYears * kSeqMsPerYear;

// The bytes of a system message by its status 0xF1..0xFF, the status included.
int seq_systemlength(uint8_t status);
// The bytes of a channel message by its status 0x80..0xEF, the status included.
int seq_channellength(uint8_t status);
// True for a first system-exclusive chunk, or a later one (a chunk that begins with a data byte).
bool seq_issysexchunk(const SeqEvent &e);
// The whole delay of an event in ms, a long no-op's high bits included.
uint64_t seq_eventdelay(const SeqEvent &e);
// Sets the whole delay: a no-op keeps up to 2^40 - 1 ms (more is cut to that), any other event
// the low 16 bits.
void seq_seteventdelay(SeqEvent &e, uint64_t delay);
// Appends the event; a delay above 65535 ms goes first into no-op events of 65535 ms, or into
// long no-ops when it needs more than kSeqSplitNoops of them.
void seqevents_append(std::vector<SeqEvent> &events, uint64_t delay, const uint8_t bytes[4]);

// How reading a file ended.
enum class MidiFileStatus {
    Ok,
    NoHeader,    // the bytes do not begin with "MThd"
    BadHeader,   // the header or the first track chunk's header is cut short or malformed
    Unmergeable, // tracks of independent sequences (format 2) or a format unknown
    TooMany,     // the list would hold more than kSeqMaxEvents events
    TooLong,     // the list would last longer than kSeqMaxTime
};

struct MidiFileRead {
    std::vector<SeqEvent> events;
    bool sysexopen = false;          // the last system-exclusive message has no 0xF7
    std::optional<size_t> damagedat; // the byte of the damaged event that ended reading
};

// Reads the bytes of a standard MIDI file, or (headerless) the bare track data of division 96.
// Tracks of format 1 merge into one list in time order, earlier tracks first at equal times.
// A track ends at its end-of-track event, its chunk's end or the end of the bytes; broken track
// data (a data byte of 0x80 or above, an event cut short) ends reading, keeps what was read and
// is told by damagedat. TooMany and TooLong leave out->events empty.
MidiFileStatus midifile_read(const uint8_t *data, size_t size, bool headerless, MidiFileRead *out);
// Appends a variable-length quantity: 7 bits a byte, most significant first.
void midifile_putvlq(std::vector<uint8_t> &out, uint64_t v);
// The bytes of a standard MIDI file of format 0, one track, division 96, at 120 beats per minute;
// empty when the list lasts longer than kSeqMaxTime.
std::vector<uint8_t> midifile_write(const std::vector<SeqEvent> &events);
