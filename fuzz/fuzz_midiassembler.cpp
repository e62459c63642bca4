// The MIDI driver's message assembler: any bytes come out as whole messages only: real-time
// bytes alone, channel and system common messages of their lengths, system exclusive from 0xF0
// to 0xF7 within its bound, a cut one marked.
#include "fuzz/support/fuzz_support.h"
#include "midiassembler.h"

void fuzz_target_setup() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr size_t limit = 64;
    MidiAssembler a(limit, [](const uint8_t *b, size_t n, bool cut) {
        FUZZ_CHECK(n >= 1 && (b[0] & 0x80));
        if (b[0] == 0xF0) {
            FUZZ_CHECK(n <= limit && b[n - 1] == 0xF7);
            for (size_t i = 1; i + 1 < n; ++i)
                FUZZ_CHECK(b[i] < 0x80);
            return;
        }
        FUZZ_CHECK(!cut && n == midi_databytes(b[0]) + 1);
        for (size_t i = 1; i < n; ++i)
            FUZZ_CHECK(b[i] < 0x80);
    });
    for (size_t i = 0; i < size; ++i)
        a.put(data[i]);
    return 0;
}
