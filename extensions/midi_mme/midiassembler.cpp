// midiassembler.cpp: whole MIDI messages from single written bytes.
#include "midiassembler.h"

size_t midi_databytes(uint8_t status) {
    if (status < 0x80) return 0;
    if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 1 : 2;
    switch (status) {
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;
    }
}

void MidiAssembler::put(uint8_t byte) {
    if (byte >= 0xF8) {
        emit_(&byte, 1, false);
        return;
    }
    if (insysex_ || byte == 0xF0) {
        sysex_byte(byte);
        return;
    }
    channel_byte(byte);
}

void MidiAssembler::channel_byte(uint8_t byte) {
    if (byte & 0x80) {
        message_.assign(1, byte);
        need_ = midi_databytes(byte);
        status_ = byte < 0xF0 ? byte : 0; // system common cancels running status
        if (need_ == 0) {
            if (byte != 0xF7) emit_(message_.data(), 1, false);
            message_.clear();
        }
        return;
    }
    if (message_.empty()) {
        if (!status_) return; // a data byte without a status: dropped
        message_.assign(1, status_);
        need_ = midi_databytes(status_);
    }
    message_.push_back(byte);
    if (message_.size() == need_ + 1) {
        emit_(message_.data(), message_.size(), false);
        message_.clear();
    }
}

void MidiAssembler::sysex_byte(uint8_t byte) {
    if (byte == 0xF0) {
        message_.assign(1, byte);
        insysex_ = true;
        cut_ = false;
        status_ = 0;
        return;
    }
    if ((byte & 0x80) && byte != 0xF7) { // another status ends it unfinished
        insysex_ = false;
        message_.clear();
        channel_byte(byte);
        return;
    }
    if (byte != 0xF7) {
        if (message_.size() + 1 < limit_)
            message_.push_back(byte);
        else
            cut_ = true;
        return;
    }
    message_.push_back(0xF7);
    emit_(message_.data(), message_.size(), cut_);
    message_.clear();
    insysex_ = false;
}
