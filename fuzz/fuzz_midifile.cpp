// Standard MIDI files: any bytes read, with or without a header, within their length and the
// limits of a list, into a list the sequencer can play; what was read, written out and read
// again holds the same messages, each within a tick of its time, and writes the same bytes.
#include <cstdlib>

#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/seq_checks.h"
#include "storage/formats/midifile.h"

namespace {

constexpr uint64_t kTickMs = 6; // a tick at 96 a quarter note and 120 beats a minute, 5.21 ms

uint64_t length_of(const std::vector<SeqEvent> &events) {
    uint64_t ms = 0;
    for (const SeqEvent &e : events)
        ms += seq_eventdelay(e);
    return ms;
}

bool within_a_tick(const std::vector<SeqMessage> &a, const std::vector<SeqMessage> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SeqMessage &x, const SeqMessage &y) {
                          uint64_t apart = x.ms > y.ms ? x.ms - y.ms : y.ms - x.ms;
                          return x.bytes == y.bytes && apart < kTickMs;
                      });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (bool headerless : {false, true}) {
        MidiFileRead read;
        MidiFileStatus status = midifile_read(data, size, headerless, &read);
        if (status != MidiFileStatus::Ok) {
            FUZZ_CHECK(read.events.empty());
            continue;
        }
        FUZZ_CHECK(!read.sysexopen);
        FUZZ_CHECK(read.events.size() <= kSeqMaxEvents);
        FUZZ_CHECK(length_of(read.events) <= kSeqMaxTime);
        FUZZ_CHECK(!read.damagedat || *read.damagedat < size);
        FUZZ_CHECK(seqcheck_playable(read.events, false));
        std::vector<uint8_t> written = midifile_write(read.events);
        FUZZ_CHECK(!written.empty());
        MidiFileRead again;
        status = midifile_read(written.data(), written.size(), false, &again);
        // Times are rounded to the nearest tick: a list within a tick of the longest may pass it.
        if (status == MidiFileStatus::TooLong && length_of(read.events) + kTickMs > kSeqMaxTime)
            continue;
        FUZZ_CHECK(status == MidiFileStatus::Ok);
        FUZZ_CHECK(!again.damagedat);
        FUZZ_CHECK(within_a_tick(seqcheck_messages(read.events), seqcheck_messages(again.events)));
        FUZZ_CHECK(midifile_write(again.events) == written);
    }
    return 0;
}
