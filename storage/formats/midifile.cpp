// midifile: standard MIDI files into the sequencer's event list and back. Every read is bounded
// by the bytes given; times are kept as exact fractions of a millisecond so that long files and
// tempo changes do not drift.
#include "storage/formats/midifile.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace {

constexpr uint32_t kTempoDefault = 500000; // microseconds per quarter note: 120 beats per minute
constexpr uint16_t kWrittenDivision = 96;
constexpr size_t kHeaderSize = 22;
constexpr size_t kTrackLengthOffset = 18;
constexpr uint64_t kMaxDelta = 0x0FFFFFFF; // the most four bytes of a delta time hold

struct Cursor {
    const uint8_t *p;
    const uint8_t *end;

    bool atend() const { return p >= end; }
    int get() { return p < end ? *p++ : -1; }
    // A variable-length quantity of at most four bytes; false at the end or when longer.
    bool vlq(uint32_t *v) {
        *v = 0;
        for (int i = 0; i < 4; ++i) {
            int c = get();
            if (c < 0) return false;
            *v = (*v << 7) | static_cast<uint32_t>(c & 0x7F);
            if (!(c & 0x80)) return true;
        }
        return false;
    }
};

uint32_t be32(const uint8_t *p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint16_t be16(const uint8_t *p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

enum class Kind : uint8_t { Message, SysexStart, SysexMore, Tempo, Meta, Broken };

// One event of a track at its absolute tick; system exclusive and escapes point into the file,
// start at the event's delta time.
struct Item {
    uint64_t tick;
    Kind kind;
    uint8_t msg[3];
    uint32_t tempo;
    const uint8_t *data;
    uint32_t length;
    const uint8_t *start;
};

bool is_data(int b) {
    return b >= 0 && b < 0x80;
}

bool take_bytes(Cursor &c, uint32_t length, const uint8_t **data) {
    if (static_cast<size_t>(c.end - c.p) < length) return false;
    *data = c.p;
    c.p += length;
    return true;
}

// The item after the status byte of a meta event (or of any other system status); false at the
// end of the track (its end-of-track event or broken data).
bool read_meta(Cursor &c, Item *item, bool *endoftrack) {
    int type = c.get();
    uint32_t length = 0;
    if (type < 0 || !c.vlq(&length) || !take_bytes(c, length, &item->data)) return false;
    item->kind = Kind::Meta;
    item->length = length;
    if (type == 0x51 && length >= 3) {
        uint32_t q =
            (uint32_t{item->data[0]} << 16) | (uint32_t{item->data[1]} << 8) | item->data[2];
        if (q) {
            item->kind = Kind::Tempo;
            item->tempo = q;
        }
    }
    *endoftrack = type == 0x2F;
    return true;
}

bool read_message(Cursor &c, int status, int first, Item *item) {
    int data1 = first >= 0 ? first : c.get();
    int data2 = seq_channellength(static_cast<uint8_t>(status)) == 3 ? c.get() : 0;
    if (!is_data(data1) || !is_data(data2)) return false;
    item->kind = Kind::Message;
    item->msg[0] = static_cast<uint8_t>(status);
    item->msg[1] = static_cast<uint8_t>(data1);
    item->msg[2] = static_cast<uint8_t>(data2);
    return true;
}

// Reads a track's events one at a time; broken data gives a last item of kind Broken.
class TrackReader {
  public:
    explicit TrackReader(Cursor c) : c_(c) {}

    // The next item, false after the last.
    bool next(Item *item) {
        if (done_ || c_.atend()) return false;
        const uint8_t *start = c_.p;
        uint32_t delta = 0;
        bool ok = c_.vlq(&delta), end = false;
        tick_ += delta;
        *item = Item{tick_, Kind::Broken, {0, 0, 0}, 0, nullptr, 0, start};
        if (ok) ok = event(item, &end);
        if (!ok) item->kind = Kind::Broken;
        done_ = !ok || end;
        return true;
    }

  private:
    // The event after a delta time; false when it is broken.
    bool event(Item *item, bool *end) {
        int status = c_.get();
        bool ok = status >= 0;
        if (is_data(status)) {
            ok = running_ >= 0 && read_message(c_, running_, status, item);
        } else if (status == 0xF0 || status == 0xF7) {
            uint32_t length = 0;
            ok = c_.vlq(&length) && take_bytes(c_, length, &item->data);
            item->kind = status == 0xF0 ? Kind::SysexStart : Kind::SysexMore;
            item->length = length;
        } else if (status > 0xF0) {
            ok = read_meta(c_, item, end);
        } else if (status >= 0x80) {
            running_ = status;
            ok = read_message(c_, status, -1, item);
        }
        return ok;
    }

    Cursor c_;
    uint64_t tick_ = 0;
    int running_ = -1;
    bool done_ = false;
};

// Milliseconds of ticks at the current tempo, kept as a whole part and a fraction of 1/den ms.
struct TickClock {
    uint64_t num;
    uint64_t den;
    uint64_t whole = 0;
    uint64_t rem = 0;

    void advance(uint64_t ticks) {
        rem += ticks * num;
        whole += rem / den;
        rem %= den;
    }
    void retime(uint64_t newnum, uint64_t newden) {
        rem = rem * newden / den;
        num = newnum;
        den = newden;
    }
};

// Builds the event list from the items in time order. A system-exclusive message fills its
// chunks across packets: only the chunk that holds 0xF7 may be left short.
class ListBuilder {
  public:
    explicit ListBuilder(MidiFileRead *out) : out_(out) {}

    // False when the item ends reading.
    bool add(const Item &item, uint64_t delay) {
        switch (item.kind) {
        case Kind::Message: return message(item.msg, delay);
        case Kind::SysexStart: return sysex(item, delay, true);
        case Kind::SysexMore:
            if (out_->sysexopen) return sysex(item, delay, false);
            return escape(item, delay);
        case Kind::Tempo:
        case Kind::Meta: noop(delay); return true;
        case Kind::Broken: return false;
        }
        return false;
    }

    void finish() {
        if (out_->sysexopen) put(0xF7, nullptr);
    }

  private:
    void noop(uint64_t delay) {
        const uint8_t b[4] = {kSeqNoop, 0, 0, 0};
        seqevents_append(out_->events, delay, b);
    }

    // One byte of system exclusive; a new chunk takes *delay (then 0) when one is given.
    void put(uint8_t b, uint64_t *delay) {
        if (fill_ == 0 || fill_ == 4) {
            const uint8_t chunk[4] = {b, 0, 0, 0};
            seqevents_append(out_->events, delay ? *delay : 0, chunk);
            if (delay) *delay = 0;
            chunk_ = out_->events.size() - 1;
            fill_ = 1;
        } else {
            out_->events[chunk_].bytes[fill_++] = b;
        }
        if (b == 0xF7) {
            out_->sysexopen = false;
            fill_ = 0;
        }
    }

    bool message(const uint8_t msg[3], uint64_t delay) {
        finish();
        const uint8_t b[4] = {msg[0], msg[1], msg[2], 0};
        seqevents_append(out_->events, delay, b);
        return true;
    }

    bool sysex(const Item &item, uint64_t delay, bool start) {
        if (start) {
            finish();
            fill_ = 0;
            put(0xF0, &delay);
        }
        out_->sysexopen = true;
        for (uint32_t i = 0; i < item.length && out_->sysexopen; ++i) {
            uint8_t b = item.data[i];
            if (b & 0x80 && !(b == 0xF7 && i + 1 == item.length)) {
                put(0xF7, &delay);
                return false;
            }
            put(b, &delay);
        }
        if (delay) noop(delay);
        return true;
    }

    // A packet of other bytes outside system exclusive: a whole system message (a status and
    // its data bytes) is kept, any other packet only keeps its time.
    bool escape(const Item &item, uint64_t delay) {
        uint8_t status = item.length ? item.data[0] : 0;
        bool system = status > 0xF0 && status != 0xF7 && status != kSeqNoop &&
                      static_cast<uint32_t>(seq_systemlength(status)) == item.length &&
                      std::all_of(item.data + 1, item.data + item.length, is_data);
        if (!system) {
            noop(delay);
            return true;
        }
        uint8_t b[4] = {0, 0, 0, 0};
        std::copy(item.data, item.data + item.length, b);
        seqevents_append(out_->events, delay, b);
        return true;
    }

    MidiFileRead *out_;
    size_t chunk_ = 0; // the event of the chunk being filled
    int fill_ = 0;     // its bytes so far
};

using Tracks = std::vector<TrackReader>;

// The items of every track in time order, earlier tracks first at equal times: each track is in
// order already, so the tracks' next items are merged as they are read.
class TrackMerge {
  public:
    explicit TrackMerge(Tracks &tracks) : tracks_(tracks), heads_(tracks.size()) {
        for (size_t t = 0; t < tracks.size(); ++t)
            push(t);
    }

    const Item *next() {
        if (order_.empty()) return nullptr;
        size_t t = order_.top().second;
        order_.pop();
        current_ = heads_[t];
        push(t);
        return &current_;
    }

  private:
    void push(size_t t) {
        if (tracks_[t].next(&heads_[t])) order_.push({heads_[t].tick, t});
    }

    using Head = std::pair<uint64_t, size_t>;
    Tracks &tracks_;
    std::vector<Item> heads_; // each track's next item
    Item current_{};
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> order_;
};

// The list of the tracks' items; base is the file's first byte, from which a damaged event is
// counted. Stops as soon as the list passes a limit.
MidiFileStatus build_list(Tracks &tracks, uint16_t division, const uint8_t *base,
                          MidiFileRead *out) {
    bool timecode = division & 0x8000;
    uint64_t ticks_per_second =
        timecode ? uint64_t(-static_cast<int8_t>(division >> 8)) * (division & 0xFF) : 0;
    TickClock clock = timecode ? TickClock{1000, ticks_per_second}
                               : TickClock{kTempoDefault, uint64_t{division} * 1000};
    ListBuilder builder(out);
    TrackMerge merge(tracks);
    uint64_t tick = 0, emitted = 0;
    while (const Item *item = merge.next()) {
        clock.advance(item->tick - tick);
        tick = item->tick;
        if (item->kind != Kind::Broken && clock.whole > kSeqMaxTime) return MidiFileStatus::TooLong;
        if (!builder.add(*item, clock.whole - emitted)) {
            out->damagedat = static_cast<size_t>(item->start - base);
            break;
        }
        if (out->events.size() > kSeqMaxEvents) return MidiFileStatus::TooMany;
        emitted = clock.whole;
        if (item->kind == Kind::Tempo && !timecode) clock.retime(item->tempo, clock.den);
    }
    builder.finish();
    return out->events.size() > kSeqMaxEvents ? MidiFileStatus::TooMany : MidiFileStatus::Ok;
}

bool valid_division(uint16_t division) {
    if (!(division & 0x8000)) return division != 0;
    return static_cast<int8_t>(division >> 8) < 0 && (division & 0xFF) != 0;
}

// The tracks of a file after its header: every "MTrk" chunk (only the first for format 0),
// each bounded by its length, or by the file's end when that length is 0 or runs past it.
void read_tracks(Cursor c, uint16_t format, Tracks &tracks) {
    while (static_cast<size_t>(c.end - c.p) >= 8) {
        bool track = std::equal(c.p, c.p + 4, "MTrk");
        uint32_t length = be32(c.p + 4);
        c.p += 8;
        size_t left = static_cast<size_t>(c.end - c.p);
        const uint8_t *end = length == 0 || length > left ? c.end : c.p + length;
        if (track) tracks.emplace_back(Cursor{c.p, end});
        c.p = end;
        if (track && format == 0) return;
    }
}

// A delta time; one longer than a delta can hold goes first into empty text events.
void put_delta(std::vector<uint8_t> &out, uint64_t delta) {
    for (; delta > kMaxDelta; delta -= kMaxDelta) {
        midifile_putvlq(out, kMaxDelta);
        out.insert(out.end(), {0xFF, 0x01, 0x00});
    }
    midifile_putvlq(out, delta);
}

void put_be32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A chunk's bytes up to and including 0xF7, at most four, from the first.
int sysex_count(const SeqEvent &e, int first) {
    int n = first;
    while (n < 4 && e.bytes[n] != 0xF7)
        ++n;
    return n < 4 ? n + 1 : 4;
}

// The tick nearest a time from the start, at 96 ticks a quarter note and 120 beats per minute.
uint64_t tick_at(uint64_t ms) {
    return (ms * 48 + 125) / 250;
}

// A system-exclusive message as one packet, joining the chunks that fall on the same tick; a
// chunk on a later tick starts a continuation packet. Answers the last event written and keeps
// *ms at its time.
size_t write_sysex(std::vector<uint8_t> &out, const std::vector<SeqEvent> &events, size_t i,
                   uint64_t *ms) {
    bool first = events[i].bytes[0] == 0xF0;
    std::vector<uint8_t> data;
    for (size_t k = i;; ++k) {
        const SeqEvent &e = events[k];
        int from = k == i && first ? 1 : 0;
        data.insert(data.end(), e.bytes + from, e.bytes + sysex_count(e, from));
        i = k;
        bool more = k + 1 < events.size() && events[k + 1].bytes[0] < 0x80 && data.back() != 0xF7 &&
                    tick_at(*ms + events[k + 1].delay) == tick_at(*ms);
        if (!more) break;
        *ms += events[k + 1].delay;
    }
    out.push_back(first ? 0xF0 : 0xF7);
    midifile_putvlq(out, data.size());
    out.insert(out.end(), data.begin(), data.end());
    return i;
}

// A system message goes as an escaped packet, since a file has no status of its own for it.
void write_message(std::vector<uint8_t> &out, const SeqEvent &e) {
    uint8_t status = e.bytes[0];
    if (status > 0xF0) {
        int length = seq_systemlength(status);
        out.push_back(0xF7);
        midifile_putvlq(out, static_cast<uint64_t>(length));
        out.insert(out.end(), e.bytes, e.bytes + length);
    } else {
        out.insert(out.end(), e.bytes, e.bytes + seq_channellength(status));
    }
}

} // namespace

int seq_systemlength(uint8_t status) {
    static const int kLengths[16] = {0, 1, 3, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    return kLengths[status & 0x0F];
}

int seq_channellength(uint8_t status) {
    return status >= 0xC0 && status < 0xE0 ? 2 : 3;
}

bool seq_issysexchunk(const SeqEvent &e) {
    return e.bytes[0] == 0xF0 || e.bytes[0] == 0xF7 || e.bytes[0] < 0x80;
}

uint64_t seq_eventdelay(const SeqEvent &e) {
    if (e.bytes[0] != kSeqNoop) return e.delay;
    uint64_t high = (uint64_t{e.bytes[1]} << 16) | (uint64_t{e.bytes[2]} << 8) | e.bytes[3];
    return (high << 16) | e.delay;
}

void seq_seteventdelay(SeqEvent &e, uint64_t delay) {
    if (e.bytes[0] == kSeqNoop) {
        delay = std::min(delay, kSeqMaxLongDelay);
        for (int i = 0; i < 3; ++i)
            e.bytes[1 + i] = static_cast<uint8_t>(delay >> (32 - 8 * i));
    }
    e.delay = static_cast<uint16_t>(delay & 0xFFFF);
}

void seqevents_append(std::vector<SeqEvent> &events, uint64_t delay, const uint8_t bytes[4]) {
    uint64_t periods = delay > kSeqMaxDelay ? (delay - 1) / kSeqMaxDelay : 0;
    if (periods <= kSeqSplitNoops) {
        const SeqEvent noop{static_cast<uint16_t>(kSeqMaxDelay), {kSeqNoop, 0, 0, 0}};
        events.insert(events.end(), static_cast<size_t>(periods), noop);
    } else {
        for (uint64_t silence = periods * kSeqMaxDelay; silence > 0;) {
            SeqEvent noop{0, {kSeqNoop, 0, 0, 0}};
            seq_seteventdelay(noop, silence);
            silence -= seq_eventdelay(noop);
            events.push_back(noop);
        }
    }
    events.push_back(SeqEvent{static_cast<uint16_t>(delay - periods * kSeqMaxDelay),
                              {bytes[0], bytes[1], bytes[2], bytes[3]}});
}

MidiFileStatus midifile_read(const uint8_t *data, size_t size, bool headerless, MidiFileRead *out) {
    Tracks tracks;
    uint16_t division = kWrittenDivision;
    if (headerless) {
        tracks.emplace_back(Cursor{data, data + size});
    } else {
        if (size < 4 || !std::equal(data, data + 4, "MThd")) return MidiFileStatus::NoHeader;
        if (size < kHeaderSize || be32(data + 4) != 6) return MidiFileStatus::BadHeader;
        uint16_t format = be16(data + 8);
        division = be16(data + 12);
        if (!valid_division(division)) return MidiFileStatus::BadHeader;
        if (format > 1) return MidiFileStatus::Unmergeable;
        read_tracks(Cursor{data + 14, data + size}, format, tracks);
    }
    out->events.reserve(std::min(size / 3, kSeqMaxEvents)); // most events take three bytes
    MidiFileStatus status = build_list(tracks, division, data, out);
    if (status != MidiFileStatus::Ok) *out = MidiFileRead{};
    return status;
}

std::vector<uint8_t> midifile_write(const std::vector<SeqEvent> &events) {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, kWrittenDivision,
                                'M', 'T', 'r', 'k', 0, 0, 0, 0};
    // 96 ticks a quarter note at 120 beats per minute: 24 / 125 ticks a millisecond. Each event
    // goes at the tick nearest its time from the start, so a file read back and written again
    // keeps its bytes.
    uint64_t ms = 0, written = 0;
    auto delta = [&] {
        uint64_t tick = tick_at(ms);
        uint64_t d = tick - written;
        written = tick;
        return d;
    };
    for (size_t i = 0; i < events.size(); ++i) {
        ms += seq_eventdelay(events[i]);
        if (ms > kSeqMaxTime) return {};
        if (events[i].bytes[0] == kSeqNoop) continue;
        put_delta(out, delta());
        if (seq_issysexchunk(events[i]))
            i = write_sysex(out, events, i, &ms);
        else
            write_message(out, events[i]);
    }
    put_delta(out, delta());
    out.insert(out.end(), {0xFF, 0x2F, 0x00});
    put_be32(out.data() + kTrackLengthOffset, static_cast<uint32_t>(out.size() - kHeaderSize));
    return out;
}

void midifile_putvlq(std::vector<uint8_t> &out, uint64_t v) {
    uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v && n < 10);
    while (n > 1)
        out.push_back(groups[--n] | 0x80);
    out.push_back(groups[0]);
}
