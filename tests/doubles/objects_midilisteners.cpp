// MIDI listeners double: the stand-ins of standins/objects_midilisteners.cpp, recording every
// call for tests.
#include "tests/doubles/objects_midilisteners.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_lock;
std::vector<MidiListenerCall> g_calls;

// Takes the call by value and moves it into the list, so the byte vector is built before the lock
// is taken.
void midi_record(MidiListenerCall call) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls.push_back(std::move(call));
}

} // namespace

void midiin_broadcastbytes(t_atom_long kind, struct scheduler *, t_midiport *, unsigned char *bytes,
                           t_atom_long count) {
    // Copies count bytes, so the record does not depend on the caller's buffer afterwards; the
    // event fields stay 0.
    midi_record({kind, std::vector<unsigned char>(bytes, bytes + count), 0, 0, 0});
}

void midiin_broadcastevent(unsigned char *, t_midiport *, struct scheduler *, t_midiparse *parse) {
    // Only the first p_count bytes of the parse state are copied. Kind 0 below marks the entry as
    // an event.
    std::vector<unsigned char> copy(parse->p_bytes, parse->p_bytes + parse->p_count);
    midi_record({0, std::move(copy), parse->p_status, parse->p_channel, parse->p_sysex});
}

std::vector<MidiListenerCall> midi_listenercalls() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_calls;
}

void midi_listenerreset() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls.clear();
}
