// Standard MIDI file benchmarks: reading a 1 MB file of eight tracks into the sequencer's event
// list, beside a plain walk over the same chunks that only steps from event to event.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "storage/formats/midifile.h"

namespace {

// Each track is generated from its number and a counter, then wrapped in a chunk and appended
// behind a format 1 header; the finished bytes are built on first use and kept. Both benchmarks
// fetch them before their timed loops, so generation is not measured, and both rates are taken
// over the same size, which makes them directly comparable.
constexpr size_t kFileBytes = 1024 * 1024;
constexpr int kTracks = 8;

// One track of notes in running status with controllers, bends, tempo changes and a system-
// exclusive message now and then.
std::vector<uint8_t> make_track(int number, size_t bytes) {
    std::vector<uint8_t> t;
    for (uint32_t i = 0; t.size() < bytes; ++i) {
        // Pitches stay within 36 to 95: track 2 at i = 10 gives 36 + 72 % 60 = 48.
        auto pitch = static_cast<uint8_t>(36 + (i * 7 + static_cast<uint32_t>(number)) % 60);
        // Every fifth delta is 0 and the others run from 31 to 119, so each one takes a single
        // byte.
        midifile_putvlq(t, i % 5 == 0 ? 0 : 30 + i % 90);
        if (i % 64 == 0) {
            t.insert(t.end(), {static_cast<uint8_t>(0x90 | number), pitch, 100});
        } else {
            t.insert(t.end(), {pitch, static_cast<uint8_t>(i % 2 ? 0 : 90)});
        }
        if (i % 97 == 0) {
            t.insert(t.end(), {0x00, static_cast<uint8_t>(0xB0 | number), 7, 100});
            t.insert(t.end(), {0x00, static_cast<uint8_t>(0xE0 | number), 0, 64});
            // The controller and the bend replaced the running status, so a full note-on restores
            // it for the bare data bytes that follow.
            t.insert(t.end(), {0x00, static_cast<uint8_t>(0x90 | number), pitch, 1});
        }
        if (number == 0 && i % 500 == 0)
            t.insert(t.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, static_cast<uint8_t>(i % 256), 0x20});
        if (i % 1000 == 999)
            t.insert(t.end(), {0x00, 0xF0, 0x06, 0x43, 0x10, 0x4C, 0x00, 0x00, 0xF7, 0x00,
                               static_cast<uint8_t>(0x90 | number), pitch, 1});
    }
    t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
    return t;
}

const std::vector<uint8_t> &file() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks, 0x01, 0xE0};
        for (int n = 0; n < kTracks; ++n) {
            std::vector<uint8_t> t = make_track(n, kFileBytes / kTracks - 8);
            // Taken from the finished track, since make_track tests the size only before each
            // round and ends somewhat past its target of 131,064 bytes.
            auto size = static_cast<uint32_t>(t.size());
            f.insert(f.end(), {'M', 'T', 'r', 'k', static_cast<uint8_t>(size >> 24),
                               static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
                               static_cast<uint8_t>(size)});
            f.insert(f.end(), t.begin(), t.end());
        }
        return f;
    }();
    return bytes;
}

// The floor: every chunk and every event stepped over by its length, nothing kept.
size_t chunk_walk(const uint8_t *p, size_t size) {
    const uint8_t *end = p + size;
    size_t events = 0;
    for (p += 14; end - p >= 8;) {
        size_t length = (size_t{p[4]} << 24) | (size_t{p[5]} << 16) | (size_t{p[6]} << 8) | p[7];
        const uint8_t *q = p + 8, *stop = q + length;
        uint8_t running = 0;
        while (q < stop) {
            // Consumes the delta time through the first byte whose top bit is clear: 0x81 0x00
            // takes two bytes.
            while (q < stop && (*q++ & 0x80)) {
            }
            if (q >= stop) break;
            uint8_t s = *q;
            if (s < 0x80) {
                // No status byte here, so only data is skipped: one byte under a running 0xC0 to
                // 0xDF, otherwise two.
                q += (running & 0xE0) == 0xC0 ? 1 : 2;
            } else if (s == 0xFF) {
                // The length is read as a single byte, which fits the meta events made above: a
                // tempo event advances by 3 + 3 = 6.
                q += 3 + q[2];
            } else if (s == 0xF0 || s == 0xF7) {
                q += 2 + q[1];
            } else {
                running = s;
                q += (s & 0xE0) == 0xC0 ? 2 : 3;
            }
            ++events;
        }
        p = stop;
    }
    return events;
}

void BM_MidiFileRead(benchmark::State &state) {
    const std::vector<uint8_t> &bytes = file();
    for (auto _ : state) {
        // A new result for each pass, so its construction and destruction are timed with the read.
        MidiFileRead read;
        midifile_read(bytes.data(), bytes.size(), false, &read);
        benchmark::DoNotOptimize(read.events.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MidiFileRead)->Unit(benchmark::kMillisecond);

void BM_MidiFileChunkWalk(benchmark::State &state) {
    const std::vector<uint8_t> &bytes = file();
    for (auto _ : state)
        benchmark::DoNotOptimize(chunk_walk(bytes.data(), bytes.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MidiFileChunkWalk)->Unit(benchmark::kMillisecond);

} // namespace
