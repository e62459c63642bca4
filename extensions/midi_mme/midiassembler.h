// midiassembler.h: gathers the bytes written to an output port one call at a time into whole
// MIDI messages: channel messages with running status, system common, real-time bytes passed at
// once, and system exclusive up to a bounded length (longer ones are cut and reported).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class MidiAssembler {
  public:
    // Called with each whole message; a cut system exclusive arrives with cut set, its end
    // byte supplied.
    using Emit = std::function<void(const uint8_t *bytes, size_t count, bool cut)>;

    MidiAssembler(size_t sysexlimit, Emit emit) : limit_(sysexlimit), emit_(std::move(emit)) {}

    void put(uint8_t byte);

  private:
    void channel_byte(uint8_t byte);
    void sysex_byte(uint8_t byte);

    size_t limit_;
    Emit emit_;
    uint8_t status_ = 0; // running status, 0 none
    size_t need_ = 0;    // data bytes a message of the status has
    std::vector<uint8_t> message_;
    bool insysex_ = false;
    bool cut_ = false;
};

// Data bytes after a status byte: 2, 1 or 0; 0 also for system exclusive and real time.
size_t midi_databytes(uint8_t status);
