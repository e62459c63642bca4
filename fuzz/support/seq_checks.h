// seq_checks.h: what the sequencer's fuzz targets and the MIDI file tests ask of an event list:
// that it is one the sequencer can play (no status byte where a data byte belongs), and its whole
// messages with their times, to compare lists before and after a round trip.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "storage/formats/midifile.h"

struct SeqMessage {
    uint64_t ms; // from the start of the list
    std::vector<uint8_t> bytes;
};

// The whole messages of a list: system-exclusive chunks joined, no-ops only as time.
inline std::vector<SeqMessage> seqcheck_messages(const std::vector<SeqEvent> &events) {
    std::vector<SeqMessage> out;
    uint64_t ms = 0;
    bool insysex = false;
    for (const SeqEvent &e : events) {
        ms += seq_eventdelay(e);
        uint8_t status = e.bytes[0];
        if (status == kSeqNoop) continue;
        if (insysex || status == 0xF0) {
            if (!insysex) out.push_back({ms, {}});
            insysex = true;
            for (uint8_t b : e.bytes) {
                out.back().bytes.push_back(b);
                if (b == 0xF7) {
                    insysex = false;
                    break;
                }
            }
            continue;
        }
        int length = status > 0xF0 ? seq_systemlength(status) : seq_channellength(status);
        out.push_back({ms, std::vector<uint8_t>(e.bytes, e.bytes + length)});
    }
    return out;
}

// Every message begins with its status and holds data bytes only after it, up to the 0xF7 that
// ends system exclusive; only the last message may be system exclusive left open, and only
// when lastopen allows it.
inline bool seqcheck_playable(const std::vector<SeqEvent> &events, bool lastopen) {
    std::vector<SeqMessage> messages = seqcheck_messages(events);
    for (const SeqMessage &m : messages) {
        bool open = m.bytes[0] == 0xF0 && m.bytes.back() != 0xF7;
        if (m.bytes[0] < 0x80) return false;
        if (open && !(lastopen && &m == &messages.back())) return false;
        auto data = m.bytes.end() - (m.bytes[0] == 0xF0 && !open ? 1 : 0);
        if (!std::all_of(m.bytes.begin() + 1, data, [](uint8_t b) { return b < 0x80; }))
            return false;
    }
    return true;
}

inline bool seqcheck_same(const std::vector<SeqEvent> &a, const std::vector<SeqEvent> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SeqEvent &x, const SeqEvent &y) {
                          return x.delay == y.delay && std::equal(x.bytes, x.bytes + 4, y.bytes);
                      });
}
