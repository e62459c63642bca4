// Standard MIDI files: any bytes read, with or without a header, within their length; what was
// read, written out and read again, writes the same bytes.
#include "fuzz/support/fuzz_support.h"
#include "storage/formats/midifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (bool headerless : {false, true}) {
        MidiFileRead read;
        if (midifile_read(data, size, headerless, &read) != MidiFileStatus::Ok) continue;
        FUZZ_CHECK(!read.sysexopen);
        std::vector<uint8_t> written = midifile_write(read.events);
        MidiFileRead again;
        FUZZ_CHECK(midifile_read(written.data(), written.size(), false, &again) ==
                   MidiFileStatus::Ok);
        FUZZ_CHECK(midifile_write(again.events) == written);
    }
    return 0;
}
